// Process entry: single instance, settings, the application object and its shell.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <atomic>
#include <csignal>
#include <exception>
#include <mutex>

#include "app/app.hpp"
#include "base/datadir.hpp"
#include "bridge/http/serve.hpp"
#include "core/fileutil.hpp"
#include "core/item_kind.hpp"
#include "core/logger.hpp"
#include "core/memory.hpp"
#include "core/strutil.hpp"
#include "core/version.hpp"
#include "os/os.hpp"
#include "os/process_signals.hpp"
#ifdef TULVO_HAVE_GTK
#include "bridge/gtk/gtk_shell.hpp"
#include "os/linux/desktop_module.hpp"
#endif
#ifdef TULVO_HAVE_WIN32_SHELL
#include "bridge/win32/win32_shell.hpp"
#include "os/win32/win32_os.hpp"
#endif

namespace {

constexpr const char* kInstanceName = "Global\\TulvoLauncherMutex";

// Tests and side-by-side runs name their own instance lock.
std::string instanceName() {
  const char* v = std::getenv("TULVO_INSTANCE");
  return v && *v ? std::string(kInstanceName) + "." + v : kInstanceName;
}

constexpr const char* kUsage =
    "Usage: tulvo [options] [tulvo://link ...]\n"
    "  (no option)          open the launcher window, or serve it when there is no display\n"
    "  --serve              serve the page on 127.0.0.1 for a browser; the first line of\n"
    "                       output is its start address http://127.0.0.1:<port>/?token=<token>\n"
    "  --port N             serve on port N (default: a free port)\n"
    "  --token T            the serve token (default: a random one). Other users can read a\n"
    "                       command line: prefer the environment variable TULVO_TOKEN, or\n"
    "  --token -            read the token from the first line of standard input\n"
    "  --toggle             show or hide the window of the running instance\n"
    "  --generate-bindings  print the page's TypeScript call bindings\n"
    "  --generate-types     print the records those bindings exchange\n"
    "  --generate-kinds     print the page's table of item kinds\n"
    "  --help               print this text\n"
    "  --version            print the version\n";

struct Args {
  bool bindings = false;
  bool types = false;  // the bindings' record interfaces rather than their call wrappers
  bool kinds = false;  // the item kinds table
  bool serve = false;
  bool toggle = false;
  bool help = false;
  bool version = false;
  int port = 0;
  std::string token;
  bool tokenFromStdin = false;
  std::vector<std::string> deepLinks;
};

Args parseArgs(int argc, char** argv) {
  Args a;
  for (int i = 0; i < argc; ++i) {
    std::string s = argv[i];
    if (s == "--generate-bindings" || s == "-bindings") a.bindings = true;
    if (s == "--generate-types") a.bindings = a.types = true;
    if (s == "--generate-kinds") a.kinds = true;
    if (i == 0) continue;  // the program path only counts for the bindings flags
    // The scheme is case-insensitive: a browser may hand over "TULVO://...".
    if (s.size() > 8 && tulvo::toLowerAscii(s.substr(0, 8)) == "tulvo://") a.deepLinks.push_back(s);
    else if (s == "--serve") a.serve = true;
    else if (s == "--toggle") a.toggle = true;
    else if (s == "--help" || s == "-h") a.help = true;
    else if (s == "--version") a.version = true;
    else if (s == "--port" && i + 1 < argc) a.port = std::atoi(argv[++i]);
    else if (s == "--token" && i + 1 < argc) {
      a.token = argv[++i];
      a.tokenFromStdin = a.token == "-";
      if (a.tokenFromStdin) a.token.clear();
    }
  }
  return a;
}

// The serve token: from the command line, standard input or TULVO_TOKEN, else a random one.
// The variable is removed so that nothing the launcher starts inherits it.
std::string serveToken(const Args& a) {
  std::string token = a.token;
  if (a.tokenFromStdin) {
    std::getline(std::cin, token);
    if (!token.empty() && token.back() == '\r') token.pop_back();
  }
  if (const char* env = std::getenv("TULVO_TOKEN")) {
    if (token.empty() && !a.tokenFromStdin) token = env;
    tulvo::os::unsetEnvironment("TULVO_TOKEN");
  }
  return token;
}

// ---------------------------------------------------------------- crash guard

// Who sends the crash report: a reporter of its own until the application object exists.
std::atomic<tulvo::ErrorReporter*> gReporter{nullptr};
std::mutex gServiceMu;
std::string gServiceUrl;

// An exception nothing catches ends here before the stack is unwound, so the stack taken is the
// one that threw. The report waits up to 3 s; abort then ends the process with the fault (and
// the crash handler logs its stack).
[[noreturn]] void onUncaught() {
  std::string stack = tulvo::os::stackTrace(4096);
  std::string message = "panic";
  if (auto e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      message = x.what();
    } catch (...) {  // NOLINT(bugprone-empty-catch): not a std::exception, "panic" says it
    }
  }
  std::fprintf(stderr, "Tulvo: panic: %s\n", message.c_str());
  tulvo::writeLog(tulvo::kError, "PANIC: %s", message.c_str());
  if (auto* r = gReporter.load()) r->reportPanic(message, stack);
  std::abort();
}

