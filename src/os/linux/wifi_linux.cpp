// Wi-Fi on Linux: NetworkManager's radio switch through nmcli.
#include "core/logger.hpp"
#include "core/strutil.hpp"
#include "os/linux/linux_os.hpp"

namespace tulvo::os {
namespace {

class NmcliWifi final : public WifiRadio {
 public:
  explicit NmcliWifi(std::shared_ptr<Spawn> spawn) : spawn_(std::move(spawn)) {}

  Result<bool> radioOn() override {
    auto out = ask({"nmcli", "radio", "wifi"});
    if (!out) return fail(out.error());
    std::string word = toLowerAscii(trim(*out));
    if (word == "enabled") return true;
    if (word == "disabled") return false;
    return fail("NetworkManager gave no Wi-Fi state");
  }

  Status setRadio(bool on) override {
    auto out = ask({"nmcli", "radio", "wifi", on ? "on" : "off"});
    if (!out) return fail(out.error());
    return ok();
  }

 private:
  // The program's output; a failed run is told in user words, its own text goes to the log.
  Result<std::string> ask(const std::vector<std::string>& argv) {
    if (spawn_->findProgram("nmcli").empty())
      return fail("no Wi-Fi control: nmcli is not installed");
    auto out = spawn_->output(argv);
    if (!out) {
      writeLog(kInfo, "wifi: nmcli: %s", out.error().c_str());
      return fail("the Wi-Fi control could not be started");
    }
    if (out->exitCode != 0) {
      writeLog(kInfo, "wifi: nmcli: exit status %d: %s", out->exitCode,
               std::string(trim(out->output)).c_str());
      return fail("NetworkManager does not answer");
    }
    return std::move(out->output);
  }

  std::shared_ptr<Spawn> spawn_;
};

}  // namespace

std::shared_ptr<WifiRadio> makeNmcliWifi(std::shared_ptr<Spawn> spawn) {
  return std::make_shared<NmcliWifi>(std::move(spawn));
}

}  // namespace tulvo::os
