#include "os/fake/fake_system.hpp"

#include <algorithm>

#include "core/strutil.hpp"

namespace tulvo::os::fake {

Result<std::chrono::milliseconds> FakeNetwork::tcpConnect(const std::string& host, uint16_t port,
                                                          std::chrono::milliseconds) {
  std::string key = host + ":" + std::to_string(port);
  std::lock_guard lk(mu_);
  dialed.push_back(key);
  auto it = open.find(key);
  if (it == open.end()) {
    if (auto e = errors.find(key); e != errors.end())
      return fail("dial tcp " + key + ": " + e->second);
    return fail("dial tcp " + key + ": connect: connection refused");
  }
  return it->second;
}

Status FakeStartupPrograms::toggle(const std::string& id) {
  for (auto& p : programs)
    if (p.id == id) {
      p.enabled = !p.enabled;
      return ok();
    }
  return fail("startup_toggle: no autostart entry " + id);
}

Result<std::vector<ServiceEntry>> FakeServices::search(const std::string& text, size_t limit) {
  searched.push_back(text);
  std::vector<ServiceEntry> out;
  for (const auto& s : services)
    if (out.size() < limit && (contains(toLowerAscii(s.name), toLowerAscii(text)) ||
                               contains(toLowerAscii(s.displayName), toLowerAscii(text))))
      out.push_back(s);
  return out;
}

std::vector<ProcessEntry> FakeProcesses::list() {
  std::lock_guard lk(mu_);
  return processes;
}

Status FakeProcesses::terminate(uint32_t pid) {
  std::lock_guard lk(mu_);
  auto it = std::find_if(processes.begin(), processes.end(),
                         [&](const ProcessEntry& p) { return p.pid == pid; });
  if (it == processes.end()) return fail(strformat("cannot open process %u: No such process", pid));
  terminated.push_back(pid);
  processes.erase(it);
  return ok();
}

Result<std::vector<WindowEntry>> FakeWindows::list() {
  if (!available) return fail(kWindowsUnavailable);
  return windows;
}
Status FakeWindows::focus(int64_t h) {
  if (!available) return fail(kWindowsUnavailable);
  calls.push_back("focus " + std::to_string(h));
  active = h;
  return ok();
}
Status FakeWindows::move(int64_t h, int x, int y, int w, int hh) {
  if (!available) return fail(kWindowsUnavailable);
  calls.push_back(strformat("move %lld %d %d %d %d", (long long)h, x, y, w, hh));
  return ok();
}
Status FakeWindows::show(int64_t h, WindowShow how) {
  if (!available) return fail(kWindowsUnavailable);
  const char* names[] = {"restore", "maximize", "minimize"};
  calls.push_back("show " + std::to_string(h) + " " + names[int(how)]);
  return ok();
}
Result<int64_t> FakeWindows::foreground() {
  if (!available) return fail(kWindowsUnavailable);
  if (active == 0) return fail("no foreground window found");
  return active;
}
Result<WorkArea> FakeWindows::workArea(int64_t h) {
  if (!available) return fail(kWindowsUnavailable);
  auto it = areas.find(h);
  return it == areas.end() ? WorkArea{0, 0, 1920, 1040} : it->second;
}

Result<int> FakeVolume::level() {
  if (!failure.empty()) return fail(failure);
  return percent;
}

Status FakeVolume::setLevel(int p) {
  calls.push_back("level " + std::to_string(p));
  if (!failure.empty()) return fail(failure);
  if (!deaf) percent = p;
  return ok();
}

Result<bool> FakeVolume::muted() {
  if (!failure.empty()) return fail(failure);
  return mute;
}

Status FakeVolume::setMuted(bool on) {
  calls.push_back(std::string("mute ") + (on ? "1" : "0"));
  if (!failure.empty()) return fail(failure);
  if (!deaf) mute = on;
  return ok();
}

Status FakeDisplays::setBrightness(int index, int value) {
  for (auto& r : rows)
    if (r.index == index) {
      r.brightness = value;
      return ok();
    }
  return fail("no display has the number " + std::to_string(index));
}

}  // namespace tulvo::os::fake
