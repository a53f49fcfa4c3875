/*
 * Turns translation requests into result items or structs by way of two web services.
 * parseTranslateQuery splits a keyword query into source, target and text; translate sends such a
 * triple to the service that answers with a responseData object. translateDetected and
 * tryTranslate both go through translateInto and translateText to the service that answers with
 * nested arrays. The constant language tables are joined by code, and a lookup map of localized
 * names is built from them on first use. A failure becomes one item in the functions returning
 * items, an error in those returning Result, and nullopt in tryTranslate.
 */
#include "tools/translate.hpp"

#include <array>
#include <cmath>
#include <map>

#include "core/i18n.hpp"
#include "core/json.hpp"
#include "core/strutil.hpp"
#include "core/textcase.hpp"
#include "core/user_error.hpp"

namespace tulvo {

namespace {

// findLanguage hands out pointers into this array, so they stay valid for the whole run and nobody
// frees them. A code added here needs a row in kNames too: without it languageName falls back to
// the English name and findLanguageByName cannot find the language.
constexpr TranslateLanguage kLanguages[] = {
    {"en", "en", "English"},    {"ru", "ru", "Russian"},    {"de", "de", "German"},
    {"es", "es", "Spanish"},    {"fr", "fr", "French"},     {"it", "it", "Italian"},
    {"ja", "ja", "Japanese"},   {"zh", "zh-CN", "Chinese"}, {"ko", "ko", "Korean"},
    {"pt", "pt", "Portuguese"}, {"ar", "ar", "Arabic"},     {"tr", "tr", "Turkish"},
    {"pl", "pl", "Polish"},     {"nl", "nl", "Dutch"},      {"sv", "sv", "Swedish"},
    {"uk", "uk", "Ukrainian"},  {"ka", "ka", "Georgian"},   {"hi", "hi", "Hindi"},
    {"th", "th", "Thai"},       {"vi", "vi", "Vietnamese"},
};

using i18n::Text;

// Each language's name in the catalogue, by code; the table above keeps the English ones.
constexpr std::pair<std::string_view, Text> kNames[] = {
    {"en", Text::lang_en}, {"ru", Text::lang_ru}, {"de", Text::lang_de}, {"es", Text::lang_es},
    {"fr", Text::lang_fr}, {"it", Text::lang_it}, {"ja", Text::lang_ja}, {"zh", Text::lang_zh},
    {"ko", Text::lang_ko}, {"pt", Text::lang_pt}, {"ar", Text::lang_ar}, {"tr", Text::lang_tr},
    {"pl", Text::lang_pl}, {"nl", Text::lang_nl}, {"sv", Text::lang_sv}, {"uk", Text::lang_uk},
    {"ka", Text::lang_ka}, {"hi", Text::lang_hi}, {"th", Text::lang_th}, {"vi", Text::lang_vi},
};

// Every language's name in every page language, lower-cased ("french", "français",
// "französisch", "フランス語" → fr).
const std::map<std::string, const TranslateLanguage*, std::less<>>& namesToLanguages() {
  // Built once, on the first call; C++ makes the initialization of a local static thread-safe, and
  // the map is only read afterwards.
  static const auto names = [] {
    std::map<std::string, const TranslateLanguage*, std::less<>> out;
    // Keys must be lowered with the same function as in findLanguageByName, or lookups miss.
    // emplace keeps the existing entry, so when two names coincide the language earlier in kNames
    // wins.
    for (const auto& [code, key] : kNames)
      for (int l = 0; l < i18n::kLangCount; ++l)
        out.emplace(lowerKeepingInvalid(i18n::text(key, i18n::Lang(l))), findLanguage(code));
    return out;
  }();
  return names;
}

// The path carries the text itself: activating the row copies it.
Item item(std::string name, std::string desc, std::string icon) {
  // Copied before the call, because `name` is moved from in the same argument list.
  std::string path = name;
  return makeItem(std::move(name), std::move(desc), std::move(icon), "calc", std::move(path));
}

// "en>ru hello world" gives "en>ru" and "hello world"; without a space the second part is empty.
// Both parts are views into the caller's buffer and must not outlive it. Further spaces stay at
// the front of the second part, so callers trim where that matters.
std::pair<std::string_view, std::string_view> splitFirstSpace(std::string_view s) {
  size_t sp = s.find(' ');
  if (sp == std::string_view::npos) return {s, {}};
  return {s.substr(0, sp), s.substr(sp + 1)};
}

}  // namespace

const TranslateLanguage* findLanguage(std::string_view code) {
  for (const auto& l : kLanguages)
    if (code == l.code) return &l;
  return nullptr;
}

// Looks the code up in the catalogue first; the table's English name is only the fallback for a
// code that kNames lacks.
std::string languageName(const TranslateLanguage& lang) {
  for (const auto& [code, key] : kNames)
    if (code == lang.code) return i18n::tx(key);
  return lang.name;
}

const TranslateLanguage* findLanguageByName(std::string_view name) {
  std::string l = lowerKeepingInvalid(trim(name));
  auto it = namesToLanguages().find(l);
  return it == namesToLanguages().end() ? nullptr : it->second;
}

std::optional<LanguagePhrase> splitLanguagePhrase(std::string_view text,
                                                  std::initializer_list<std::string_view> words,
                                                  bool codes) {
  std::string_view t = trim(text);
  for (std::string_view w : words) {
    // The spaces on both sides keep a connector from matching inside a word: " to " is not found
    // in "go into town".
    std::string sep = " " + std::string(w) + " ";
    // The last connector: "translate go to school to french" leaves "go to school" as the text.
    // The connectors are ASCII: lowering only ASCII keeps the offsets those of `t`.
    size_t at = toLowerAscii(t).rfind(sep);
    if (at == std::string::npos || at == 0) continue;
    std::string_view name = trim(t.substr(at + sep.size()));
    // A name is tried before a code, so with `codes` set "good morning to fr" is resolved by the
    // second lookup.
    const TranslateLanguage* lang = findLanguageByName(name);
    if (!lang && codes) lang = findLanguage(toLowerAscii(name));
    std::string_view before = trim(t.substr(0, at));
    // A connector whose tail names no language does not end the search; the next word in `words`
    // still gets its turn. The text is copied, so the result does not depend on the caller's
    // buffer.
    if (lang && !before.empty()) return LanguagePhrase{std::string(before), lang};
  }
  return std::nullopt;
}

std::optional<TranslateQuery> parseTranslateQuery(std::string_view query) {
  std::string_view q = trim(query);
  // Lowered only to match the keyword. ASCII lowering keeps the length, so the prefix size also
  // fits `q`, from which the text is cut with its case intact.
  std::string lower = toLowerAscii(q);
  std::string_view rest;
  bool found = false;
  // Each keyword includes its space, so "trans hello there" cannot match "tr " and the order of
  // the list does not matter.
  for (std::string_view p : {"translate ", "tr ", "trans "}) {
    if (startsWith(lower, p)) {
      rest = trim(q.substr(p.size()));
      found = true;
      break;
    }
  }
  if (!found || rest.empty()) return std::nullopt;
  auto [head, text] = splitFirstSpace(rest);
  if (text.empty()) return std::nullopt;
  TranslateQuery out;
  // '>' is looked for first so that a code may itself contain a hyphen: "zh-CN>en" splits into
  // "zh-CN" and "en". Only without it does '-' separate, as in "en-ru".
  size_t sep = head.find('>');
  if (sep == std::string_view::npos) sep = head.find('-');
  if (sep == std::string_view::npos) {
    // "translate good morning to french": the target named in words, the source detected.
    if (auto p = splitLanguagePhrase(rest, {"into", "to"}, true))
      return TranslateQuery{"auto", p->language->code, p->text};
  }
  if (sep != std::string_view::npos) {
    out.from = std::string(head.substr(0, sep));
    out.to = std::string(head.substr(sep + 1));
    out.text = std::string(text);
  } else {
    // No pair and no named target: English to Russian, with the head word being part of the text.
    // "tr good morning" yields en, ru, "good morning".
    out.from = "en";
    out.to = "ru";
    out.text = std::string(rest);
  }
  if (out.from.empty() || out.to.empty() || out.text.empty()) return std::nullopt;
  return out;
}

std::vector<Item> translate(os::HttpClient& http, const std::string& baseUrl,
                            const std::string& from, const std::string& to,
                            const std::string& text) {
  // parseTranslateQuery passes typed codes on unchecked, so the pair is escaped as one value, the
  // bar included.
  std::string url = baseUrl + "/get?q=" + os::urlQueryEscape(text) +
                    "&langpair=" + os::urlQueryEscape(from + "|" + to);
  auto r = http.get(url, kMyMemoryTimeout);
  if (!r)
    return {item(i18n::tx(Text::translationFailed), userFailure("translate", r.error()), "❌")};
  std::string body = r->body.substr(0, kMyMemoryBodyLimit);
  std::string translated;
  double match = 0;
  try {
    json j = json::parse(body);
    // Missing or null parts leave the defaults and end in the "no translation" item; a part of the
    // wrong type throws and ends in the parse error item.
    if (!j.is_object() && !j.is_null()) throw std::runtime_error("the answer is not a JSON object");
    if (j.is_object()) {
      auto rd = j.find("responseData");
      if (rd != j.end() && !rd->is_null()) {
        if (!rd->is_object()) throw std::runtime_error("responseData is not an object");
        auto t = rd->find("translatedText");
        if (t != rd->end() && !t->is_null()) {
          if (!t->is_string()) throw std::runtime_error("translatedText is not a string");
          translated = t->get<std::string>();
        }
        auto m = rd->find("match");
        if (m != rd->end() && !m->is_null()) {
          if (!m->is_number()) throw std::runtime_error("match is not a number");
          match = m->get<double>();
        }
      }
    }
  } catch (const std::exception& e) {
    return {item(i18n::tx(Text::parseError), userFailure("translate", e.what()), "❌")};
  }
  if (translated.empty()) return {item(i18n::tx(Text::noTranslation), text, "🌐")};
  // `match` is a fraction shown as a whole percentage: 0.987 becomes "99", and an answer without
  // it shows "0".
  Item it = item(translated,
                 i18n::tx(Text::translationMatch,
                          {{"from", from}, {"to", to}, {"match", strformat("%.0f", match * 100)}}),
                 "🌐");
  it.extra = from + " → " + to;
  return {it};
}

Result<TextTranslation> translateText(os::HttpClient& http, const std::string& baseUrl,
                                      const std::string& text, const std::string& source,
                                      const std::string& target) {
  std::string url = baseUrl + "/translate_a/single?client=gtx&sl=" + os::urlQueryEscape(source) +
                    "&tl=" + os::urlQueryEscape(target) + "&dt=t&q=" + os::urlQueryEscape(text);
  auto r = http.get(url, kGoogleTranslateTimeout);
  if (!r) return fail(r.error());
  // Parsing with exceptions off gives a discarded value for bad JSON, hence the check that
  // follows.
  json j = json::parse(r->body, nullptr, false);
  if (j.is_discarded()) return fail("invalid JSON");
  // The size check is what makes reading j[2] below valid.
  if (!j.is_array() || j.size() < 3 || !j[0].is_array()) return fail("unexpected response format");
  TextTranslation out;
  // The translation arrives in segments, the translated piece first in each. [[["Hallo ","Hello
  // "],["Welt","world"]],null,"en"] gives "Hallo Welt", detected "en".
  for (const auto& seg : j[0])
    if (seg.is_array() && !seg.empty() && seg[0].is_string())
      out.translation += seg[0].get<std::string>();
  if (j[2].is_string()) out.detected = j[2].get<std::string>();
  return out;
}

namespace {

// The detected language's name: from the table when it has the code, else the code itself.
std::string detectedName(const std::string& detected) {
  // The service may answer with its own spelling: "zh-CN" is not a code in the table, so the loop
  // finds it through `sent` and the result is the name for zh.
  const TranslateLanguage* src = findLanguage(detected);
  for (const auto& l : kLanguages)
    if (!src && detected == l.sent) src = &l;
  return src ? languageName(*src) : detected;
}

}  // namespace

Result<PrefixTranslation> translateInto(os::HttpClient& http, const std::string& baseUrl,
                                        const TranslateLanguage& target, std::string text) {
  auto r = translateText(http, baseUrl, text, "auto", target.sent);
  if (!r) return fail(r.error());
  // translateText accepts an answer without any usable segment; here it becomes an error, so
  // callers never get an empty translation.
  if (r->translation.empty()) return fail("empty translation");
  return PrefixTranslation{detectedName(r->detected), languageName(target), std::move(text),
                           std::move(r->translation)};
}

std::optional<PrefixTranslation> tryTranslate(os::HttpClient& http, const std::string& baseUrl,
                                              std::string_view query) {
  auto [head, rest] = splitFirstSpace(trim(query));
  const TranslateLanguage* target = findLanguage(toLowerAscii(head));
  std::string_view text = trim(rest);
  // Declared outside the branch because `text` may become a view into its string and must stay
  // valid until the request.
  std::optional<LanguagePhrase> phrase;
  // "good morning in japanese": only a language's name, never a code, ends that form.
  if (!target || text.empty()) {
    phrase = splitLanguagePhrase(query, {"in"}, false);
    if (!phrase) return std::nullopt;
    target = phrase->language;
    text = phrase->text;
  }
  auto r = translateInto(http, baseUrl, *target, std::string(text));
  if (!r) return std::nullopt;
  return std::move(*r);
}

std::vector<Item> translateDetected(os::HttpClient& http, const std::string& baseUrl,
                                    const std::string& to, const std::string& text) {
  // `to` has to be a table code in lower case, as the phrase form of parseTranslateQuery supplies
  // it; anything else gives the failure item without a request.
  const TranslateLanguage* target = findLanguage(to);
  if (!target) return {item(i18n::tx(Text::translationFailed), to, "❌")};
  auto r = translateInto(http, baseUrl, *target, text);
  if (!r)
    return {item(i18n::tx(Text::translationFailed), userFailure("translate", r.error()), "❌")};
  std::string pair = r->sourceName + " → " + r->targetName;
  Item it = makeItem(r->translation, pair, "translate", "calc", r->translation);
  it.extra = pair;
  return {it};
}

}  // namespace tulvo
