#include "tools/dictionary.hpp"

#include <cctype>

#include "core/i18n.hpp"
#include "core/json.hpp"
#include "core/strutil.hpp"
#include "core/user_error.hpp"

namespace tulvo {

namespace {

using i18n::Text;
using i18n::tx;

Item row(std::string name, std::string desc, std::string icon, std::string path) {
  return makeItem(std::move(name), std::move(desc), std::move(icon), "define", std::move(path));
}

std::string text(const json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : "";
}

// A path segment: every byte outside the unreserved set percent-encoded (a blank is %20).
std::string pathEscape(std::string_view s) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += char(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

std::vector<Item> defineWord(os::HttpClient& http, const std::string& baseUrl,
                             const std::string& word) {
  os::HttpRequest req;
  req.url = baseUrl + "/api/v2/entries/en/" + pathEscape(toLowerAscii(word));
  req.timeout = kDictionaryTimeout;
  req.maxBody = kDictionaryBodyLimit;
  auto res = http.send(req);
  if (!res) return {row(tx(Text::dictionaryFailed), userFailure("define", res.error()), "❌", "")};
  std::string notFound = tx(Text::noDefinition);
  if (res->status == 404)
    return {row(notFound, tx(Text::notInDictionary, {{"word", word}}), "book", "")};
  auto body = parseJsonBounded(res->body);
  if (res->status != 200 || !body || !body->is_array())
    return {
        row(tx(Text::dictionaryFailed),
            userFailure("define", "unexpected answer (HTTP " + std::to_string(res->status) + ")"),
            "❌", "")};
  std::vector<Item> out;
  for (const auto& entry : *body) {
    if (!entry.is_object()) continue;
    std::string headword = text(entry, "word");
    if (headword.empty()) headword = word;
    std::string phonetic = text(entry, "phonetic");
    auto meanings = entry.find("meanings");
    if (meanings == entry.end() || !meanings->is_array()) continue;
    for (const auto& m : *meanings) {
      if (!m.is_object()) continue;
      auto defs = m.find("definitions");
      if (defs == m.end() || !defs->is_array()) continue;
      std::string desc = headword;
      if (!phonetic.empty()) desc += " " + phonetic;
      if (std::string pos = text(m, "partOfSpeech"); !pos.empty()) desc += " · " + pos;
      for (const auto& d : *defs) {
        if (!d.is_object()) continue;
        std::string def = std::string(trim(text(d, "definition")));
        if (def.empty()) continue;
        out.push_back(row(def, desc, "book", def));
        if (out.size() == kMaxDefinitions) return out;
      }
    }
  }
  if (out.empty()) return {row(notFound, tx(Text::noDefinitions, {{"word", word}}), "book", "")};
  return out;
}

}  // namespace tulvo
