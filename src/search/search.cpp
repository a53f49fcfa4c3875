#include "search/search.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <initializer_list>

#include "core/i18n.hpp"
#include "core/strutil.hpp"
#include "core/textcase.hpp"
#include "search/defaults.hpp"
#include "search/fixed_answers.hpp"
#include "search/launch.hpp"
#include "search/text.hpp"
#include "search/winsettings.hpp"

namespace tulvo::search {

// The to_chars overload without a format or precision writes the shortest text that reads back as
// the same double, choosing between fixed and scientific form by length. So 0.1 gives "0.1", while
// 100000 gives "1e+05", one character shorter than "100000". No double needs as many as 64
// characters in this form, so the error code is not looked at.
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
  // A bracketed IPv6 host contains colons itself, so it must be handled before the port is cut at
  // the first colon. "[::1]:80" gives "[::1]" with its brackets, and without a closing bracket the
  // whole remainder is returned.
  if (!url.empty() && url[0] == '[') {
    size_t close = url.find(']');
    return std::string(url.substr(0, close == std::string_view::npos ? url.size() : close + 1));
  }
  // With no colon, find() gives npos and substr() then keeps the whole host.
  size_t colon = url.find(':');
  return std::string(url.substr(0, colon));
}

namespace {

using Items = std::vector<Item>;
using i18n::Text;
using i18n::tx;

// Compares bytes exactly, so callers that pass L must list their words in lower case.
bool isOneOf(std::string_view l, std::initializer_list<std::string_view> words) {
  for (auto w : words)
    if (l == w) return true;
  return false;
}

// Callers put the blank inside the word, as in "rem ", so that a longer word such as "remote" does
// not match.
bool beginsWithAny(std::string_view l, std::initializer_list<std::string_view> words) {
  for (auto w : words)
    if (l.starts_with(w)) return true;
  return false;
}

Item make(std::string name, std::string desc, std::string icon, std::string category,
          std::string path, std::string extra = "") {
  Item it = makeItem(std::move(name), std::move(desc), std::move(icon), std::move(category),
                     std::move(path));
  it.extra = std::move(extra);
  return it;
}

// An unset callback and an empty result both leave answered false, so the caller can treat "no
// such tool" and "nothing found" alike.
std::vector<Item> nonEmptyOr(const std::function<Items(const std::string&)>& f,
                             const std::string& arg, bool& answered) {
  answered = false;
  if (!f) return {};
  Items r = f(arg);
  answered = !r.empty();
  return r;
}

// An unset tool yields an empty list, not nullopt. Once returned as an Answer, that list still
// ends the search.
template <class F>
Items callOrEmpty(const F& f) {
  return f ? f() : Items{};
}

Item fixedItem(const FixedItem& f) {
  return make(tx(f.name), tx(f.desc), std::string(f.icon), std::string(f.category),
              std::string(f.path));
}

// The words that name a list a tool answers as a whole.
struct ListWords {
  // Shorter lists are padded with empty views, which is() skips.
  std::array<std::string_view, 6> words;
  // A pointer to member lets a row name its tool without a DispatcherTools object at hand; list()
  // applies it to tools_.
  std::function<Items()> DispatcherTools::* tool;
};

// An answer, or nullopt to let the next step try. An empty answer still ends the search.
using Answer = std::optional<Items>;

class Cascade {
 public:
  // L is computed from T and not from the parameter t, which has already been moved from. This
  // works because members are initialised in declaration order and T is declared before L.
  Cascade(std::string t, const SearchContext& ctx, const DispatcherTools& tools)
      : T(std::move(t)), L(lowerKeepingInvalid(T)), ctx_(ctx), tools_(tools) {}

  Items run() const;

 private:
  struct Step {
    const char* name;
    Answer (Cascade::*run)() const;
  };
  // Moving a row can change answers. For instance, timerHint() counts on timer() having already
  // declined the text, and plugins() offers every query that reaches it to the plugins, ahead of
  // all the steps below it.
  static const Step kSteps[];

