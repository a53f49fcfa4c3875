#include "tools/sysutils.hpp"

#include <algorithm>
#include <map>

#include "core/i18n.hpp"
#include "core/safe_dir.hpp"
#include "core/strutil.hpp"
#include "core/utf8.hpp"
#include "tools/sysinfo.hpp"

namespace tulvo {

using i18n::Text;
using i18n::tx;

namespace fs = std::filesystem;

namespace {}  // namespace

std::vector<Item> getStartupItems(os::StartupPrograms& startup) {
  std::vector<Item> out;
  auto programs = startup.list();
  for (const auto& p : programs)
    if (p.kind == os::StartupProgram::kEntry)
      out.push_back(makeItem(
          p.name, p.enabled ? p.command : tx(Text::startupDisabled, {{"command", p.command}}), "🚀",
          "system", "startup_toggle:" + p.id));
  for (const auto& p : programs)
    if (p.kind == os::StartupProgram::kFolderFile) {
      std::string base = fs::path(p.path).filename().string();
      size_t dot = base.rfind('.');
      out.push_back(makeItem(dot == std::string::npos ? base : base.substr(0, dot),
                             tx(Text::startupFolderOf, {{"path", p.path}}), "📁", "system",
                             p.path));
    }
  if (out.empty()) out.push_back(makeItem(tx(Text::noStartupItems), "", "ℹ️", "notice"));
  return out;
}

std::vector<Item> searchServices(os::Services& services, const std::string& text) {
  auto rows = services.search(text, 10);
  if (!rows) return {};
  std::vector<Item> out;
  for (const auto& s : *rows)
    out.push_back(makeItem(s.displayName, s.name + " · " + s.status,
                           s.status == "Running" ? "🟢" : "🔴", "system", "service:" + s.name));
  return out;
}

std::vector<Item> searchEnvVars(const std::vector<std::pair<std::string, std::string>>& env,
                                const std::string& text) {
  std::string q = toLowerAscii(text);
  std::vector<Item> out;
  for (const auto& [name, value] : env) {
    if (out.size() >= 15) break;
    if (!q.empty() && !contains(toLowerAscii(name), q) && !contains(toLowerAscii(value), q))
      continue;
    std::string shown =
        value.size() > 100 ? std::string(utf8::truncateBytes(value, 100)) + "…" : value;
    out.push_back(makeItem(name, shown, "🔧", "sysinfo"));
  }
  return out;
}

static std::string endpointText(const std::string& addr, uint16_t port) {
  return (addr.find(':') != std::string::npos ? "[" + addr + "]" : addr) + ":" +
         std::to_string(port);
}

std::vector<Item> getPortInfo(os::Network& net, os::Processes& procs, const std::string& rawPort) {
  std::string port(trim(rawPort));
  auto closed = [&] {
    return std::vector<Item>{
        makeItem(tx(Text::portClosed, {{"port", port}}), tx(Text::portClosedDesc), "🔴", "notice")};
  };
  long n = -1;
  if (!port.empty() && port.size() <= 5 &&
      std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
    n = std::stol(port);
  if (n < 0 || n > 65535) return closed();
  if (!net.tcpConnect("127.0.0.1", uint16_t(n), std::chrono::milliseconds(500))) return closed();
  std::vector<Item> open{
      makeItem(tx(Text::portOpen, {{"port", port}}), tx(Text::portListening), "🟢", "sysinfo")};
  auto table = net.tcpTable(true);
  if (!table) return open;
  std::map<uint32_t, std::string> names;
  bool listed = false;
  std::vector<Item> out;
  for (const auto& e : *table) {
    bool listen = e.state == os::TcpState::kListen,
         established = e.state == os::TcpState::kEstablished;
    if (!(listen || established) || (e.localPort != n && e.remotePort != n)) continue;
    if (!listed) {
      for (const auto& p : procs.list()) names[p.pid] = p.name;
      listed = true;
    }
    auto it = names.find(e.pid);
    std::string who = e.pid != 0 && it != names.end() ? it->second : tx(Text::unknownOwner);
    std::string pid = std::to_string(e.pid);
    out.push_back(makeItem(
        "Port " + port + " — " + who + " (PID " + pid + ")",
        endpointText(e.localAddress, e.localPort) + " · " + (listen ? "LISTENING" : "ESTABLISHED"),
        "🟢", "sysinfo", "kill:" + pid));
  }
  return out.empty() ? open : out;
}

std::pair<uint64_t, int> folderStats(const fs::path& folder) {
  uint64_t size = 0;
  int count = 0;
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec),
      end;
  while (!ec && it != end) {
    std::error_code e2;
    auto st = it->symlink_status(e2);
    if (!e2 && st.type() != fs::file_type::directory) {
      ++count;
      if (st.type() == fs::file_type::regular) {
        auto s = it->file_size(e2);
        if (!e2) size += s;
      }
    }
    it.increment(ec);
    if (ec) {
      // An entry that vanished or cannot be read: skip it and go on with the next.
      ec.clear();
      if (it == end) break;
    }
  }
  return {size, count};
}

std::vector<Item> getTempStats(os::SystemInfo& sys) {
  std::vector<Item> rows;
  uint64_t total = 0;
  for (const auto& t : sys.tempFolders()) {
    auto [size, count] = folderStats(t.path);
    total += size;
    rows.push_back(makeItem(
        tx(Text::tempFolderRow,
           {{"label", t.label}, {"size", formatSizeText(size)}, {"count", std::to_string(count)}}),
        t.path, "🗑️", "system", "clean_temp:" + t.path));
  }
  rows.insert(rows.begin(), makeItem(tx(Text::tempTotal, {{"size", formatSizeText(total)}}),
                                     tx(Text::tempCleanAll), "🧹", "system", "clean_temp_all"));
  return rows;
}

Result<int> cleanTempDir(const fs::path& folder,
                         const std::function<bool(const fs::path&)>& inUse) {
  // Relative to the opened folder and never through a link: a folder swapped for a link while
  // the clean runs cannot lead it outside.
  return safedir::clearFolder(folder, inUse);
}

}  // namespace tulvo
