#include "search/search.hpp"

#include <algorithm>
#include <charconv>
#include <initializer_list>

#include "core/strutil.hpp"
#include "search/defaults.hpp"
#include "search/text.hpp"
#include "search/winsettings.hpp"

namespace tulvo::search {

std::string shortestNumber(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string hostOf(std::string_view url) {
  size_t p = url.find("://");
  if (p != std::string_view::npos) url.remove_prefix(p + 3);
  size_t end = url.find_first_of("/?#");
  if (end != std::string_view::npos) url = url.substr(0, end);
  size_t at = url.rfind('@');
  if (at != std::string_view::npos) url.remove_prefix(at + 1);
  if (!url.empty() && url[0] == '[') {
    size_t close = url.find(']');
    return std::string(url.substr(0, close == std::string_view::npos ? url.size() : close + 1));
  }
  size_t colon = url.find(':');
  return std::string(url.substr(0, colon));
}

namespace {

using Items = std::vector<Item>;

bool isOneOf(std::string_view l, std::initializer_list<std::string_view> words) {
  for (auto w : words)
    if (l == w) return true;
  return false;
}

bool beginsWithAny(std::string_view l, std::initializer_list<std::string_view> words) {
  for (auto w : words)
    if (l.starts_with(w)) return true;
  return false;
}

Item make(std::string name, std::string desc, std::string icon, std::string category,
          std::string path, std::string extra = "") {
  return Item{std::move(name), std::move(desc), std::move(path), std::move(icon),
              std::move(category), std::move(extra), ""};
}

Item action(const char* name, const char* desc, const char* icon, const char* path) {
  return make(name, desc, icon, "action", path);
}

// "pass 24": the integer read at the start of `s` after leading blanks; `def` when none.
long long leadingInteger(std::string_view s, long long def) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  if (i >= s.size() || s[i] < '0' || s[i] > '9') return def;
  long long v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
    if (v < 1000000000LL) v = v * 10 + (s[i] - '0');
  return neg ? -v : v;
}

std::vector<Item> nonEmptyOr(const std::function<Items(const std::string&)>& f, const std::string& arg,
                             bool& answered) {
  answered = false;
  if (!f) return {};
  Items r = f(arg);
  answered = !r.empty();
  return r;
}

template <class F>
Items callOrEmpty(const F& f) {
  return f ? f() : Items{};
}

class Cascade {
 public:
  Cascade(std::string t, const SearchContext& ctx, const DispatcherTools& tools)
      : T(std::move(t)), L(lowerUnicode(T)), ctx_(ctx), tools_(tools) {}

  Items run();

 private:
  bool hidden(std::string_view tab) const {
    for (const auto& h : ctx_.hiddenTabs)
      if (h == tab) return true;
    return false;
  }
  std::string rest(size_t n) const { return restAfter(T, n); }
  bool regexStep(Items& out) const;

  const std::string T;
  const std::string L;
  const SearchContext& ctx_;
  const DispatcherTools& tools_;
};

bool Cascade::regexStep(Items& out) const {
  std::string r = rest(6);
  if (r.starts_with("/")) {
    size_t close = r.find('/', 2);
    if (close != std::string::npos) {
      std::string pattern = r.substr(1, close - 1);
      std::string subject(trimUnicode(std::string_view(r).substr(close + 1)));
      if (!subject.empty()) {
        out = tools_.testRegex ? tools_.testRegex(pattern, subject) : Items{};
        return true;
      }
    }
  }
  size_t blank = r.find(' ');
  if (blank == std::string::npos) return false;
  out = tools_.testRegex ? tools_.testRegex(r.substr(0, blank), r.substr(blank + 1)) : Items{};
  return true;
}

Items Cascade::run() {
  Items out;
  bool answered = false;

  // 1. a timer
  if (!hidden("timers") && tools_.parseTimerQuery && tools_.formatDuration) {
    if (auto p = tools_.parseTimerQuery(T)) {
      std::string d = tools_.formatDuration(p->seconds);
      std::string desc = "Start a " + d + " timer";
      if (!p->label.empty()) desc += ": " + p->label;
      return {make("Timer: " + d, desc, "timer", "timer", std::to_string(p->seconds) + "|" + p->label)};
    }
  }
  // 2. GIF search
  if (L == "gif" || L.starts_with("gif ")) {
    std::string q = rest(4);
    return {make("gif_loading", q, "gif", "gif_loading", q)};
  }
  // 3. timer hint
  if (!hidden("timers") &&
      (L == "timer" || (L.starts_with("timer ") && !hasAsciiDigit(std::string_view(L).substr(6))))) {
    return {make("timer 5m coffee", "Type: timer <duration> <label>  (e.g. 30s, 5m, 1h)", "timer", "hint", "")};
  }
  // 4-5. reminders
  if (!hidden("reminders")) {
    std::optional<ParsedDuration> rem;
    if (tools_.parseReminderQuery) rem = tools_.parseReminderQuery(T);
    bool keyword = isOneOf(L, {"remind", "reminder", "rem"}) ||
                   beginsWithAny(L, {"remind ", "reminder ", "rem "});
    if (keyword && !rem)
      return {make("remind 30m call John", "Type: remind <duration> <label>  (e.g. 5s, 30m, 1h)", "🔔", "hint", "")};
    if (rem && tools_.formatDuration) {
      std::string d = tools_.formatDuration(rem->seconds);
      std::string name = "⏰ " + strformat("Remind in %s: %s", d.c_str(),
                                           rem->label.empty() ? "Reminder" : rem->label.c_str());
      return {make(name, "Quick reminder with notification", "🔔", "timer",
                   "remind:" + std::to_string(rem->seconds) + "|" + rem->label)};
    }
  }
  // 6. pinned clipboard texts
  if (L == "pins" || L == "pinned") {
    for (const auto& q : ctx_.quickActions)
      if (q.category == "clip_pin") out.push_back(make(q.name, "Pinned clipboard", "📌", "calc", q.path));
    return out;
  }
  // 7. regex tester
  if (L.starts_with("regex ") && regexStep(out)) return out;
  // 8. timer list
  if (!hidden("timers") && L == "timers") return getTimerItems(tools_);
  // 9-10. views
  if (isOneOf(L, {"clip", "clipboard", "clipboard history"}))
    return {action("Clipboard History", "View clipboard history", "clipboard", "clipboard")};
  if (isOneOf(L, {"settings", "preferences"}))
    return {action("Settings", "Open Tulvo settings", "settings", "settings")};
  // 11. emoji
  if (!hidden("emoji") && (T.starts_with(":") || L == "emoji" || L.starts_with("emoji "))) {
    std::string q = L.starts_with("emoji") ? rest(5) : T;
    return emojiItems(tools_.searchEmoji ? tools_.searchEmoji(q) : std::vector<SymbolRow>{});
  }
  // 12. characters
  if (!hidden("unicode") && (L.starts_with("u:") || L == "unicode" || L.starts_with("unicode "))) {
    std::string q = L.starts_with("u:") ? rest(2) : rest(7);
    return unicodeItems(tools_.searchUnicode ? tools_.searchUnicode(q) : std::vector<SymbolRow>{});
  }
  // 13-14. network
  if (isOneOf(L, {"ip", "myip", "my ip", "network", "net"})) return callOrEmpty(tools_.networkItems);
  // 15. volume
  if (L.starts_with("vol ") || L.starts_with("volume ")) {
    std::string v = L.starts_with("volume ") ? rest(7) : rest(4);
    return {make("Set Volume to " + v + "%", "Change system volume", "system", "system", "vol:" + v)};
  }
  // 16-19. toggles
  if (L == "mute") return {make("Mute Volume", "Mute system audio", "system", "system", "mute")};
  if (L == "unmute") return {make("Unmute Volume", "Unmute system audio", "system", "system", "unmute")};
  if (L == "wifi on") return {make("Turn Wi-Fi on", "Toggle wireless adapter", "network", "system", "wifi:enable")};
  if (L == "wifi off") return {make("Turn Wi-Fi off", "Toggle wireless adapter", "network", "system", "wifi:disable")};
  if (isOneOf(L, {"bluetooth on", "bluetooth off", "bt on", "bt off"})) {
    if (L.ends_with("off")) return {make("Turn Bluetooth off", "Toggle Bluetooth", "system", "system", "bt:disable")};
    return {make("Turn Bluetooth on", "Toggle Bluetooth", "system", "system", "bt:enable")};
  }
  if (isOneOf(L, {"dnd", "do not disturb", "focus"})) {
    return {make("Do Not Disturb On", "Enable Focus Assist", "system", "system", "dnd:on"),
            make("Do Not Disturb Off", "Disable Focus Assist", "system", "system", "dnd:off")};
  }
  // 20. weather
  if (L.starts_with("wr ") || L.starts_with("weather ")) {
    std::string w = L.starts_with("weather ") ? rest(8) : rest(3);
    if (!w.empty())
      return {make("Loading weather for " + w + "...", "Fetching from " + ctx_.weatherHost, "web",
                   "weather_loading", w)};
  }
  // 21. passwords
  if (L == "pass" || L == "password" || L.starts_with("pass ")) {
    long long n = 16;
    if (L.starts_with("pass ")) n = leadingInteger(std::string_view(T).substr(std::min<size_t>(5, T.size())), 16);
    int len = int(std::clamp<long long>(n, 4, 128));
    if (!tools_.generatePassword) return {};
    std::string strong = tools_.generatePassword(len, true);
    std::string plain = tools_.generatePassword(len, false);
    return {make(strong, strformat("Strong password (%d chars)", len), "system", "calc", strong),
            make(plain, strformat("No symbols (%d chars)", len), "system", "calc", plain)};
  }
  // 22-23. plugins
  if (L == "plugins" || L == "plugin") return callOrEmpty(tools_.pluginsListing);
  out = nonEmptyOr(tools_.searchPlugins, T, answered);
  if (answered) return out;
  // 24. open an address
  if (L.starts_with("open ") || L.starts_with("o ")) {
    std::string u = L.starts_with("open ") ? rest(5) : rest(2);
    if (!u.empty()) {
      std::string target = u.find("://") != std::string::npos ? u : "https://" + u;
      return {make("Open " + u, target, "web", "web", target)};
    }
  }
  // 25-26. views
  if (!hidden("brightness") && (L == "br" || L == "brightness"))
    return {action("Brightness", "Adjust monitor brightness", "system", "brightness")};
  if (isOneOf(L, {"speedtest", "speed", "speed test"}))
    return {action("Speed Test", "Test internet speed (download, upload, ping)", "network", "speedtest")};
  // 27. word count
  if (L.starts_with("count ")) {
    if (!tools_.wordCount) return {};
    std::string_view text = T;
    if (text.starts_with("count ")) text.remove_prefix(6);
    if (text.starts_with("Count ")) text.remove_prefix(6);
    TextStats s = tools_.wordCount(std::string(text));
    std::string name = strformat("%d words, %d chars, %d lines", s.words, s.chars, s.lines);
    return {make(name, "Text statistics", "📊", "calc", name)};
  }
  // 28. case conversion
  for (std::string_view word : {"upper", "lower", "title", "camel", "pascal", "snake", "kebab", "reverse"}) {
    if (!(L.starts_with(word) && L.size() > word.size() && L[word.size()] == ' ')) continue;
    if (!tools_.caseConvert) return {};
    std::string converted = tools_.caseConvert(std::string(word), rest(word.size() + 1));
    return {make(converted, std::string(word) + " case", "🔤", "calc", converted)};
  }
  // 29. identifiers
  if (L == "uuid" || L == "guid") {
    if (!tools_.generateUUID) return {};
    std::string a = tools_.generateUUID(), b = tools_.generateUUID();
    return {make(a, "UUID v4 (click to copy)", "🆔", "calc", a),
            make(b, "UUID v4 (click to copy)", "🆔", "calc", b)};
  }
  // 30-35. converters and parsers that may have nothing to say
  if (L.find(" to ") != std::string::npos && (out = nonEmptyOr(tools_.parseBaseConvert, T, answered), answered)) return out;
  if (beginsWithAny(L, {"md5 ", "sha1 ", "sha256 ", "sha512 "}) && (out = nonEmptyOr(tools_.parseHash, T, answered), answered)) return out;
  if (beginsWithAny(L, {"urlencode ", "urldecode "}) && (out = nonEmptyOr(tools_.parseURLEncode, T, answered), answered)) return out;
  if (beginsWithAny(L, {"b64 ", "b64e ", "b64d "}) && (out = nonEmptyOr(tools_.parseBase64, T, answered), answered)) return out;
  if (beginsWithAny(L, {"time ", "tz "}) && (out = nonEmptyOr(tools_.parseTimezone, L, answered), answered)) return out;
  if (beginsWithAny(L, {"days ", "date ", "today "}) && (out = nonEmptyOr(tools_.parseDateCalc, L, answered), answered)) return out;
  // 36-37. system lists
  if (isOneOf(L, {"disk", "disks", "storage", "df"})) return callOrEmpty(tools_.diskUsage);
  if (isOneOf(L, {"startup", "autostart", "autorun"})) return callOrEmpty(tools_.startupItems);
  // 38. services
  if (L.starts_with("service ") || L.starts_with("svc ")) {
    std::string_view s = L;
    if (s.starts_with("service ")) s.remove_prefix(8);
    if (s.starts_with("svc ")) s.remove_prefix(4);
    out = nonEmptyOr(tools_.searchServices, std::string(s), answered);
    if (answered) return out;
  }
  // 39-42
  if (L.starts_with("env ")) return tools_.searchEnvVars ? tools_.searchEnvVars(L.substr(4)) : Items{};
  if (L == "env") return tools_.searchEnvVars ? tools_.searchEnvVars("") : Items{};
  if (L.starts_with("port "))
    return tools_.portInfo ? tools_.portInfo(std::string(trimUnicode(std::string_view(L).substr(5)))) : Items{};
  if (isOneOf(L, {"clean", "temp", "clean temp", "cleanup"})) return callOrEmpty(tools_.tempStats);
  if (isOneOf(L, {"recent", "recent files", "recents"})) return callOrEmpty(tools_.recentFiles);
  // 43-45. network requests
  if (L.starts_with("dns ")) return tools_.dnsLookup ? tools_.dnsLookup(rest(4)) : Items{};
  if (L.starts_with("ping ")) return tools_.pingHost ? tools_.pingHost(rest(5)) : Items{};
  {
    std::string up = upperAscii(std::string_view(T).substr(0, std::min<size_t>(T.size(), 8)));
    if (beginsWithAny(up, {"GET ", "POST ", "PUT ", "DELETE ", "HEAD ", "PATCH "})) {
      size_t blank = T.find(' ');
      return tools_.httpRequest ? tools_.httpRequest(T.substr(0, blank), T.substr(blank + 1)) : Items{};
    }
  }
  // 46. palettes
  if (L.starts_with("palette ") || L.starts_with("pal ")) {
    std::string_view p = L;
    if (p.starts_with("palette ")) p.remove_prefix(8);
    if (p.starts_with("pal ")) p.remove_prefix(4);
    out = nonEmptyOr(tools_.colorPalette, std::string(trimUnicode(p)), answered);
    if (answered) return out;
  }
  // 47. connections
  if (isOneOf(L, {"netstat", "network stats", "connections", "adapters"})) return callOrEmpty(tools_.networkStats);
  // 48. translation, keyword form
  if (beginsWithAny(L, {"translate ", "tr ", "trans "}) && tools_.parseTranslateQuery) {
    if (auto req = tools_.parseTranslateQuery(T)) return tools_.translate ? tools_.translate(*req) : Items{};
  }
  // 49. screenshots
  if (isOneOf(L, {"ss", "screenshot", "snip"})) {
    return {make("Screenshot (Full Screen)", "Capture entire screen → ~/tulvo/screenshots/", "screenshot", "screenshot_full", "full"),
            make("Screenshot (Snip)", "Select area → clipboard + ~/tulvo/screenshots/", "screenshot", "screenshot_snip", "snip")};
  }
  // 50. translation, prefix form
  if (tools_.tryTranslate) {
    if (auto tr = tools_.tryTranslate(T)) {
      std::string pair = tr->sourceName + " → " + tr->targetName;
      return {make(tr->translation, pair, "translate", "calc", tr->translation, pair)};
    }
  }
  // 51-52. maths
  if (tools_.tryQuickMath) {
    if (auto m = tools_.tryQuickMath(T)) return {make(m->result, m->description, "calc", "calc", m->result, "Quick Math")};
  }
  if (tools_.tryCalc) {
    if (auto r = tools_.tryCalc(T)) {
      out.push_back(make(*r, T, "calc", "calc", *r, "Calculator"));
      if (ctx_.catalogue) {
        Items more = fuzzySearch(*ctx_.catalogue, T, 5, ctx_.icon);
        out.insert(out.end(), more.begin(), more.end());
      }
      return out;
    }
  }
  // 53-54. conversions
  if (tools_.tryCurrency) {
    if (auto c = tools_.tryCurrency(T))
      return {make(c->result + " " + c->to, shortestNumber(c->amount) + " " + c->from + " → " + c->to,
                   "convert", "calc", c->result, "Currency")};
  }
  if (tools_.tryConvert) {
    if (auto u = tools_.tryConvert(T))
      return {make(u->result + " " + u->to, shortestNumber(u->input) + " " + u->from, "convert", "calc",
                   u->result, "Unit Converter")};
  }
  // 55. colours
  if (tools_.parseColor) {
    if (auto c = tools_.parseColor(T)) {
      std::string desc = c->name.empty() ? "" : c->name + "  •  ";
      desc += c->rgb + "  •  " + c->hsl;
      return {make(c->hex, desc, "color", "color", c->hex), make(c->rgb, "Copy RGB", "color", "color", c->rgb),
              make(c->hsl, "Copy HSL", "color", "color", c->hsl)};
    }
  }
  // 56-57. web search
  if (ctx_.engines) {
    if (auto hit = TryWebSearch(T, *ctx_.engines))
      return {make(hit->name + ": " + T.substr(T.find(' ') + 1), "Search in browser", "web", "web", hit->url)};
  }
  if (L == "search" || L == "search engines") {
    if (ctx_.engines)
      for (const auto& e : *ctx_.engines)
        out.push_back(make(e.name, e.keyword + " <query> — " + e.url, "web", "web", e.keyword));
    return out;
  }
  // 58-60. notes and help
  if (!hidden("notes") && L.starts_with("note ") && tools_.noteManagerExists && tools_.noteManagerExists()) {
    std::string text = rest(5);
    if (!text.empty()) return {make("Create note: " + text, "Save a quick note", "note", "note_create", text)};
  }
  if (!hidden("notes") && (L == "note" || L == "notes")) return {action("Notes", "Open notes", "note", "notes")};
  if (isOneOf(L, {"help", "?", "commands"})) return {action("Help", "Show all commands and shortcuts", "system", "help")};
  // 61. system information
  if (isOneOf(L, {"sys", "system", "sysinfo", "system info", "cpu", "ram"})) return callOrEmpty(tools_.sysInfoItems);
  // 62. AI question
  if (L.starts_with("ai ") || L.starts_with("ask ")) {
    std::string a = L.starts_with("ask ") ? rest(4) : rest(3);
    if (!a.empty()) return {make("✨ " + a, "Ask AI (Gemini 2.5 Flash)", "web", "ai", a)};
  }
  // 63. processes
  if (isOneOf(L, {"ps", "proc", "process", "processes", "kill"}) || beginsWithAny(L, {"kill ", "ps ", "proc "})) {
    std::string f;
    if (L.starts_with("kill ") || L.starts_with("proc ")) f = rest(5);
    else if (L.starts_with("ps ")) f = rest(3);
    return getProcessItems(tools_, f);
  }
  // 64. windows
  if (isOneOf(L, {"win", "window", "windows"}) || beginsWithAny(L, {"win ", "window "})) return getWindowItems(tools_);
  // 65. free text
  return freeTextSearch(T, ctx_, tools_);
}

}  // namespace

std::vector<Item> freeTextSearch(const std::string& t, const SearchContext& ctx, const DispatcherTools& tools) {
  Items list;
  if (ctx.catalogue) list = fuzzySearch(*ctx.catalogue, t, 12, ctx.icon);
  else {
    static const Catalogue empty;
    list = fuzzySearch(empty, t, 12, ctx.icon);
  }
  if (t.size() > 2) {
    Items pages = SearchWinSettings(t, list.size() < 3 ? 8 : 3);
    list.insert(list.end(), pages.begin(), pages.end());
  }
  if (t.size() > 1 && tools.searchFiles) {
    Items files = tools.searchFiles(t);
    if (files.size() > 30) files.resize(30);
    list.insert(list.end(), files.begin(), files.end());
  }
  if (!ctx.blacklist.empty()) {
    std::erase_if(list, [&](const Item& it) {
      return std::find(ctx.blacklist.begin(), ctx.blacklist.end(), it.path) != ctx.blacklist.end();
    });
  }
  if (list.size() > 30) list.resize(30);
  return list;
}

std::vector<Item> dispatch(std::string_view query, const SearchContext& ctx, const DispatcherTools& tools) {
  std::string t(trimUnicode(query));
  if (t.empty()) {
    static const std::vector<Item> none;
    return getDefaults(ctx.history, ctx.catalogue ? ctx.catalogue->items : none, ctx.usage, ctx.icon);
  }
  return Cascade(std::move(t), ctx, tools).run();
}

}  // namespace tulvo::search
