// Process entry: single instance, settings, the application object and its shell.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "base/datadir.hpp"
#include "core/logger.hpp"
#include "bridge/http/serve.hpp"
#include "core/fileutil.hpp"
#include "core/strutil.hpp"
#include "os/os.hpp"
#ifdef TULVO_HAVE_GTK
#include "bridge/gtk/gtk_shell.hpp"
#endif

namespace {

constexpr const char* kInstanceName = "Global\\TulvoLauncherMutex";

// Tests and side-by-side runs name their own instance lock.
std::string instanceName() {
  const char* v = std::getenv("TULVO_INSTANCE");
  return v && *v ? std::string(kInstanceName) + "." + v : kInstanceName;
}

struct Args {
  bool bindings = false;
  bool types = false;  // the bindings' record interfaces rather than their call wrappers
  bool serve = false;
  bool toggle = false;
  int port = 0;
  std::string token;
  std::vector<std::string> deepLinks;
};

Args parseArgs(int argc, char** argv) {
  Args a;
  for (int i = 0; i < argc; ++i) {
    std::string s = argv[i];
    if (s == "--generate-bindings" || s == "-bindings") a.bindings = true;
    if (s == "--generate-types") a.bindings = a.types = true;
    if (i == 0) continue;  // the program path only counts for the bindings flags
    if (s.size() > 6 && tulvo::startsWith(s, "tulvo://")) a.deepLinks.push_back(s);
    else if (s == "--serve") a.serve = true;
    else if (s == "--toggle") a.toggle = true;
    else if (s == "--port" && i + 1 < argc) a.port = std::atoi(argv[++i]);
    else if (s == "--token" && i + 1 < argc) a.token = argv[++i];
  }
  return a;
}

std::string exePath(const char* argv0) {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return p.string();
  return std::filesystem::absolute(argv0, ec).string();
}

bool haveDisplay() {
  const char* d = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (d && *d) || (w && *w);
}

}  // namespace

int runShell(tulvo::App& app, const Args& args, tulvo::os::InstanceLock* lock, int argc, char** argv);

int main(int argc, char** argv) {
  using namespace tulvo;
  Args args = parseArgs(argc, argv);
  auto os = os::makePlatformOs();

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
        (void)atomicWriteFile(file, args.deepLinks.back(), 0600);
      }
      if (args.toggle) (void)os->singleInstance->send(instanceName(), "toggle");
      return 0;
    }
    lock = std::move(*acquired);
  }

  auto dataDir = getAppDataDir();
  SettingsStore store(dataDir, *os->drives, *os->secrets);
  Settings settings = store.load();
  auto clock = std::make_shared<SystemClock>();
  App app(os, clock, settings, AppOptions{dataDir, exePath(argv[0]), args.deepLinks});
  // The crash guard: a fault escaping from here is reported (waiting up to 3 s), then raised again.
  try {
    return runShell(app, args, lock.get(), argc, argv);
  } catch (const std::exception& e) {
    app.reporter().ReportPanic(e.what(), "");
    throw;
  } catch (...) {
    app.reporter().ReportPanic("panic", "");
    throw;
  }
}

int runShell(tulvo::App& app, const Args& args, tulvo::os::InstanceLock* lock, int argc, char** argv) {
  using namespace tulvo;

  if (args.bindings) {
    const auto& table = app.methodTable();
    std::fputs((args.types ? table.generateTypeScriptTypes() : table.generateTypeScript()).c_str(),
               stdout);
    return 0;
  }
  if (lock) lock->serve([&app](const std::string& msg) {
    if (msg == "toggle") app.ToggleWindow();
  });

#ifdef TULVO_HAVE_GTK
  if (!args.serve && haveDisplay()) {
    auto r = runGtkShell(app, argc, argv);
    if (r) return 0;
    std::fprintf(stderr, "Tulvo: no window (%s); serving in the browser instead\n", r.error().c_str());
  }
#else
  (void)haveDisplay;
#endif

  HttpShell shell(app, ServeOptions{args.port, args.token});
  auto addr = shell.bind();
  if (!addr) {
    app.reporter().ReportError("fatal", "failed to start the serve shell: " + addr.error());
    std::fprintf(stderr, "Error: %s\n", addr.error().c_str());
    return 0;
  }
  std::printf("%s\n", addr->c_str());
  std::fflush(stdout);
  shell.run();
  app.detachShell();
  return 0;
}
