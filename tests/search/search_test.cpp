#include "search/search.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/i18n.hpp"
#include "core/strutil.hpp"

namespace tulvo::search {

namespace {

Item app(std::string name) {
  return Item{name, "Application", "/apps/" + name + ".desktop", "app", "app", "", ""};
}

std::optional<ParsedDuration> parseDur(const std::string& t, std::string_view kw) {
  // A small stand-in for the duration parsers: "<kw> <n>[smh] [label]".
  auto f = splitFields(t);
  if (f.size() < 2 || toLowerAscii(f[0]) != kw) return std::nullopt;
  std::string d = f[1];
  if (d.size() < 2) return std::nullopt;
  char unit = d.back();
  int mul = unit == 's' ? 1 : unit == 'm' ? 60 : unit == 'h' ? 3600 : 0;
  for (size_t i = 0; i + 1 < d.size(); ++i)
    if (d[i] < '0' || d[i] > '9') return std::nullopt;
  if (!mul) return std::nullopt;
  ParsedDuration p{std::stoll(d.substr(0, d.size() - 1)) * mul, ""};
  for (size_t i = 2; i < f.size(); ++i) p.label += (i > 2 ? " " : "") + f[i];
  return p;
}

struct Fixture {
  SearchContext ctx;
  DispatcherTools tools;
  Fixture() {
    std::vector<Item> items = {app("Calculator"), app("Chrome"),    app("Code"),
                               app("Notes App"),  app("Terminal"),  app("Text Editor"),
                               app("Firefox"),    app("2048 Game"), app("Files")};
    ctx.catalogue = Catalogue::build(items);
    ctx.engines = std::make_shared<std::vector<SearchEngine>>(defaultSearchEngines());
    ctx.weatherHost = "wttr.in";
    tools.parseTimerQuery = [](const std::string& t) { return parseDur(t, "timer"); };
    tools.parseReminderQuery = [](const std::string& t) {
      auto p = parseDur(t, "remind");
      return p ? p : parseDur(t, "reminder");
    };
    tools.formatDuration = [](int64_t s) {
      if (s >= 60)
        return std::to_string(s / 60) + "m" + (s % 60 ? " " + std::to_string(s % 60) + "s" : "");
      return std::to_string(s) + "s";
    };
    // A tiny calculator: "a+b" of integers.
    tools.tryCalc = [](const std::string& t) -> std::optional<search::CalcResult> {
      size_t plus = t.find('+');
      if (plus == std::string::npos || plus == 0 || plus + 1 >= t.size()) return std::nullopt;
      for (size_t i = 0; i < t.size(); ++i)
        if (i != plus && (t[i] < '0' || t[i] > '9')) return std::nullopt;
      return search::CalcResult{
          std::to_string(std::stoll(t.substr(0, plus)) + std::stoll(t.substr(plus + 1)))};
    };
    tools.generatePassword = [](int n, bool symbols) {
      return std::string(size_t(std::clamp(n, 4, 128)), symbols ? '#' : 'a');
    };
    tools.wordCount = [](const std::string& text) {
      return TextStats{int(splitFields(text).size()), int(text.size()), 1};
    };
    tools.noteManagerExists = [] { return true; };
  }
  std::vector<Item> operator()(std::string_view q) const { return dispatch(q, ctx, tools); }
};

}  // namespace

TEST(Dispatcher, KeywordSteps) {
  Fixture s;
  const std::string kHashes128(128, '#');
  struct Case {
    const char* q;
    const char* name;
    const char* desc;
    const char* path;
    const char* category;
    const char* icon;
    size_t count;
  } cases[] = {
      {"timer 90s tea", "Timer: 1m 30s", "Start a 1m 30s timer: tea", "90|tea", "timer", "timer",
       1},
      {"timer 5m", "Timer: 5m", "Start a 5m timer", "300|", "timer", "timer", 1},
      {"gif", "gif_loading", "", "", "gif_loading", "gif", 1},
      {"GIF  cute cats ", "gif_loading", "cute cats", "cute cats", "gif_loading", "gif", 1},
      {"timer", "timer 5m coffee", "Type: timer <duration> <label>  (e.g. 30s, 5m, 1h)", "", "hint",
       "timer", 1},
      {"timer abc", "timer 5m coffee", "Type: timer <duration> <label>  (e.g. 30s, 5m, 1h)", "",
       "hint", "timer", 1},
      {"rem", "remind 30m call John", "Type: remind <duration> <label>  (e.g. 5s, 30m, 1h)", "",
       "hint", "🔔", 1},
      {"reminder 30m tea", "⏰ Remind in 30m: tea", "Quick reminder with notification",
       "remind:1800|tea", "timer", "🔔", 1},
      {"remind 10m", "⏰ Remind in 10m: Reminder", "Quick reminder with notification",
       "remind:600|", "timer", "🔔", 1},
      {"timers", "Timers", "Open the timers view", "timers", "action", "timer", 2},
      {"reminders", "Reminders", "Open the reminders view", "reminders", "action", "🔔", 1},
      {"About", "About Tulvo", "Version, updates and links", "about", "action", "system", 1},
      {"emoji", "Emoji", "Open the emoji picker", "emoji", "action", "emoji", 1},
      {"unicode", "Unicode Characters", "Open the character table", "unicode", "action", "emoji",
       1},
      {"pick color", "Pick a Color", "Pick a colour anywhere on the screen and copy it",
       "colorpicker", "action", "color", 1},
      {"Eyedropper", "Pick a Color", "Pick a colour anywhere on the screen and copy it",
       "colorpicker", "action", "color", 1},
      {"display settings", "Display", "Screen resolution, scaling, orientation",
       "winsetting:ms-settings:display", "system", "settings", 2},
      {"settings bluetooth", "Bluetooth", "Bluetooth devices, pair",
       "winsetting:ms-settings:bluetooth", "system", "settings", 1},
      {"Clipboard History", "Clipboard History", "View clipboard history", "clipboard", "action",
       "clipboard", 1},
      {"preferences", "Settings", "Open Tulvo settings", "settings", "action", "settings", 1},
      {"volume 30", "Set Volume to 30%", "Change system volume", "vol:30", "system", "system", 1},
      {"vol abc", "Set Volume to abc%", "Change system volume", "vol:abc", "system", "system", 1},
      {"volume Up", "Volume Up", "Change system volume", "vol:up", "system", "system", 1},
      {"vol down", "Volume Down", "Change system volume", "vol:down", "system", "system", 1},
      {"mute", "Mute Volume", "Mute system audio", "mute", "system", "system", 1},
      {"unmute", "Unmute Volume", "Unmute system audio", "unmute", "system", "system", 1},
      {"wifi off", "Turn Wi-Fi off", "Toggle wireless adapter", "wifi:disable", "system", "network",
       1},
      {"bt off", "Turn Bluetooth off", "Toggle Bluetooth", "bt:disable", "system", "system", 1},
      {"bluetooth on", "Turn Bluetooth on", "Toggle Bluetooth", "bt:enable", "system", "system", 1},
      {"focus", "Do Not Disturb On", "Enable Focus Assist", "dnd:on", "system", "system", 2},
      {"weather Paris", "Loading weather for Paris...", "Fetching from wttr.in", "Paris",
       "weather_loading", "web", 1},
      {"wr  Oslo", "Loading weather for Oslo...", "Fetching from wttr.in", "Oslo",
       "weather_loading", "web", 1},
      {"pass", "################", "Strong password (16 chars)", "################", "calc",
       "system", 2},
      {"pass 2", "####", "Strong password (4 chars)", "####", "calc", "system", 2},
      {"pass 500", kHashes128.c_str(), "Strong password (128 chars)", kHashes128.c_str(), "calc",
       "system", 2},
      {"o docs", "Open docs", "https://docs", "https://docs", "web", "web", 1},
      {"open ftp://host/x", "Open ftp://host/x", "ftp://host/x", "ftp://host/x", "web", "web", 1},
      {"br", "Brightness", "Adjust monitor brightness", "brightness", "action", "system", 1},
      {"speed test", "Speed Test", "Test internet speed (download, upload, ping)", "speedtest",
       "action", "network", 1},
      {"COUNT a b", "3 words, 9 chars, 1 lines", "Text statistics", "3 words, 9 chars, 1 lines",
       "calc", "📊", 1},
      {"count a b", "2 words, 3 chars, 1 lines", "Text statistics", "2 words, 3 chars, 1 lines",
       "calc", "📊", 1},
      {"Count a b", "2 words, 3 chars, 1 lines", "Text statistics", "2 words, 3 chars, 1 lines",
       "calc", "📊", 1},
      {"ss", "Screenshot (Full Screen)", "Capture entire screen → ~/tulvo/screenshots/", "full",
       "screenshot_full", "screenshot", 2},
      {"g hello  world", "Google: hello  world", "Search in browser",
       "https://www.google.com/search?q=hello++world", "web", "web", 1},
      {"search", "Google", "g <query> — https://www.google.com/search?q={query}", "g", "web", "web",
       13},  // the twelve and "so"
      {"note buy milk", "Create note: buy milk", "Save a quick note", "buy milk", "note_create",
       "note", 1},
      {"notes", "Notes", "Open notes", "notes", "action", "note", 1},
      {"?", "Help", "Show all commands and shortcuts", "help", "action", "system", 1},
      {"ask why is the sky blue", "✨ why is the sky blue", "Ask AI (Gemini 2.5 Flash)",
       "why is the sky blue", "ai", "web", 1},
  };
  for (const auto& c : cases) {
    auto out = s(c.q);
    ASSERT_EQ(out.size(), c.count) << c.q;
    const Item& it = out[0];
    EXPECT_EQ(it.name, c.name) << c.q;
    EXPECT_EQ(it.desc, c.desc) << c.q;
    EXPECT_EQ(it.path, c.path) << c.q;
    EXPECT_EQ(it.category, c.category) << c.q;
    EXPECT_EQ(it.icon, c.icon) << c.q;
  }
  auto dnd = s("dnd");
  EXPECT_EQ(dnd[1].path, "dnd:off");
  auto pw = s("password");
  EXPECT_EQ(pw[1].desc, "No symbols (16 chars)");
  auto snip = s("snip");
  EXPECT_EQ(snip[1].category, "screenshot_snip");
}

TEST(Dispatcher, StepsThatFallThrough) {
  Fixture s;
  // A digit after "timer " but no valid duration: neither hint nor timer.
  for (const char* q : {"timer 5x", "weather", "wr", "open", "o", "wifi", "ai", "ask  "}) {
    auto out = s(q);
    for (const auto& it : out) {
      EXPECT_NE(it.category, "hint") << q;
      EXPECT_NE(it.category, "weather_loading") << q;
      // The web rows free text offers when nothing local matches are no step's answer.
      if (!it.name.starts_with("Search ")) {
        EXPECT_NE(it.category, "web") << q;
      }
      EXPECT_NE(it.category, "ai") << q;
    }
  }
  auto wifi = s("wifi");
  ASSERT_FALSE(wifi.empty());
  EXPECT_EQ(wifi[0].name, "Wi-Fi");
  // Absent tools answer their empty list where the step answers.
  EXPECT_TRUE(s(":fire").empty());
  EXPECT_TRUE(s("uuid").empty());
  EXPECT_TRUE(s("ps").empty());
  EXPECT_TRUE(s("disk").empty());
}

TEST(Dispatcher, HiddenTabsSkipTheirSteps) {
  Fixture s;
  s.ctx.hiddenTabs = {"timers", "notes", "emoji"};
  auto t = s("timer 5m");
  for (const auto& it : t) EXPECT_NE(it.category, "timer");
  for (const auto& it : s("timers")) EXPECT_NE(it.name, "No active timers");
  for (const auto& it : s("notes")) EXPECT_NE(it.category, "action");
  // Not a prefix of a hidden id: "timer" is not "timers".
  s.ctx.hiddenTabs = {"timer"};
  EXPECT_EQ(s("timer 5m")[0].path, "300|");
}

TEST(Dispatcher, ToolSeamsReceiveTheDocumentedText) {
  Fixture s;
  std::string seen;
  s.tools.searchEmoji = [&](const std::string& q) {
    seen = q;
    return std::vector<SymbolRow>{{"🔥", "fire", "flame hot"}};
  };
  auto fire = s(":fire");
  EXPECT_EQ(seen, ":fire");
  ASSERT_EQ(fire.size(), 1u);
  EXPECT_EQ(fire[0].name, "🔥  fire");
  EXPECT_EQ(fire[0].desc, "flame hot");
  EXPECT_EQ(fire[0].path, "🔥");
  s("emoji  heart");
  EXPECT_EQ(seen, "heart");

  s.tools.parseTimezone = [&](const std::string& l) {
    seen = l;
    return std::vector<Item>{};
  };
  s("Time Tokyo");
  EXPECT_EQ(seen, "time tokyo");  // the lower-cased text

  std::string pat, subj;
  s.tools.testRegex = [&](const std::string& p, const std::string& t) {
    pat = p, subj = t;
    return std::vector<Item>{Item{"match", "", "", "calc", "calc", "", ""}};
  };
  s("regex /a b+/  abbb ");
  EXPECT_EQ(pat, "a b+");
  EXPECT_EQ(subj, "abbb");
  s("regex \\d+ x 12");
  EXPECT_EQ(pat, "\\d+");
  EXPECT_EQ(subj, "x 12");
  pat = "untouched";
  s("regex nospace");  // nothing to run: the cascade goes on
  EXPECT_EQ(pat, "untouched");

  s.tools.searchServices = [&](const std::string& q) {
    seen = q;
    return std::vector<Item>{};
  };
  s("service svc spool");
  EXPECT_EQ(seen, "spool");
  s.tools.httpRequest = [&](const std::string& m, const std::string& rest) {
    seen = m + "|" + rest;
    return std::vector<Item>{};
  };
  s("get https://x y");
  EXPECT_EQ(seen, "get|https://x y");
  s.tools.caseConvert = [&](const std::string& mode, const std::string& text) {
    return mode + ":" + text;
  };
  auto kebab = s("kebab  Hello World ");
  EXPECT_EQ(kebab[0].name, "kebab:Hello World");
  EXPECT_EQ(kebab[0].desc, "kebab case");
}

TEST(Dispatcher, CalculatorCardThenAtMostFiveMatches) {
  Fixture s;
  auto out = s("2+2");
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[0].name, "4");
  EXPECT_EQ(out[0].desc, "2+2");
  EXPECT_EQ(out[0].extra, "Calculator");
  EXPECT_EQ(out[0].path, "4");
  EXPECT_LE(out.size(), 6u);
  // With many matching apps the card is still followed by 5 at most.
  std::vector<Item> many;
  for (int i = 0; i < 20; ++i) many.push_back(app("2+2 tool " + std::to_string(i)));
  s.ctx.catalogue = Catalogue::build(many);
  out = s("2+2");
  ASSERT_EQ(out.size(), 6u);
  EXPECT_EQ(out[1].name, "2+2 tool 0");
}

