#include "tools/translate.hpp"

#include <cmath>

#include "core/json.hpp"
#include "core/strutil.hpp"

namespace tulvo {

namespace {

constexpr TranslateLanguage kLanguages[] = {
    {"en", "en", "English"},    {"ru", "ru", "Russian"},    {"de", "de", "German"},
    {"es", "es", "Spanish"},    {"fr", "fr", "French"},     {"it", "it", "Italian"},
    {"ja", "ja", "Japanese"},   {"zh", "zh-CN", "Chinese"}, {"ko", "ko", "Korean"},
    {"pt", "pt", "Portuguese"}, {"ar", "ar", "Arabic"},     {"tr", "tr", "Turkish"},
    {"pl", "pl", "Polish"},     {"nl", "nl", "Dutch"},      {"sv", "sv", "Swedish"},
    {"uk", "uk", "Ukrainian"},  {"ka", "ka", "Georgian"},   {"hi", "hi", "Hindi"},
    {"th", "th", "Thai"},       {"vi", "vi", "Vietnamese"},
};

// The path carries the text itself: activating the row copies it.
Item item(std::string name, std::string desc, std::string icon) {
  std::string path = name;
  return makeItem(std::move(name), std::move(desc), std::move(icon), "calc", std::move(path));
}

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

std::optional<TranslateQuery> parseTranslateQuery(std::string_view query) {
  std::string_view q = trim(query);
  std::string lower = toLowerAscii(q);
  std::string_view rest;
  bool found = false;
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
  size_t sep = head.find('>');
  if (sep == std::string_view::npos) sep = head.find('-');
  if (sep != std::string_view::npos) {
    out.from = std::string(head.substr(0, sep));
    out.to = std::string(head.substr(sep + 1));
    out.text = std::string(text);
  } else {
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
  std::string url = baseUrl + "/get?q=" + os::urlQueryEscape(text) +
                    "&langpair=" + os::urlQueryEscape(from + "|" + to);
  auto r = http.get(url, kMyMemoryTimeout);
  if (!r) return {item("Translation failed", r.error(), "❌")};
  std::string body = r->body.substr(0, kMyMemoryBodyLimit);
  std::string translated;
  double match = 0;
  try {
    json j = json::parse(body);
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
    return {item("Parse error", e.what(), "❌")};
  }
  if (translated.empty()) return {item("No translation found", text, "🌐")};
  Item it = item(translated,
                 strformat("%s → %s (%.0f%% match)", from.c_str(), to.c_str(), match * 100), "🌐");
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
  json j = json::parse(r->body, nullptr, false);
  if (j.is_discarded()) return fail("invalid JSON");
  if (!j.is_array() || j.size() < 3 || !j[0].is_array()) return fail("unexpected response format");
  TextTranslation out;
  for (const auto& seg : j[0])
    if (seg.is_array() && !seg.empty() && seg[0].is_string())
      out.translation += seg[0].get<std::string>();
  if (j[2].is_string()) out.detected = j[2].get<std::string>();
  return out;
}

std::optional<PrefixTranslation> tryTranslate(os::HttpClient& http, const std::string& baseUrl,
                                              std::string_view query) {
  auto [head, rest] = splitFirstSpace(trim(query));
  const TranslateLanguage* target = findLanguage(toLowerAscii(head));
  std::string_view text = trim(rest);
  if (!target || text.empty()) return std::nullopt;
  auto r = translateText(http, baseUrl, std::string(text), "auto", target->sent);
  if (!r || r->translation.empty()) return std::nullopt;
  const TranslateLanguage* src = findLanguage(r->detected);
  for (const auto& l : kLanguages)
    if (!src && r->detected == l.sent) src = &l;
  return PrefixTranslation{src ? src->name : r->detected, target->name, std::string(text),
                           r->translation};
}

}  // namespace tulvo
