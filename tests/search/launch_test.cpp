/*
 * Drives Launcher with fake processes, volume and Wi-Fi, so launches can be checked without
 * starting programs or touching devices. An item's category and path lead either to a command from
 * a platform table, whose arguments the fake spawn records, or to a hook, which in the shared Rig
 * writes a line to a log. The tests compare those records, the device state and the error texts.
 * Records and device state last from one launch to the next within a test, so cases that need a
 * fresh start clear or set them first.
 */
#include "search/launch.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/clock.hpp"
#include "core/fileutil.hpp"
#include "core/logger.hpp"
#include "os/fake/fake_os.hpp"
#include "support/temp_home.hpp"

namespace fs = std::filesystem;

namespace tulvo::search {

namespace {

using Argv = std::vector<std::string>;

// The table and the hooks capture this, so a Rig must stay where it was built; moving it would
// leave them pointing at the old object. The launcher is declared last and is therefore destroyed
// first, before the fakes and the log that its hooks use.
struct Rig {
  os::fake::FakeSpawn spawn;
  os::fake::FakeVolume volume;
  os::fake::FakeWifiRadio wifi;
  std::vector<std::string> log;  // what the hooks saw
  std::vector<std::string> temps;
  // Read each time the table is asked for a Confirm command, so a test can change the answer after
  // the launcher is built.
  bool confirmOk = true;
  // Also read at launch time, through the askBeforeDangerous hook, and not fixed when the Rig is
  // built.
  bool askFirst = false;
  std::unique_ptr<Launcher> launcher;