TEST(Dispatcher, TranslationKeywordVersusPrefixForm) {
  Fixture s;
  s.tools.parseTranslateQuery = [](const std::string& t) -> std::optional<TranslateRequest> {
    auto f = splitFields(t);
    if (f.size() < 3) return std::nullopt;  // a single word after the keyword is not taken
    return TranslateRequest{"en", "ru", t.substr(t.find(' ') + 1)};
  };
  s.tools.translate = [](const TranslateRequest& r) {
    return std::vector<Item>{Item{"[" + r.to + "] " + r.text, "", "", "translate", "calc", "", ""}};
  };
  s.tools.tryTranslate = [](const std::string& t) -> std::optional<TranslateAnswer> {
    if (!t.starts_with("tr ")) return std::nullopt;
    return TranslateAnswer{"English", "Turkish", "merhaba"};
  };
  auto one = s("tr hello");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].name, "merhaba");
  EXPECT_EQ(one[0].desc, "English → Turkish");
  EXPECT_EQ(one[0].extra, "English → Turkish");
  EXPECT_EQ(s("tr hello world")[0].name, "[ru] hello world");
}

TEST(Dispatcher, DefineAsksForTheWordAsTyped) {
  Fixture s;
  std::vector<std::string> asked;
  s.tools.defineWord = [&](const std::string& w) {
    asked.push_back(w);
    return std::vector<Item>{Item{"meaning of " + w, "", "", "📖", "define", "", ""}};
  };
  auto rows = s("define serendipity");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name, "meaning of serendipity");
  s("DEFINE   Ice cream");
  s("define");
  s("defined x");
  EXPECT_EQ(asked, (std::vector<std::string>{"serendipity", "Ice cream"}));
}

