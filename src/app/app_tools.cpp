// Quick tools bound to the page.
#include "app/app.hpp"
#include "tools/giphy.hpp"
#include "tools/weather.hpp"

namespace tulvo {


std::vector<EmojiEntry> App::GetAllEmojis() { return allEmojis(); }
std::vector<EmojiEntry> App::SearchEmojis(std::string query) { return SearchEmoji(query); }
std::vector<UnicodeEntry> App::GetAllUnicode() { return allUnicode(); }
std::vector<UnicodeEntry> App::SearchUnicodeChars(std::string query) { return SearchUnicode(query); }
std::vector<Item> App::SearchGiphy(std::string query) {
  const Settings s = settingsCopy();
  return tulvo::SearchGiphy(*os().http, gifUrl(s), s.gifKey, query);
}
std::vector<Item> App::FetchWeather(std::string place) {
  return weatherItems(*os().http, weatherUrl(settingsCopy()), place);
}

}  // namespace tulvo
