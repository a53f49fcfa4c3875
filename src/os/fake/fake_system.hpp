#pragma once
// In-memory doubles of the system-tool capabilities: network, system summary, startup programs,
// services, processes, windows, displays and screen capture. Tests set the public fields; calls
// are recorded where a test checks what was asked.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "os/displays.hpp"
#include "os/network.hpp"
#include "os/processes.hpp"
#include "os/screen_capture.hpp"
#include "os/services.hpp"
#include "os/startup_programs.hpp"
#include "os/system_info.hpp"
#include "os/volume.hpp"
#include "os/wifi.hpp"
#include "os/windows.hpp"

namespace tulvo::os::fake {

class FakeNetwork final : public Network {
 public:
  std::vector<NetInterface> interfaces() override { return ifaces; }
  Result<std::vector<NetLink>> links() override { return linkList; }
  Result<std::vector<TcpEntry>> tcpTable(bool) override { return tcp; }
  Result<std::vector<std::string>> lookupHost(const std::string& n) override {
    return find(hosts, n);
  }
  Result<std::vector<MxRecord>> lookupMX(const std::string& n) override { return find(mx, n); }
  Result<std::vector<std::string>> lookupNS(const std::string& n) override { return find(ns, n); }
  Result<std::vector<std::string>> lookupTXT(const std::string& n) override { return find(txt, n); }
  Result<std::chrono::milliseconds> tcpConnect(const std::string& host, uint16_t port,
                                               std::chrono::milliseconds timeout) override;

  std::vector<NetInterface> ifaces;
  Result<std::vector<NetLink>> linkList = std::vector<NetLink>{};
  Result<std::vector<TcpEntry>> tcp = std::vector<TcpEntry>{};
  std::map<std::string, std::vector<std::string>> hosts, ns, txt;
  std::map<std::string, std::vector<MxRecord>> mx;
  /// "host:port" -> the time a connection takes; missing ones are refused.
  std::map<std::string, std::chrono::milliseconds> open;
  /// "host:port" -> the error its connection fails with (in place of a refusal).
  std::map<std::string, std::string> errors;
  std::vector<std::string> dialed;

 private:
  template <class T>
  static Result<T> find(const std::map<std::string, T>& m, const std::string& n) {
    auto it = m.find(n);
    if (it == m.end()) return fail("lookup " + n + ": no such host");
    return it->second;
  }
  std::mutex mu_;
};

class FakeSystemInfo final : public SystemInfo {
 public:
  std::string computerName() override { return name; }
  std::string osVersion() override { return version; }
  int logicalProcessors() override { return cpus; }
  Result<MemoryStatus> memory() override { return mem; }
  Result<DiskSpace> diskSpace(const std::string& root) override {
    auto it = disks.find(root);
    if (it == disks.end()) return fail(root + ": not found");
    return it->second;
  }
  std::vector<std::pair<std::string, std::string>> environment() override { return env; }
  std::vector<TempFolder> tempFolders() override { return temps; }

  std::string name = "DESKTOP-1", version = "Windows 11 (Build 22631)";
  int cpus = 8;
  Result<MemoryStatus> mem = MemoryStatus{16ull << 30, 8ull << 30, 50};
  std::map<std::string, DiskSpace> disks;
  std::vector<std::pair<std::string, std::string>> env;
  std::vector<TempFolder> temps;
};

class FakeStartupPrograms final : public StartupPrograms {
 public:
  std::vector<StartupProgram> list() override { return programs; }
  Status toggle(const std::string& id) override;
  std::vector<StartupProgram> programs;
};

class FakeServices final : public Services {
 public:
  Result<std::vector<ServiceEntry>> search(const std::string& text, size_t limit) override;
  std::vector<ServiceEntry> services;
  std::vector<std::string> searched;
};

class FakeProcesses final : public Processes {
 public:
  std::vector<ProcessEntry> list() override;
  Status terminate(uint32_t pid) override;
  uint32_t selfPid() override { return self; }
  std::function<bool(const std::string&)> openFileTest() override {
    return [open = openFiles](const std::string& p) {
      for (const auto& o : open)
        if (o == p) return true;
      return false;
    };
  }
  std::vector<std::string> openFiles;
  std::vector<ProcessEntry> processes;
  std::vector<uint32_t> terminated;
  uint32_t self = 4242;

 private:
  std::mutex mu_;
};

class FakeWindows final : public Windows {
 public:
  Result<std::vector<WindowEntry>> list() override;
  Status focus(int64_t handle) override;
  Status move(int64_t handle, int x, int y, int width, int height) override;
  Status show(int64_t handle, WindowShow how) override;
  Result<int64_t> foreground() override;
  Result<WorkArea> workArea(int64_t handle) override;

  bool available = true;
  std::vector<WindowEntry> windows;
  int64_t active = 0;
  std::map<int64_t, WorkArea> areas;  // missing: 1920 × 1040 at (0, 0)
  /// What was asked, in order: "focus 7", "move 7 0 0 960 1040", "show 7 maximize".
  std::vector<std::string> calls;
};

class FakeDisplays final : public Displays {
 public:
  std::vector<MonitorBrightness> monitors() override { return rows; }
  Status setBrightness(int index, int value) override;
  std::vector<MonitorBrightness> rows;
};

/// A sound device in memory. `deaf` takes every change and keeps its state, as a stand-in that
/// answers success without doing anything would; `failure` makes every call fail.
class FakeVolume final : public Volume {
 public:
  Result<int> level() override;
  Status setLevel(int percent) override;
  Result<bool> muted() override;
  Status setMuted(bool on) override;

  int percent = 30;
  bool mute = false;
  bool deaf = false;
  std::string failure;
  /// What was asked, in order: "level 50", "mute 0".
  std::vector<std::string> calls;
};

/// A Wi-Fi radio in memory; `deaf` and `failure` as for FakeVolume.
class FakeWifiRadio final : public WifiRadio {
 public:
  Result<bool> radioOn() override {
    if (!failure.empty()) return fail(failure);
    return on;
  }
  Status setRadio(bool v) override {
    calls.emplace_back(v ? "on" : "off");
    if (!failure.empty()) return fail(failure);
    if (!deaf) on = v;
    return ok();
  }
  bool on = true;
  bool deaf = false;
  std::string failure;
  std::vector<std::string> calls;
};

class FakeScreenCapture final : public ScreenCapture {
 public:
  Result<CapturedScreen> captureFull() override { return screen; }
  Status startRegionCapture() override {
    ++regionStarts;
    return regionResult;
  }
  Result<CapturedScreen> screen = fail("Failed to get screen DC");
  Status regionResult = ok();
  int regionStarts = 0;
};

}  // namespace tulvo::os::fake
