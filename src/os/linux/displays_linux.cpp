// Brightness on Linux: external monitors over DDC/CI with `ddcutil`, else the built-in panel of
// /sys/class/backlight, set through logind's Session.SetBrightness so no root is needed.
// `ddcutil detect` takes a second or more, so its answer is kept until the connectors under
// /sys/class/drm change; each display has one lane that applies only the newest level asked for.
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>

#include <functional>

#include "core/fileutil.hpp"
#include "core/strutil.hpp"
#include "os/linux/linux_os.hpp"
#include "os/linux/proc_text.hpp"

namespace tulvo::os {

namespace {

namespace fs = std::filesystem;

// The connectors' states and EDID sizes: a monitor plugged in or out changes it.
std::string drmFingerprint(const fs::path& drm) {
  std::string out;
  std::error_code ec;
  std::vector<fs::path> conns;
  for (const auto& e : fs::directory_iterator(drm, ec)) conns.push_back(e.path());
  std::sort(conns.begin(), conns.end());
  for (const auto& c : conns) {
    std::error_code sec;
    auto edid = fs::file_size(c / "edid", sec);
    out += c.filename().string() + "=" + std::string(trim(readFileOrEmpty(c / "status"))) + ":" +
           std::to_string(sec ? 0 : edid) + ";";
  }
  return out;
}

// One display's settings in order, newest first: a caller whose level is still waiting when a
// newer one arrives is answered by the newer one's outcome, so a quick run of slider steps costs
// at most two commands and never ends on an older level.
class Lane {
 public:
  bool set(int value, const std::function<bool(int)>& apply) {
    std::unique_lock lk(mu_);
    uint64_t mine = ++requested_;
    pending_ = value;
    while (applied_ < mine) {
      if (busy_) {
        cv_.wait(lk);
        continue;
      }
      busy_ = true;
      while (pending_) {
        int v = *pending_;
        pending_.reset();
        uint64_t upto = requested_;
        lk.unlock();
        bool ok = apply(v);
        lk.lock();
        applied_ = upto;
        lastOk_ = ok;
        cv_.notify_all();
      }
      busy_ = false;
    }
    return lastOk_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::optional<int> pending_;
  uint64_t requested_ = 0, applied_ = 0;
  bool busy_ = false, lastOk_ = false;
};

class LinuxDisplays final : public Displays {
 public:
  LinuxDisplays(std::shared_ptr<Spawn> spawn, fs::path backlightDir, fs::path drmDir)
      : spawn_(std::move(spawn)), backlight_(std::move(backlightDir)), drm_(std::move(drmDir)) {}

  // Asks each detected monitor for VCP feature 10 and skips those that don't answer. The index is
  // ten times the position in the detect list, not in the result: if the second of three monitors
  // fails, the others are reported as 0 and 20. The panel is read only when no monitor answered.
  std::vector<MonitorBrightness> monitors() override {
    std::vector<MonitorBrightness> out;
    auto displays = ddcDisplays();
    for (size_t i = 0; i < displays.size(); ++i) {
      auto v = spawn_->output(
          {"ddcutil", "getvcp", "10", "--brief", "--display", std::to_string(displays[i].number)});
      if (!v || v->exitCode != 0) continue;
      auto value = linuxtext::parseDdcutilVcp(v->output);
      if (!value) continue;
      std::string name =
          displays[i].model.empty() ? strformat("Monitor %zu", i + 1) : displays[i].model;
      out.push_back({name, value->current, 0, value->max, int(10 * i)});
    }
    if (!out.empty()) return out;
    if (auto panel = readPanel()) out.push_back({"Built-in Display", panel->percent, 0, 100, 0});
    return out;
  }

