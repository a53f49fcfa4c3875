#pragma once
// Current weather for a place, from a service answering the j1 JSON format ("/<place>?format=j1").
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "core/item.hpp"
#include "core/result.hpp"
#include "os/http_client.hpp"

namespace tulvo {

inline constexpr std::chrono::milliseconds kWeatherTimeout{8000};

/// The two weather items (temperature, humidity) or the error text. Blocks for one request of
/// at most kWeatherTimeout; thread-safe. `baseUrl` is weatherUrl(settings).
Result<std::vector<Item>> getWeather(os::HttpClient& http, const std::string& baseUrl,
                                     std::string_view place);

/// What the page gets: getWeather's items, or one "Weather unavailable" item carrying the error.
std::vector<Item> weatherItems(os::HttpClient& http, const std::string& baseUrl,
                               std::string_view place);

}  // namespace tulvo
