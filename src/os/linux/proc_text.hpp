#pragma once
// Pure readers of the text formats the Linux capabilities consume (/proc files, systemctl and
// ddcutil output). No system calls here, so each is tested on captured samples.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/network.hpp"
#include "os/services.hpp"
#include "os/system_info.hpp"

namespace tulvo::os::linuxtext {

/// One row of /proc/net/tcp or tcp6, with the socket's inode (to find its owner in /proc/*/fd).
struct ProcTcpRow {
  TcpEntry entry;
  uint64_t inode = 0;
};
/// Rows of /proc/net/tcp (`ipv6` false) or /proc/net/tcp6; malformed lines are skipped.
std::vector<ProcTcpRow> parseProcNetTcp(std::string_view text, bool ipv6);

/// MemTotal and MemAvailable of /proc/meminfo; the load is the used share, truncated.
std::optional<MemoryStatus> parseMeminfo(std::string_view text);

/// "1 Gbps", "2.5 Gbps", "100 Mbps" from /sys/class/net/<if>/speed (megabits); "Unknown" when the
/// driver reports none (-1, empty, Wi-Fi).
std::string linkSpeedText(std::string_view speedFile);

/// `systemctl list-units --type=service --all --plain --no-legend --no-pager` lines: the unit name,
/// its description and a status word ("Running", "Exited", "Dead", "Failed" ... from the sub
/// state).
std::vector<ServiceEntry> parseSystemctlUnits(std::string_view text);

/// A display of `ddcutil detect --terse`: its number and model.
struct DdcDisplay {
  int number = 0;
  std::string model;
};
std::vector<DdcDisplay> parseDdcutilDetect(std::string_view text);
/// `ddcutil getvcp 10 --brief`: "VCP 10 C <current> <max>". Nothing when the reply is not that.
struct DdcValue {
  int current = 0, max = 0;
};
std::optional<DdcValue> parseDdcutilVcp(std::string_view text);

/// The first channel's percent of `pactl get-sink-volume` ("Volume: front-left: 32768 /  50% /
/// -18.06 dB, ..."); nothing when the reply holds no "<digits>%".
std::optional<int> parsePactlVolume(std::string_view text);
/// `pactl get-sink-mute`: "Mute: yes" / "Mute: no".
std::optional<bool> parsePactlMute(std::string_view text);
/// `wpctl get-volume`: "Volume: 0.50", with " [MUTED]" when muted.
struct WpctlVolume {
  int percent = 0;
  bool muted = false;
};
std::optional<WpctlVolume> parseWpctlVolume(std::string_view text);

/// PRETTY_NAME of an os-release file (quotes removed), or empty.
std::string osReleasePrettyName(std::string_view text);

}  // namespace tulvo::os::linuxtext
