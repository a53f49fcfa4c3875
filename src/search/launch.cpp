/*
 * Turns a chosen result row or a system command word into an operating system command or a call to
 * an application hook. Launcher::launch parses the item into an action record, LaunchActor picks
 * the handler, and runPlan asks the command table for a CommandPlan that runSpec hands to the
 * Spawn object. The Windows and Linux tables only describe commands and start nothing, so the same
 * table can also be asked whether a settings page can be opened. Checks on settings targets,
 * service names and temp folders run before a plan is requested, because the tables use the text
 * they are given as it is.
 */
#include "search/launch.hpp"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <variant>

#include "core/fileutil.hpp"
#include "core/logger.hpp"
#include "core/strutil.hpp"
#include "os/desktop_entry.hpp"
#include "search/launch_action.hpp"
#include "search/text.hpp"
#include "search/winsettings.hpp"

namespace fs = std::filesystem;

namespace tulvo::search {

std::string pathExtension(std::string_view path) {
  // Both separators count on either platform. A dot before the last separator belongs to a folder:
  // "a.b/readme" gives "", while "C:\Apps\Tool.EXE" gives ".exe".
  size_t sep = path.find_last_of("\\/");
  size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || (sep != std::string_view::npos && dot < sep)) return "";
  return toLowerAscii(path.substr(dot));
}

// ---------------------------------------------------------------- Windows table

namespace {

// A plan with one unconditional command: no probe and no alternative. `wait` later decides in
// runSpec between running to the end and merely starting.
CommandPlan plan(std::vector<std::string> argv, bool wait, bool normal = false) {
  return CommandPlan{CommandSpec{std::move(argv), wait, normal}, std::nullopt, std::nullopt};
}

}  // namespace

Result<CommandPlan> windowsCommand(Op op, const OpArgs& a, const PlatformPaths& p) {
  // The whole script travels as one argument and PowerShell parses it, so text inserted into it
  // must be escaped or checked first.
  auto ps = [](std::string script, bool wait) {
    return plan({"PowerShell", "-NoProfile", "-Command", std::move(script)}, wait);
  };
  switch (op) {
    case Op::Lock: return plan({"rundll32.exe", "user32.dll,LockWorkStation"}, false);
    case Op::Sleep:
      return plan({"rundll32.exe", "powrprof.dll,SetSuspendState", "0", "1", "0"}, false);
    case Op::Shutdown: return plan({"shutdown", "/s", "/t", "0"}, false);
    case Op::Restart: return plan({"shutdown", "/r", "/t", "0"}, false);
    case Op::TaskManager: return plan({"taskmgr.exe"}, false);
    case Op::Settings: return plan({"cmd", "/C", "start", "ms-settings:"}, false);
    case Op::StartupFolder:
      return plan({"explorer", p.appData + "\\Microsoft\\Windows\\Start Menu\\Programs\\Startup"},
                  false, true);
    case Op::Hosts:
      return plan({"notepad", "C:\\Windows\\System32\\drivers\\etc\\hosts"}, false, true);
    case Op::FlushDns: return plan({"ipconfig", "/flushdns"}, true);
    // -Force suppresses PowerShell's own prompt; runSystemCommand has already asked the user by
    // then.
    case Op::EmptyBin: return ps("Clear-RecycleBin -Force -ErrorAction SilentlyContinue", false);
    case Op::EmptyDownloads: {
      // The folder sits inside a single-quoted PowerShell string: doubling "'" keeps it data.
      std::string folder = replaceAll(p.userProfile + "\\Downloads", "'", "''");
      // Get-ChildItem lists what is inside the folder, so Downloads itself stays. A profile of
      // C:\Users\it's puts 'C:\Users\it''s\Downloads' into the script.
      return ps("Get-ChildItem '" + folder +
                    "' | Remove-Item -Recurse -Force -ErrorAction SilentlyContinue",
                true);
    }
    // On and off open the same settings page, where the user does the switching.
    case Op::BluetoothOn:
    case Op::BluetoothOff: return ps("Start-Process 'ms-settings:bluetooth'", true);
    // runSystemCommand prefers the setDoNotDisturb hook, so this failure shows only when that hook
    // is not wired.
    case Op::DndOn:
    case Op::DndOff: return fail("Focus Assist is switched by the Windows layer");
    // One script both reads the state and toggles it, so no probe is needed as in the Linux table.
    // None of the characters runSystemCommand accepts can close the single quotes around the name.
    case Op::Service:
      // The name is limited to [A-Za-z0-9._-] before it reaches this script.
      return ps(strformat("$n='%s'; $s=Get-Service $n; if($s.Status -eq 'Running'){Stop-Service $n "
                          "-Force}else{Start-Service $n}",
                          a.text.c_str()),
                true);
    // Goes through rundll32 and not cmd, so an "&" in a URL's query is not read as a command
    // separator.
    case Op::OpenUrl:
    case Op::OpenDocument: return plan({"rundll32", "url.dll,FileProtocolHandler", a.text}, false);
    // The Win32 layer must quote the path for cmd so "&" and "^" stay part of the file name.
    case Op::StartFile: return plan({"cmd", "/C", "start", "", a.text}, false);
    // `start` takes a first quoted argument as the window title; the empty one fills that place so
    // the target is not mistaken for it.
    case Op::WinSettingStart: return plan({"cmd", "/C", "start", "", a.text}, false);
    // `text` is the program and `text2` the rest of the target, passed as a single argument.
    case Op::WinSettingProgram: return plan({a.text, a.text2}, false);
    case Op::RecordStart: return plan({"cmd", "/C", "start", "ms-gamebar://"}, false);
    case Op::RecordScreenshot: return plan({"snippingtool"}, false);
    case Op::ShowInExplorer: return plan({"explorer", "/select,", a.text}, false, true);
    case Op::OpenFolder: return plan({"explorer", a.text}, false, true);
    // Without a confirm hook this failure makes confirmAction answer no, so the action asked about
    // does not run.
    case Op::Confirm: return fail("confirmation is a MessageBoxW call of the Windows layer");
  }
  // Each case above returns, so only an Op without a case gets here.
  return fail("unknown command");
}

