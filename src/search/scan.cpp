#include "search/scan.hpp"

#include <algorithm>

#include "core/textcase.hpp"
#include "search/defaults.hpp"
#include "search/text.hpp"

namespace tulvo::search {

namespace {

// Matches substrings, case-sensitively: callers pass lowered text, so "update" also hits
// "Updater".
bool containsAny(const std::string& s, std::initializer_list<std::string_view> words) {
  for (auto w : words)
    if (s.find(w) != std::string::npos) return true;
  return false;
}

}  // namespace

void addProgram(const os::AppCandidate& c, std::set<std::string>& taken, std::vector<Item>& list) {
  std::string low = lowerKeepingInvalid(c.name);
  if (containsAny(low, {"uninstall", "setup", "update", "crash", "helper"})) return;
  if (c.name.size() <= 2) return;
  if (!taken.insert(low).second) return;
  list.push_back({c.name, std::string(kApplicationDesc), c.path, "app", "app", "", ""});
}

std::vector<Item> scanAll(os::AppSources& sources) {
  std::vector<Item> list;
  std::set<std::string> taken;
  for (const auto& c : sources.shortcuts()) {
    std::string low = lowerKeepingInvalid(c.name);
    if (c.name.empty() || containsAny(low, {"uninstall", "remove"})) continue;
    if (!taken.insert(low).second) continue;
    list.push_back({c.name, std::string(kApplicationDesc), c.path, "app", "app", c.modTime, ""});
  }
  for (const auto& c : sources.appList()) {
    std::string low = lowerKeepingInvalid(c.name);
    if (c.name.empty() || containsAny(low, {"uninstall", "remove"})) continue;
    if (!taken.insert(low).second) continue;
    list.push_back({c.name, "Windows App", c.path, "app", "app", "", ""});
  }
  for (const auto& c : sources.programs()) addProgram(c, taken, list);
  std::vector<std::pair<std::string, size_t>> keys;
  keys.reserve(list.size());
  for (size_t i = 0; i < list.size(); ++i) keys.emplace_back(lowerKeepingInvalid(list[i].name), i);
  std::sort(keys.begin(), keys.end());
  std::vector<Item> sorted;
  sorted.reserve(list.size());
  for (const auto& k : keys) sorted.push_back(std::move(list[k.second]));
  return sorted;
}

}  // namespace tulvo::search
