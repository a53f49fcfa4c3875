#pragma once
// Inline translation: the keyword form ("translate …", "tr …", "trans …") answered by a
// MyMemory-style API, and the language-prefix form ("de good morning") answered by a Google
// Translate-style web endpoint. Requests are synchronous (inside the search call).
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/item.hpp"
#include "core/result.hpp"
#include "os/http_client.hpp"

namespace tulvo {

inline constexpr std::chrono::milliseconds kMyMemoryTimeout{8000};
inline constexpr std::chrono::milliseconds kGoogleTranslateTimeout{5000};
inline constexpr size_t kMyMemoryBodyLimit = 8192;

struct TranslateLanguage {
  const char* code;  // as typed
  const char* sent;  // as sent to the prefix-form service
  const char* name;
};
/// The 20 languages of the prefix form; nullptr for a code outside the table (case as given).
const TranslateLanguage* findLanguage(std::string_view code);

struct TranslateQuery {
  std::string from, to, text;
};
/// The keyword form; nullopt when the query is not one (no prefix, no text after the head word,
/// an empty code of a pair).
std::optional<TranslateQuery> parseTranslateQuery(std::string_view query);

/// One item, never empty: the translation, "No translation found", or a failure item.
/// `baseUrl` is translateUrl(settings).
std::vector<Item> translate(os::HttpClient& http, const std::string& baseUrl,
                            const std::string& from, const std::string& to,
                            const std::string& text);

struct PrefixTranslation {
  std::string sourceName, targetName, text, translation;
};
/// The prefix form; nullopt when the query is not one or on any failure. `baseUrl` is
/// googleTranslateUrl(settings).
std::optional<PrefixTranslation> tryTranslate(os::HttpClient& http, const std::string& baseUrl,
                                              std::string_view query);

struct TextTranslation {
  std::string translation, detected;
};
Result<TextTranslation> translateText(os::HttpClient& http, const std::string& baseUrl,
                                      const std::string& text, const std::string& source,
                                      const std::string& target);

}  // namespace tulvo