// ---------------------------------------------------------------- Linux table

std::string linuxSettingsPanel(std::string_view target) {
  // Maps the page part of an ms-settings target to a gnome-control-center panel. Several pages may
  // share a panel; pages are compared whole, so a new page needs its own row.
  static const std::pair<const char*, const char*> panels[] = {
      {"display", "display"},
      {"sound", "sound"},
      {"notifications", "notifications"},
      {"powersleep", "power"},
      {"multitasking", "multitasking"},
      {"about", "info-overview"},
      {"bluetooth", "bluetooth"},
      {"printers", "printers"},
      {"mousetouchpad", "mouse"},
      {"devices-touchpad", "mouse"},
      {"network-wifi", "wifi"},
      {"network-ethernet", "network"},
      {"network-vpn", "network"},
      {"network-mobilehotspot", "wifi"},
      {"network-proxy", "network"},
      {"network-advancedsettings", "network"},
      {"personalization-background", "background"},
      {"personalization-colors", "background"},
      {"lockscreen", "privacy"},
      {"themes", "background"},
      {"appsfeatures", "applications"},
      {"defaultapps", "default-apps"},
      {"yourinfo", "user-accounts"},
      {"emailandaccounts", "online-accounts"},
      {"signinoptions", "user-accounts"},
      {"dateandtime", "datetime"},
      {"regionlanguage", "region"},
      {"typing", "keyboard"},
      {"easeofaccess-display", "universal-access"},
      {"easeofaccess-mousepointer", "universal-access"},
      {"nightlight", "display"},
      {"privacy-webcam", "privacy"},
      {"privacy-microphone", "privacy"},
      {"privacy-location", "privacy"},
      {"storagesense", "info-overview"},
  };
  if (!target.starts_with("ms-settings:")) return "";
  // 12 is the length of "ms-settings:", so "ms-settings:network-wifi" leaves "network-wifi" and
  // answers "wifi".
  target.remove_prefix(12);
  for (const auto& [page, panel] : panels)
    if (target == page) return panel;
  // Empty means no matching panel; linuxCommand turns that into a failure.
  return "";
}

