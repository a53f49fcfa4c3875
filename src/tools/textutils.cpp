#include "tools/textutils.hpp"

#include <re2/re2.h>
#include <unicode/uchar.h>

#include <algorithm>

#include "core/i18n.hpp"
#include "core/strutil.hpp"
#include "core/textcase.hpp"
#include "core/utf8.hpp"

namespace tulvo {

namespace {

template <class F>
std::string mapCodePoints(std::string_view text, F f) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) utf8::append(out, f(utf8::decode(text, i)));
  return out;
}

char32_t lowerCp(char32_t c) { return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))); }
char32_t upperCp(char32_t c) { return static_cast<char32_t>(u_toupper(static_cast<UChar32>(c))); }
char32_t titleCp(char32_t c) { return static_cast<char32_t>(u_totitle(static_cast<UChar32>(c))); }
bool isSpaceCp(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }
bool isUpperCp(char32_t c) { return u_isupper(static_cast<UChar32>(c)); }

// Title case starts a word after ASCII punctuation or white space; other non-ASCII code points
// belong to the word.
bool isTitleSeparator(char32_t c) {
  if (c < 0x80) {
    bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    return !(alnum || c == '_');
  }
  if (u_isalpha(static_cast<UChar32>(c)) || u_isdigit(static_cast<UChar32>(c))) return false;
  return isSpaceCp(c);
}

std::string titleText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool atStart = true;
  for (size_t i = 0; i < text.size();) {
    char32_t c = lowerCp(utf8::decode(text, i));
    utf8::append(out, atStart ? titleCp(c) : c);
    atStart = isTitleSeparator(c);
  }
  return out;
}

std::string capitalise(std::string_view word) {
  std::string out;
  size_t i = 0;
  if (!word.empty()) utf8::append(out, upperCp(utf8::decode(word, i)));
  return out + lowerEachReplacingInvalid(word.substr(i));
}

std::string joinLower(std::string_view text, std::string_view sep) {
  std::string out;
  for (const auto& w : splitWords(text)) {
    if (!out.empty()) out += sep;
    out += lowerEachReplacingInvalid(w);
  }
  return out;
}

std::string reverseText(std::string_view text) {
  auto cps = utf8::toCodePoints(text);
  std::reverse(cps.begin(), cps.end());
  return utf8::fromCodePoints(cps);
}

Item textItem(std::string name, std::string desc, std::string icon) {
  return makeItem(std::move(name), std::move(desc), std::move(icon), "calc");
}

}  // namespace

std::string upperCaseText(std::string_view text) { return mapCodePoints(text, upperCp); }

TextStats wordCount(std::string_view text) {
  TextStats st;
  if (text.empty()) return st;
  bool inWord = false;
  for (size_t i = 0; i < text.size();) {
    char32_t c = utf8::decode(text, i);
    ++st.chars;
    if (c == '\n') ++st.lines;
    bool space = isSpaceCp(c);
    if (!space && !inWord) ++st.words;
    inWord = !space;
  }
  ++st.lines;
  return st;
}

Item wordCountItem(std::string_view query) {
  std::string_view t = query;
  if (startsWith(t, "count ")) t.remove_prefix(6);
  if (startsWith(t, "Count ")) t.remove_prefix(6);
  TextStats st = wordCount(t);
  std::string name =
      strformat("%lld words, %lld chars, %lld lines", static_cast<long long>(st.words),
                static_cast<long long>(st.chars), static_cast<long long>(st.lines));
  return Item{name, i18n::tx(i18n::Text::textStatsDesc), name, "\U0001F4CA", "calc", "", ""};
}

std::vector<std::string> splitWords(std::string_view text) {
  std::vector<std::string> words;
  std::string cur;
  bool prevUpper = false;
  for (size_t i = 0; i < text.size();) {
    char32_t c = utf8::decode(text, i);
    if (c == ' ' || c == '-' || c == '.' || c == '_') {
      if (!cur.empty()) words.push_back(std::move(cur));
      cur.clear();
      prevUpper = false;
      continue;
    }
    bool upper = isUpperCp(c);
    if (upper && !cur.empty() && !prevUpper) {
      words.push_back(std::move(cur));
      cur.clear();
    }
    utf8::append(cur, c);
    prevUpper = upper;
  }
  if (!cur.empty()) words.push_back(std::move(cur));
  return words;
}