TEST(Dispatcher, ConverterAndColourItems) {
  Fixture s;
  s.tools.tryCurrency = [](const std::string& t) -> std::optional<CurrencyAnswer> {
    if (t == "5 usd to eur") return CurrencyAnswer{"USD", "EUR", "", 5, "network unavailable"};
    if (t != "100 usd to eur") return std::nullopt;
    return CurrencyAnswer{"USD", "EUR", "92.50", 100};
  };
  s.tools.tryConvert = [](const std::string& t) -> std::optional<UnitAnswer> {
    if (t != "2.5 km to m") return std::nullopt;
    return UnitAnswer{"km", "m", "2500", 2.5};
  };
  s.tools.parseColor = [](const std::string& t) -> std::optional<ColorAnswer> {
    if (t == "#123456") return ColorAnswer{"#123456", "rgb(18, 52, 86)", "hsl(210, 65%, 20%)", ""};
    if (t == "red") return ColorAnswer{"#FF0000", "rgb(255, 0, 0)", "hsl(0, 100%, 50%)", "red"};
    return std::nullopt;
  };
  auto cur = s("100 usd to eur");
  EXPECT_EQ(cur[0].name, "92.50 EUR");
  EXPECT_EQ(cur[0].desc, "100 USD → EUR");
  EXPECT_EQ(cur[0].extra, "Currency");
  auto failed = s("5 usd to eur");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].name, "Exchange rates unavailable");
  EXPECT_EQ(failed[0].desc, "5 USD → EUR: network unavailable");
  EXPECT_EQ(failed[0].icon, "❌");
  EXPECT_EQ(failed[0].category, "currency_error");
  auto unit = s("2.5 km to m");
  EXPECT_EQ(unit[0].name, "2500 m");
  EXPECT_EQ(unit[0].desc, "2.5 km");
  EXPECT_EQ(unit[0].extra, "Unit Converter");
  auto col = s("#123456");
  ASSERT_EQ(col.size(), 3u);
  EXPECT_EQ(col[0].desc, "rgb(18, 52, 86)  •  hsl(210, 65%, 20%)");
  EXPECT_EQ(col[1].desc, "Copy RGB");
  EXPECT_EQ(col[2].path, "hsl(210, 65%, 20%)");
  EXPECT_EQ(s("red")[0].desc, "red  •  rgb(255, 0, 0)  •  hsl(0, 100%, 50%)");
  EXPECT_EQ(shortestNumber(1e21), "1e+21");
}