  // The table is a parameter because both platform tables are ordinary functions in the same
  // program: the Linux commands can be checked on Windows and the other way round.
  explicit Rig(CommandTable table = windowsCommand, std::vector<std::string> tempFolders = {})
      : temps(tempFolders) {
    LaunchConfig cfg;
    // The confirmation is answered by the test; everything else goes to the chosen table.
    cfg.table = [this, table](Op op, const OpArgs& a,
                              const PlatformPaths& p) -> Result<CommandPlan> {
      // The question is logged when the command is looked up, not when a dialog runs, so one
      // launch may log the same question more than once.
      if (op == Op::Confirm) {
        log.push_back("confirm:" + a.text);
        if (!confirmOk) return fail("no dialog");  // the user pressed Cancel
        return CommandPlan{CommandSpec{{"dialog"}, true, false}, std::nullopt, std::nullopt};
      }
      return table(op, a, p);
    };
    // The apostrophe in the home folder is deliberate input for the quoting check: it has to come
    // out doubled inside a single-quoted PowerShell string.
    cfg.paths = {"C:\\Users\\me\\AppData\\Roaming", "C:\\Users\\o'neil", "/home/me/.config"};
    cfg.tempFolders = temps;
    LaunchHooks h;
    h.setClipboardText = [this](const std::string& t) {
      log.push_back("clip:" + t);
      return ok();
    };
    h.startTimer = [this](int s, const std::string& l) {
      log.push_back("timer:" + std::to_string(s) + ":" + l);
      return ok();
    };
    h.addReminder = [this](int s, const std::string& l) {
      log.push_back("remind:" + std::to_string(s) + ":" + l);
      return ok();
    };
    h.killProcess = [this](uint32_t pid) {
      log.push_back("kill:" + std::to_string(pid));
      return ok();
    };
    h.focusWindow = [this](int64_t w) {
      log.push_back("focus:" + std::to_string(w));
      return ok();
    };
    h.trackAppUsage = [this](const std::string& n) { log.push_back("usage:" + n); };
    h.askBeforeDangerous = [this] { return askFirst; };
    h.cleanTempDir = [this](const std::string& f) -> Result<int> {
      log.push_back("clean:" + f);
      return 2;
    };
    // The returned "out" matters: a plugin's output is put on the clipboard, so a plugin launch is
    // expected to log "clip:out" after its own line.
    h.runPluginAction = [this](const std::string& k, const std::string& a) {
      log.push_back("plugin:" + k + ":" + a);
      return std::string("out");
    };
    h.createSnippet = [this](const std::string& n, const std::string& c, const std::string& k) {
      log.push_back("snip:" + n + "|" + c + "|" + k);
      return ok();
    };
    // These three hooks run the real change functions of os on fake devices, so the level steps,
    // the unmuting and the reading back are tested too, not just the call.
    h.changeVolume = [this](os::VolumeChange c) { return os::changeVolume(volume, c); };
    h.setMuted = [this](bool on) { return os::changeMute(volume, on); };
    h.switchWifi = [this](bool on) { return os::switchWifi(wifi, on); };
    // One fixed id fails, which lets a test see that a start error reaches the caller of launch.
    h.openApp = [this](const std::string& id) {
      log.push_back("app:" + id);
      return id == "gone!App" ? Status(fail("cannot start gone!App")) : ok();
    };
    launcher = std::make_unique<Launcher>(spawn, std::move(cfg), std::move(h));
  }
  // The category is the fifth field of Item and the path the third. The name can matter as well:
  // calc and sysinfo items with an empty path copy their name, and files and apps count usage
  // under it.
  Result<Launched> go(std::string category, std::string path, std::string name = "item") {
    return launcher->launch(Item{name, "", path, "", category, "", ""});
  }
  // Gives an empty list when nothing has run, so a comparison fails with a readable message
  // instead of calling back() on an empty vector.
  Argv lastCall() const {
    auto c = spawn.calls();
    return c.empty() ? Argv{} : c.back();
  }
};

}  // namespace

// For app and file items the extension picks the opener, not the category: report.pdf goes to the
// URL handler even as an app, while tool.exe and Run.LNK go through cmd's start. The match ignores
// case, and the dot in the folder x.v1 does not count as an extension. The empty argument after
// start takes the place of the window title, which start would otherwise read from a quoted path.
TEST(Launch, CategoriesOnWindowsTable) {
  Rig r;
  struct Case {
    const char* category;
    const char* path;
    Argv argv;
  } cases[] = {
      {"app",
       "C:\\Tools\\report.pdf",
       {"rundll32", "url.dll,FileProtocolHandler", "C:\\Tools\\report.pdf"}},
      {"file", "C:\\Tools\\tool.exe", {"cmd", "/C", "start", "", "C:\\Tools\\tool.exe"}},
      {"file", "C:\\Tools\\a&b.exe", {"cmd", "/C", "start", "", "C:\\Tools\\a&b.exe"}},
      {"app", "C:\\x.v1\\Run.LNK", {"cmd", "/C", "start", "", "C:\\x.v1\\Run.LNK"}},
      {"app", "C:\\x.v1\\folder", {"rundll32", "url.dll,FileProtocolHandler", "C:\\x.v1\\folder"}},
      {"web",
       "https://example.com/?q=a&b",
       {"rundll32", "url.dll,FileProtocolHandler", "https://example.com/?q=a&b"}},
      {"system", "lock", {"rundll32.exe", "user32.dll,LockWorkStation"}},
      {"system", "sleep", {"rundll32.exe", "powrprof.dll,SetSuspendState", "0", "1", "0"}},
      {"system", "restart", {"shutdown", "/r", "/t", "0"}},
      {"system",
       "startup",
       {"explorer",
        "C:\\Users\\me\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup"}},
      {"system", "flushdns", {"ipconfig", "/flushdns"}},
      {"system",
       "bt:enable",
       {"PowerShell", "-NoProfile", "-Command", "Start-Process 'ms-settings:bluetooth'"}},
      {"system",
       "service:Spooler",
       {"PowerShell", "-NoProfile", "-Command",
        "$n='Spooler'; $s=Get-Service $n; if($s.Status -eq 'Running'){Stop-Service $n "
        "-Force}else{Start-Service $n}"}},
      {"system",
       "winsetting:ms-settings:display",
       {"cmd", "/C", "start", "", "ms-settings:display"}},
      {"system", "winsetting:devmgmt.msc", {"cmd", "/C", "start", "", "devmgmt.msc"}},
      {"system",
       "winsetting:rundll32.exe sysdm.cpl,EditEnvironmentVariables",
       {"rundll32.exe", "sysdm.cpl,EditEnvironmentVariables"}},
      {"system", "record_screenshot", {"snippingtool"}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(r.go(c.category, c.path)) << c.path;
    EXPECT_EQ(r.lastCall(), c.argv) << c.path;
  }
  // Index 3 is the script itself, after the program, -NoProfile and -Command. The command asks for
  // confirmation first, which the Rig answers with yes by default. In the script o'neil becomes
  // o''neil, since a lone quote would end the string early.
  ASSERT_TRUE(r.go("system", "emptydownloads"));
  EXPECT_EQ(r.lastCall()[3],
            "Get-ChildItem 'C:\\Users\\o''neil\\Downloads' | Remove-Item -Recurse -Force "
            "-ErrorAction SilentlyContinue");
}

// Settings pages are offered only where the platform can open them.
TEST(Launch, SettingsPagesOfferedWhereTheyOpen) {
  struct Case {
    const char* target;
    bool linux, windows;
  };
  // The targets cover pages known to both tables, pages known to Windows alone, and one with a
  // shell character that both refuse.
  const Case cases[] = {
      {"ms-settings:display", true, true},
      {"ms-settings:bluetooth", true, true},
      {"ms-settings:windowsupdate", false, true},
      {"ms-settings:gaming-gamebar", false, true},
      {"devmgmt.msc", false, true},
      {"services.msc", true, true},
      {"control", true, true},
      {"rundll32.exe sysdm.cpl,EditEnvironmentVariables", false, true},
      {"ms-settings:display&calc", false, false},  // refused everywhere
  };
  for (const auto& c : cases) {
    // The table is asked directly, without a launcher or a spawn, so finding out whether a page
    // can be offered starts nothing.
    EXPECT_EQ(opensWinSetting(linuxCommand, c.target), c.linux) << c.target;
    EXPECT_EQ(opensWinSetting(windowsCommand, c.target), c.windows) << c.target;
  }
}

TEST(Launch, RefusalsAnswerTheirErrors) {
  Rig r;
  // The volume and brightness cases sit just outside 0 to 100 or hold no number. The setting cases
  // show that a shell character, an unlisted program, another rundll32 call or a path before the
  // .msc name is refused, and that the error repeats the target as given.
  struct Case {
    const char* path;
    const char* error;
  } cases[] = {
      {"winsetting:ms-settings:display&calc", "blocked winsetting URI: ms-settings:display&calc"},
      {"winsetting:cmd.exe /c x", "blocked winsetting URI: cmd.exe /c x"},
      {"winsetting:ms-settings:x$(y)", "blocked winsetting URI: ms-settings:x$(y)"},
      {"winsetting:rundll32.exe shell32.dll,Control_RunDLL",
       "blocked winsetting URI: rundll32.exe shell32.dll,Control_RunDLL"},
      {"winsetting:../evil.msc", "blocked winsetting URI: ../evil.msc"},
      {"vol:101", "invalid volume level"},
      {"vol:-1", "invalid volume level"},
      {"vol:", "invalid volume level"},
      {"vol:sideways", "invalid volume level"},
      {"service:a b", "invalid service name"},
      {"service:a'b", "invalid service name"},
      {"service:", "invalid service name length"},
      {"brightness:101", "invalid brightness level"},
      {"brightness:-5", "invalid brightness level"},
      {"brightness:", "invalid brightness level"},
      {"frobnicate", "unknown command: frobnicate"},
  };
  for (const auto& c : cases) {
    auto st = r.go("system", c.path);
    ASSERT_FALSE(st) << c.path;
    EXPECT_EQ(st.error(), c.error);
  }
  // A name of 257 characters gets the same length error as the empty name in the table above.
  EXPECT_EQ(r.go("system", "service:" + std::string(257, 'a')).error(),
            "invalid service name length");
  // Calls pile up over the whole test, so one check after the loop shows that none of the refused
  // paths reached a program or the device.
  EXPECT_TRUE(r.spawn.calls().empty());
  EXPECT_TRUE(r.volume.calls.empty());
  EXPECT_EQ(r.go("process", "12x").error(), "invalid PID: 12x");
  // 4294967296 is 2^32, one more than a uint32_t can hold. Cut down to 32 bits it would become
  // process 0, so it has to be refused, just as "12x" must not be read as 12.
  EXPECT_EQ(r.go("process", "4294967296").error(), "invalid PID: 4294967296");
}

// Apps of the system's list start by their AppID, and a start that fails is the launch's error.
TEST(Launch, AppListEntriesStartByTheirAppId) {
  Rig r;
  ASSERT_TRUE(
      r.go("app", "shell:AppsFolder\\Microsoft.WindowsCalculator_8wekyb3d8bbwe!App", "Calc"));
  // The prefix up to the backslash is cut off and the rest is the id. Usage is counted before the
  // start is tried, and the count goes by the item's name, not by the id.
  EXPECT_EQ(r.log, (std::vector<std::string>{"usage:Calc",
                                             "app:Microsoft.WindowsCalculator_8wekyb3d8bbwe!App"}));
  EXPECT_EQ(r.go("app", "shell:AppsFolder\\gone!App").error(), "cannot start gone!App");
  EXPECT_TRUE(r.spawn.calls().empty());
}

// Volume, mute and Wi-Fi answer only what the device reads back afterwards; nothing is run.
TEST(Launch, VolumeAndWifiAnswerWhatTheDeviceReadsBack) {
  Rig r;
  // Up and down move by 10 and stop at the ends: 95 goes to 100, 40 to 50, and 5 to 0. A level
  // above 0 lifts the mute, as with 100 muted to 50, while reaching 0 leaves a muted device muted.
  // A percent sign, spaces and capitals are accepted, and muting twice is no error.
  struct Case {
    int before;
    bool mutedBefore;
    const char* path;
    int after;
    bool mutedAfter;
  } cases[] = {
      {100, true, "vol:50", 50, false},  // a level to hear unmutes
      {30, false, "vol:80", 80, false},  {30, false, "vol:100", 100, false},
      {30, true, "vol:0", 0, true},      {30, false, "vol:7%", 7, false},
      {95, false, "vol:up", 100, false}, {40, false, "vol: UP ", 50, false},
      {5, true, "vol:down", 0, true},    {30, false, "mute", 30, true},
      {30, true, "unmute", 30, false},   {30, true, "mute", 30, true},
  };
  for (const auto& c : cases) {
    // Level and mute are set for each case, because the fake device keeps what the previous case
    // left behind.
    r.volume.percent = c.before;
    r.volume.mute = c.mutedBefore;
    ASSERT_TRUE(r.go("system", c.path)) << c.path;
    EXPECT_EQ(r.volume.percent, c.after) << c.path;
    EXPECT_EQ(r.volume.mute, c.mutedAfter) << c.path;
  }
  r.wifi.on = true;
  ASSERT_TRUE(r.go("system", "wifi:disable"));
  EXPECT_FALSE(r.wifi.on);
  ASSERT_TRUE(r.go("system", "wifi:enable"));
  EXPECT_TRUE(r.wifi.on);
  EXPECT_TRUE(r.spawn.calls().empty()) << "no program stands in for the device";

  // A device that takes every call and changes nothing (a stub) is found out.
  r.volume.deaf = r.wifi.deaf = true;
  // Known starting values are needed here because the errors name what the device still reads: 30
  // when 50 was asked for.
  r.volume.percent = 30;
  r.volume.mute = false;
  EXPECT_EQ(r.go("system", "vol:50").error(), "the volume stayed at 30 % (asked 50 %)");
  EXPECT_EQ(r.go("system", "mute").error(), "the sound is still on");
  EXPECT_EQ(r.go("system", "wifi:disable").error(), "Wi-Fi is still on");
  // The device must listen again, so that the errors below come from the failure text and not from
  // a value that did not change.
  r.volume.deaf = r.wifi.deaf = false;
  r.volume.failure = "no audio output device";
  r.wifi.failure = "no Wi-Fi adapter";
  EXPECT_EQ(r.go("system", "vol:up").error(), "no audio output device");
  EXPECT_EQ(r.go("system", "unmute").error(), "no audio output device");
  EXPECT_EQ(r.go("system", "wifi:enable").error(), "no Wi-Fi adapter");

  // Without the capabilities the commands say so.
  os::fake::FakeSpawn spawn;
  // The Windows table is present but no hook is set. The commands must answer with an error and
  // not fall back to running a program.
  Launcher bare(spawn, LaunchConfig{windowsCommand, {}, {}}, LaunchHooks{});
  auto go = [&](const char* path) {
    return bare.launch(Item{"x", "", path, "", "system", "", ""}).error();
  };
  EXPECT_EQ(go("vol:40"), "volume control is not available");
  EXPECT_EQ(go("mute"), "volume control is not available");
  EXPECT_EQ(go("wifi:disable"), "Wi-Fi control is not available");
  EXPECT_TRUE(spawn.calls().empty());
}

TEST(Launch, ConfirmationGuardsDestructiveCommands) {
  Rig r;
  // Makes the lookup of the Confirm command fail, which this kind of question takes as a No. The
  // launch still counts as successful, unlike a refused shutdown, which answers "cancelled".
  r.confirmOk = false;
  ASSERT_TRUE(r.go("system", "emptybin"));  // Cancel: nothing runs, no error
  EXPECT_EQ(r.log, std::vector<std::string>{"confirm:Empty Recycle Bin? This cannot be undone."});
  EXPECT_TRUE(r.spawn.calls().empty());
  r.confirmOk = true;
  ASSERT_TRUE(r.go("system", "emptybin"));
  EXPECT_EQ(r.lastCall(), (Argv{"PowerShell", "-NoProfile", "-Command",
                                "Clear-RecycleBin -Force -ErrorAction SilentlyContinue"}));
}

// With the setting on, shutting down, restarting and ending a process ask first; a No is an
// error the page shows, not a success.
TEST(Launch, DangerousActionsAskFirstWhenTheSettingSaysSo) {
  Rig r;
  r.askFirst = true;
  // The fake spawn does not know the program "dialog" yet. If the question cannot be put, the
  // shutdown must fail with the reason and must not go ahead unasked.
  auto noDialog = r.go("system", "shutdown");
  ASSERT_FALSE(noDialog);
  EXPECT_TRUE(noDialog.error().starts_with("cannot ask first: dialog is not installed"))
      << noDialog.error();
  r.spawn.setOutput("dialog", os::ProcessOutput{0, ""});  // now on the PATH
  // The failed attempt above has already logged its question, which would otherwise show up in the
  // comparison below.
  r.log.clear();
  r.confirmOk = false;
  auto no = r.go("system", "shutdown");
  ASSERT_FALSE(no);
  EXPECT_EQ(no.error(), "cancelled");
  EXPECT_FALSE(r.go("process", "12", "sleep"));
  auto asked = r.log;  // the dialog's command is looked up before it is asked
  // Repeats of one question stand side by side, so dropping equal neighbours leaves one line for
  // each launch and keeps their order.
  asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
  EXPECT_EQ(asked, (std::vector<std::string>{
                       "confirm:Shut down the computer now?",
                       "confirm:End sleep (process 12)? Unsaved work in it is lost."}));
  EXPECT_TRUE(r.spawn.calls().empty());
  r.confirmOk = true;
  ASSERT_TRUE(r.go("system", "restart"));
  EXPECT_EQ(r.lastCall(), (Argv{"shutdown", "/r", "/t", "0"}));
  ASSERT_TRUE(r.go("process", "12", "sleep"));
  // Ending a process goes through the killProcess hook, so it shows in the log and not among the
  // spawned calls.
  EXPECT_EQ(r.log.back(), "kill:12");
  // Off: the command runs at once, and harmless ones never ask.
  r.askFirst = false;
  r.log.clear();
  ASSERT_TRUE(r.go("system", "shutdown"));
  r.askFirst = true;
  ASSERT_TRUE(r.go("system", "lock"));
  // The log was cleared before both launches, so this one check covers the shutdown with the
  // setting off and the lock with it on.
  EXPECT_TRUE(r.log.empty());
}

TEST(Launch, TheSystemsOwnDialogAnswersInsteadOfTheTable) {
  os::fake::FakeSpawn spawn;
  std::vector<std::string> asked, tableOps;
  bool answer = false;
  // Built by hand because the Rig sets no confirm hook, and that hook is what this test is about.
  LaunchConfig cfg;
  // Forwards everything to the Windows table but notes each request for a Confirm command; with
  // the hook set there must be none.
  cfg.table = [&](Op op, const OpArgs& a, const PlatformPaths& p) {
    if (op == Op::Confirm) tableOps.push_back("confirm");
    return windowsCommand(op, a, p);
  };
  LaunchHooks h;
  // Captures answer by reference, so the change to true further down takes effect in the launcher
  // that already exists.
  h.confirm = [&](const std::string& m) {
    asked.push_back(m);
    return answer;
  };
  Launcher l(spawn, cfg, h);
  ASSERT_TRUE(l.runSystemCommand("emptydownloads"));
  EXPECT_TRUE(spawn.calls().empty()) << "Cancel runs nothing";
  answer = true;
  ASSERT_TRUE(l.runSystemCommand("emptybin"));
  // Exactly one call: the command that empties the bin. A dialog program would have added a
  // second.
  ASSERT_EQ(spawn.calls().size(), 1u);
  EXPECT_EQ(asked, (std::vector<std::string>{
                       "Delete all files in Downloads folder? This cannot be undone.",
                       "Empty Recycle Bin? This cannot be undone."}));
  EXPECT_TRUE(tableOps.empty());
}

TEST(Launch, DoNotDisturbGoesToTheSystemsSwitchWhenThereIsOne) {
  os::fake::FakeSpawn spawn;
  std::vector<bool> switched;
  LaunchHooks h;
  h.setDoNotDisturb = [&](bool on) -> Status {
    // Recorded before the outcome is decided, so the third switch, which fails, is in the list as
    // well.
    switched.push_back(on);
    if (switched.size() == 3) return fail("Focus Assist cannot be switched on this system");
    return ok();
  };
  Launcher l(spawn, LaunchConfig{windowsCommand, {}, {}}, h);
  ASSERT_TRUE(l.runSystemCommand("dnd:on"));
  ASSERT_TRUE(l.runSystemCommand("dnd:off"));
  auto err = l.runSystemCommand("dnd:on");
  ASSERT_FALSE(err);
  EXPECT_EQ(err.error(), "Focus Assist cannot be switched on this system");
  EXPECT_EQ(switched, (std::vector<bool>{true, false, true}));
  // Holds after the failed switch too: its error is passed on, and no command from the table is
  // tried in its place.
  EXPECT_TRUE(spawn.calls().empty());
}

// What each kind reaches, and the error of a path without its kind's form: nothing runs then.
TEST(Launch, HooksByCategory) {
  Rig r;
  // A timer path is seconds, a bar and a label, so "90|tea" starts 90 seconds named tea, and
  // "remind:600|" is valid with an empty label. The seconds must be a whole positive number with
  // nothing after it. Window handles are signed, so -77 is valid. The snippet "sig|Best, Me"
  // splits at the bar, and its name sig is passed as the last argument as well.
  struct Case {
    const char* category;
    const char* path;
    const char* name;
    std::vector<std::string> log;
    // Left out, it stays null, and the launch must then succeed, even if the expected log is empty
    // as for a running timer's row.
    const char* error = nullptr;
  } cases[] = {
      {"calc", "", "42", {"clip:42"}},
      {"color", "#FF0000", "x", {"clip:#FF0000"}},
      {"sysinfo", "", "CPU: 8 cores", {"clip:CPU: 8 cores"}},
      {"timer", "90|tea", "x", {"timer:90:tea"}},
      {"timer", "0|x", "x", {}, "invalid timer: 0|x"},
      {"timer", "9x|x", "x", {}, "invalid timer: 9x|x"},
      {"timer", "timer_123", "x", {}},  // a running timer's row starts nothing
      {"timer", "", "x", {}, "no timer to start"},
      {"timer", "remind:600|", "x", {"remind:600:"}},
      {"timer", "remind:abc", "x", {}, "invalid timer: remind:abc"},
      {"timer", "remind:-5|x", "x", {}, "invalid timer: remind:-5|x"},  // unsigned, first
      {"process", "1234", "x", {"kill:1234"}},
      {"window", "-77", "x", {"focus:-77"}},
      {"window", "zz", "x", {}, "invalid window handle: zz"},
      {"window", "", "x", {}, "no window to focus"},
      {"plugin", "plugin:wx:a:b", "x", {"plugin:wx:a:b", "clip:out"}},
      {"plugin", "plugin:wx", "x", {}, "invalid plugin action: plugin:wx"},
      {"plugin_missing", "", "x", {}, "plugin not found"},
      {"action", "snip_add:sig|Best, Me", "x", {"snip:sig|Best, Me|sig"}},
      {"action", "snip_add:no bar", "x", {}, "invalid snippet: snip_add:no bar"},
      {"action", "clipboard", "x", {}, "the page opens views itself: clipboard"},
      {"system", "resize:/a.png|10", "x", {}, "invalid resize command: resize:/a.png|10"},
      {"hint", "", "x", {}, "the page acts on hint items itself"},
      {"gif_loading", "cats", "x", {}, "still loading: gif_loading"},
      {"weather_error", "", "Weather unavailable", {}, "nothing to launch: Weather unavailable"},
      {"app", "/x/y.desktop", "Vim", {"usage:Vim"}},
      {"my_plugin_kind", "/x/z.txt", "Z", {"usage:Z"}},  // unlisted: opened like a file
  };
  for (const auto& c : cases) {
    // Cleared for each case, so that an empty expected log proves that no logging hook was called.
    r.log.clear();
    auto st = r.go(c.category, c.path, c.name);
    EXPECT_EQ(r.log, c.log) << c.category << " " << c.path;
    if (c.error) {
      ASSERT_FALSE(st) << c.category << " " << c.path;
      EXPECT_EQ(st.error(), c.error);
    } else {
      // The message is put together only if the check fails, so error() is not called on a
      // successful result.
      EXPECT_TRUE(st) << c.category << " " << c.path << ": " << st.error();
    }
  }
}

// A kind whose hook is not wired (a manager that never started, a capability this platform
// lacks) says so; the page shows the text instead of a success that did nothing.
TEST(Launch, MissingHooksAnswerErrors) {
  os::fake::FakeSpawn spawn;
  // The paths below are well formed, so the missing hook is what the errors report. The exception
  // is clean_temp:/tmp: no temp folders are configured here, and the check of the folder comes
  // before the hook is needed.
  Launcher l(spawn, LaunchConfig{windowsCommand, {}, {}}, LaunchHooks{});
  struct Case {
    const char* category;
    const char* path;
    const char* error;
  } cases[] = {
      {"calc", "4", "clipboard unavailable"},
      {"note", "note_1", "notes unavailable"},
      {"note_create", "buy milk", "notes unavailable"},
      {"timer", "90|tea", "timers unavailable"},
      {"timer", "remind:60|x", "reminders unavailable"},
      {"plugin", "plugin:wx:a", "plugins unavailable"},
      {"window", "12", "window tools unavailable"},
      {"process", "12", "process tools unavailable"},
      {"action", "snip_add:a|b", "snippets unavailable"},
      {"screenshot_full", "full", "screen capture unavailable"},
      {"screenshot_snip", "snip", "screen capture unavailable"},
      {"system", "resize:/a.png|1|2", "image resizing unavailable"},
      {"system", "clean_temp:/tmp", "clean_temp: only temp directories allowed"},
      {"system", "startup_toggle:x", "startup tools unavailable"},
      {"system", "clean_temp_all", "temp cleaning unavailable"},
      {"system", "brightness:50", "brightness control unavailable"},
  };
  for (const auto& c : cases) {
    auto st = l.launch(Item{"n", "", c.path, "", c.category, "", ""});
    ASSERT_FALSE(st) << c.category << " " << c.path;
    EXPECT_EQ(st.error(), c.error) << c.category << " " << c.path;
  }
  EXPECT_TRUE(spawn.calls().empty());

  LaunchHooks h;
  // A note that no longer exists. The clipboard hook is set as well, so the error can only come
  // from the note lookup and not from a missing clipboard.
  h.noteContent = [](const std::string&) { return std::nullopt; };
  h.setClipboardText = [](const std::string&) { return ok(); };
  Launcher notes(spawn, LaunchConfig{windowsCommand, {}, {}}, h);
  EXPECT_EQ(notes.launch(Item{"n", "", "note_9", "", "note", "", ""}).error(),
            "note not found: note_9");
}

// The answer says whether the clipboard was set: the page shows "copied" only then.
TEST(Launch, AnswersWhetherItCopied) {
  Rig r;
  struct Case {
    const char *category, *path, *name;
    bool copied;
  } cases[] = {
      {"calc", "4", "2+2", true},
      {"calc", "", "6*7 = 42", true},
      {"sysinfo", "", "RAM: 8 GB", true},
      {"network", "10.0.0.9", "10.0.0.9", true},
      {"timer", "90|tea", "t", false},
      {"system", "lock", "Lock", false},
      {"app", "/apps/vim.desktop", "Vim", false},
  };
  for (const auto& c : cases) {
    auto done = r.go(c.category, c.path, c.name);
    // Must come before copied is read, since that value exists only in a successful result.
    // Success alone does not mean a copy: the timer and lock cases succeed with copied false.
    ASSERT_TRUE(done) << c.category << ": " << done.error();
    EXPECT_EQ(done->copied, c.copied) << c.category << " " << c.path;
  }
  // A notice says something and holds nothing: it is not launched at all.
  EXPECT_EQ(r.go("notice", "", "No recent files").error(), "nothing to launch: No recent files");
  // The log is not cleared in the loop, so the line from the network case can still be found here.
  EXPECT_NE(std::find(r.log.begin(), r.log.end(), "clip:10.0.0.9"), r.log.end());
}

TEST(Launch, CalcLeavesNoLogLine) {
  test::TempHome home;
  FakeClock clock;
  initLogger(home.dataDir(), clock);
  Rig r;
  ASSERT_TRUE(r.go("calc", "4", "4"));
  // The control case: its line proves that launches are logged at all, so the absence of the calc
  // line means something.
  ASSERT_TRUE(r.go("app", "/apps/vim.desktop", "Vim"));
  // Closed before the file is read, so that the lines written so far can be expected on disk.
  closeLogger();
  auto text = readFile(home.dataDir() / "tulvo.log");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->find("launch: 4 [calc]"), std::string::npos);
  EXPECT_NE(text->find("launch: Vim [app] path=/apps/vim.desktop"), std::string::npos);
}

TEST(Launch, TempFolderConfinement) {
  test::TempHome home;
  fs::path temp = home.home() / "Temp", temp2 = home.home() / "Temp2",
           other = home.home() / "Other";
  fs::create_directories(temp / "sub");
  fs::create_directories(temp2);
  fs::create_directories(other);
  // The link's path lies inside Temp but leads to Other, so the folder has to be resolved before
  // it is compared; comparing the text alone would let Other be cleaned.
  fs::create_directory_symlink(other, temp / "leak");
  // The first entry ends in a slash, which must not spoil the match, and the second names a folder
  // that does not exist.
  Rig r(windowsCommand, {temp.string() + "/", (home.home() / "Missing").string()});
  // Temp2 begins with the same letters as Temp, so a plain prefix test would wrongly accept it.
  // Steps through ".." are resolved first: sub/../sub stays inside, ../Other leaves. The parent of
  // an allowed folder is refused too.
  struct Case {
    std::string folder;
    const char* error;  // nullptr: cleaned
  } cases[] = {
      {temp.string(), nullptr},
      {(temp / "sub").string(), nullptr},
      {(temp / "sub" / ".." / "sub").string(), nullptr},
      {temp2.string(), "clean_temp: only temp directories allowed"},
      {(temp / ".." / "Other").string(), "clean_temp: only temp directories allowed"},
      {(temp / "leak").string(), "clean_temp: only temp directories allowed"},
      {home.home().string(), "clean_temp: only temp directories allowed"},
  };
  for (const auto& c : cases) {
    r.log.clear();
    auto st = r.go("system", "clean_temp:" + c.folder);
    if (!c.error) {
      EXPECT_TRUE(st) << c.folder << ": " << (st ? "" : st.error());
      ASSERT_EQ(r.log.size(), 1u);
      // The hook receives the folder in question, so for sub the path continues after the temp
      // folder; hence a check of the beginning only.
      EXPECT_TRUE(r.log[0].starts_with("clean:" + temp.string()));
    } else {
      ASSERT_FALSE(st) << c.folder;
      EXPECT_EQ(st.error(), c.error);
      EXPECT_TRUE(r.log.empty());
    }
  }
  // A folder that does not exist cannot be resolved, so it gets an error of its own instead of the
  // one about allowed folders.
  auto missing = r.go("system", "clean_temp:" + (temp / "nope").string());
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("clean_temp: cannot resolve path: "));
  r.log.clear();
  EXPECT_TRUE(r.go("system", "clean_temp_all"));
  // Two lines for the two configured folders, although one of them is missing.
  EXPECT_EQ(r.log.size(), 2u);
}

