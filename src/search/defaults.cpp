/*
 * Builds the result items shown before a query is typed, and turns rows from the timer, symbol,
 * process and window tools into the same Item form. Each builder fills the path with the value a
 * later launch needs, such as a command name, a symbol or a process id, and the category that
 * Launcher::launch routes by. The tools arrive as callbacks that may be unset, so the builders
 * test them before the call. The one shared state is the constant command table.
 */
#include "search/defaults.hpp"

#include <algorithm>

#include "core/strutil.hpp"
#include "search/text.hpp"

namespace tulvo::search {

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference. The third value of a row becomes the item's path, which Launcher::runSystemCommand
// compares as text; rename one there as well.
const std::vector<Item>& getSystemCommands() {
  static const std::vector<Item> cmds = {
      {"Lock Screen", "Lock your computer", "lock", "lock", "system", "", ""},
      {"Sleep", "Put computer to sleep", "sleep", "sleep", "system", "", ""},
      {"Shutdown", "Shut down computer", "shutdown", "power", "system", "", ""},
      {"Restart", "Restart computer", "restart", "restart", "system", "", ""},
      {"Task Manager", "Open Task Manager", "taskmgr", "system", "system", "", ""},
      {"Settings", "Open Windows Settings", "settings", "settings", "system", "", ""},
      {"Recycle Bin", "Empty Recycle Bin", "emptybin", "trash", "system", "", ""},
      {"Flush DNS", "Reset DNS cache", "flushdns", "system", "system", "", ""},
      {"Startup Folder", "Open startup programs folder", "startup", "system", "system", "", ""},
      {"Hosts File", "Edit hosts file", "hosts", "system", "system", "", ""},
      {"Empty Downloads", "Clear Downloads folder", "emptydownloads", "trash", "system", "", ""},
  };
  return cmds;
}

std::vector<Item> getDefaults(const std::vector<std::string>& history,
                              const std::vector<Item>& catalogue,
                              const std::map<std::string, int>& usage, const IconFn& icon) {
  std::vector<Item> out;
  for (size_t i = 0; i < history.size() && i < 5; ++i)
    out.push_back({history[i], "Recent search", history[i], "web", "history", "", ""});

  struct Scored {
    int usage;
    long long modTime;
    const Item* item;
  };
  // Holds pointers into the catalogue, so sorting moves small records and full items are copied
  // just for the winners.
  std::vector<Scored> apps;
  for (const auto& it : catalogue) {
    if (it.category != "app") continue;
    auto u = usage.find(it.name);
    // An app's extra text carries its modification time; without a number in it the time counts as
    // 0.
    long long mt = findIntegerClamped(it.extra).value_or(0);
    apps.push_back({u == usage.end() ? 0 : u->second, mt, &it});
  }
  // Usage outranks time: usage 3 with time 10 comes before usage 0 with time 99. The stable sort
  // keeps catalogue order for full ties.
  std::stable_sort(apps.begin(), apps.end(), [](const Scored& a, const Scored& b) {
    if (a.usage != b.usage) return a.usage > b.usage;
    return a.modTime > b.modTime;
  });
  // Icons are fetched after the cut, so the callback runs at most eight times.
  for (size_t i = 0; i < apps.size() && i < 8; ++i) {
    Item it = *apps[i].item;
    it.extra.clear();
    if (icon && !it.path.empty()) it.iconData = icon(it.path);
    out.push_back(std::move(it));
  }
  for (const auto& c : getSystemCommands()) out.push_back(c);
  return out;
}

std::vector<Item> getTimerItems(const DispatcherTools& tools) {
  std::vector<Item> out;
  if (tools.timers && tools.formatDuration) {
    for (const auto& t : tools.timers()) {
      std::string left = t.remaining > 0 ? tools.formatDuration(t.remaining) : "Done!";
      out.push_back({t.label + " — " + left, "Active timer", t.id, "timer", "timer", "", ""});
    }
  }
  if (out.empty())
    out.push_back(
        {"No active timers", "Type 'timer 5m' to start a timer", "", "timer", "timer", "", ""});
  return out;
}

std::vector<Item> emojiItems(const std::vector<SymbolRow>& rows) {
  std::vector<Item> out;
  for (const auto& r : rows)
    out.push_back({r.symbol + "  " + r.name, r.keywords, r.symbol, "emoji", "emoji", "", ""});
  return out;
}

// These rows also get the category "emoji", so launching one copies its symbol.
std::vector<Item> unicodeItems(const std::vector<SymbolRow>& rows) { return emojiItems(rows); }

std::vector<Item> getProcessItems(const DispatcherTools& tools, const std::string& filter) {
  if (!tools.processes) return {};
  std::vector<ProcessRow> rows = tools.processes();
  if (!filter.empty()) {
    if (!tools.searchProcesses) return {};
    rows = tools.searchProcesses(rows, filter);
  } else {
    // Sorts by the raw number, since the formatted memory text would not order by size. A filtered
    // list keeps the order the search tool gave it.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const ProcessRow& a, const ProcessRow& b) { return a.memRaw > b.memRaw; });
  }
  std::vector<Item> out;
  for (size_t i = 0; i < rows.size() && i < 20; ++i) {
    const auto& p = rows[i];
    out.push_back({p.name, strformat("PID %u — %s", p.pid, p.memory.c_str()), std::to_string(p.pid),
                   "process", "process", "", ""});
  }
  return out;
}

std::vector<Item> getWindowItems(const DispatcherTools& tools) {
  if (!tools.windows) return {};
  // A non-empty reason replaces the whole list with one explaining item, and windows() is not
  // called.
  if (tools.windowsUnavailable) {
    std::string why = tools.windowsUnavailable();
    if (!why.empty())
      return {Item{"Windows are " + why, "Window tools need an X11 session", "", "window",
                   "sysinfo", "", ""}};
  }
  std::vector<Item> out;
  for (const auto& w : tools.windows()) {
    if (out.size() >= 15) break;
    out.push_back({w.title, strformat("%dx%d at (%d,%d)", w.width, w.height, w.x, w.y),
                   std::to_string(w.hwnd), "window", "window", "", ""});
  }
  return out;
}

}  // namespace tulvo::search