TEST(Dispatcher, FreeTextLimitsAndBlacklist) {
  Fixture s;
  std::vector<std::string> fileQueries;
  s.tools.searchFiles = [&](const std::string& q) {
    fileQueries.push_back(q);
    std::vector<Item> files;
    for (int i = 0; i < 40; ++i)
      files.push_back(
          Item{"f" + std::to_string(i), "", "/f/" + std::to_string(i), "file", "file", "", ""});
    return files;
  };
  auto one = s("c");  // 1 byte: no settings pages, no files
  for (const auto& it : one) EXPECT_NE(it.category, "file");
  for (const auto& it : one) EXPECT_FALSE(it.path.starts_with("winsetting:"));
  auto two = s("co");  // 2 bytes: files but no settings pages
  for (const auto& it : two) EXPECT_FALSE(it.path.starts_with("winsetting:"));
  EXPECT_EQ(fileQueries, std::vector<std::string>{"co"});
  auto three = s("cod");
  EXPECT_EQ(three.size(), 30u);

  // The blacklist drops free-text results only.
  s.ctx.blacklist = {"/apps/Chrome.desktop", "lock"};
  for (const auto& it : s("chrome")) EXPECT_NE(it.path, "/apps/Chrome.desktop");
  bool lockInDefaults = false;
  for (const auto& it : s("  ")) lockInDefaults |= it.path == "lock";
  EXPECT_TRUE(lockInDefaults);
  EXPECT_EQ(s("2+2")[0].path, "4");

  // Fewer than 3 catalogue hits allow up to 8 pages; more allow 3.
  s.tools.searchFiles = nullptr;
  s.ctx.blacklist.clear();
  size_t pages = 0;
  for (const auto& it : s("set")) pages += it.path.starts_with("winsetting:");
  EXPECT_GT(pages, 3u);
  std::vector<Item> many;
  for (int i = 0; i < 5; ++i) many.push_back(app("set tool " + std::to_string(i)));
  s.ctx.catalogue = Catalogue::build(many);
  pages = 0;
  for (const auto& it : s("set")) pages += it.path.starts_with("winsetting:");
  EXPECT_EQ(pages, 3u);
}

