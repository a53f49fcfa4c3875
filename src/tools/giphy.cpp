/*
 * Fetches up to 20 GIFs, the featured list for an empty query and search results otherwise, and
 * turns them into items. searchGiphy reads every result into a Gif first and builds items only
 * afterwards. A failed request gives one error item, while an answer that cannot be read gives an
 * empty list.
 */
#include "tools/giphy.hpp"

#include "core/i18n.hpp"
#include "core/json.hpp"
#include "core/json_fields.hpp"
#include "core/strutil.hpp"
#include "core/user_error.hpp"
#include "core/utf8.hpp"
#include "os/http_client.hpp"

namespace tulvo {

namespace {

// A missing or null format succeeds with an empty url; false is kept for data of the wrong shape.
bool mediaUrl(const json& formats, const char* kind, std::string& out) {
  out.clear();
  auto it = formats.find(kind);
  if (it == formats.end() || it->is_null()) return true;
  if (!it->is_object()) return false;
  return readStringOrEmpty(*it, "url", out);
}

struct Gif {
  std::string title, description, page, tiny, gif, medium;
};

// A null record succeeds with every field empty and is dropped later for lacking addresses.
bool readGif(const json& r, Gif& g) {
  if (r.is_null()) return true;
  if (!r.is_object()) return false;
  std::string id;
  if (!readStringOrEmpty(r, "id", id) || !readStringOrEmpty(r, "title", g.title) ||
      !readStringOrEmpty(r, "content_description", g.description) ||
      !readStringOrEmpty(r, "url", g.page)) {
    return false;
  }
  auto mf = r.find("media_formats");
  if (mf == r.end() || mf->is_null()) return true;
  if (!mf->is_object()) return false;
  return mediaUrl(*mf, "tinygif", g.tiny) && mediaUrl(*mf, "gif", g.gif) &&
         mediaUrl(*mf, "mediumgif", g.medium);
}

}  // namespace

std::vector<Item> searchGiphy(os::HttpClient& http, const std::string& baseUrl,
                              const std::string& key, std::string_view query) {
  std::string url = baseUrl;
  if (query.empty()) {
    url += "/v2/featured?key=" + os::urlQueryEscape(key) + "&limit=20";
  } else {
    url += "/v2/search?key=" + os::urlQueryEscape(key) + "&q=" + os::urlQueryEscape(query) +
           "&limit=20";
  }
  auto resp = http.get(url, kGifTimeout);
  if (!resp) {
    std::string err = resp.error();
    // Transport errors may quote the address; the key never reaches the page.
    if (!key.empty()) {
      // The request address holds the escaped key, which differs from the raw one when it has
      // special characters, so both spellings are masked.
      err = replaceAll(std::move(err), key, "***");
      err = replaceAll(std::move(err), os::urlQueryEscape(key), "***");
    }
    Item it;
    it.name = i18n::tx(i18n::Text::gifsFailed);
    it.desc = userFailure("gif", utf8::sanitize(err));
    it.icon = "❌";
    it.category = "gif_error";
    return {std::move(it)};
  }
  auto parsed = parseJsonBounded(resp->body);
  if (!parsed) return {};
  const json& j = *parsed;
  if (!(j.is_object() || j.is_null())) return {};
  if (j.is_null()) return {};
  auto results = j.find("results");
  if (results == j.end() || results->is_null()) return {};
  if (!results->is_array()) return {};
  std::vector<Gif> gifs;
  for (const auto& r : *results) {
    Gif g;
    // One malformed record discards the whole answer, including records already read.
    if (!readGif(r, g)) return {};
    gifs.push_back(std::move(g));
  }
  std::vector<Item> items;
  for (auto& g : gifs) {
    // The medium size stands in for a missing preview, and the full gif for a missing medium. A
    // record with only the full gif therefore has no preview and is skipped.
    std::string preview = g.tiny.empty() ? g.medium : g.tiny;
    std::string full = g.medium.empty() ? g.gif : g.medium;
    if (preview.empty() || full.empty()) continue;
    Item it;
    it.name = !g.description.empty() ? g.description : !g.title.empty() ? g.title : "GIF";
    it.desc = std::move(preview);
    it.path = std::move(full);
    it.extra = std::move(g.page);
    it.icon = "gif";
    it.category = "gif";
    items.push_back(std::move(it));
  }
  return items;
}

}  // namespace tulvo