namespace {

std::string uriEscapePath(std::string_view path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out = "file://";
  // The unsigned type matters: std::isalnum is undefined for negative values, and the shift below
  // must give an index from 0 to 15.
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') out += char(c);
    else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Launches what a .desktop file describes instead of opening the file as a document. An unreadable
// file, unparsable text or an unusable command line each give a failure, so no half-built plan
// leaves here.
Result<CommandPlan> openDesktopEntry(const std::string& path) {
  auto text = readFile(path);
  if (!text) return fail(text.error());
  auto de = os::parseDesktopEntry(*text);
  if (!de) return fail("not a desktop entry: " + path);
  // Link entries carry an address and no program, so they must be handled before the command line
  // is asked for.
  if (de->type == "Link" && !de->url.empty()) return plan({"xdg-open", de->url}, false);
  auto argv = os::execArgv(*de, path);
  if (!argv) return fail(argv.error());
  // The terminal becomes argv[0] and the entry's own program follows "-e" with its arguments
  // unchanged.
  if (de->terminal) argv->insert(argv->begin(), {"x-terminal-emulator", "-e"});
  return plan(std::move(*argv), false);
}

}  // namespace

// Commands are argument lists run without a shell, so paths and names need no quoting. Most plans
// depend on the arguments alone, but opening a .desktop document reads that file while the plan is
// made.
Result<CommandPlan> linuxCommand(Op op, const OpArgs& a, const PlatformPaths& p) {
  const char* none = "not available on this system: ";
  switch (op) {
    case Op::Lock: return plan({"loginctl", "lock-session"}, false);
    case Op::Sleep: return plan({"systemctl", "suspend"}, false);
    case Op::Shutdown: return plan({"systemctl", "poweroff"}, false);
    case Op::Restart: return plan({"systemctl", "reboot"}, false);
    case Op::TaskManager: return plan({"gnome-system-monitor"}, false);
    case Op::Settings: return plan({"gnome-control-center"}, false);
    case Op::StartupFolder: return plan({"xdg-open", p.configHome + "/autostart"}, false, true);
    case Op::Hosts: return plan({"xdg-open", "/etc/hosts"}, false, true);
    case Op::FlushDns: return plan({"resolvectl", "flush-caches"}, true);
    case Op::EmptyBin: return plan({"gio", "trash", "--empty"}, false);
    case Op::EmptyDownloads:
      // "-mindepth 1" keeps the Downloads folder itself. "-delete" makes find visit contents
      // before their directory, so directories are empty when their turn comes.
      return plan({"find", p.userProfile + "/Downloads", "-mindepth", "1", "-delete"}, true);
    case Op::BluetoothOn:
    case Op::BluetoothOff: return plan({"gnome-control-center", "bluetooth"}, false);
    // The setting is the reverse of the operation: do-not-disturb on means banners off.
    case Op::DndOn:
      return plan({"gsettings", "set", "org.gnome.desktop.notifications", "show-banners", "false"},
                  true);
    case Op::DndOff:
      return plan({"gsettings", "set", "org.gnome.desktop.notifications", "show-banners", "true"},
                  true);
    // A toggle in three parts: runPlan runs the probe, then `command` (stop) if the unit is
    // active, or `otherwise` (start) if the probe fails. All three wait, since the probe's result
    // must be known before choosing.
    case Op::Service: {
      CommandPlan pl;
      // "--": a name such as "-H" is a unit name, never an option.
      pl.probe = CommandSpec{{"systemctl", "is-active", "--quiet", "--", a.text}, true, false};
      pl.command = CommandSpec{{"systemctl", "stop", "--", a.text}, true, false};
      pl.otherwise = CommandSpec{{"systemctl", "start", "--", a.text}, true, false};
      return pl;
    }
    case Op::OpenUrl: return plan({"xdg-open", a.text}, false);
    case Op::StartFile: return plan({a.text}, false);
    case Op::OpenDocument:
      // xdg-open would treat the entry as a file to view, so it is resolved to its program here.
      // The comparison is case-sensitive.
      if (a.text.ends_with(".desktop")) return openDesktopEntry(a.text);
      return plan({"xdg-open", a.text}, false);
    case Op::WinSettingStart: {
      // The bare scheme names no page and linuxSettingsPanel would answer empty for it, so it is
      // caught first and opens the main window.
      if (a.text == "control" || a.text == "ms-settings:")
        return plan({"gnome-control-center"}, false);
      std::string panel = linuxSettingsPanel(a.text);
      if (!panel.empty()) return plan({"gnome-control-center", panel}, false);
      if (a.text == "services.msc") return plan({"gnome-system-monitor"}, false);
      if (a.text == "diskmgmt.msc") return plan({"gnome-disks"}, false);
      if (a.text == "eventvwr.msc") return plan({"gnome-logs"}, false);
      // Failing here matters beyond the message: opensWinSetting reads it as "this page cannot be
      // opened on this system".
      return fail(std::string(none) + a.text);
    }
    case Op::WinSettingProgram: return fail(std::string(none) + a.text + " " + a.text2);
    case Op::RecordStart: return fail(std::string(none) + "screen recording");
    case Op::RecordScreenshot: return plan({"gnome-screenshot", "--interactive"}, false);
    case Op::ShowInExplorer:
      return plan(
          {"gdbus", "call", "--session", "--dest", "org.freedesktop.FileManager1", "--object-path",
           "/org/freedesktop/FileManager1", "--method", "org.freedesktop.FileManager1.ShowItems",
           "['" + uriEscapePath(a.text) + "']", "''"},
          false, true);
    case Op::OpenFolder: return plan({"xdg-open", a.text}, false, true);
    case Op::Confirm:
      // Must wait: confirmAction takes the result of the finished run as the answer, and a dialog
      // that was only started would report success before the user chose.
      return plan(
          {"zenity", "--question", "--title=Tulvo", "--icon-name=dialog-warning", "--text", a.text},
          true, true);
  }
  return fail("unknown command");
}

// Both tables are compiled on each platform; only this choice depends on the target system.
CommandTable nativeCommandTable() {
#if defined(_WIN32)
  return windowsCommand;
#else
  return linuxCommand;
#endif
}

// ---------------------------------------------------------------- guards

bool isAllowedWinSettingURI(std::string_view t) {
  // On Windows these targets go through "cmd /C start", so quotes and command characters are
  // refused: "ms-settings:display" passes, "ms-settings:a&b" does not.
  if (t.starts_with("ms-settings:") || t.starts_with("ms-gamebar:"))
    return t.find_first_of("\"$&'();`|") == std::string_view::npos;
  // Console files must be bare names: "services.msc" passes, while a path separator or a blank
  // fails. Bytes from 0x80 up are refused explicitly because std::isalnum may accept them in some
  // locales.
  if (t.ends_with(".msc")) {
    for (unsigned char c : t)
      if (!(std::isalnum(c) || c == '-' || c == '.' || c == '_') || c >= 0x80) return false;
    return true;
  }
  if (t == "control") return true;
  // Compared whole, so the prefix alone admits no other rundll32 call.
  if (t.starts_with("rundll32.exe ")) return t == "rundll32.exe sysdm.cpl,EditEnvironmentVariables";
  return false;
}

// Asks the table for a plan and looks only at whether one exists; nothing is started. Empty paths
// are enough because the settings operations do not use them.
bool opensWinSetting(const CommandTable& table, std::string_view target) {
  if (!isAllowedWinSettingURI(target)) return false;
  std::string t(target);
  // Splits at the first blank, as Launcher::winSetting does. The two must agree, or the answer
  // here would concern a different operation from the one launched.
  size_t blank = t.find(' ');
  if (blank == std::string::npos)
    return table(Op::WinSettingStart, OpArgs{t, 0, ""}, PlatformPaths{}).has_value();
  return table(Op::WinSettingProgram, OpArgs{t.substr(0, blank), 0, t.substr(blank + 1)},
               PlatformPaths{})
      .has_value();
}

bool platformOpensWinSetting(std::string_view target) {
  // Computed once for the targets in winSettingPages, so later calls are a lookup. std::less<>
  // lets find take a string_view without building a string.
  static const std::map<std::string, bool, std::less<>> known = [] {
    std::map<std::string, bool, std::less<>> m;
    const CommandTable table = nativeCommandTable();
    for (const auto& p : winSettingPages()) m.emplace(p.target, opensWinSetting(table, p.target));
    return m;
  }();
  auto it = known.find(target);
  // A target outside that list answers false, even if isAllowedWinSettingURI would accept it.
  return it != known.end() && it->second;
}

// Tidies a path by its text alone, without touching the disk, so links are not resolved:
// "/tmp/x/../y/" becomes "/tmp/y".
std::string cleanPath(const std::string& path) {
  if (path.empty()) return path;
  std::string s = fs::path(path).lexically_normal().string();
  // The root "/" survives through the size test. "C:\" keeps its separator because "C:" alone
  // means the current folder of that drive.
  while (s.size() > 1 && (s.back() == '/' || s.back() == '\\') && !(s.size() == 3 && s[1] == ':'))
    s.pop_back();
  return s;
}

namespace {

// Splits a path into its parts, "/tmp/a" into "/", "tmp" and "a". Empty parts, which a trailing
// separator produces, are dropped so they cannot upset a comparison.
std::vector<std::string> elements(const fs::path& p) {
  std::vector<std::string> out;
  for (const auto& e : p)
    if (!e.empty()) out.push_back(e.string());
  return out;
}

}  // namespace

// Answers the resolved folder if it is one of the roots or lies below one, otherwise a failure.
// Comparing parts rather than characters keeps "/tmpfiles" from counting as inside "/tmp".
Result<std::string> confineToTemp(const std::string& folder,
                                  const std::vector<std::string>& tempRoots) {
  std::error_code ec;
  // canonical follows links and needs an existing path, so a link inside a temp folder is judged
  // by where it leads, and a missing folder fails here.
  fs::path target = fs::canonical(fs::path(cleanPath(folder)), ec);
  if (ec) return fail("clean_temp: cannot resolve path: " + ec.message());
  auto te = elements(target);
  for (const auto& root : tempRoots) {
    if (root.empty()) continue;
    fs::path clean(cleanPath(root));
    std::error_code rec;
    fs::path resolved = fs::canonical(clean, rec);
    // A root that cannot be resolved is still compared, in its cleaned textual form.
    auto re = elements(rec ? clean : resolved);
    // An empty list would match any target, and a longer one would make std::equal read past the
    // end of `te`.
    if (re.empty() || re.size() > te.size()) continue;
    // Hands back the resolved path, so the caller works on exactly what was checked.
    if (std::equal(re.begin(), re.end(), te.begin())) return target.string();
  }
  return fail("clean_temp: only temp directories allowed");
}

// ---------------------------------------------------------------- launcher

Launcher::Launcher(os::Spawn& spawn, LaunchConfig config, LaunchHooks hooks)
    : spawn_(spawn), config_(std::move(config)), hooks_(std::move(hooks)) {}

Status Launcher::hiddenRun(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  return spawn_.run(argv);
}

Status Launcher::hiddenStart(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  return spawn_.start(argv);
}

Result<std::string> Launcher::hiddenOutput(const std::string& program,
                                           const std::vector<std::string>& args) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  auto out = spawn_.output(argv);
  if (!out) return fail(out.error());
  // A non-zero exit is a failure even if the program printed something; that output is dropped.
  if (out->exitCode != 0) return fail(program + ": exit status " + std::to_string(out->exitCode));
  return std::string(trim(out->output));
}