// Test hook: TULVO_TEST_FAULT names a point of the start where a fault is raised.
void testFault(const char* where) {
  const char* v = std::getenv("TULVO_TEST_FAULT");
  if (!v || std::strcmp(v, where) != 0) return;
  if (std::strcmp(where, "segv") == 0) std::raise(SIGSEGV);
  throw std::runtime_error(std::string("injected fault while ") + where);
}

// Test hook: TULVO_TEST_HOLD="<step>:<file>" holds start-up at that step until the file can be
// read (a named pipe: until a test writes to it), so a test sees what answers while steps run.
void testHold(tulvo::App& app) {
  const char* v = std::getenv("TULVO_TEST_HOLD");
  if (!v) return;
  char* rest = nullptr;
  long step = std::strtol(v, &rest, 10);
  if (!rest || *rest != ':' || step <= 0) return;
  std::string file = rest + 1;
  app.setStartupHold(int(step), [file] {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
  });
}

std::string exePath(const char* argv0) {
  if (std::string p = tulvo::os::executablePath(); !p.empty()) return p;
  std::error_code ec;
  return std::filesystem::absolute(argv0, ec).string();
}

#ifdef TULVO_HAVE_GTK
// The window shell is in the desktop module, loaded only now that a window is wanted.
tulvo::Status runDesktopWindow(tulvo::App& app, int argc, char** argv) {
  auto* entry = static_cast<const tulvo::RunGtkShellFn*>(
      tulvo::os::desktopModuleSymbol(tulvo::kRunGtkShellSymbol));
  if (!entry) {
    std::string why = tulvo::os::desktopModuleError();
    return tulvo::fail("desktop module: " + (why.empty() ? "no window shell in it" : why));
  }
  return (*entry)(app, argc, argv);
}
#endif

bool haveDisplay() {
  const char* d = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (d && *d) || (w && *w);
}

}  // namespace

int runShell(tulvo::App& app, const Args& args, tulvo::os::InstanceLock* lock, int argc,
             char** argv);