TEST(Dispatcher, AnyBytesAnswerWithoutCrashing) {
  Fixture s;
  std::string big(100 * 1024, 'a');
  std::string mixed;
  for (int i = 0; i < 100 * 1024; ++i) mixed += char(i * 37 % 256);
  const std::string inputs[] = {
      "\xff\xfe\xfd",
      std::string("ab\0cd", 5),
      big,
      mixed,
      "!!!???",
      "%%%%",
      "\xe2\x80",
      "open \xff",
      "timer \xc3",
      "u:",
      "regex /",
      "regex //",
      "GET",
      "get ",
      "tr",
      "o  ",
      std::string(1, '\0'),
      "\u212Aill x",  // lower-cases to ASCII "kill x"
  };
  for (const auto& q : inputs) {
    auto out = s(q);
    EXPECT_LE(out.size(), 30u);
    for (const auto& it : out) (void)json(it).dump(-1, ' ', false, json::error_handler_t::replace);
  }
}

}  // namespace tulvo::search

namespace tulvo::search {
namespace {

// Free text that nothing local matches offers the web rather than an empty list.
TEST(Dispatcher, UnansweredTextOffersWebSearch) {
  Fixture s;
  auto out = s("zxqv unknown words");
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].name, "Search Google for \"zxqv unknown words\"");
  EXPECT_EQ(out[0].path, "https://www.google.com/search?q=zxqv+unknown+words");
  EXPECT_EQ(out[0].category, "web");
  EXPECT_EQ(out[1].name, "Search Wikipedia for \"zxqv unknown words\"");
  EXPECT_FALSE(s("Calc").empty());
  EXPECT_NE(s("Calc")[0].category, "web");  // a local match keeps the list local
}

}  // namespace
}  // namespace tulvo::search