Status Launcher::runSpec(const CommandSpec& spec) {
  // Needed before the next line, which steps past the first element.
  if (spec.argv.empty()) return fail("empty command");
  std::vector<std::string> args(spec.argv.begin() + 1, spec.argv.end());
  return spec.wait ? hiddenRun(spec.argv[0], args) : hiddenStart(spec.argv[0], args);
}

// Gets the plan for `op` from the configured table and carries it out. If the table has none, its
// error is returned and nothing runs.
Status Launcher::runPlan(Op op, const OpArgs& args) {
  auto pl = config_.table(op, args, config_.paths);
  if (!pl) return fail(pl.error());
  if (pl->probe) {
    // Whatever keeps the probe from succeeding counts as no, including a probe that could not be
    // started. Without an alternative the main command runs whatever the probe said.
    bool yes = runSpec(*pl->probe).has_value();
    if (!yes && pl->otherwise) return runSpec(*pl->otherwise);
  }
  return runSpec(pl->command);
}

// Prefers the application's own dialog and falls back to the table's. A missing plan or a failed
// command counts as no, so a question that could not be shown never approves the action.
bool Launcher::confirmAction(const std::string& message) {
  if (hooks_.confirm) return hooks_.confirm(message);
  auto pl = config_.table(Op::Confirm, OpArgs{message, 0, ""}, config_.paths);
  if (!pl) return false;
  return runSpec(pl->command).has_value();
}

