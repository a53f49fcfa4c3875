#pragma once
// Factories of the Linux capabilities (one per file in this folder).
#include <filesystem>
#include <memory>

#include "os/os.hpp"

namespace tulvo::os {

std::shared_ptr<HttpClient> makeCurlHttpClient();
std::shared_ptr<Spawn> makeLinuxSpawn();
std::shared_ptr<Drives> makeLinuxDrives(std::filesystem::path mountsFile = "/proc/self/mounts");
/// Key from the Secret Service when reachable, else a 0600 key file at `keyFile`.
std::shared_ptr<Secrets> makeLinuxSecrets(std::filesystem::path keyFile);
/// An XDG autostart entry in `autostartDir` (normally $XDG_CONFIG_HOME/autostart).
std::shared_ptr<Autostart> makeXdgAutostart(std::filesystem::path autostartDir);
std::shared_ptr<SingleInstance> makeLinuxSingleInstance();
std::shared_ptr<DirReader> makeLinuxDirReader();

/// $XDG_CONFIG_HOME, or ~/.config.
std::filesystem::path xdgConfigHome();

}  // namespace tulvo::os