namespace tulvo::search {

// The rows' texts follow the page's language; what the page sends back (paths, categories) and
// what the user typed never do, and English words still find the system commands.
TEST(Dispatcher, TextsInThePagesLanguage) {
  Fixture s;
  struct Case {
    i18n::Lang lang;
    const char* q;
    const char* name;
    const char* desc;
    const char* path;
  } cases[] = {
      {i18n::Lang::de, "lock", "Bildschirm sperren", "Computer sperren", "lock"},
      {i18n::Lang::de, "sperren", "Bildschirm sperren", "Computer sperren", "lock"},
      {i18n::Lang::ja, "timer 90s tea", "タイマー: 1m 30s", "1m 30s のタイマーを開始: tea",
       "90|tea"},
      {i18n::Lang::de, "note Milch kaufen", "Notiz anlegen: Milch kaufen",
       "Schnelle Notiz speichern", "Milch kaufen"},
      {i18n::Lang::de, "remind 10m", "⏰ Erinnern in 10m: Erinnerung",
       "Schnelle Erinnerung mit Benachrichtigung", "remind:600|"},
      {i18n::Lang::ja, "volume 30", "音量を 30% に設定", "システムの音量を変更", "vol:30"},
      {i18n::Lang::zh, "settings", "设置", "打开 Tulvo 设置", "settings"},
      {i18n::Lang::fr, "pass 8", "########", "Mot de passe fort (8 caractères)", "########"},
      {i18n::Lang::en, "lock", "Lock Screen", "Lock your computer", "lock"},
  };
  for (const auto& c : cases) {
    i18n::LangScope scope(c.lang);
    auto items = s(c.q);
    ASSERT_FALSE(items.empty()) << c.q;
    if (*c.name) {
      EXPECT_EQ(items[0].name, c.name) << c.q;
    }
    EXPECT_EQ(items[0].desc, c.desc) << c.q;
    if (*c.path) {
      EXPECT_EQ(items[0].path, c.path) << c.q;
    }
  }
  {
    i18n::LangScope scope(i18n::Lang::de);
    auto calc = s("2+2");
    ASSERT_FALSE(calc.empty());
    EXPECT_EQ(calc[0].name, "4");
    EXPECT_EQ(calc[0].extra, "Rechner");
    // The defaults list the system commands in the language too.
    auto defaults = s("");
    EXPECT_TRUE(std::any_of(defaults.begin(), defaults.end(), [](const Item& it) {
      return it.name == "Bildschirm sperren" && it.path == "lock";
    }));
  }
}

}  // namespace tulvo::search
