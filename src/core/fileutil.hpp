#pragma once
// Whole-file I/O for the stores. Data files are replaced atomically so a crash mid-save
// leaves either the old or the new content.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tulvo {

/// Reads a whole file of at most `maxBytes` bytes; a longer one is an error ("file too large"),
/// found while reading, so a file that grows meanwhile is never held past the cap. Errors name
/// the path.
Result<std::string> readFile(const std::filesystem::path& path, uintmax_t maxBytes = UINTMAX_MAX);

/// readFile for a file whose absence or damage only means "nothing to say" (a /proc or /sys
/// entry, a desktop file): its text, or empty.
std::string readFileOrEmpty(const std::filesystem::path& path, uintmax_t maxBytes = uintmax_t(64)
                                                                                    << 20);

/// Writes `bytes` to path + ".tmp" (created with mode `mode`), syncs it to disk, then renames it
/// over `path`. Answers the first error; the target is untouched and no .tmp is left on failure.
/// Thread-safe for distinct paths; callers serialise writers of the same path.
Status atomicWriteFile(const std::filesystem::path& path, std::string_view bytes, int mode = 0644);

/// The next piece of a file being written; an empty view ends it. Answering false stops the
/// write as failed.
using ChunkSource = std::function<bool(std::string_view& chunk)>;
/// atomicWriteFile for content made piece by piece, so it is never held whole.
Status atomicWriteFileChunks(const std::filesystem::path& path, const ChunkSource& next,
                             int mode = 0644);

/// Moves a damaged data file aside to "<name>.corrupt" so the next save cannot destroy it. An
/// earlier damaged copy is never replaced: the next free "<name>.corrupt.N" is used instead.
/// Answers the name it was moved to, or empty when it could not be moved.
std::filesystem::path keepCorruptCopy(const std::filesystem::path& path);

/// Writes (creates or truncates) a file directly, for files where atomicity is not wanted.
Status writeFile(const std::filesystem::path& path, std::string_view bytes, int mode = 0644);

/// A path as UTF-8 text, and back (on Windows paths are UTF-16 inside; elsewhere bytes).
std::string pathUtf8(const std::filesystem::path& p);
std::filesystem::path utf8Path(std::string_view text);

/// std::fopen for a path of any characters. Mode "wbx" creates the file exclusively.
std::FILE* openFile(const std::filesystem::path& path, const char* mode);

}  // namespace tulvo
