#pragma once
// In-memory doubles of the platform capabilities, for unit tests.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "os/fake/fake_apps.hpp"
#include "os/fake/fake_clipboard.hpp"
#include "os/fake/fake_dir_reader.hpp"
#include "os/fake/fake_hotkeys.hpp"
#include "os/fake/fake_notifier.hpp"
#include "os/fake/fake_overlay_window.hpp"
#include "os/fake/fake_screen.hpp"
#include "os/fake/fake_system.hpp"
#include "os/os.hpp"

namespace tulvo::os::fake {

class FakeSpawn final : public Spawn {
 public:
  Status run(const std::vector<std::string>& argv) override;
  Status start(const std::vector<std::string>& argv) override;
  Result<ProcessOutput> output(const std::vector<std::string>& argv) override;
  Status openDefault(const std::string& target) override;
  /// Recorded like the others; answers the canned output of argv[0] (see setOutput).
  Result<CaptureResult> capture(const CaptureRequest& r) override;
  /// Programs named by setOutput are "installed" at "/fake/bin/<name>"; others are not.
  std::string findProgram(const std::string& name) override;

  /// Every command seen, in order ("open" commands as {"<open>", target}).
  std::vector<std::vector<std::string>> calls() const;
  /// Canned output for a program name (argv[0]).
  void setOutput(const std::string& program, ProcessOutput out);
  /// Makes every call fail with this error while set.
  void setFailure(std::string error);

 private:
  Status record(std::vector<std::string> argv);
  mutable std::mutex mu_;
  std::vector<std::vector<std::string>> calls_;
  std::map<std::string, ProcessOutput> outputs_;
  std::string failure_;
};

class FakeDrives final : public Drives {
 public:
  explicit FakeDrives(std::vector<Drive> drives = {{"/", ""}}) : drives_(std::move(drives)) {}
  std::vector<Drive> systemDrives() override { return drives_; }
  std::vector<Drive> drives_;
};

/// Protection tied to a user name: another FakeSecrets with a different user cannot open it.
class FakeSecrets final : public Secrets {
 public:
  explicit FakeSecrets(std::string user = "me") : user_(std::move(user)) {}
  Result<std::string> protect(const std::string& plain) override;
  Result<std::string> unprotect(const std::string& blob) override;
  bool failProtect = false;

 private:
  std::string user_;
};

class FakeAutostart final : public Autostart {
 public:
  Status enable(const std::string& exePath) override;
  Status disable() override;
  bool isEnabled() override;
  std::string path() const;

 private:
  mutable std::mutex mu_;
  std::string path_;
};

/// Answers requests from a table keyed by URL; unknown URLs fail like an unreachable host.
class FakeHttpClient final : public HttpClient {
 public:
  Result<HttpResponse> send(const HttpRequest& req) override;
  void setResponse(const std::string& url, HttpResponse r);
  std::vector<HttpRequest> requests() const;

 private:
  mutable std::mutex mu_;
  std::map<std::string, HttpResponse> responses_;
  std::vector<HttpRequest> requests_;
};

/// Remembers the last registration per scheme.
class FakeUrlScheme final : public UrlScheme {
 public:
  Status registerScheme(const std::string& scheme, const std::string& exePath) override;
  std::string handler(const std::string& scheme) const;

 private:
  mutable std::mutex mu_;
  std::map<std::string, std::string> handlers_;
};

class FakeSingleInstance final : public SingleInstance {
 public:
  Result<std::unique_ptr<InstanceLock>> acquire(const std::string& name) override;
  Status send(const std::string& name, const std::string& message) override;
  std::vector<std::string> sent() const;

 private:
  mutable std::mutex mu_;
  std::map<std::string, std::function<void(const std::string&)>> held_;
  std::vector<std::string> sent_;
  friend class FakeLock;
};

/// A bundle of fakes; each member is also reachable with its concrete type.
struct FakeOs {
  std::shared_ptr<FakeSpawn> spawn = std::make_shared<FakeSpawn>();
  std::shared_ptr<FakeDrives> drives = std::make_shared<FakeDrives>();
  std::shared_ptr<FakeSecrets> secrets = std::make_shared<FakeSecrets>();
  std::shared_ptr<FakeAutostart> autostart = std::make_shared<FakeAutostart>();
  std::shared_ptr<FakeHttpClient> http = std::make_shared<FakeHttpClient>();
  std::shared_ptr<FakeSingleInstance> singleInstance = std::make_shared<FakeSingleInstance>();
  std::shared_ptr<FakeHotkeys> hotkeys = std::make_shared<FakeHotkeys>();
  std::shared_ptr<FakeTray> tray = std::make_shared<FakeTray>();
  std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
  std::shared_ptr<FakeNotifier> notifier = std::make_shared<FakeNotifier>();
  std::shared_ptr<FakeOverlayWindow> overlay = std::make_shared<FakeOverlayWindow>();
  std::shared_ptr<FakeAppSources> apps = std::make_shared<FakeAppSources>();
  std::shared_ptr<FakeIcons> icons = std::make_shared<FakeIcons>();
  std::shared_ptr<FakeDirReader> dirReader = std::make_shared<FakeDirReader>();
  std::shared_ptr<FakeScreen> screen = std::make_shared<FakeScreen>();
  std::shared_ptr<FakeNetwork> network = std::make_shared<FakeNetwork>();
  std::shared_ptr<FakeSystemInfo> system = std::make_shared<FakeSystemInfo>();
  std::shared_ptr<FakeStartupPrograms> startup = std::make_shared<FakeStartupPrograms>();
  std::shared_ptr<FakeServices> services = std::make_shared<FakeServices>();
  std::shared_ptr<FakeProcesses> processes = std::make_shared<FakeProcesses>();
  std::shared_ptr<FakeWindows> windows = std::make_shared<FakeWindows>();
  std::shared_ptr<FakeDisplays> displays = std::make_shared<FakeDisplays>();
  std::shared_ptr<FakeScreenCapture> capture = std::make_shared<FakeScreenCapture>();
  std::shared_ptr<FakeUrlScheme> urlScheme = std::make_shared<FakeUrlScheme>();
  std::shared_ptr<FakeVolume> volume = std::make_shared<FakeVolume>();
  std::shared_ptr<FakeWifiRadio> wifi = std::make_shared<FakeWifiRadio>();

  /// The capabilities as the bundle managers take. Shares the fakes above.
  std::shared_ptr<Os> os() const;
};

}  // namespace tulvo::os::fake
