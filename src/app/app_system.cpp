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

std::optional<NetworkInfo> App::GetNetworkInfo() {
  if (!os_->network) return std::nullopt;
  std::string host = os_->system ? os_->system->computerName() : std::string();
  return tulvo::GetNetworkInfo(*os_->network, host, os_->http, ipGeoUrl(settingsCopy()));
}

std::vector<Item> App::GetNetworkItems() {
  if (!os_->network) return {};
  return networkItems(GetNetworkInfo().value_or(NetworkInfo{}), os_->network->interfaces());
}

std::optional<SpeedTestResult> App::RunSpeedTest() {
  if (!os_->http) return std::nullopt;
  return tulvo::RunSpeedTest(*os_->http, speedTestUrl(settingsCopy()));
}

std::vector<Item> App::GetSpeedTestItems() { return tulvo::GetSpeedTestItems(); }

std::optional<SysInfoResult> App::GetSystemInfoData() {
  if (!os_->system || !os_->drives) return std::nullopt;
  return tulvo::GetSystemInfoData(*os_->system, *os_->drives);
}

std::vector<Item> App::GetSysInfoItems() {
  if (!os_->system || !os_->drives) return {};
  return sysInfoItems(tulvo::GetSystemInfoData(*os_->system, *os_->drives));
}

std::vector<Item> App::networkStats() { return os_->network ? GetNetworkStats(*os_->network) : std::vector<Item>{}; }
std::vector<Item> App::dnsLookup(const std::string& name) {
  return os_->network ? DNSLookup(*os_->network, name) : std::vector<Item>{};
}
std::vector<Item> App::pingHost(const std::string& host) {
  return os_->network ? PingHost(*os_->network, host) : std::vector<Item>{};
}
std::vector<Item> App::httpRequest(const std::string& method, const std::string& url) {
  return os_->http ? SimpleHTTPRequest(*os_->http, method, url) : std::vector<Item>{};
}
std::vector<Item> App::diskUsage() {
  return os_->system && os_->drives ? GetDiskUsage(*os_->system, *os_->drives) : std::vector<Item>{};
}
std::vector<Item> App::startupItems() { return os_->startup ? GetStartupItems(*os_->startup) : std::vector<Item>{}; }
Status App::toggleStartup(const std::string& id) {
  if (!os_->startup) return fail("startup tools unavailable");
  return os_->startup->toggle(id);
}
std::vector<Item> App::searchServices(const std::string& text) {
  return os_->services ? SearchServices(*os_->services, text) : std::vector<Item>{};
}
std::vector<Item> App::searchEnvVars(const std::string& text) {
  return os_->system ? SearchEnvVars(os_->system->environment(), text) : std::vector<Item>{};
}
std::vector<Item> App::portInfo(const std::string& port) {
  return os_->network && os_->processes ? GetPortInfo(*os_->network, *os_->processes, port) : std::vector<Item>{};
}
std::vector<Item> App::tempStats() { return os_->system ? GetTempStats(*os_->system) : std::vector<Item>{}; }

std::vector<std::string> App::cleanableTempFolders() {
  std::vector<std::string> out;
  if (!os_->system) return out;
  for (const auto& t : os_->system->tempFolders()) {
    if (out.size() == 2) break;
    out.push_back(t.path);
  }
  return out;
}

Result<int> App::cleanTempDir(const std::string& folder) {
  std::function<bool(const std::string&)> open;
  if (os_->processes) open = os_->processes->openFileTest();
  return CleanTempDir(folder, [&open](const fs::path& p) { return open && open(p.string()); });
}

Status App::resizeImage(const std::string& path, int maxWidth, int maxHeight) {
  auto r = ResizeImage(path, maxWidth, maxHeight);
  if (!r) return fail(r.error());
  return ok();
}

std::vector<ProcessInfo> App::GetProcesses() {
  return os_->processes ? tulvo::GetProcesses(*os_->processes) : std::vector<ProcessInfo>{};
}

Status App::KillProcess(uint32_t pid) {
  if (!os_->processes) return fail("process tools unavailable");
  auto st = tulvo::KillProcess(*os_->processes, pid);
  writeLog(kInfo, "kill: pid %u %s", pid, st ? "ended" : st.error().c_str());
  return st;
}

std::vector<WindowInfo> App::GetActiveWindows() {
  return os_->windows ? tulvo::GetActiveWindows(*os_->windows) : std::vector<WindowInfo>{};
}
void App::FocusWindow(int64_t hwnd) {
  if (os_->windows) tulvo::FocusWindow(*os_->windows, hwnd);
}
Status App::MoveWindow(int64_t hwnd, int x, int y, int width, int height) {
  if (!os_->windows) return fail(os::kWindowsUnavailable);
  return tulvo::MoveWindow(*os_->windows, hwnd, x, y, width, height);
}
Status App::SnapWindow(int64_t hwnd, std::string position) {
  if (!os_->windows) return fail(os::kWindowsUnavailable);
  return tulvo::SnapWindow(*os_->windows, hwnd, position);
}
Status App::SnapForegroundWindow(std::string position) {
  if (!os_->windows) return fail(os::kWindowsUnavailable);
  return tulvo::SnapForegroundWindow(*os_->windows, position);
}

std::vector<MonitorInfo> App::GetMonitors() {
  return os_->displays ? tulvo::GetMonitors(*os_->displays) : std::vector<MonitorInfo>{};
}
bool App::SetBrightness(int index, int level) {
  return os_->displays ? tulvo::SetBrightness(*os_->displays, index, level) : false;
}

std::optional<std::variant<ScreenCapture, Failure>> App::CaptureScreen() {
  if (!os_->capture) return std::nullopt;
  HideWindow();
  // Long enough for the compositor to take the window off the screen.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::error_code ec;
  fs::path tmp = fs::temp_directory_path(ec);
  auto r = captureToFile(*os_->capture, dataDir() / "screenshots", ec ? fs::path("/tmp") : tmp,
                         localStamp(clock_->now()));
  if (!r) return Failure{r.error()};
  (void)copyText(r->path);
  return *r;
}

Status App::CaptureSnip() {
  if (!os_->capture) return fail("screen capture unavailable");
  HideWindow();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return os_->capture->startRegionCapture();
}

}  // namespace tulvo