  Status setBrightness(int index, int value) override {
    value = std::clamp(value, 0, 100);
    auto displays = ddcDisplays();
    if (index >= 0 && index % 10 == 0 && size_t(index / 10) < displays.size()) {
      int number = displays[size_t(index / 10)].number;
      bool took = lane(index).set(value, [&](int v) {
        auto r = spawn_->output(
            {"ddcutil", "setvcp", "10", std::to_string(v), "--display", std::to_string(number)});
        return r && r->exitCode == 0;
      });
      if (took) return ok();
      forgetDetection();  // the monitor may have gone: look again next time
      return fail("the monitor did not take the brightness");
    }
    std::string none = "no display has the number " + std::to_string(index);
    if (index != 0 || !readPanel()) return fail(none);
    if (lane(index).set(value, [&](int v) { return setPanel(v); })) return ok();
    return fail("the built-in display's brightness cannot be set here");
  }

 private:
  struct Panel {
    std::string device;
    long max = 0;
    int percent = 0;
  };

  bool setPanel(int value) {
    auto panel = readPanel();
    if (!panel) return false;
    long raw = std::lround(double(value) * panel->max / 100.0);
    auto r =
        spawn_->output({"busctl", "call", "org.freedesktop.login1",
                        "/org/freedesktop/login1/session/auto", "org.freedesktop.login1.Session",
                        "SetBrightness", "ssu", "backlight", panel->device, std::to_string(raw)});
    if (r && r->exitCode == 0) return true;
    // Without logind (or outside a session) the file itself, where a udev rule made it writable.
    std::ofstream f(backlight_ / panel->device / "brightness");
    return bool(f << raw << "\n");
  }

  Lane& lane(int index) {
    std::lock_guard lk(mu_);
    auto& l = lanes_[index];
    if (!l) l = std::make_unique<Lane>();
    return *l;
  }

  void forgetDetection() {
    std::lock_guard lk(mu_);
    detected_.reset();
  }

  std::vector<linuxtext::DdcDisplay> ddcDisplays() {
    std::string print = drmFingerprint(drm_);
    {
      std::lock_guard lk(mu_);
      if (detected_ && print == fingerprint_) return *detected_;
    }
    // Two callers may both detect once after a change; neither holds the lock meanwhile.
    std::vector<linuxtext::DdcDisplay> found;
    auto r = spawn_->output({"ddcutil", "detect", "--terse"});
    if (r && r->exitCode == 0) found = linuxtext::parseDdcutilDetect(r->output);
    std::lock_guard lk(mu_);
    // A failed run (no ddcutil, no permission) is kept too: it would fail again the same way.
    detected_ = found;
    fingerprint_ = print;
    return found;
  }

  std::optional<Panel> readPanel() {
    std::error_code ec;
    std::vector<fs::path> devs;
    for (const auto& e : fs::directory_iterator(backlight_, ec)) devs.push_back(e.path());
    std::sort(devs.begin(), devs.end());
    for (const auto& d : devs) {
      long max = std::atol(std::string(trim(readFileOrEmpty(d / "max_brightness"))).c_str());
      std::string cur = std::string(trim(readFileOrEmpty(d / "brightness")));
      if (max <= 0 || cur.empty()) continue;
      int percent = int(std::lround(double(std::atol(cur.c_str())) * 100.0 / double(max)));
      return Panel{d.filename().string(), max, percent};
    }
    return std::nullopt;
  }

  std::shared_ptr<Spawn> spawn_;
  fs::path backlight_, drm_;
  std::mutex mu_;  // detected_, fingerprint_, lanes_
  std::optional<std::vector<linuxtext::DdcDisplay>> detected_;
  std::string fingerprint_;
  std::map<int, std::unique_ptr<Lane>> lanes_;
};

}  // namespace

std::shared_ptr<Displays> makeLinuxDisplays(std::shared_ptr<Spawn> spawn, fs::path backlightDir,
                                            fs::path drmDir) {
  return std::make_shared<LinuxDisplays>(std::move(spawn), std::move(backlightDir),
                                         std::move(drmDir));
}

}  // namespace tulvo::os