std::string toCamelCase(std::string_view text, bool capitaliseFirst) {
  std::string out;
  bool first = true;
  for (const auto& w : splitWords(text)) {
    out += (first && !capitaliseFirst) ? lowerEachReplacingInvalid(w) : capitalise(w);
    first = false;
  }
  return out;
}

std::string toSnakeCase(std::string_view text) { return joinLower(text, "_"); }
std::string toKebabCase(std::string_view text) { return joinLower(text, "-"); }

std::string caseConvert(std::string_view mode, std::string_view text) {
  std::string m = lowerEachReplacingInvalid(mode);
  if (m == "upper") return upperCaseText(text);
  if (m == "lower") return lowerEachReplacingInvalid(text);
  if (m == "title") return titleText(text);
  if (m == "camel") return toCamelCase(text, false);
  if (m == "pascal") return toCamelCase(text, true);
  if (m == "snake") return toSnakeCase(text);
  if (m == "kebab") return toKebabCase(text);
  if (m == "reverse") return reverseText(text);
  return std::string(text);
}

Item caseConvertItem(std::string_view mode, std::string_view text) {
  std::string out = caseConvert(mode, text);
  return Item{out, i18n::tx(i18n::Text::caseName, {{"mode", mode}}), out, "\U0001F524", "calc", "",
              ""};
}

std::vector<Item> testRegex(std::string_view pattern, std::string_view text) {
  RE2::Options opts;
  opts.set_log_errors(false);
  opts.set_max_mem(64 << 20);
  RE2 re(re2::StringPiece(pattern.data(), pattern.size()), opts);
  if (!re.ok()) return {textItem(i18n::tx(i18n::Text::invalidRegex), re.error(), "\u274C")};

  // All non-overlapping matches, left to right; an empty match right behind the previous match
  // is skipped, and after an empty match the search moves on by one code point.
  re2::StringPiece subject(text.data(), text.size());
  std::vector<std::string> shown;
  int64_t total = 0;
  size_t pos = 0;
  ptrdiff_t prevEnd = -1;
  while (pos <= text.size()) {
    re2::StringPiece m;
    if (!re.Match(subject, pos, text.size(), RE2::UNANCHORED, &m, 1)) break;
    size_t start = static_cast<size_t>(m.data() - text.data());
    size_t end = start + m.size();
    bool accept = true;
    if (m.empty()) {
      if (static_cast<ptrdiff_t>(start) == prevEnd) accept = false;
      size_t next = start;
      if (next < text.size()) {
        utf8::decode(text, next);
      } else {
        next = text.size() + 1;
      }
      pos = next;
    } else {
      pos = end;
    }
    prevEnd = static_cast<ptrdiff_t>(end);
    if (!accept) continue;
    ++total;
    if (shown.size() < 10) shown.emplace_back(text.substr(start, end - start));
  }

  if (total == 0)
    return {textItem(i18n::tx(i18n::Text::noMatches),
                     "/" + std::string(pattern) + "/ in \"" + std::string(text) + "\"",
                     "\U0001F50D")};
  std::vector<Item> items;
  items.push_back(textItem(i18n::tx(i18n::Text::matchCount, {{"n", std::to_string(total)}}),
                           "/" + std::string(pattern) + "/", "\u2705"));
  for (size_t i = 0; i < shown.size(); ++i)
    items.push_back(textItem(
        shown[i], i18n::tx(i18n::Text::matchNumber, {{"n", std::to_string(i + 1)}}), "\U0001F4CB"));
  if (total > 10)
    items.push_back(textItem(i18n::tx(i18n::Text::andMore, {{"n", std::to_string(total - 10)}}), "",
                             "\U0001F4CB"));
  return items;
}

std::optional<std::vector<Item>> regexQuery(std::string_view rest) {
  std::string_view r = trim(rest);
  // "/pattern/ text": the pattern between the first two slashes must not be empty.
  if (startsWith(r, "/")) {
    size_t close = r.find('/', 1);
    if (close != std::string_view::npos && close >= 2) {
      std::string_view subject = trim(r.substr(close + 1));
      if (!subject.empty()) return testRegex(r.substr(1, close - 1), subject);
    }
  }
  size_t blank = r.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  return testRegex(r.substr(0, blank), r.substr(blank + 1));
}

}  // namespace tulvo
