#pragma once
// GIF search over the Tenor v2 API ("/v2/search", "/v2/featured").
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "core/item.hpp"
#include "os/http_client.hpp"

namespace tulvo {

inline constexpr std::chrono::milliseconds kGifTimeout{5000};

/// Up to 20 GIF items (category "gif": desc the preview address, path the full one, extra the
/// GIF's page); featured GIFs for an empty query. A failed request answers one "gif_error" item;
/// an unreadable answer answers nothing. `key` is sent with the request and never shown or
/// logged. Blocks for one request of at most kGifTimeout; thread-safe.
std::vector<Item> searchGiphy(os::HttpClient& http, const std::string& baseUrl,
                              const std::string& key, std::string_view query);

}  // namespace tulvo