TEST(Launch, LinuxEquivalents) {
  test::TempHome home;
  fs::path entry = home.home() / "tool.desktop";
  // %F is the place for files to open. With none to pass it is dropped, so the arguments are just
  // the program and --new.
  std::ofstream(entry)
      << "[Desktop Entry]\nType=Application\nName=Tool\nExec=/usr/bin/tool --new %F\n";
  Rig r(linuxCommand);
  struct Case {
    const char* category;
    // A std::string and not a const char*, because entry.string() returns a temporary whose
    // characters would be gone after the table is built.
    std::string path;
    Argv argv;
  } cases[] = {
      {"app", entry.string(), {"/usr/bin/tool", "--new"}},
      {"file", "/home/me/a b.pdf", {"xdg-open", "/home/me/a b.pdf"}},
      {"web", "https://x.org", {"xdg-open", "https://x.org"}},
      {"system", "lock", {"loginctl", "lock-session"}},
      {"system", "shutdown", {"systemctl", "poweroff"}},
      {"system", "winsetting:ms-settings:display", {"gnome-control-center", "display"}},
      {"system", "service:cups", {"systemctl", "stop", "--", "cups"}},
      {"system", "service:getty@tty1.service", {"systemctl", "stop", "--", "getty@tty1.service"}},
  };
  // A service launch first probes the service and then runs stop or start. The fake spawn succeeds
  // by default, so cups counts as running and is stopped. The "--" ends the options, so a name
  // starting with a dash is not taken for one.
  for (const auto& c : cases) {
    ASSERT_TRUE(r.go(c.category, c.path)) << c.path;
    EXPECT_EQ(r.lastCall(), c.argv) << c.path;
  }
  r.spawn.setFailure("exit status 3");  // the service probe says "not running"
  (void)r.go("system", "service:cups");
  // The failed probe turns the same path into a start. The result of the launch is ignored because
  // only the command chosen last matters here.
  EXPECT_EQ(r.lastCall(), (Argv{"systemctl", "start", "--", "cups"}));
  // Clears the failure so that the next error comes from the table and not from the fake.
  r.spawn.setFailure("");
  // The target is well formed but has no Linux page, so the answer is "not available" and not
  // "blocked".
  auto none = r.go("system", "winsetting:ms-settings:gaming-gamebar");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "not available on this system: ms-settings:gaming-gamebar");
  EXPECT_FALSE(r.go("system", "record_start"));
}

