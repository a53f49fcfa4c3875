/*
 * Builds the item lists for recent searches, applications, system commands, timers, symbols,
 * processes and windows. The live lists come from the callbacks in DispatcherTools, and an unwired
 * callback yields an empty list or a placeholder row instead of an error. System command rows are
 * built once per language and shared by reference, while the other builders return fresh vectors.
 * The path words in the command table are the ones Launcher::runSystemCommand compares against, so
 * the two must change together.
 */
#include "search/defaults.hpp"

#include <algorithm>
#include <array>

#include "core/i18n.hpp"
#include "core/strutil.hpp"
#include "search/text.hpp"

namespace tulvo::search {

namespace {

using i18n::Text;

// Holds text ids instead of strings, so one row serves each language.
struct SystemCommand {
  Text name, desc;
  const char *path, *icon;
};

constexpr SystemCommand kSystemCommands[] = {
    {Text::sysLock, Text::sysLockDesc, "lock", "lock"},
    {Text::sysSleep, Text::sysSleepDesc, "sleep", "sleep"},
    {Text::sysShutdown, Text::sysShutdownDesc, "shutdown", "power"},
    {Text::sysRestart, Text::sysRestartDesc, "restart", "restart"},
    {Text::sysTaskManager, Text::sysTaskManagerDesc, "taskmgr", "system"},
    {Text::sysSettings, Text::sysSettingsDesc, "settings", "settings"},
    {Text::sysRecycleBin, Text::sysRecycleBinDesc, "emptybin", "trash"},
    {Text::sysFlushDns, Text::sysFlushDnsDesc, "flushdns", "system"},
    {Text::sysStartupFolder, Text::sysStartupFolderDesc, "startup", "system"},
    {Text::sysHostsFile, Text::sysHostsFileDesc, "hosts", "system"},
    {Text::sysEmptyDownloads, Text::sysEmptyDownloadsDesc, "emptydownloads", "trash"},
};

}  // namespace

const std::vector<Item>& getSystemCommands(i18n::Lang lang) {
  // Built on the first call and kept until the program ends, so returned references stay valid.
  // The initialisation of a function-local static is thread-safe.
  static const auto lists = [] {
    std::array<std::vector<Item>, i18n::kLangCount> out;
    // Each language gets the rows in the same order; the search index in fuzzy.cpp pairs a
    // translation with its English text by position.
    for (int l = 0; l < i18n::kLangCount; ++l)
      for (const auto& c : kSystemCommands)
        out[size_t(l)].push_back({std::string(i18n::text(c.name, i18n::Lang(l))),
                                  std::string(i18n::text(c.desc, i18n::Lang(l))), c.path, c.icon,
                                  "system", "", ""});
    return out;
  }();
  return lists[size_t(lang)];
}

void showApplicationDesc(Item& item) {
  // Only the exact stock text is replaced, so an application with its own description keeps it.
  if (item.category == "app" && item.desc == kApplicationDesc)
    item.desc = i18n::tx(Text::application);
}

const std::vector<Item>& getSystemCommands() { return getSystemCommands(i18n::currentLang()); }

std::vector<Item> getDefaults(const std::vector<std::string>& history,
                              const std::vector<Item>& catalogue,
                              const std::map<std::string, int>& usage, const IconFn& icon) {
  std::vector<Item> out;
  // addHistoryEntry puts the newest query first, so these are the latest five.
  for (size_t i = 0; i < history.size() && i < 5; ++i)
    out.push_back({history[i], i18n::tx(Text::recentSearch), history[i], "web", "history", "", ""});

  // Points into `catalogue`, so sorting moves small records and only the rows taken are copied.
  struct Scored {
    int usage;
    long long modTime;
    const Item* item;
  };
  std::vector<Scored> apps;
  for (const auto& it : catalogue) {
    if (it.category != "app") continue;
    auto u = usage.find(it.name);
    // An application's extra text carries its modification time; without a number it counts as 0.
    long long mt = findIntegerClamped(it.extra).value_or(0);
    apps.push_back({u == usage.end() ? 0 : u->second, mt, &it});
  }
  // Usage 5 with time 1 comes before usage 3 with time 200, which comes before usage 3 with time
  // 100. Full ties keep catalogue order.
  std::stable_sort(apps.begin(), apps.end(), [](const Scored& a, const Scored& b) {
    if (a.usage != b.usage) return a.usage > b.usage;
    return a.modTime > b.modTime;
  });
  for (size_t i = 0; i < apps.size() && i < 8; ++i) {
    // Works on a copy: the catalogue keeps its extra text for the next ranking.
    Item it = *apps[i].item;
    it.extra.clear();
    showApplicationDesc(it);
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
      // Zero or less remaining shows the "done" text, not a duration.
      std::string left =
          t.remaining > 0 ? tools.formatDuration(t.remaining) : i18n::tx(Text::timerDone);
      out.push_back(
          {t.label + " — " + left, i18n::tx(Text::activeTimer), t.id, "timer", "timer", "", ""});
    }
  }
  if (out.empty())
    out.push_back({i18n::tx(Text::noActiveTimers), i18n::tx(Text::noActiveTimersHint), "", "timer",
                   "timer", "", ""});
  return out;
}

std::vector<Item> emojiItems(const std::vector<SymbolRow>& rows) {
  std::vector<Item> out;
  for (const auto& r : rows)
    out.push_back({r.symbol + "  " + r.name, r.keywords, r.symbol, "emoji", "emoji", "", ""});
  return out;
}

std::vector<Item> unicodeItems(const std::vector<SymbolRow>& rows) { return emojiItems(rows); }

std::vector<Item> getProcessItems(const DispatcherTools& tools, const std::string& filter) {
  if (!tools.processes) return {};
  std::vector<ProcessRow> rows = tools.processes();
  if (!filter.empty()) {
    // A filter that cannot be applied gives no rows rather than unfiltered ones.
    if (!tools.searchProcesses) return {};
    rows = tools.searchProcesses(rows, filter);
  } else {
    // Sorting precedes the cut to 20, so the largest processes survive it.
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
  // Asked before listing: a non-empty reason becomes a single notice row with an empty path.
  if (tools.windowsUnavailable) {
    std::string why = tools.windowsUnavailable();
    if (!why.empty())
      return {Item{"Windows are " + why, "Window tools need an X11 session", "", "window", "notice",
                   "", ""}};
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
