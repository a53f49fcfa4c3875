// Quick tools bound to the page.
#include "app/app.hpp"

namespace tulvo {


json App::GetAllEmojis() { return json::array(); }
json App::SearchEmojis(std::string) { return json::array(); }
json App::GetAllUnicode() { return json::array(); }
json App::SearchUnicodeChars(std::string) { return json::array(); }
std::vector<Item> App::SearchGiphy(std::string) { return {}; }
std::vector<Item> App::FetchWeather(std::string) { return {}; }

}  // namespace tulvo
