#pragma once
// Word definitions for "define <word>", from a service answering the free dictionary API's
// shape ("/api/v2/entries/en/<word>": a list of entries with meanings and definitions).
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "core/item.hpp"
#include "os/http_client.hpp"

namespace tulvo {

inline constexpr std::chrono::milliseconds kDictionaryTimeout{5000};
inline constexpr size_t kDictionaryBodyLimit = 256 << 10;
inline constexpr size_t kMaxDefinitions = 6;

/// Rows of category "define", one per definition (at most kMaxDefinitions, in the service's
/// order): the definition as name and path (copied on Enter), the word, part of speech and
/// phonetic as desc. Never empty: a word the service does not know answers "No definition
/// found", a failed request or an unreadable answer one error row. Blocks for one request of at
/// most kDictionaryTimeout; thread-safe. `baseUrl` is dictionaryUrl(settings).
std::vector<Item> defineWord(os::HttpClient& http, const std::string& baseUrl,
                             const std::string& word);

}  // namespace tulvo