void Launcher::showInExplorer(const std::string& path) {
  // Program arguments end at the first null byte, so such a path would be cut short and point
  // somewhere else. The function returns nothing, so the log is the only trace.
  if (path.find('\0') != std::string::npos) {
    writeLog(kInfo, "ShowInExplorer: rejected path with null byte");
    return;
  }
  (void)runPlan(Op::ShowInExplorer, OpArgs{cleanPath(path), 0, ""});
}

Status Launcher::openFolder(const std::string& folder) {
  return runPlan(Op::OpenFolder, OpArgs{folder, 0, ""});
}

Status Launcher::winSetting(const std::string& target) {
  // Checks the whole target before it is split, so the part after the blank is covered too.
  if (!isAllowedWinSettingURI(target)) return fail("blocked winsetting URI: " + target);
  size_t blank = target.find(' ');
  if (blank != std::string::npos)
    return runPlan(Op::WinSettingProgram,
                   OpArgs{target.substr(0, blank), 0, target.substr(blank + 1)});
  return runPlan(Op::WinSettingStart, OpArgs{target, 0, ""});
}

// One handler per action record; a hook that is not wired answers why nothing happened.
struct LaunchActor {
  // References only: the actor lives on the stack of Launcher::launch and must not outlive it.
  Launcher& l;
  const LaunchHooks& h;