  bool hidden(std::string_view tab) const {
    for (const auto& h : ctx_.hiddenTabs)
      if (h == tab) return true;
    return false;
  }
  bool is(const std::array<std::string_view, 6>& words) const {
    for (auto w : words)
      if (!w.empty() && L == w) return true;
    return false;
  }
  std::string rest(size_t n) const { return restAfter(T, n); }
  // A tool that may have nothing to say: its non-empty answer, else nullopt.
  Answer ifAnswered(const std::function<Items(const std::string&)>& f,
                    const std::string& arg) const {
    bool answered = false;
    Items r = nonEmptyOr(f, arg, answered);
    return answered ? Answer(std::move(r)) : std::nullopt;
  }
  Answer fixed(Slot slot) const;
  // The view's own item (a kViewLeads row of the query) before the rows listing its content.
  Items withViewLead(Items rows) const {
    Answer lead = fixed(Slot::kViewLeads);
    if (!lead) return rows;
    lead->insert(lead->end(), std::make_move_iterator(rows.begin()),
                 std::make_move_iterator(rows.end()));
    return std::move(*lead);
  }
  Answer list(std::initializer_list<ListWords> rows) const;

  Answer timer() const;
  Answer gif() const;
  Answer timerHint() const;
  Answer reminder() const;
  Answer pins() const;
  Answer regex() const;
  Answer timerList() const;
  Answer views() const { return fixed(Slot::kViews); }
  Answer settingsPages() const {
    Items pages = settingsPagePhrase(T, 8, platformOpensWinSetting);
    return pages.empty() ? std::nullopt : Answer(std::move(pages));
  }
  Answer symbols() const;
  Answer network() const {
    return list({{{"ip", "myip", "my ip", "network", "net"}, &DispatcherTools::networkItems}});
  }
  Answer volume() const;
  Answer toggles() const { return fixed(Slot::kToggles); }
  Answer weather() const;
  Answer password() const;
  Answer plugins() const;
  Answer openAddress() const;
  Answer panels() const { return fixed(Slot::kPanels); }
  Answer brightnessLevel() const;
  Answer textTools() const;
  Answer converters() const;
  Answer systemLists() const;
  Answer networkRequests() const;
  Answer palette() const;
  Answer connections() const {
    return list({{{"netstat", "network stats", "connections", "adapters"},
                  &DispatcherTools::networkStats}});
  }
  Answer translateKeyword() const;
  Answer define() const;
  Answer screenshots() const { return fixed(Slot::kScreenshots); }
  Answer inlineAnswers() const;
  Answer conversions() const;
  Answer webSearch() const;
  Answer noteCreate() const;
  Answer notesAndHelp() const { return fixed(Slot::kNotesAndHelp); }
  Answer systemInfo() const {
    return list({{{"sys", "system", "sysinfo", "system info", "cpu", "ram"},
                  &DispatcherTools::sysInfoItems}});
  }
  Answer askAi() const;
  Answer processes() const;
  Answer windows() const;

