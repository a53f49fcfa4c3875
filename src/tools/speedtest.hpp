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

/// HEAD on base + "/cdn-cgi/trace": whole ms, -1 on failure.
int measurePing(os::HttpClient& http, const std::string& base);
/// GET base + "/__down?bytes=25000000", body counted and dropped.
double measureDownload(os::HttpClient& http, const std::string& base);
/// POST 5,000,000 × "x" to base + "/__up".
double measureUpload(os::HttpClient& http, const std::string& base);
/// The three steps in order; never fails as a whole.
SpeedTestResult runSpeedTest(os::HttpClient& http, const std::string& base);

/// The single "Speed Test" action item.
std::vector<Item> getSpeedTestItems();

}  // namespace tulvo