  Status operator()(const action::Open& a) {
    // Counted before the start is tried, so a launch that then fails counts too.
    if (h.trackAppUsage) h.trackAppUsage(a.name);
    constexpr std::string_view kAppsFolder = "shell:AppsFolder\\";
    // What follows the prefix goes to the hook. If the hook is not wired, the path falls through
    // to the ordinary handling below.
    if (h.openApp && a.path.starts_with(kAppsFolder))
      return h.openApp(a.path.substr(kAppsFolder.size()));
    std::string ext = pathExtension(a.path);
    // These kinds are started as programs and the rest are opened as documents. pathExtension
    // lower-cases, so "SETUP.EXE" matches.
    if (ext == ".exe" || ext == ".lnk" || ext == ".bat" || ext == ".cmd")
      return l.runPlan(Op::StartFile, OpArgs{a.path, 0, ""});
    return l.runPlan(Op::OpenDocument, OpArgs{a.path, 0, ""});
  }
  Status operator()(const action::OpenUrl& a) {
    return l.runPlan(Op::OpenUrl, OpArgs{a.url, 0, ""});
  }
  Status operator()(const action::Copy& a) { return copy(a.text); }
  Status operator()(const action::CopyNote& a) {
    if (!h.noteContent) return fail("notes unavailable");
    auto content = h.noteContent(a.id);
    if (!content) return fail("note not found: " + a.id);
    return copy(*content);
  }
  Status operator()(const action::CreateNote& a) {
    return h.createNote ? h.createNote(a.text) : fail("notes unavailable");
  }
  Status operator()(const action::StartTimer& a) {
    return h.startTimer ? h.startTimer(a.seconds, a.label) : fail("timers unavailable");
  }
  Status operator()(const action::AddReminder& a) {
    return h.addReminder ? h.addReminder(a.seconds, a.label) : fail("reminders unavailable");
  }
  Status operator()(const action::ShowTimer&) { return ok(); }  // already running
  Status operator()(const action::RunPlugin& a) {
    // The start hook wins when both are wired, and its status is the whole answer. The other
    // returns text: an empty one is a success with nothing to copy, the rest goes to the
    // clipboard.
    if (h.startPluginAction) return h.startPluginAction(a.keyword, a.action);
    if (!h.runPluginAction) return fail("plugins unavailable");
    std::string text = h.runPluginAction(a.keyword, a.action);
    return text.empty() ? ok() : copy(text);
  }
  Status operator()(const action::ResizeImage& a) {
    if (!h.resizeImage) return fail("image resizing unavailable");
    return h.resizeImage(a.file, a.width, a.height);
  }
  Status operator()(const action::RecordScreen&) { return l.runPlan(Op::RecordStart, {}); }
  Status operator()(const action::RecordScreenshot&) { return l.runPlan(Op::RecordScreenshot, {}); }
  Status operator()(const action::WinSetting& a) { return l.winSetting(a.target); }
  Status operator()(const action::SystemCommand& a) { return l.runSystemCommand(a.command); }
  Status operator()(const action::FocusWindow& a) {
    return h.focusWindow ? h.focusWindow(a.handle) : fail("window tools unavailable");
  }
  Status operator()(const action::KillProcess& a) {
    return h.killProcess ? h.killProcess(a.pid) : fail("process tools unavailable");
  }
  Status operator()(const action::AddSnippet& a) {
    // The name is the snippet's keyword too.
    return h.createSnippet ? h.createSnippet(a.name, a.content, a.name)
                           : fail("snippets unavailable");
  }
  Status operator()(const action::CaptureScreen&) {
    return h.captureScreen ? h.captureScreen() : fail("screen capture unavailable");
  }
  Status operator()(const action::CaptureSnip&) {
    return h.captureSnip ? h.captureSnip() : fail("screen capture unavailable");
  }

