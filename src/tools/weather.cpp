/*
 * Fetches the current weather for a place and shapes it into one item for temperature and one for
 * humidity. getWeather makes the request and has readCondition validate the JSON and fill a
 * Condition, whose strings then go into the item texts. weatherItems wraps this for the page and
 * turns an error into a single item. No state is kept between calls.
 */
#include "tools/weather.hpp"

#include "core/i18n.hpp"
#include "core/json.hpp"
#include "core/json_fields.hpp"
#include "core/logger.hpp"
#include "core/strutil.hpp"
#include "core/user_error.hpp"
#include "core/utf8.hpp"

namespace tulvo {

namespace {

// Values stay text and are never computed with, which is why both temperature units are read
// instead of one being converted.
struct Condition {
  std::string tempC, tempF, feelsLikeC, humidity, windKmph, desc;
};

// Reads the first current condition; false when the body is not of the expected form.
bool readCondition(const std::string& body, bool& empty, Condition& c) {
  // Two separate outcomes: false means a malformed body, true with `empty` set means a well-formed
  // one without a condition. getWeather gives each its own message.
  auto parsed = parseJsonBounded(body);
  if (!parsed) return false;
  const json& j = *parsed;
  // Set before the early returns, which rely on it; cleared only once the array is known to have
  // an element.
  empty = true;
  if (j.is_null()) return true;
  if (!j.is_object()) return false;
  auto cc = j.find("current_condition");
  if (cc == j.end() || cc->is_null()) return true;
  if (!cc->is_array()) return false;
  for (const auto& el : *cc) {  // every element must be well-formed, the first one is used
    if (el.is_null()) continue;
    if (!el.is_object()) return false;
  }
  if (cc->empty()) return true;
  empty = false;
  const json& first = (*cc)[0];
  if (first.is_null()) return true;
  if (!readStringOrEmpty(first, "temp_C", c.tempC) ||
      !readStringOrEmpty(first, "temp_F", c.tempF) ||
      !readStringOrEmpty(first, "FeelsLikeC", c.feelsLikeC) ||
      !readStringOrEmpty(first, "humidity", c.humidity) ||
      !readStringOrEmpty(first, "windspeedKmph", c.windKmph)) {
    return false;
  }
  auto wd = first.find("weatherDesc");
  if (wd != first.end() && !wd->is_null()) {
    if (!wd->is_array()) return false;
    // As with the conditions, one malformed description rejects the whole body, although only the
    // first is used.
    for (const auto& d : *wd) {
      if (d.is_null()) continue;
      std::string v;
      if (!d.is_object() || !readStringOrEmpty(d, "value", v)) return false;
    }
    // The loop lets null elements pass, so the first may still not be an object. The result can be
    // ignored, as the same read succeeded in the loop.
    if (!wd->empty() && (*wd)[0].is_object()) readStringOrEmpty((*wd)[0], "value", c.desc);
  }
  return true;
}

}  // namespace

Result<std::vector<Item>> getWeather(os::HttpClient& http, const std::string& baseUrl,
                                     std::string_view place) {
  // Only the texts shown to the user take the sanitized form; the URL is built from the place as
  // given, trimmed and escaped.
  const std::string shown = utf8::sanitize(place);
  const std::string url = baseUrl + "/" + os::urlQueryEscape(trim(place)) + "?format=j1";
  auto resp = http.get(url, kWeatherTimeout);
  if (!resp) return fail(userFailure("weather", resp.error()));
  // Any status but 200 is reported as an unknown place; only a request that failed outright gets
  // the failure text above.
  if (resp->status != 200) return fail(i18n::tx(i18n::Text::cityNotFound, {{"place", shown}}));
  Condition c;
  bool empty = true;
  if (!readCondition(resp->body, empty, c))
    return fail(i18n::tx(i18n::Text::cityNotFound, {{"place", shown}}));
  if (empty) return fail(i18n::tx(i18n::Text::noWeatherData, {{"place", shown}}));

  Item temp;
  temp.name = c.tempC + "°C / " + c.tempF + "°F — " + shown;
  temp.desc = i18n::tx(i18n::Text::feelsLike, {{"desc", c.desc}, {"temp", c.feelsLikeC}});
  // The path holds just the short value: a name of "12°C / 54°F — Paris" goes with the path
  // "12°C".
  temp.path = c.tempC + "°C";
  temp.icon = "web";
  temp.category = "calc";
  Item hum;
  hum.name = i18n::tx(i18n::Text::humidity, {{"n", c.humidity}});
  hum.desc = i18n::tx(i18n::Text::wind, {{"n", c.windKmph}});
  hum.path = c.humidity + "%";
  hum.icon = "web";
  hum.category = "calc";
  return std::vector<Item>{std::move(temp), std::move(hum)};
}

std::vector<Item> weatherItems(os::HttpClient& http, const std::string& baseUrl,
                               std::string_view place) {
  auto r = getWeather(http, baseUrl, place);
  if (r) return std::move(*r);
  Item it;
  it.name = i18n::tx(i18n::Text::weatherUnavailable);
  it.desc = utf8::sanitize(r.error());
  // Its own category and the failure icon: the page shows it as an error, not as an answer to copy.
  it.icon = "❌";
  it.category = "weather_error";
  return {std::move(it)};
}

}  // namespace tulvo
