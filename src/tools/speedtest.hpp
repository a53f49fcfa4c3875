#pragma once
// Internet speed test against the configured speed-test service: ping, download, upload.
#include <string>

#include "core/item.hpp"
#include "core/json.hpp"
#include "os/http_client.hpp"
#include "tools/system_records.hpp"

namespace tulvo {

/// Rounded to one decimal, halves up.
double roundTenth(double v);
/// 8 × bytes ÷ 1,000,000 ÷ seconds, rounded; 0 unless both are positive.
double downloadMbps(uint64_t bytes, double seconds);
/// The 5,000,000-byte upload in `seconds`: 40 ÷ seconds, rounded; 0 unless seconds > 0.
double uploadMbps(double seconds);

/// HEAD on base + "/cdn-cgi/trace": whole ms, -1 on failure (a transport error or a status
/// outside 2xx, whose text goes to `error` when given).
int measurePing(os::HttpClient& http, const std::string& base, std::string* error = nullptr);
/// GET base + "/__down?bytes=25000000", body counted and dropped; 0 on failure.
double measureDownload(os::HttpClient& http, const std::string& base, std::string* error = nullptr);
/// POST 5,000,000 × "x" to base + "/__up"; 0 on failure.
double measureUpload(os::HttpClient& http, const std::string& base, std::string* error = nullptr);
/// The three steps in order; never fails as a whole. `error` names each failed step and why
/// ("download: HTTP 404; upload: …"), empty when all three worked.
SpeedTestResult runSpeedTest(os::HttpClient& http, const std::string& base);

/// The single "Speed Test" action item.
std::vector<Item> getSpeedTestItems();

}  // namespace tulvo