int main(int argc, char** argv) {
  using namespace tulvo;
  useOneHeap();
  // End-of-session signals are kept for one watcher thread, which ends the process through
  // ForceQuit once the application object exists.
  os::holdTerminationRequests();
  std::set_terminate(onUncaught);

  Args args = parseArgs(argc, argv);
#ifdef TULVO_HAVE_WIN32_SHELL
  // What a command line asked for is printed where that command line can read it.
  if (args.help || args.version || args.serve || args.toggle || args.bindings || args.kinds)
    os::attachParentConsole();
#endif
  if (args.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (args.version) {
    std::printf("Tulvo %s\n", kVersion);
    return 0;
  }
  if (args.kinds) {
    std::fputs(generateItemKindsTypeScript().c_str(), stdout);
    return 0;
  }
  auto os = os::makePlatformOs();
  ErrorReporter bootReporter(
      os->http,
      [] {
        std::lock_guard lk(gServiceMu);
        return gServiceUrl;
      },
      [] { return std::string(); });
  gReporter = &bootReporter;

  std::unique_ptr<os::InstanceLock> lock;
  if (!args.bindings) {
    auto acquired = os->singleInstance->acquire(instanceName());
    if (!acquired) {
      std::printf("Failed to create mutex\n");
      return 1;
    }
    if (!*acquired) {
      // Another instance runs: hand over the links (the last one wins) or the toggle request.
      auto file = userProfileDir() / "tulvo" / "deeplink.txt";
      // Written whole (temp file and rename) so the poller never reads half a link; owner-only,
      // since a link may carry a sign-in code.
      if (!args.deepLinks.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(file.parent_path(), ec);
        if (auto st = atomicWriteFile(file, args.deepLinks.back(), 0600); !st)
          std::fprintf(stderr, "tulvo: cannot hand the link over: %s\n", st.error().c_str());
      }
      if (args.toggle)
        if (auto st = os->singleInstance->send(instanceName(), "toggle"); !st)
          std::fprintf(stderr, "tulvo: cannot reach the running instance: %s\n",
                       st.error().c_str());
      if (args.deepLinks.empty() && !args.toggle) std::fputs("Tulvo is already running.\n", stderr);
      return 0;
    }
    lock = std::move(*acquired);
  }

#ifdef TULVO_HAVE_GTK
  // The window's libraries load while the settings and the application object are made.
  if (!args.bindings && !args.serve && haveDisplay()) os::preloadDesktopModule();
#endif
  auto dataDir = getAppDataDir();
  os::installCrashHandler(dataDir / "tulvo.log");
  std::string token = serveToken(args);
  SettingsStore store(dataDir, *os->drives, *os->secrets);
  testFault("settings");
  Settings settings = store.load();
  {
    std::lock_guard lk(gServiceMu);
    gServiceUrl = serviceUrl(settings);
  }
  testFault("segv");
  auto clock = std::make_shared<SystemClock>();
  testFault("app");
  App app(os, clock, settings, AppOptions{dataDir, exePath(argv[0]), args.deepLinks});
  gReporter = &app.reporter();
  testHold(app);
  os::watchTerminationRequests([&app](const std::string& name) {
    writeLog(kInfo, "%s received: saving and quitting", name.c_str());
    app.forceQuit();
  });
  Args shellArgs = args;
  shellArgs.token = token;
  return runShell(app, shellArgs, lock.get(), argc, argv);
}

int runShell(tulvo::App& app, const Args& args, tulvo::os::InstanceLock* lock, int argc,
             char** argv) {
  using namespace tulvo;

  if (args.bindings) {
    const auto& table = app.methodTable();
    std::fputs((args.types ? table.generateTypeScriptTypes() : table.generateTypeScript()).c_str(),
               stdout);
    return 0;
  }
  if (lock)
    lock->serve([&app](const std::string& msg) {
      if (msg == "toggle") app.toggleWindow();
    });

#ifdef TULVO_HAVE_WIN32_SHELL
  (void)haveDisplay;
  (void)argc, (void)argv;
  if (!args.serve) {
    auto r = runWin32Shell(app, Win32ShellOptions{args.port, args.token, getAppDataDir()});
    if (r) return 0;
    std::fprintf(stderr, "Tulvo: no window (%s); serving in the browser instead\n",
                 r.error().c_str());
  }
#elif defined(TULVO_HAVE_GTK)
  if (!args.serve && haveDisplay()) {
    auto r = runDesktopWindow(app, argc, argv);
    if (r) return 0;
    std::fprintf(stderr, "Tulvo: no window (%s); serving in the browser instead\n",
                 r.error().c_str());
  }
#else
  (void)haveDisplay;
#endif

  HttpShell shell(app, ServeOptions{args.port, args.token});
  auto addr = shell.bind();
  if (!addr) {
    app.reporter().reportError("fatal", "failed to start the serve shell: " + addr.error());
    std::fprintf(stderr, "Error: %s\n", addr.error().c_str());
    return 0;
  }
  shell.run([&addr] {
    std::printf("%s\n", addr->c_str());
    std::fflush(stdout);
  });
  app.detachShell();
  return 0;
}
