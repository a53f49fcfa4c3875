#pragma once
// Factories of the Windows capabilities (one per file in this folder) and the few helpers they
// share. Only this folder includes <windows.h>.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "os/os.hpp"

namespace tulvo::os {

/// Gives a window program's standard streams a reader: the handles it was started with when it
/// has them, else the console of the program that started it, if any.
void attachParentConsole();
std::shared_ptr<SingleInstance> makeWin32SingleInstance();
std::shared_ptr<Secrets> makeDpapiSecrets();
/// The HKCU Run key value "Tulvo" (`keyPath` is relative to HKEY_CURRENT_USER).
std::shared_ptr<Autostart> makeRunKeyAutostart(
    std::wstring keyPath = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run");
std::shared_ptr<Drives> makeWin32Drives();
std::shared_ptr<DirReader> makeWin32DirReader();
std::shared_ptr<Spawn> makeWin32Spawn();
std::shared_ptr<HttpClient> makeWinHttpClient();
std::shared_ptr<Clipboard> makeWin32Clipboard();
/// Toasts through the notification API; where it is missing, a balloon.
std::shared_ptr<Notifier> makeWin32Notifier();
std::shared_ptr<AppSources> makeWin32AppSources();
std::shared_ptr<Icons> makeWin32Icons();
/// %APPDATA%\Microsoft\Windows\Start Menu\Programs\Startup.
std::filesystem::path startupFolder();
std::shared_ptr<Network> makeWin32Network();
std::shared_ptr<SystemInfo> makeWin32SystemInfo();
/// The Run key's values (switched through `approvedKey`) and the Startup folder's files; the keys
/// are relative to HKEY_CURRENT_USER.
std::shared_ptr<StartupPrograms> makeWin32StartupPrograms(
    std::wstring runKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run",
    std::wstring approvedKey =
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run",
    std::filesystem::path folder = startupFolder());
std::shared_ptr<Services> makeScmServices();
std::shared_ptr<Processes> makeWin32Processes();
std::shared_ptr<Windows> makeWin32Windows();
/// The WMI fallback for the built-in panel runs PowerShell through `spawn`.
std::shared_ptr<Displays> makeWin32Displays(std::shared_ptr<Spawn> spawn);
/// The region tool starts through `spawn`.
std::shared_ptr<ScreenCapture> makeWin32ScreenCapture(std::shared_ptr<Spawn> spawn);
/// Scheme keys under HKEY_CURRENT_USER\`classesKey`.
std::shared_ptr<UrlScheme> makeWin32UrlScheme(std::wstring classesKey = L"Software\\Classes");
std::shared_ptr<ConfirmDialog> makeMessageBoxConfirm();
std::shared_ptr<FocusAssist> makeWin32FocusAssist();
/// The default output device's endpoint volume.
std::shared_ptr<Volume> makeWin32Volume();
/// The wireless adapters' software radio through the WLAN service.
std::shared_ptr<WifiRadio> makeWlanWifi();
/// The batteries' summary from GetSystemPowerStatus.
std::shared_ptr<Battery> makeWin32Battery();
/// The reading of GetSystemPowerStatus's line status, battery flag and percent; nullopt when
/// the flag says there is no system battery.
std::optional<BatteryReading> readingOf(uint8_t acLine, uint8_t flag, uint8_t percent);
/// ICMP echo through IcmpSendEcho (IPv4; IPv6 answers kUnavailable).
std::shared_ptr<Pinger> makeIcmpPinger();
/// Window-side capabilities: each runs its own window and message loop where it needs one.
std::shared_ptr<Hotkeys> makeWin32Hotkeys();
std::shared_ptr<Tray> makeWin32Tray();
std::shared_ptr<OverlayWindow> makeWin32OverlayWindow();
std::shared_ptr<Screen> makeWin32Screen();
/// Paints one frame of the countdown strip at the origin of a device context (an HDC).
void paintOverlayGdi(void* hdc, const OverlayFrame& frame);

/// One argument as the C runtime's command-line splitter reads it back: unchanged unless it is
/// empty or holds blanks or quotes, else quoted with backslashes doubled before quotes.
std::string quoteWindowsArg(const std::string& arg);
/// An argument after cmd's "start": always quoted, so & | < > ^ ( ) and blanks stay part of the
/// name; quote characters are dropped.
std::string quoteCmdStartArg(const std::string& arg);
/// The command line CreateProcessW gets for an argument vector.
std::string windowsCommandLine(const std::vector<std::string>& argv);
/// Whether an argument vector runs a batch file through cmd ({"cmd", "/C", "x.bat", ...}): such
/// a line is built by batchCommandLine.
bool isBatchRun(const std::vector<std::string>& argv);
/// One argument of a batch file as cmd reads it literally: quoted when it holds a blank or a
/// character cmd gives a meaning (& | < > ^ ( ) % ! , ; = "), quotes doubled, % kept from
/// expanding. A line break cannot be passed to a batch file and is an error.
Result<std::string> quoteBatchArg(const std::string& arg);
/// `cmd /D /V:OFF /S /C "<script> <args>"` with every part quoted by quoteBatchArg.
Result<std::string> batchCommandLine(const std::vector<std::string>& argv);
/// The file a program name starts: a name with a folder is taken as it is, a bare one is looked
/// up in each PATH folder in order; both try the name as given when it has an extension, then
/// with each PATHEXT extension. Empty when nothing matches.
std::string findProgram(const std::string& name, const std::string& pathVar,
                        const std::string& pathExt,
                        const std::function<bool(const std::string&)>& isFile);

/// A single-quoted PowerShell literal of the text (quotes doubled, typographic ones included).
std::string powerShellQuote(const std::string& text);
/// The toast's XML: the ToastText02 template with the title and body as its two text lines,
/// escaped so no character in them is read as markup.
std::string toastXml(const std::string& title, const std::string& body);

/// "Windows 11 (Build 22631)", "Windows 10 (Build 19045)", "Windows (Build n)" for other majors.
std::string windowsVersionName(unsigned long major, unsigned long build);

/// UTF-8 <-> UTF-16 (invalid sequences become U+FFFD).
std::wstring widen(std::string_view s);
std::string narrow(std::wstring_view s);
/// "<what>: <system message> (<code>)" for a Win32 error code (GetLastError()).
std::string win32Error(const std::string& what, unsigned long code);
/// The system's text for an error code, without the code or a final period.
std::string win32Message(unsigned long code);
/// A known folder (FOLDERID_*) as a path; empty when the system has none.
std::filesystem::path knownFolder(const void* folderId);

}  // namespace tulvo::os
