// Quick tools bound to the page.
#include "app/app.hpp"
#include "tools/giphy.hpp"
#include "tools/weather.hpp"

namespace tulvo {

std::vector<EmojiEntry> App::getAllEmojis() { return allEmojis(); }
std::vector<EmojiEntry> App::searchEmojis(std::string query) { return searchEmoji(query); }
std::vector<UnicodeEntry> App::getAllUnicode() { return allUnicode(); }
std::vector<UnicodeEntry> App::searchUnicodeChars(std::string query) {
  return searchUnicode(query);
}
std::vector<Item> App::searchGiphy(std::string query) {
  // One copy serves both the address and the key, so a settings change between two reads cannot
  // pair an old address with a new key.
  const Settings s = settingsCopy();
  // The bare name would find this one-argument method, hence the prefix.
  return tulvo::searchGiphy(*os().http, gifUrl(s), s.gifKey, query);
}
std::vector<Item> App::fetchWeather(std::string place) {
  return weatherItems(*os().http, weatherUrl(settingsCopy()), place);
}

}  // namespace tulvo
