// Brightness on Linux: external monitors over DDC/CI with `ddcutil`, else the built-in panel of
// /sys/class/backlight, set through logind's Session.SetBrightness so no root is needed.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "core/strutil.hpp"
#include "os/linux/linux_os.hpp"
#include "os/linux/proc_text.hpp"

namespace tulvo::os {

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return "";
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class LinuxDisplays final : public Displays {
 public:
  LinuxDisplays(std::shared_ptr<Spawn> spawn, fs::path backlightDir)
      : spawn_(std::move(spawn)), backlight_(std::move(backlightDir)) {}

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

  bool setBrightness(int index, int value) override {
    value = std::clamp(value, 0, 100);  // a percent, whoever calls
    auto displays = ddcDisplays();
    if (index >= 0 && index % 10 == 0 && size_t(index / 10) < displays.size()) {
      auto r = spawn_->output({"ddcutil", "setvcp", "10", std::to_string(value), "--display",
                               std::to_string(displays[size_t(index / 10)].number)});
      return r && r->exitCode == 0;
    }
    if (index != 0) return false;
    auto panel = readPanel();
    if (!panel) return false;
    long raw = std::lround(double(std::clamp(value, 0, 100)) * panel->max / 100.0);
    auto r =
        spawn_->output({"busctl", "call", "org.freedesktop.login1",
                        "/org/freedesktop/login1/session/auto", "org.freedesktop.login1.Session",
                        "SetBrightness", "ssu", "backlight", panel->device, std::to_string(raw)});
    if (r && r->exitCode == 0) return true;
    // Without logind (or outside a session) the file itself, where a udev rule made it writable.
    std::ofstream f(backlight_ / panel->device / "brightness");
    return bool(f << raw << "\n");
  }

 private:
  struct Panel {
    std::string device;
    long max = 0;
    int percent = 0;
  };

  std::vector<linuxtext::DdcDisplay> ddcDisplays() {
    auto r = spawn_->output({"ddcutil", "detect", "--terse"});
    if (!r || r->exitCode != 0) return {};
    return linuxtext::parseDdcutilDetect(r->output);
  }

  std::optional<Panel> readPanel() {
    std::error_code ec;
    std::vector<fs::path> devs;
    for (const auto& e : fs::directory_iterator(backlight_, ec)) devs.push_back(e.path());
    std::sort(devs.begin(), devs.end());
    for (const auto& d : devs) {
      long max = std::atol(std::string(trim(slurp(d / "max_brightness"))).c_str());
      std::string cur = std::string(trim(slurp(d / "brightness")));
      if (max <= 0 || cur.empty()) continue;
      int percent = int(std::lround(double(std::atol(cur.c_str())) * 100.0 / double(max)));
      return Panel{d.filename().string(), max, percent};
    }
    return std::nullopt;
  }

  std::shared_ptr<Spawn> spawn_;
  fs::path backlight_;
};

}  // namespace

std::shared_ptr<Displays> makeLinuxDisplays(std::shared_ptr<Spawn> spawn, fs::path backlightDir) {
  return std::make_shared<LinuxDisplays>(std::move(spawn), std::move(backlightDir));
}

}  // namespace tulvo::os