  Status copy(const std::string& text) {
    if (!h.setClipboardText) return fail("clipboard unavailable");
    Status st = h.setClipboardText(text);
    // Set only when the clipboard call succeeded; launch reports it to the caller in Launched.
    copied = st.has_value();
    return st;
  }

  bool copied = false;  // the clipboard was set
};

// What to ask before an action that cannot be taken back: empty for the others.
static std::string dangerQuestion(const Item& item, const LaunchAction& action) {
  if (auto* k = std::get_if<action::KillProcess>(&action))
    return "End " + item.name + " (process " + std::to_string(k->pid) +
           ")? Unsaved work in it is lost.";
  // Emptying the bin or Downloads is absent here because runSystemCommand asks about those itself,
  // whether or not the setting is on.
  if (auto* c = std::get_if<action::SystemCommand>(&action)) {
    if (c->command == "shutdown") return "Shut down the computer now?";
    if (c->command == "restart") return "Restart the computer now?";
  }
  return "";
}

Result<Launched> Launcher::launch(const Item& item) {
  if (itemKindOf(item.category) != ItemKind::Calc)
    writeLog(kInfo, "launch: %s [%s] path=%s", item.name.c_str(), item.category.c_str(),
             item.path.c_str());
  // Parsed before anything is asked, so a malformed row fails without a question, and the question
  // concerns the same action that runs later.
  auto action = parseLaunchAction(item);
  if (!action) return fail(action.error());
  // Asking takes both a wired hook and a true answer from it; otherwise the action runs at once.
  if (hooks_.askBeforeDangerous && hooks_.askBeforeDangerous()) {
    std::string question = dangerQuestion(item, *action);
    if (!question.empty()) {
      // Without a way to ask, refusing says why: "cancelled" would blame the user.
      if (!hooks_.confirm) {
        // Looks up the dialog's program first. On Linux, a missing zenity would otherwise fail
        // inside confirmAction and look like a refusal.
        auto pl = config_.table(Op::Confirm, OpArgs{question, 0, ""}, config_.paths);
        if (pl && !pl->command.argv.empty() && spawn_.findProgram(pl->command.argv[0]).empty())
          return fail("cannot ask first: " + pl->command.argv[0] +
                      " is not installed (turn off \"Ask before shutting down\" in Settings)");
      }
      if (!confirmAction(question)) return fail("cancelled");
    }
  }
  LaunchActor actor{*this, hooks_};
  // The actor is passed as a named object, so std::visit calls it in place and its `copied` flag
  // can be read afterwards.
  if (Status st = std::visit(actor, *action); !st) return fail(st.error());
  return Launched{actor.copied};
}

Status Launcher::changeVolume(const std::string& level) {
  // The level is parsed before the hook is checked, so a bad level is reported as such even where
  // volume control is missing.
  auto change = os::parseVolumeChange(level);
  if (!change) return fail("invalid volume level");
  if (!hooks_.changeVolume) return fail("volume control is not available");
  auto now = hooks_.changeVolume(*change);
  if (!now) return fail(now.error());
  writeLog(kInfo, "volume: set to %d %%", *now);
  return ok();
}

Status Launcher::setMuted(bool on) {
  if (!hooks_.setMuted) return fail("volume control is not available");
  auto st = hooks_.setMuted(on);
  if (st) writeLog(kInfo, "volume: %s", on ? "muted" : "unmuted");
  return st;
}

Status Launcher::switchWifi(bool on) {
  if (!hooks_.switchWifi) return fail("Wi-Fi control is not available");
  auto st = hooks_.switchWifi(on);
  if (st) writeLog(kInfo, "wifi: radio %s", on ? "on" : "off");
  return st;
}

