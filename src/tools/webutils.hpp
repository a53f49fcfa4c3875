#pragma once
// One-shot HTTP request shown as result items (status, content type, the start of the body).
#include <string>
#include <vector>

#include "core/item.hpp"
#include "os/http_client.hpp"

namespace tulvo {

/// `method` as typed (sent upper-cased), `url` with "https://" put in front when it has no
/// scheme. 8 s in all, redirects followed, at most 2048 body bytes read. Never empty.
std::vector<Item> simpleHTTPRequest(os::HttpClient& http, const std::string& method,
                                    const std::string& url);

}  // namespace tulvo