  // The trimmed query as typed. It must stay declared before L, which is built from it.
  const std::string T;
  // The lower-cased query, used for keyword tests and for arguments where case is to be ignored.
  const std::string L;
  const SearchContext& ctx_;
  const DispatcherTools& tools_;
};

// The cascade's order: the first step with an answer ends the search; free text comes last.
const Cascade::Step Cascade::kSteps[] = {
    {"timer", &Cascade::timer},
    {"gif", &Cascade::gif},
    {"timer hint", &Cascade::timerHint},
    {"reminder", &Cascade::reminder},
    {"pins", &Cascade::pins},
    {"regex", &Cascade::regex},
    {"timer list", &Cascade::timerList},
    {"views", &Cascade::views},
    {"settings pages", &Cascade::settingsPages},
    {"symbols", &Cascade::symbols},
    {"network", &Cascade::network},
    {"volume", &Cascade::volume},
    {"toggles", &Cascade::toggles},
    {"weather", &Cascade::weather},
    {"password", &Cascade::password},
    {"plugins", &Cascade::plugins},
    {"open address", &Cascade::openAddress},
    {"brightness level", &Cascade::brightnessLevel},
    {"panels", &Cascade::panels},
    {"text tools", &Cascade::textTools},
    {"converters", &Cascade::converters},
    {"system lists", &Cascade::systemLists},
    {"network requests", &Cascade::networkRequests},
    {"palette", &Cascade::palette},
    {"connections", &Cascade::connections},
    {"translate keyword", &Cascade::translateKeyword},
    {"define", &Cascade::define},
    {"screenshots", &Cascade::screenshots},
    {"inline answers", &Cascade::inlineAnswers},
    {"conversions", &Cascade::conversions},
    {"web search", &Cascade::webSearch},
    {"note create", &Cascade::noteCreate},
    {"notes and help", &Cascade::notesAndHelp},
    {"system info", &Cascade::systemInfo},
    {"ask ai", &Cascade::askAi},
    {"processes", &Cascade::processes},
    {"windows", &Cascade::windows},
};

// The condition tests whether the optional holds a value, not whether the list has entries. A step
// that returns Items{} therefore stops the loop and shows nothing, and only nullopt moves on to
// the next step.
Items Cascade::run() const {
  for (const Step& s : kSteps)
    if (Answer a = (this->*s.run)()) return std::move(*a);
  return freeTextSearch(T, ctx_, tools_);
}

Answer Cascade::fixed(Slot slot) const {
  for (const FixedAnswer& row : fixedAnswers()) {
    if (row.slot != slot || (!row.hiddenTab.empty() && hidden(row.hiddenTab))) continue;
    if (std::find(row.words.begin(), row.words.end(), std::string_view(L)) == row.words.end())
      continue;
    Items out{fixedItem(row.items[0])};
    if (!row.items[1].path.empty()) out.push_back(fixedItem(row.items[1]));
    return out;
  }
  return std::nullopt;
}

// The first row whose words match decides, even when its tool is unset: the answer is then an
// empty list and later rows are not tried.
Answer Cascade::list(std::initializer_list<ListWords> rows) const {
  for (const ListWords& row : rows)
    if (is(row.words)) return callOrEmpty(tools_.*row.tool);
  return std::nullopt;
}

Answer Cascade::timer() const {
  if (hidden("timers") || !tools_.parseTimerQuery || !tools_.formatDuration) return std::nullopt;
  auto p = tools_.parseTimerQuery(T);
  if (!p) return std::nullopt;
  std::string d = tools_.formatDuration(p->seconds);
  std::string desc = p->label.empty()
                         ? tx(Text::timerDesc, {{"duration", d}})
                         : tx(Text::timerDescLabel, {{"duration", d}, {"label", p->label}});
  return Items{make(tx(Text::timerName, {{"duration", d}}), desc, "timer", "timer",
                    std::to_string(p->seconds) + "|" + p->label)};
}

// Returns a single placeholder item and does no lookup itself. The search words travel in both the
// description and the path.
Answer Cascade::gif() const {
  if (L != "gif" && !L.starts_with("gif ")) return std::nullopt;
  std::string q = rest(4);
  return Items{make("gif_loading", q, "gif", "gif_loading", q)};
}

Answer Cascade::timerHint() const {
  if (hidden("timers")) return std::nullopt;
  if (L != "timer" && !(L.starts_with("timer ") && !hasAsciiDigit(std::string_view(L).substr(6))))
    return std::nullopt;
  return Items{make("timer 5m coffee", tx(Text::timerHint), "timer", "hint", "")};
}

Answer Cascade::reminder() const {
  if (hidden("reminders")) return std::nullopt;
  std::optional<ParsedDuration> rem;
  if (tools_.parseReminderQuery) rem = tools_.parseReminderQuery(T);
  bool keyword = isOneOf(L, {"remind", "reminder", "rem"}) ||
                 beginsWithAny(L, {"remind ", "reminder ", "rem "});
  if (keyword && !rem)
    return Items{make("remind 30m call John", tx(Text::reminderHint), "🔔", "hint", "")};
  if (!rem || !tools_.formatDuration) return std::nullopt;
  std::string d = tools_.formatDuration(rem->seconds);
  std::string label = rem->label.empty() ? tx(Text::reminder) : rem->label;
  std::string name = "⏰ " + tx(Text::remindIn, {{"duration", d}, {"label", label}});
  return Items{make(name, tx(Text::reminderDesc), "🔔", "timer",
                    "remind:" + std::to_string(rem->seconds) + "|" + rem->label)};
}

Answer Cascade::pins() const {
  if (L != "pins" && L != "pinned") return std::nullopt;
  Items out;
  for (const auto& q : ctx_.quickActions)
    if (q.category == "clip_pin")
      out.push_back(make(q.name, tx(Text::pinnedClipboard), "📌", "calc", q.path));
  return out;
}

// "regex /pattern/ subject" or "regex pattern subject".
Answer Cascade::regex() const {
  if (!L.starts_with("regex ")) return std::nullopt;
  auto test = [&](const std::string& pattern, const std::string& subject) {
    return tools_.testRegex ? tools_.testRegex(pattern, subject) : Items{};
  };
  std::string r = rest(6);
  if (r.starts_with("/")) {
    // Searching from index 2 forces a pattern of at least one character. For "/a+/ caat" close is
    // 3, so the pattern is "a+" and the trimmed subject is "caat". The first later slash ends the
    // pattern, even one after a backslash.
    size_t close = r.find('/', 2);
    if (close != std::string::npos) {
      std::string pattern = r.substr(1, close - 1);
      std::string subject(trimUnicode(std::string_view(r).substr(close + 1)));
      // Without a subject the text falls through to the blank-separated form: "/a b/" is then
      // tested as pattern "/a" on subject "b/".
      if (!subject.empty()) return test(pattern, subject);
    }
  }
  size_t blank = r.find(' ');
  if (blank == std::string::npos) return std::nullopt;
  return test(r.substr(0, blank), r.substr(blank + 1));
}

Answer Cascade::timerList() const {
  if (hidden("timers") || L != "timers") return std::nullopt;
  return withViewLead(getTimerItems(tools_));
}

Answer Cascade::symbols() const {
  if (!hidden("emoji") && (T.starts_with(":") || L == "emoji" || L.starts_with("emoji "))) {
    std::string q = L.starts_with("emoji") ? rest(5) : T;
    return withViewLead(
        emojiItems(tools_.searchEmoji ? tools_.searchEmoji(q) : std::vector<SymbolRow>{}));
  }
  if (!hidden("unicode") && (L.starts_with("u:") || L == "unicode" || L.starts_with("unicode "))) {
    std::string q = L.starts_with("u:") ? rest(2) : rest(7);
    return withViewLead(
        unicodeItems(tools_.searchUnicode ? tools_.searchUnicode(q) : std::vector<SymbolRow>{}));
  }
  return std::nullopt;
}

Answer Cascade::volume() const {
  if (!L.starts_with("vol ") && !L.starts_with("volume ")) return std::nullopt;
  std::string v = L.starts_with("volume ") ? rest(7) : rest(4);
  // A step has no level to name.
  if (std::string w = toLowerAscii(v); w == "up" || w == "down")
    return Items{make(tx(w == "up" ? Text::volumeUp : Text::volumeDown), tx(Text::volumeDesc),
                      "system", "system", "vol:" + w)};
  return Items{make(tx(Text::volumeSet, {{"level", v}}), tx(Text::volumeDesc), "system", "system",
                    "vol:" + v)};
}

// "brightness 70" / "br 70": one item that sets every display to that level.
Answer Cascade::brightnessLevel() const {
  if (hidden("brightness")) return std::nullopt;
  size_t n = L.starts_with("brightness ") ? 11 : L.starts_with("br ") ? 3 : 0;
  if (n == 0) return std::nullopt;
  std::string v(trim(std::string_view(L).substr(n)));
  if (v.ends_with('%')) v.pop_back();
  auto level = parseIntegerStrict(v);
  if (!level || *level < 0 || *level > 100) return std::nullopt;
  std::string pct = std::to_string(*level);
  return Items{make(tx(Text::brightnessSet, {{"level", pct}}), tx(Text::brightnessSetDesc),
                    "system", "system", "brightness:" + pct)};
}

Answer Cascade::weather() const {
  if (!L.starts_with("wr ") && !L.starts_with("weather ")) return std::nullopt;
  std::string w = L.starts_with("weather ") ? rest(8) : rest(3);
  if (w.empty()) return std::nullopt;
  return Items{make(tx(Text::weatherLoading, {{"place", w}}),
                    tx(Text::weatherFetching, {{"host", ctx_.weatherHost}}), "web",
                    "weather_loading", w)};
}

Answer Cascade::password() const {
  if (L != "pass" && L != "password" && !L.starts_with("pass ")) return std::nullopt;
  long long n = 16;
  if (L.starts_with("pass ")) {
    std::string_view arg = std::string_view(T).substr(std::min<size_t>(5, T.size()));
    arg.remove_prefix(std::min(arg.find_first_not_of(" \t\n\r"), arg.size()));
    n = parseIntegerPrefixClamped(arg).value_or(16);
  }
  int len = int(std::clamp<long long>(n, 4, 128));
  if (!tools_.generatePassword) return Items{};
  std::string strong = tools_.generatePassword(len, true);
  std::string plain = tools_.generatePassword(len, false);
  std::string chars = std::to_string(len);
  return Items{make(strong, tx(Text::passwordStrong, {{"n", chars}}), "system", "calc", strong),
               make(plain, tx(Text::passwordPlain, {{"n", chars}}), "system", "calc", plain)};
}

// Apart from the two listing words, no keyword is needed: each query that gets this far is offered
// to the plugins, and a non-empty result hides all later steps.
Answer Cascade::plugins() const {
  if (L == "plugins" || L == "plugin") return callOrEmpty(tools_.pluginsListing);
  return ifAnswered(tools_.searchPlugins, T);
}

Answer Cascade::openAddress() const {
  if (!L.starts_with("open ") && !L.starts_with("o ")) return std::nullopt;
  std::string u = L.starts_with("open ") ? rest(5) : rest(2);
  if (u.empty()) return std::nullopt;
  std::string target = u.find("://") != std::string::npos ? u : "https://" + u;
  return Items{make(tx(Text::openAddress, {{"address", u}}), target, "web", "web", target)};
}

// Word count, case conversion and identifiers.
Answer Cascade::textTools() const {
  if (L.starts_with("count ")) {
    if (!tools_.wordCount) return Items{};
    std::string_view text = T;
    if (text.starts_with("count ")) text.remove_prefix(6);
    if (text.starts_with("Count ")) text.remove_prefix(6);
    TextStats s = tools_.wordCount(std::string(text));
    std::string name = tx(Text::textStats, {{"words", std::to_string(s.words)},
                                            {"chars", std::to_string(s.chars)},
                                            {"lines", std::to_string(s.lines)}});
    return Items{make(name, tx(Text::textStatsDesc), "📊", "calc", name)};
  }
  for (std::string_view word :
       {"upper", "lower", "title", "camel", "pascal", "snake", "kebab", "reverse"}) {
    if (!(L.starts_with(word) && L.size() > word.size() && L[word.size()] == ' ')) continue;
    if (!tools_.caseConvert) return Items{};
    std::string converted = tools_.caseConvert(std::string(word), rest(word.size() + 1));
    return Items{make(converted, tx(Text::caseName, {{"mode", word}}), "🔤", "calc", converted)};
  }
  if (L == "uuid" || L == "guid") {
    if (!tools_.generateUUID) return Items{};
    std::string a = tools_.generateUUID(), b = tools_.generateUUID();
    return Items{make(a, tx(Text::uuidDesc), "🆔", "calc", a),
                 make(b, tx(Text::uuidDesc), "🆔", "calc", b)};
  }
  return std::nullopt;
}

// Converters and parsers that may have nothing to say; each is tried only after its keyword.
Answer Cascade::converters() const {
  // The members are references, so building the table copies neither the callbacks nor the text. A
  // Row must not outlive this call or be filled from a temporary.
  struct Row {
    bool keyword;
    const std::function<Items(const std::string&)>& tool;
    const std::string& arg;
  };
  // Several rows can match one query and are then tried from top to bottom. The " to " test is
  // broad: "10 usd to eur" is offered to the base converter first and reaches conversions() only
  // if that returns nothing. Encoders and hashes receive T because case matters to them, while
  // time and date parsers receive L.
  const Row rows[] = {
      {L.find(" to ") != std::string::npos, tools_.parseBaseConvert, T},
      {beginsWithAny(L, {"md5 ", "sha1 ", "sha256 ", "sha512 "}), tools_.parseHash, T},
      {beginsWithAny(L, {"urlencode ", "urldecode "}), tools_.parseURLEncode, T},
      {beginsWithAny(L, {"b64 ", "b64e ", "b64d ", "base64 "}), tools_.parseBase64, T},
      {beginsWithAny(L, {"time ", "tz "}), tools_.parseTimezone, L},
      {beginsWithAny(L, {"days ", "date ", "today "}), tools_.parseDateCalc, L},
  };
  for (const Row& r : rows)
    if (r.keyword)
      if (Answer a = ifAnswered(r.tool, r.arg)) return a;
  return std::nullopt;
}

// Disks, start-up entries, services, environment, ports, temporary files, recent files.
Answer Cascade::systemLists() const {
  if (Answer a = list({{{"disk", "disks", "storage", "df"}, &DispatcherTools::diskUsage},
                       {{"battery", "battery status", "battery level", "battery life"},
                        &DispatcherTools::batteryItems},
                       {{"startup", "autostart", "autorun"}, &DispatcherTools::startupItems}}))
    return a;
  if (L.starts_with("service ") || L.starts_with("svc ")) {
    std::string_view s = L;
    if (s.starts_with("service ")) s.remove_prefix(8);
    if (s.starts_with("svc ")) s.remove_prefix(4);
    if (Answer a = ifAnswered(tools_.searchServices, std::string(s))) return a;
  }
  if (L.starts_with("env "))
    return tools_.searchEnvVars ? tools_.searchEnvVars(L.substr(4)) : Items{};
  if (L == "env") return tools_.searchEnvVars ? tools_.searchEnvVars("") : Items{};
  if (L.starts_with("port "))
    return tools_.portInfo
               ? tools_.portInfo(std::string(trimUnicode(std::string_view(L).substr(5))))
               : Items{};
  if (Answer a = list({{{"recent", "recent files", "recents"}, &DispatcherTools::recentFiles}}))
    return withViewLead(std::move(*a));
  return list({{{"clean", "temp", "clean temp", "cleanup"}, &DispatcherTools::tempStats}});
}

Answer Cascade::networkRequests() const {
  if (L.starts_with("dns ")) return tools_.dnsLookup ? tools_.dnsLookup(rest(4)) : Items{};
  if (L.starts_with("ping ")) return tools_.pingHost ? tools_.pingHost(rest(5)) : Items{};
  // Eight bytes suffice for the test, since the longest prefix, "DELETE ", has seven. Only this
  // copy is upper-cased: the request tool receives the method as typed, so "get" stays "get".
  std::string up = toUpperAscii(std::string_view(T).substr(0, std::min<size_t>(T.size(), 8)));
  if (!beginsWithAny(up, {"GET ", "POST ", "PUT ", "DELETE ", "HEAD ", "PATCH "}))
    return std::nullopt;
  // The matched prefix contains a blank, so find() succeeds and blank + 1 is a valid start for the
  // address part.
  size_t blank = T.find(' ');
  return tools_.httpRequest ? tools_.httpRequest(T.substr(0, blank), T.substr(blank + 1)) : Items{};
}

Answer Cascade::palette() const {
  if (!L.starts_with("palette ") && !L.starts_with("pal ")) return std::nullopt;
  std::string_view p = L;
  if (p.starts_with("palette ")) p.remove_prefix(8);
  if (p.starts_with("pal ")) p.remove_prefix(4);
  // The colour text comes from L and arrives in lower case. An empty palette counts as no answer,
  // so the text moves on.
  return ifAnswered(tools_.colorPalette, std::string(trimUnicode(p)));
}

// Declines while the text cannot be parsed as a translation request. Once it has been parsed, this
// step owns the query, and an unset translate tool gives an empty list.
Answer Cascade::translateKeyword() const {
  if (!beginsWithAny(L, {"translate ", "tr ", "trans "}) || !tools_.parseTranslateQuery)
    return std::nullopt;
  auto req = tools_.parseTranslateQuery(T);
  if (!req) return std::nullopt;
  return tools_.translate ? tools_.translate(*req) : Items{};
}

Answer Cascade::define() const {
  if (!L.starts_with("define ") || !tools_.defineWord) return std::nullopt;
  // The result must be an owning string built in this same statement: rest(7) is a temporary, and
  // a view into it would dangle on the next line.
  std::string word(trimUnicode(rest(7)));
  if (word.empty()) return std::nullopt;
  return tools_.defineWord(word);
}

// Answers read from the text itself: a prefixed translation, quick maths, the calculator.
Answer Cascade::inlineAnswers() const {
  if (tools_.tryTranslate) {
    if (auto tr = tools_.tryTranslate(T)) {
      std::string pair = tr->sourceName + " → " + tr->targetName;
      return Items{make(tr->translation, pair, "translate", "calc", tr->translation, pair)};
    }
  }
  if (tools_.tryQuickMath) {
    if (auto m = tools_.tryQuickMath(T))
      return Items{
          make(m->result, m->description, "calc", "calc", m->result, tx(Text::labelQuickMath))};
  }
  if (tools_.tryCalc) {
    if (auto r = tools_.tryCalc(T)) {
      Items out{make(r->result, r->degrees ? tx(Text::degreesSuffix, {{"expression", T}}) : T,
                     "calc", "calc", r->result, tx(Text::labelCalculator))};
      if (ctx_.catalogue) {
        Items more = fuzzySearch(*ctx_.catalogue, T, 5, ctx_.icon);
        out.insert(out.end(), more.begin(), more.end());
      }
      return out;
    }
  }
  return std::nullopt;
}

// Currency, units and colours.
Answer Cascade::conversions() const {
  if (tools_.tryCurrency) {
    if (auto c = tools_.tryCurrency(T)) {
      if (!c->error.empty())
        return Items{
            make(tx(Text::ratesUnavailable),
                 shortestNumber(c->amount) + " " + c->from + " → " + c->to + ": " + c->error, "❌",
                 "currency_error", "", tx(Text::labelCurrency))};
      return Items{make(c->result + " " + c->to,
                        shortestNumber(c->amount) + " " + c->from + " → " + c->to, "convert",
                        "calc", c->result, tx(Text::labelCurrency))};
    }
  }
  if (tools_.tryConvert) {
    if (auto u = tools_.tryConvert(T))
      return Items{make(u->result + " " + u->to, shortestNumber(u->input) + " " + u->from,
                        "convert", "calc", u->result, tx(Text::labelUnitConverter))};
  }
  if (tools_.parseColor) {
    if (auto c = tools_.parseColor(T)) {
      std::string desc = c->name.empty() ? "" : c->name + "  •  ";
      desc += c->rgb + "  •  " + c->hsl;
      return Items{make(c->hex, desc, "color", "color", c->hex),
                   make(c->rgb, tx(Text::copyRgb), "color", "color", c->rgb),
                   make(c->hsl, tx(Text::copyHsl), "color", "color", c->hsl)};
    }
  }
  return std::nullopt;
}

Answer Cascade::webSearch() const {
  if (ctx_.engines) {
    if (auto hit = tryWebSearch(T, *ctx_.engines))
      return Items{make(hit->name + ": " + T.substr(T.find(' ') + 1), tx(Text::searchInBrowser),
                        "web", "web", hit->url)};
  }
  if (L != "search" && L != "search engines") return std::nullopt;
  Items out;
  if (ctx_.engines)
    for (const auto& e : *ctx_.engines)
      out.push_back(make(e.name, e.keyword + " <query> — " + e.url, "web", "web", e.keyword));
  return out;
}

Answer Cascade::noteCreate() const {
  if (hidden("notes") || !L.starts_with("note ") || !tools_.noteManagerExists ||
      !tools_.noteManagerExists())
    return std::nullopt;
  std::string text = rest(5);
  if (text.empty()) return std::nullopt;
  return Items{make(tx(Text::createNote, {{"text", text}}), tx(Text::createNoteDesc), "note",
                    "note_create", text)};
}

Answer Cascade::askAi() const {
  if (!L.starts_with("ai ") && !L.starts_with("ask ")) return std::nullopt;
  std::string a = L.starts_with("ask ") ? rest(4) : rest(3);
  if (a.empty()) return std::nullopt;
  return Items{make("✨ " + a, tx(Text::askAiDesc), "web", "ai", a)};
}

Answer Cascade::processes() const {
  if (!isOneOf(L, {"ps", "proc", "process", "processes", "kill"}) &&
      !beginsWithAny(L, {"kill ", "ps ", "proc "}))
    return std::nullopt;
  std::string f;
  if (L.starts_with("kill ") || L.starts_with("proc ")) f = rest(5);
  else if (L.starts_with("ps ")) f = rest(3);
  Items found = getProcessItems(tools_, f);
  // A name that matches nothing says so instead of an empty list.
  if (found.empty() && !trim(f).empty() && tools_.processes)
    found.push_back(make(tx(Text::noProcessMatches, {{"name", trim(f)}}), tx(Text::nothingToEnd),
                         "❌", "sysinfo", ""));
  return found;
}

Answer Cascade::windows() const {
  if (!isOneOf(L, {"win", "window", "windows"}) && !beginsWithAny(L, {"win ", "window "}))
    return std::nullopt;
  return getWindowItems(tools_);
}

}  // namespace

