// System tools bound to the page and reached by the dispatcher: network, system summary and
// maintenance, processes and windows, brightness, screen capture. Each answers its empty value
// when its capability is absent from the Os bundle.
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/app.hpp"
#include "core/logger.hpp"
#include "tools/brightness.hpp"
#include "tools/imageutils.hpp"
#include "tools/network.hpp"
#include "tools/process.hpp"
#include "tools/screenshot.hpp"
#include "tools/speedtest.hpp"
#include "tools/sysinfo.hpp"
#include "tools/sysutils.hpp"
#include "tools/webutils.hpp"
#include "tools/windows_mgmt.hpp"

namespace tulvo {

namespace fs = std::filesystem;

// Only the network capability is required. Without the system one the host name is passed as an
// empty string, and the HTTP handle is passed on unchecked, so it may be null.
std::optional<NetworkInfo> App::getNetworkInfo() {
  if (!os_->network) return std::nullopt;
  std::string host = os_->system ? os_->system->computerName() : std::string();
  return tulvo::getNetworkInfo(*os_->network, host, os_->http, ipGeoUrl(settingsCopy()));
}

std::vector<Item> App::getNetworkItems() {
  if (!os_->network) return {};
  // When no network summary comes back, a default NetworkInfo stands in for it, so the rows for
  // the interfaces are still built.
  return networkItems(getNetworkInfo().value_or(NetworkInfo{}), os_->network->interfaces());
}

std::optional<SpeedTestResult> App::runSpeedTest() {
  if (!os_->http) return std::nullopt;
  return tulvo::runSpeedTest(*os_->http, speedTestUrl(settingsCopy()));
}

// The tulvo:: prefix reaches the free function. Inside a member function the bare name finds this
// method first, so without the prefix it would call itself without end.
std::vector<Item> App::getSpeedTestItems() { return tulvo::getSpeedTestItems(); }

std::optional<SysInfoResult> App::getSystemInfoData() {
  if (!os_->system || !os_->drives) return std::nullopt;
  return tulvo::getSystemInfoData(*os_->system, *os_->drives);
}

std::vector<Item> App::getSysInfoItems() {
  if (!os_->system || !os_->drives) return {};
  return sysInfoItems(tulvo::getSystemInfoData(*os_->system, *os_->drives));
}

std::vector<Item> App::networkStats() {
  return os_->network ? tulvo::getNetworkStats(*os_->network) : std::vector<Item>{};
}
std::vector<Item> App::dnsLookup(const std::string& name) {
  return os_->network ? tulvo::dnsLookup(*os_->network, name) : std::vector<Item>{};
}
std::vector<Item> App::pingHost(const std::string& host) {
  return os_->network ? tulvo::pingHost(*os_->network, os_->pinger.get(), host)
                      : std::vector<Item>{};
}
std::vector<Item> App::httpRequest(const std::string& method, const std::string& url) {
  return os_->http ? tulvo::simpleHTTPRequest(*os_->http, method, url) : std::vector<Item>{};
}
std::vector<Item> App::diskUsage() {
  return os_->system && os_->drives ? tulvo::getDiskUsage(*os_->system, *os_->drives)
                                    : std::vector<Item>{};
}
std::vector<Item> App::startupItems() {
  return os_->startup ? tulvo::getStartupItems(*os_->startup) : std::vector<Item>{};
}
Status App::toggleStartup(const std::string& id) {
  if (!os_->startup) return fail("startup tools unavailable");
  return os_->startup->toggle(id);
}
std::vector<Item> App::searchServices(const std::string& text) {
  return os_->services ? tulvo::searchServices(*os_->services, text) : std::vector<Item>{};
}
std::vector<Item> App::searchEnvVars(const std::string& text) {
  return os_->system ? tulvo::searchEnvVars(os_->system->environment(), text) : std::vector<Item>{};
}
std::vector<Item> App::portInfo(const std::string& port) {
  return os_->network && os_->processes ? tulvo::getPortInfo(*os_->network, *os_->processes, port)
                                        : std::vector<Item>{};
}
std::vector<Item> App::tempStats() {
  return os_->system ? tulvo::getTempStats(*os_->system) : std::vector<Item>{};
}

std::vector<std::string> App::cleanableTempFolders() {
  std::vector<std::string> out;
  if (!os_->system) return out;
  for (const auto& t : os_->system->tempFolders()) {
    // The size is tested before the push, so at most the first two folders are returned, in the
    // order the system gives them. With three folders the third is left out.
    if (out.size() == 2) break;
    out.push_back(t.path);
  }
  return out;
}

Result<int> App::cleanTempDir(const std::string& folder) {
  // The function stays empty when there is no process capability. Calling an empty std::function
  // throws, so the lambda below tests it first and then answers false, meaning not open, for each
  // path.
  std::function<bool(const std::string&)> open;
  // The test is fetched once and reused for each path the cleaner asks about.
  if (os_->processes) open = os_->processes->openFileTest();
  return tulvo::cleanTempDir(folder,
                             [&open](const fs::path& p) { return open && open(p.string()); });
}

Status App::resizeImage(const std::string& path, int maxWidth, int maxHeight) {
  // Only success or the error text is passed on; the value held by a successful result is dropped.
  auto r = tulvo::resizeImage(path, maxWidth, maxHeight);
  if (!r) return fail(r.error());
  return ok();
}

std::vector<ProcessInfo> App::getProcesses() {
  return os_->processes ? tulvo::getProcesses(*os_->processes) : std::vector<ProcessInfo>{};
}

Status App::killProcess(uint32_t pid) {
  if (!os_->processes) return fail("process tools unavailable");
  auto st = tulvo::killProcess(*os_->processes, pid);
  // Both outcomes are logged. The error text is read only when the status is a failure, and st
  // outlives the call, so the pointer from c_str() stays valid.
  writeLog(kInfo, "kill: pid %u %s", pid, st ? "ended" : st.error().c_str());
  return st;
}

std::vector<WindowInfo> App::getActiveWindows() {
  return os_->windows ? tulvo::getActiveWindows(*os_->windows) : std::vector<WindowInfo>{};
}
void App::focusWindow(int64_t hwnd) {
  // Without window tools the request is dropped silently, as there is no status to report it
  // through.
  if (os_->windows) tulvo::focusWindow(*os_->windows, hwnd);
}
Status App::moveWindow(int64_t hwnd, int x, int y, int width, int height) {
  if (!os_->windows) return fail(os::kWindowsUnavailable);
  return tulvo::moveWindow(*os_->windows, hwnd, x, y, width, height);
}
Status App::snapWindow(int64_t hwnd, std::string position) {
  if (!os_->windows) return fail(os::kWindowsUnavailable);
  return tulvo::snapWindow(*os_->windows, hwnd, position);
}
Status App::snapForegroundWindow(std::string position) {
  if (!os_->windows) return fail(os::kWindowsUnavailable);
  return tulvo::snapForegroundWindow(*os_->windows, position);
}

std::vector<MonitorInfo> App::getMonitors() {
  return os_->displays ? tulvo::getMonitors(*os_->displays) : std::vector<MonitorInfo>{};
}
Result<bool> App::setBrightness(int index, int level) {
  if (!os_->displays) return fail("brightness control is not available");
  return tulvo::setBrightness(*os_->displays, index, level);
}

// There are three outcomes: nullopt when capture is absent, a Failure with the error text, or the
// finished capture. The window is hidden first and nothing here shows it again, whichever way the
// capture ends.
std::optional<std::variant<ScreenCapture, Failure>> App::captureScreen() {
  if (!os_->capture) return std::nullopt;
  hideWindow();
  // Long enough for the compositor to take the window off the screen.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // The error_code overload does not throw. If no temporary folder can be found, ec is set and
  // /tmp is used instead.
  std::error_code ec;
  fs::path tmp = fs::temp_directory_path(ec);
  auto r = captureToFile(*os_->capture, dataDir() / "screenshots", ec ? fs::path("/tmp") : tmp,
                         localStamp(clock_->now()));
  if (!r) return Failure{r.error()};
  (void)copyText(r->path);
  // The path is copied to the clipboard only after a successful capture. The result of that copy
  // is ignored on purpose, so a clipboard failure still returns the capture.
  return *r;
}

Status App::captureSnip() {
  if (!os_->capture) return fail("screen capture unavailable");
  hideWindow();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The status tells only whether the region capture was started; no picture or path comes back
  // from here.
  return os_->capture->startRegionCapture();
}

}  // namespace tulvo
