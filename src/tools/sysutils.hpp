#pragma once
// Maintenance tools: startup programs, services, environment variables, who listens on a port,
// temporary folders and their cleaner.
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/item.hpp"
#include "core/result.hpp"
#include "os/network.hpp"
#include "os/processes.hpp"
#include "os/services.hpp"
#include "os/startup_programs.hpp"
#include "os/system_info.hpp"

namespace tulvo {

/// Entries ("🚀", path "startup_toggle:" + id) then folder files ("📁", the full path); a single
/// "No startup items found" row when there are none.
std::vector<Item> getStartupItems(os::StartupPrograms& startup);
/// At most 10 matching services; empty when the listing fails.
std::vector<Item> searchServices(os::Services& services, const std::string& text);
/// Variables whose lower-cased name or value contains the lower-cased text, at most 15.
std::vector<Item> searchEnvVars(const std::vector<std::pair<std::string, std::string>>& env,
                                const std::string& text);
/// Whether 127.0.0.1:<port> accepts a connection (500 ms), and the processes on that port.
std::vector<Item> getPortInfo(os::Network& net, os::Processes& procs, const std::string& port);

/// Sum of sizes and count of the non-folder entries under `folder` (unreadable parts skipped,
/// links not followed).
std::pair<uint64_t, int> folderStats(const std::filesystem::path& folder);
/// The total row, then one row per temporary folder.
std::vector<Item> getTempStats(os::SystemInfo& sys);

/// Removes every entry of the folder, depth first, without following links out of it. Files that
/// `inUse` names and sockets, pipes and devices stay (and so do the folders holding them).
/// Answers the number of top-level entries removed completely; a listing error as is.
Result<int> cleanTempDir(const std::filesystem::path& folder,
                         const std::function<bool(const std::filesystem::path&)>& inUse = {});

}  // namespace tulvo