std::vector<Item> freeTextSearch(const std::string& t, const SearchContext& ctx,
                                 const DispatcherTools& tools) {
  Items list;
  if (ctx.catalogue) list = fuzzySearch(*ctx.catalogue, t, 12, ctx.icon);
  else {
    static const Catalogue empty;
    list = fuzzySearch(empty, t, 12, ctx.icon);
  }
  if (t.size() > 2) {
    Items pages = searchWinSettings(t, list.size() < 3 ? 8 : 3, platformOpensWinSetting);
    list.insert(list.end(), std::make_move_iterator(pages.begin()),
                std::make_move_iterator(pages.end()));
  }
  if (t.size() > 1 && tools.searchFiles) {
    Items files = tools.searchFiles(t);
    if (files.size() > 30) files.resize(30);
    list.insert(list.end(), std::make_move_iterator(files.begin()),
                std::make_move_iterator(files.end()));
  }
  if (!ctx.blacklist.empty()) {
    std::erase_if(list, [&](const Item& it) {
      return std::find(ctx.blacklist.begin(), ctx.blacklist.end(), it.path) != ctx.blacklist.end();
    });
  }
  if (list.size() > 30) list.resize(30);
  // Nothing local answered: offer the web instead of an empty list (Google, Wikipedia).
  std::string_view q = trim(t);
  if (list.empty() && !q.empty() && ctx.engines) {
    for (const auto& e : *ctx.engines) {
      if (e.keyword != "g" && e.keyword != "w") continue;
      if (auto hit = tryWebSearch(e.keyword + " " + std::string(q), *ctx.engines))
        list.push_back(make(tx(Text::searchEngineFor, {{"engine", hit->name}, {"query", q}}),
                            tx(Text::searchInBrowser), "web", "web", hit->url));
    }
  }
  return list;
}

// Entry point for a query. The trimmed text is copied into an owned string because the Cascade
// keeps it, while the caller's view need not last.
std::vector<Item> dispatch(std::string_view query, const SearchContext& ctx,
                           const DispatcherTools& tools) {
  std::string t(trimUnicode(query));
  if (t.empty()) {
    // Stands in for the items of a missing catalogue, so a blank query still reaches getDefaults()
    // with the history and usage data.
    static const std::vector<Item> none;
    return getDefaults(ctx.history, ctx.catalogue ? ctx.catalogue->items : none, ctx.usage,
                       ctx.icon);
  }
  return Cascade(std::move(t), ctx, tools).run();
}

}  // namespace tulvo::search
