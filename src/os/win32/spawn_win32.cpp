// Programs started hidden (SW_HIDE, CREATE_NO_WINDOW): a bare name is looked up in PATH with the
// extensions of PATHEXT, every argument is quoted as the C runtime splits it, and what follows
// cmd's "start" is quoted so cmd reads a path holding "&" or "^" as one name.
// clang-format off: Windows headers must come in this order.
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <algorithm>
#include <chrono>
#include <cwchar>
#include <memory>
#include <thread>
#include <utility>

#include "core/strutil.hpp"
#include "os/win32/win32_os.hpp"

namespace tulvo::os {

std::string quoteWindowsArg(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
  std::string out = "\"";
  size_t slashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++slashes;
      continue;
    }
    // Backslashes count only before a quote: doubled there, plus one for the quote itself.
    out.append(c == '"' ? slashes * 2 + 1 : slashes, '\\');
    slashes = 0;
    out += c;
  }
  out.append(slashes * 2, '\\');  // before the closing quote
  return out + "\"";
}

std::string quoteCmdStartArg(const std::string& arg) {
  // Inside quotes cmd takes & | < > ^ ( ) and blanks literally. A quote can't be part of a
  // Windows path; one in the text would end the quoting, so it is left out.
  std::string out = "\"";
  for (char c : arg)
    if (c != '"') out += c;
  return out + "\"";
}

std::string windowsCommandLine(const std::vector<std::string>& argv) {
  std::string line;
  bool cmd = false, afterStart = false;
  for (size_t i = 0; i < argv.size(); ++i) {
    if (i == 0) {
      std::string base = toLowerAscii(argv[0].substr(argv[0].find_last_of("\\/") + 1));
      cmd = base == "cmd" || base == "cmd.exe";
    } else {
      line += ' ';
    }
    if (afterStart) line += quoteCmdStartArg(argv[i]);
    else line += quoteWindowsArg(argv[i]);
    if (cmd && i > 0 && toLowerAscii(argv[i]) == "start") afterStart = true;
  }
  return line;
}

bool isBatchRun(const std::vector<std::string>& argv) {
  if (argv.size() < 3) return false;
  std::string base = toLowerAscii(argv[0].substr(argv[0].find_last_of("\\/") + 1));
  std::string script = toLowerAscii(argv[2]);
  auto endsWith = [&](const char* ext) { return script.size() > 4 && script.ends_with(ext); };
  return (base == "cmd" || base == "cmd.exe") && toLowerAscii(argv[1]) == "/c" &&
         (endsWith(".bat") || endsWith(".cmd"));
}

