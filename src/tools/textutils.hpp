#pragma once
// Text tools that answer keyword queries inline: word counts, case conversion and the regular
// expression tester. Pure; safe on any thread. Invalid UTF-8 bytes read as U+FFFD.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/item.hpp"

namespace tulvo {

struct TextStats {
  int64_t words = 0;  // runs of non-white-space (Unicode white space)
  int64_t chars = 0;  // code points
  int64_t lines = 0;  // line feeds + 1; all zero for an empty text
};
TextStats wordCount(std::string_view text);

/// The dispatcher's word count item for T: a leading "count " and then a leading "Count "
/// are removed (exactly those spellings), the rest counted. "%d words, %d chars, %d lines".
Item wordCountItem(std::string_view query);

/// Modes: upper, lower, title, camel, pascal, snake, kebab, reverse (any case); any other
/// mode answers the text unchanged.
std::string caseConvert(std::string_view mode, std::string_view text);
/// Case conversion item: name the converted text, desc mode + " case".
Item caseConvertItem(std::string_view mode, std::string_view text);

/// Words split at " ", "-", ".", "_" and before an upper-case letter that follows a
/// non-upper-case one ("parseXML" gives parse, XML).
std::vector<std::string> splitWords(std::string_view text);
std::string toCamelCase(std::string_view text, bool capitaliseFirst);
std::string toSnakeCase(std::string_view text);
std::string toKebabCase(std::string_view text);

/// Every code point through the Unicode simple case mapping.
std::string upperCaseText(std::string_view text);

/// Matches an RE2 pattern against the text: a count item and up to 10 match items (then
/// "... and N more"), "No matches", or "Invalid regex" with the compiler's message.
/// Never empty; linear in the text per match.
std::vector<Item> testRegex(std::string_view pattern, std::string_view text);

/// The "regex " keyword's argument (the query after "regex ", trimmed): "/pattern/ text" or
/// "pattern text" run through testRegex; nothing when there is nothing to run (the dispatcher
/// then goes on with its next step).
std::optional<std::vector<Item>> regexQuery(std::string_view rest);

}  // namespace tulvo
