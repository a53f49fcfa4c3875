// Volume on Linux: the default sink of the sound server through pactl (PulseAudio, and PipeWire's
// pulse service), else WirePlumber's wpctl. Levels are percent of the sink's normal volume, as
// the desktop's slider shows them; every call asks the server again.
#include "core/logger.hpp"
#include "core/strutil.hpp"
#include "os/linux/linux_os.hpp"
#include "os/linux/proc_text.hpp"

namespace tulvo::os {
namespace {

class LinuxVolume final : public Volume {
 public:
  explicit LinuxVolume(std::shared_ptr<Spawn> spawn) : spawn_(std::move(spawn)) {}

  Result<int> level() override {
    auto tool = pick();
    if (!tool) return fail(tool.error());
    if (*tool == Pactl) {
      auto out = ask({"pactl", "get-sink-volume", "@DEFAULT_SINK@"});
      if (!out) return fail(out.error());
      if (auto v = linuxtext::parsePactlVolume(*out)) return *v;
      return fail("the sound server gave no volume");
    }
    auto v = wpctlVolume();
    if (!v) return fail(v.error());
    return v->percent;
  }

  Status setLevel(int percent) override {
    auto tool = pick();
    if (!tool) return fail(tool.error());
    std::string level = std::to_string(percent) + "%";
    if (*tool == Pactl) return done(ask({"pactl", "set-sink-volume", "@DEFAULT_SINK@", level}));
    return done(ask({"wpctl", "set-volume", "@DEFAULT_AUDIO_SINK@", level}));
  }

  Result<bool> muted() override {
    auto tool = pick();
    if (!tool) return fail(tool.error());
    if (*tool == Pactl) {
      auto out = ask({"pactl", "get-sink-mute", "@DEFAULT_SINK@"});
      if (!out) return fail(out.error());
      if (auto m = linuxtext::parsePactlMute(*out)) return *m;
      return fail("the sound server gave no mute state");
    }
    auto v = wpctlVolume();
    if (!v) return fail(v.error());
    return v->muted;
  }

  Status setMuted(bool on) override {
    auto tool = pick();
    if (!tool) return fail(tool.error());
    const char* flag = on ? "1" : "0";
    if (*tool == Pactl) return done(ask({"pactl", "set-sink-mute", "@DEFAULT_SINK@", flag}));
    return done(ask({"wpctl", "set-mute", "@DEFAULT_AUDIO_SINK@", flag}));
  }

 private:
  enum Tool { Pactl, Wpctl };

  Result<Tool> pick() {
    if (!spawn_->findProgram("pactl").empty()) return Pactl;
    if (!spawn_->findProgram("wpctl").empty()) return Wpctl;
    return fail("no sound control: pactl or wpctl is not installed");
  }

  // The program's output; a failed run is told in user words, its own text goes to the log.
  Result<std::string> ask(const std::vector<std::string>& argv) {
    auto out = spawn_->output(argv);
    if (!out) {
      writeLog(kInfo, "volume: %s: %s", argv[0].c_str(), out.error().c_str());
      return fail("the sound control could not be started");
    }
    if (out->exitCode != 0) {
      writeLog(kInfo, "volume: %s %s: exit status %d: %s", argv[0].c_str(), argv[1].c_str(),
               out->exitCode, std::string(trim(out->output)).c_str());
      return fail("the sound server does not answer");
    }
    return std::move(out->output);
  }

  static Status done(const Result<std::string>& r) {
    if (!r) return fail(r.error());
    return ok();
  }

  Result<linuxtext::WpctlVolume> wpctlVolume() {
    auto out = ask({"wpctl", "get-volume", "@DEFAULT_AUDIO_SINK@"});
    if (!out) return fail(out.error());
    if (auto v = linuxtext::parseWpctlVolume(*out)) return *v;
    return fail("the sound server gave no volume");
  }

  std::shared_ptr<Spawn> spawn_;
};

}  // namespace

std::shared_ptr<Volume> makeLinuxVolume(std::shared_ptr<Spawn> spawn) {
  return std::make_shared<LinuxVolume>(std::move(spawn));
}

}  // namespace tulvo::os
