#pragma once
// The application catalogue: every program the platform's sources offer, one per name.
#include <set>
#include <string>
#include <vector>

#include "core/item.hpp"
#include "os/apps.hpp"

namespace tulvo::search {

/// Shortcuts (minus "uninstall"/"remove"), then the system app list, then program-folder
/// executables (minus installers, updaters, crash handlers, helpers and names of 2 bytes or less);
/// the first source offering a name (case-insensitive) keeps it; sorted by lower-cased name.
/// Never fails: missing sources only make the list smaller. Runs on the caller's thread.
std::vector<Item> scanAll(os::AppSources& sources);

/// Program-folder rules for one candidate; adds it and takes its name when it is kept.
void addProgram(const os::AppCandidate& c, std::set<std::string>& taken, std::vector<Item>& list);

}  // namespace tulvo::search
