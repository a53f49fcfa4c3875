#pragma once
// Inline translation: the keyword form ("translate …", "tr …", "trans …") answered by a
// MyMemory-style API, and the language-prefix form ("de good morning") answered by a Google
// Translate-style web endpoint. Requests are synchronous (inside the search call).
#include <chrono>
#include <initializer_list>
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

/// The language's name in this thread's page language ("French", "Französisch").
std::string languageName(const TranslateLanguage& lang);
/// The language any page language names so, in any case ("french", "Français", "フランス語").
const TranslateLanguage* findLanguageByName(std::string_view name);

struct LanguagePhrase {
  std::string text;
  const TranslateLanguage* language;
};
/// "<text> <word> <language>" for one of `words` ("good morning to french"); the language by its
/// name, or also by its code when `codes`; nullopt when the end names no language or no text is
/// left.
std::optional<LanguagePhrase> splitLanguagePhrase(std::string_view text,
                                                  std::initializer_list<std::string_view> words,
                                                  bool codes);

struct TranslateQuery {
  std::string from, to, text;
};
/// The keyword form; nullopt when the query is not one (no prefix, no text after the head word,
/// an empty code of a pair). Without a pair, a rest ending in "to|into <language>" asks for that
/// language from "auto" (the source detected, `translateDetected`).
std::optional<TranslateQuery> parseTranslateQuery(std::string_view query);

/// One item, never empty: the translation, "No translation found", or a failure item.
/// `baseUrl` is translateUrl(settings).
std::vector<Item> translate(os::HttpClient& http, const std::string& baseUrl,
                            const std::string& from, const std::string& to,
                            const std::string& text);

struct PrefixTranslation {
  std::string sourceName, targetName, text, translation;
};
/// The prefix form ("de good morning"), or "<text> in <language name>"; nullopt when the query
/// is neither or on any failure. Names are in this thread's page language. `baseUrl` is
/// googleTranslateUrl(settings).
std::optional<PrefixTranslation> tryTranslate(os::HttpClient& http, const std::string& baseUrl,
                                              std::string_view query);

/// One item, never empty: `text` translated into `to` from the detected language (desc "English →
/// French"), or a failure item in the user's words. `baseUrl` is googleTranslateUrl(settings).
std::vector<Item> translateDetected(os::HttpClient& http, const std::string& baseUrl,
                                    const std::string& to, const std::string& text);

/// `text` into `target` from the detected language, the names in this thread's page language.
Result<PrefixTranslation> translateInto(os::HttpClient& http, const std::string& baseUrl,
                                        const TranslateLanguage& target, std::string text);

struct TextTranslation {
  std::string translation, detected;
};
Result<TextTranslation> translateText(os::HttpClient& http, const std::string& baseUrl,
                                      const std::string& text, const std::string& source,
                                      const std::string& target);

}  // namespace tulvo
