#pragma once
// fileindex.json (internal to src/files): the writer and the readers that fill an entry table.
#include <cstdint>
#include <filesystem>
#include <istream>
#include <string>
#include <string_view>

#include "files/entry_table.hpp"
#include "files/name_index.hpp"

namespace tulvo::fileindex_detail {

/// fileindex.json: {"entries":[...],"indexedAt":N}, compact. Errors are ignored.
void writeIndexFile(const std::filesystem::path& file, const Snapshot& s);
/// Serialised form of the file (also used by benchmarks).
std::string serializeIndex(const Snapshot& s);
/// Streams the file into `t`; false (and `t` unspecified) when missing or not of this form.
bool readIndexFile(const std::filesystem::path& file, EntryTable& t, int64_t& indexedAt);
bool parseIndexText(std::string_view text, EntryTable& t, int64_t& indexedAt);
/// Reads the compact form this program writes in blocks of `block` bytes; false for any other
/// layout or a bad text (the caller then parses the whole text).
bool readIndexStream(std::istream& in, size_t block, EntryTable& t, int64_t& indexedAt);
/// The same reader over nlohmann's SAX interface (the build without simdjson uses it).
bool parseIndexTextSax(std::string_view text, EntryTable& t, int64_t& indexedAt);

}  // namespace tulvo::fileindex_detail