Result<std::string> quoteBatchArg(const std::string& arg) {
  if (arg.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
    return fail("a batch file cannot be given an argument that holds a line break");
  if (!arg.empty() && arg.find_first_of(" \t\"&|<>^()%!,;=") == std::string::npos) return arg;
  // Inside quotes cmd still expands %NAME%: a percent sign becomes %%cd:~,% (a % followed by an
  // empty slice of %cd%), and a quote is doubled so it cannot end the quoting.
  std::string out = "\"";
  for (char c : arg) {
    if (c == '"') out += "\"\"";
    else if (c == '%') out += "%%cd:~,%";
    else out += c;
  }
  return out + "\"";
}

Result<std::string> batchCommandLine(const std::vector<std::string>& argv) {
  // /S: cmd strips exactly the outer quotes below and reads the rest as it stands; /D skips the
  // AutoRun commands; /V:OFF keeps "!" literal.
  std::string inner;
  for (size_t i = 2; i < argv.size(); ++i) {
    auto q = quoteBatchArg(argv[i]);
    if (!q) return fail(q.error());
    if (i > 2) inner += ' ';
    inner += *q;
  }
  return quoteWindowsArg(argv[0]) + " /D /V:OFF /S /C \"" + inner + "\"";
}

std::string findProgram(const std::string& name, const std::string& pathVar,
                        const std::string& pathExt,
                        const std::function<bool(const std::string&)>& isFile) {
  std::vector<std::string> exts;
  for (auto e : split(pathExt.empty() ? std::string(".COM;.EXE;.BAT;.CMD") : pathExt, ';'))
    if (!trim(e).empty()) exts.push_back(std::string(trim(e)));
  auto candidates = [&](const std::string& base) {
    std::vector<std::string> out;
    size_t sep = base.find_last_of("\\/");
    size_t dot = base.rfind('.');
    bool hasExt = dot != std::string::npos && (sep == std::string::npos || dot > sep);
    if (hasExt) out.push_back(base);
    for (const auto& e : exts) out.push_back(base + e);
    return out;
  };
  auto first = [&](const std::string& base) -> std::string {
    for (const auto& c : candidates(base))
      if (isFile(c)) return c;
    return "";
  };
  if (name.find_first_of("\\/:") != std::string::npos) return first(name);
  for (auto dir : split(pathVar, ';')) {
    std::string d(trim(dir));
    if (d.size() >= 2 && d.front() == '"' && d.back() == '"') d = d.substr(1, d.size() - 2);
    if (d.empty()) continue;
    if (d.back() != '\\' && d.back() != '/') d += '\\';
    if (auto hit = first(d + name); !hit.empty()) return hit;
  }
  return "";
}

namespace {

std::string env(const wchar_t* name) {
  DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) return "";
  std::wstring v(n, L'\0');
  n = GetEnvironmentVariableW(name, v.data(), n);
  v.resize(n);
  return narrow(v);
}

bool isFile(const std::string& p) {
  DWORD a = GetFileAttributesW(widen(p).c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

struct Handle {
  HANDLE h = nullptr;
  Handle() = default;
  Handle(Handle&& o) noexcept : h(std::exchange(o.h, nullptr)) {}
  Handle& operator=(Handle&&) = delete;
  ~Handle() { reset(); }
  void reset(HANDLE n = nullptr) {
    if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    h = n;
  }
};

// Our environment with `extra` set last, as CreateProcessW takes it: NAME=value strings, each
// ended by a NUL, the block by one more. Names compare without case, as Windows does.
std::wstring environmentBlock(const std::vector<std::pair<std::string, std::string>>& extra) {
  std::wstring block;
  if (wchar_t* env = GetEnvironmentStringsW()) {
    for (const wchar_t* p = env; *p; p += wcslen(p) + 1) {
      std::wstring kv(p);
      size_t eq = kv.find(L'=', 1);  // "=C:=C:\\" entries start with '='
      std::string name = toLowerAscii(narrow(kv.substr(0, eq)));
      bool replaced = std::any_of(extra.begin(), extra.end(),
                                  [&](const auto& e) { return toLowerAscii(e.first) == name; });
      if (!replaced) block += kv + L'\0';
    }
    FreeEnvironmentStringsW(env);
  }
  for (const auto& [k, v] : extra) block += widen(k + "=" + v) + L'\0';
  block += L'\0';
  return block;
}

struct Started {
  Handle process;
  Handle out;  // read end of the standard output pipe, when asked for
};

struct LaunchOptions {
  bool captureOut = false;
  std::wstring workDir;           // empty: ours
  const std::wstring* envBlock = nullptr;  // null: ours
  HANDLE job = nullptr;           // the child joins it before it runs
};

Result<Started> launch(const std::vector<std::string>& argv, const LaunchOptions& o = {}) {
  const bool captureOut = o.captureOut;
  if (argv.empty() || argv[0].empty()) return fail("empty command");
  std::string program = findProgram(argv[0], env(L"PATH"), env(L"PATHEXT"), isFile);
  if (program.empty()) return fail(argv[0] + ": executable file not found in %PATH%");
  std::string line8;
  if (isBatchRun(argv)) {
    auto b = batchCommandLine(argv);
    if (!b) return fail(b.error());
    line8 = std::move(*b);
  } else {
    line8 = windowsCommandLine(argv);
  }
  std::wstring line = widen(line8);
  std::wstring app = widen(program);

  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  Handle nul, readOut, writeOut;
  nul.h = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                      OPEN_EXISTING, 0, nullptr);
  if (captureOut) {
    if (!CreatePipe(&readOut.h, &writeOut.h, &sa, 0))
      return fail(win32Error("CreatePipe", GetLastError()));
    SetHandleInformation(readOut.h, HANDLE_FLAG_INHERIT, 0);
  }
  // Only these handles reach the child, whatever other threads have open at the moment.
  HANDLE inherit[2] = {nul.h, writeOut.h};
  DWORD count = captureOut ? 2 : 1;
  SIZE_T attrSize = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &attrSize);
  std::vector<char> attrBuf(attrSize);
  auto* attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attrBuf.data());
  bool haveList = nul.h != INVALID_HANDLE_VALUE &&
                  InitializeProcThreadAttributeList(attrs, 1, 0, &attrSize) &&
                  UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherit,
                                            count * sizeof(HANDLE), nullptr, nullptr);
  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESHOWWINDOW | (haveList ? STARTF_USESTDHANDLES : 0);
  si.StartupInfo.wShowWindow = SW_HIDE;
  si.StartupInfo.hStdInput = nul.h;
  si.StartupInfo.hStdOutput = captureOut ? writeOut.h : nul.h;
  si.StartupInfo.hStdError = nul.h;
  si.lpAttributeList = haveList ? attrs : nullptr;
  PROCESS_INFORMATION pi{};
  BOOL made = CreateProcessW(app.c_str(), line.data(), nullptr, nullptr, haveList ? TRUE : FALSE,
                             CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT |
                                 (haveList ? EXTENDED_STARTUPINFO_PRESENT : 0) |
                                 (o.job ? CREATE_SUSPENDED : 0),
                             o.envBlock ? const_cast<wchar_t*>(o.envBlock->c_str()) : nullptr,
                             o.workDir.empty() ? nullptr : o.workDir.c_str(), &si.StartupInfo, &pi);
  DWORD err = GetLastError();
  if (haveList) DeleteProcThreadAttributeList(attrs);
  if (!made) return fail(win32Error("start " + argv[0], err));
  if (o.job) {
    // Joined before its first instruction, so nothing it starts escapes the job's kill.
    if (!AssignProcessToJobObject(o.job, pi.hProcess)) {
      DWORD jobErr = GetLastError();
      TerminateProcess(pi.hProcess, 1);
      CloseHandle(pi.hThread);
      CloseHandle(pi.hProcess);
      return fail(win32Error("AssignProcessToJobObject", jobErr));
    }
    ResumeThread(pi.hThread);
  }
  CloseHandle(pi.hThread);
  Started s;
  s.process.h = pi.hProcess;
  if (captureOut) std::swap(s.out.h, readOut.h);
  return s;
}