TEST(Launch, ShowInExplorerCleansAndRefusesNul) {
  Rig r;
  r.launcher->showInExplorer("C:\\a\\.\\b\\..\\c");
  r.launcher->showInExplorer("/home/me//docs/./x/../");
  auto calls = r.spawn.calls();
  ASSERT_EQ(calls.size(), 2u);
  // The doubled slash and the "." go, "x/.." cancels out, and the slash at the end is dropped. For
  // the first path, only the fact that a call was made is checked.
  EXPECT_EQ(calls[1], (Argv{"explorer", "/select,", "/home/me/docs"}));
  // The length of 8 is needed: without it the string would end at the NUL and be the ordinary path
  // /tmp/a, which would be shown.
  r.launcher->showInExplorer(std::string("/tmp/a\0b", 8));
  EXPECT_EQ(r.spawn.calls().size(), 2u);
}

TEST(Launch, HiddenHelpers) {
  Rig r;
  // The first value is the exit code. The spaces and the line break around the output are there to
  // be trimmed.
  r.spawn.setOutput("prog", {0, "  out text \n"});
  EXPECT_EQ(*r.launcher->hiddenOutput("prog", {"a b", "\"q\""}), "out text");
  // The arguments arrive one by one and unchanged: the space does not split "a b", and the quotes
  // are kept as characters.
  EXPECT_EQ(r.lastCall(), (Argv{"prog", "a b", "\"q\""}));
  // An exit code other than 0 makes the call fail even though the program printed something.
  r.spawn.setOutput("bad", {2, "x"});
  EXPECT_FALSE(r.launcher->hiddenOutput("bad", {}));
  // The extension is taken from the last path part, for both kinds of slash. Only the piece after
  // the last dot counts, in lower case, which is why Run.LNK is matched as a shortcut.
  EXPECT_EQ(pathExtension("C:\\dir.v2\\file"), "");
  EXPECT_EQ(pathExtension("/a/b.TAR.GZ"), ".gz");
}

}  // namespace tulvo::search