// Translates a command word, or a prefix with an argument, into a plan or a hook call. Fixed words
// are tried first, then the prefixed forms, and anything left over fails with the word in the
// message. The lengths passed to substr below are those of the prefixes and must change with them.
Status Launcher::runSystemCommand(const std::string& path) {
  static const std::pair<const char*, Op> exact[] = {
      {"lock", Op::Lock},
      {"sleep", Op::Sleep},
      {"shutdown", Op::Shutdown},
      {"restart", Op::Restart},
      {"taskmgr", Op::TaskManager},
      {"settings", Op::Settings},
      {"startup", Op::StartupFolder},
      {"hosts", Op::Hosts},
      {"flushdns", Op::FlushDns},
  };
  for (const auto& [name, op] : exact)
    if (path == name) return runPlan(op, {});
  if (path == "mute" || path == "unmute") return setMuted(path == "mute");
  if (path == "emptybin") {
    // Declining is a normal outcome and answers ok, unlike launch, which reports "cancelled".
    if (!confirmAction("Empty Recycle Bin? This cannot be undone.")) return ok();
    return runPlan(Op::EmptyBin, {});
  }
  if (path == "emptydownloads") {
    if (!confirmAction("Delete all files in Downloads folder? This cannot be undone.")) return ok();
    return runPlan(Op::EmptyDownloads, {});
  }
  // "vol:50" passes "50" on; changeVolume decides whether it is valid.
  if (path.starts_with("vol:")) return changeVolume(path.substr(4));
  if (path == "wifi:enable" || path == "wifi:disable") return switchWifi(path == "wifi:enable");
  if (path == "bt:enable") return runPlan(Op::BluetoothOn, {});
  if (path == "bt:disable") return runPlan(Op::BluetoothOff, {});
  if (path.starts_with("dnd:")) {
    // Only a trailing "off" switches the mode off; any other ending switches it on. "dnd:off"
    // calls the hook with false.
    bool off = path.ends_with("off");
    if (hooks_.setDoNotDisturb) return hooks_.setDoNotDisturb(!off);
    return runPlan(off ? Op::DndOff : Op::DndOn, {});
  }
  if (path == "clean_temp_all") {
    if (!hooks_.cleanTempDir) return fail("temp cleaning unavailable");
    int total = 0;
    // A folder that cannot be cleaned adds nothing to the total and does not stop the others; the
    // command still succeeds. The folders come from the configuration and are themselves the roots
    // confineToTemp uses, so they are not checked against it.
    for (const auto& folder : config_.tempFolders)
      if (auto n = hooks_.cleanTempDir(folder)) total += *n;
    writeLog(kInfo, "Cleaned %d temp items", total);
    return ok();
  }
  if (path.starts_with("clean_temp:")) {
    // Here the folder comes from the command text, so it must lie within a configured root, and
    // the resolved path is what gets cleaned.
    auto target = confineToTemp(path.substr(11), config_.tempFolders);
    if (!target) return fail(target.error());
    if (!hooks_.cleanTempDir) return fail("temp cleaning unavailable");
    if (auto n = hooks_.cleanTempDir(*target); !n) return fail(n.error());
    return ok();
  }
  if (path.starts_with("brightness:")) {
    // "brightness:70" sets 70; "brightness:101" or text that is not a number is refused before the
    // hook is looked at.
    auto level = parseIntegerStrict(std::string_view(path).substr(11), false);
    if (!level || *level > 100) return fail("invalid brightness level");
    if (!hooks_.setAllBrightness) return fail("brightness control unavailable");
    return hooks_.setAllBrightness(int(*level));
  }
  if (path.starts_with("startup_toggle:")) {
    if (!hooks_.toggleStartup) return fail("startup tools unavailable");
    return hooks_.toggleStartup(path.substr(15));
  }
  if (path.starts_with("service:")) {
    // The command tables take the name as it is, so these checks must stay ahead of runPlan. The
    // limit of 256 counts bytes, and a name with a blank, slash or quote is refused.
    std::string name = path.substr(8);
    if (name.empty() || name.size() > 256) return fail("invalid service name length");
    // "@" for systemd's instance units (getty@tty1.service); the name is an argument, never
    // shell text.
    for (unsigned char c : name)
      if (!(std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '@') || c >= 0x80)
        return fail("invalid service name");
    return runPlan(Op::Service, OpArgs{name, 0, ""});
  }
  return fail("unknown command: " + path);
}

}  // namespace tulvo::search