class Win32Spawn final : public Spawn {
 public:
  Status run(const std::vector<std::string>& argv) override {
    auto s = launch(argv);
    if (!s) return fail(s.error());
    WaitForSingleObject(s->process.h, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(s->process.h, &code);
    if (code != 0) return fail(argv[0] + ": exit status " + std::to_string(code));
    return ok();
  }

  Status start(const std::vector<std::string>& argv) override {
    auto s = launch(argv);
    if (!s) return fail(s.error());
    return ok();
  }

  Result<ProcessOutput> output(const std::vector<std::string>& argv) override {
    auto s = launch(argv, {.captureOut = true});
    if (!s) return fail(s.error());
    ProcessOutput out;
    char buf[4096];
    DWORD n = 0;
    while (ReadFile(s->out.h, buf, sizeof buf, &n, nullptr) && n > 0) out.output.append(buf, n);
    WaitForSingleObject(s->process.h, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(s->process.h, &code);
    out.exitCode = int(code);
    return out;
  }

  Result<CaptureResult> capture(const CaptureRequest& r) override {
    // The job ends the program and whatever it started on a time-out, and with us.
    Handle job;
    job.h = CreateJobObjectW(nullptr, nullptr);
    if (job.h) {
      JOBOBJECT_EXTENDED_LIMIT_INFORMATION lim{};
      lim.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
      SetInformationJobObject(job.h, JobObjectExtendedLimitInformation, &lim, sizeof lim);
    }
    std::wstring block = environmentBlock(r.env);
    LaunchOptions o;
    o.captureOut = true;
    o.workDir = widen(r.workDir);
    o.envBlock = &block;
    o.job = job.h;
    auto s = launch(r.argv, o);
    if (!s) return fail(s.error());
    // ReadFile on a pipe cannot time out: a reader thread collects, this one keeps the clock.
    auto out = std::make_shared<CaptureResult>();
    HANDLE readEnd = s->out.h;
    size_t max = r.maxOutput;
    std::thread reader([out, readEnd, max] {
      char buf[4096];
      DWORD n = 0;
      while (ReadFile(readEnd, buf, sizeof buf, &n, nullptr) && n > 0) {
        size_t room = max > out->out.size() ? max - out->out.size() : 0;
        out->out.append(buf, std::min<size_t>(room, n));
      }
    });
    const bool limited = r.timeout.count() > 0;
    const auto deadline = std::chrono::steady_clock::now() + r.timeout;
    auto left = [&]() -> DWORD {
      if (!limited) return INFINITE;
      auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      return ms.count() > 0 ? DWORD(ms.count()) : 0;
    };
    bool timedOut = WaitForSingleObject(s->process.h, left()) == WAIT_TIMEOUT;
    if (!timedOut) {
      // The output ends when every holder of the pipe's write end is gone (children included).
      HANDLE th = reinterpret_cast<HANDLE>(reader.native_handle());
      timedOut = WaitForSingleObject(th, left()) == WAIT_TIMEOUT;
    }
    if (timedOut) {
      if (job.h) TerminateJobObject(job.h, 1);
      else TerminateProcess(s->process.h, 1);
      CancelSynchronousIo(reinterpret_cast<HANDLE>(reader.native_handle()));
    }
    reader.join();
    DWORD code = 1;
    GetExitCodeProcess(s->process.h, &code);
    CaptureResult res = std::move(*out);
    res.exitCode = int(code);
    res.timedOut = timedOut;
    return res;
  }

  std::string findProgram(const std::string& name) override {
    return os::findProgram(name, env(L"PATH"), env(L"PATHEXT"), isFile);
  }

  Status openDefault(const std::string& target) override {
    std::wstring file = widen(target);
    SHELLEXECUTEINFOW sei{};
    sei.cbSize = sizeof sei;
    sei.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    sei.lpVerb = L"open";
    sei.lpFile = file.c_str();
    sei.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&sei)) return fail(win32Error("open " + target, GetLastError()));
    return ok();
  }
};

}  // namespace

std::shared_ptr<Spawn> makeWin32Spawn() { return std::make_shared<Win32Spawn>(); }

}  // namespace tulvo::os
