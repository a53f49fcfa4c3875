// Services on Linux: the system's systemd service units as `systemctl` lists them. The search
// text only filters the listing here; it never reaches a command line.
#include "core/strutil.hpp"
#include "os/linux/linux_os.hpp"
#include "os/linux/proc_text.hpp"

namespace tulvo::os {

namespace {

class SystemdServices final : public Services {
 public:
  explicit SystemdServices(std::shared_ptr<Spawn> spawn) : spawn_(std::move(spawn)) {}

  Result<std::vector<ServiceEntry>> search(const std::string& text, size_t limit) override {
    auto out = spawn_->output({"systemctl", "list-units", "--type=service", "--all", "--plain",
                               "--no-legend", "--no-pager"});
    if (!out) return fail(out.error());
    if (out->exitCode != 0) return fail("systemctl: " + std::string(trim(out->output)));
    std::string needle = toLowerAscii(text);
    std::vector<ServiceEntry> hits;
    for (auto& e : linuxtext::parseSystemctlUnits(out->output)) {
      if (hits.size() >= limit) break;
      if (contains(toLowerAscii(e.name), needle) || contains(toLowerAscii(e.displayName), needle))
        hits.push_back(std::move(e));
    }
    return hits;
  }

 private:
  std::shared_ptr<Spawn> spawn_;
};

}  // namespace

std::shared_ptr<Services> makeSystemdServices(std::shared_ptr<Spawn> spawn) {
  return std::make_shared<SystemdServices>(std::move(spawn));
}

}  // namespace tulvo::os
