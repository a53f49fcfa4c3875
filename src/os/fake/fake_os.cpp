#include "os/fake/fake_os.hpp"

namespace tulvo::os::fake {

Status FakeSpawn::record(std::vector<std::string> argv) {
  std::lock_guard lk(mu_);
  calls_.push_back(std::move(argv));
  if (!failure_.empty()) return fail(failure_);
  return ok();
}
Status FakeSpawn::run(const std::vector<std::string>& argv) { return record(argv); }
Status FakeSpawn::start(const std::vector<std::string>& argv) { return record(argv); }
Status FakeSpawn::openDefault(const std::string& target) { return record({"<open>", target}); }
Result<ProcessOutput> FakeSpawn::output(const std::vector<std::string>& argv) {
  if (auto st = record(argv); !st) return fail(st.error());
  std::lock_guard lk(mu_);
  auto it = outputs_.find(argv.empty() ? "" : argv[0]);
  if (it == outputs_.end()) return ProcessOutput{0, ""};
  return it->second;
}
Result<CaptureResult> FakeSpawn::capture(const CaptureRequest& r) {
  auto out = output(r.argv);
  if (!out) return fail(out.error());
  return CaptureResult{out->output, out->exitCode, false};
}
std::string FakeSpawn::findProgram(const std::string& name) {
  std::lock_guard lk(mu_);
  return outputs_.contains(name) ? "/fake/bin/" + name : "";
}
std::vector<std::vector<std::string>> FakeSpawn::calls() const {
  std::lock_guard lk(mu_);
  return calls_;
}
void FakeSpawn::setOutput(const std::string& program, ProcessOutput out) {
  std::lock_guard lk(mu_);
  outputs_[program] = std::move(out);
}
void FakeSpawn::setFailure(std::string error) {
  std::lock_guard lk(mu_);
  failure_ = std::move(error);
}

Result<std::string> FakeSecrets::protect(const std::string& plain) {
  if (failProtect) return fail("protect: unavailable");
  std::string out = "FAKE:" + user_ + ":";
  for (char c : plain) out += char(c ^ 0x5A ^ char(user_.size()));
  return out;
}
Result<std::string> FakeSecrets::unprotect(const std::string& blob) {
  std::string prefix = "FAKE:" + user_ + ":";
  if (blob.rfind(prefix, 0) != 0) return fail("unprotect: the value was protected by another user");
  std::string out;
  for (size_t i = prefix.size(); i < blob.size(); ++i)
    out += char(blob[i] ^ 0x5A ^ char(user_.size()));
  return out;
}

Status FakeAutostart::enable(const std::string& exePath) {
  std::lock_guard lk(mu_);
  path_ = exePath;
  return ok();
}
Status FakeAutostart::disable() {
  std::lock_guard lk(mu_);
  path_.clear();
  return ok();
}
bool FakeAutostart::isEnabled() {
  std::lock_guard lk(mu_);
  return !path_.empty();
}
std::string FakeAutostart::path() const {
  std::lock_guard lk(mu_);
  return path_;
}

Status FakeUrlScheme::registerScheme(const std::string& scheme, const std::string& exePath) {
  std::lock_guard lk(mu_);
  handlers_[scheme] = exePath;
  return ok();
}
std::string FakeUrlScheme::handler(const std::string& scheme) const {
  std::lock_guard lk(mu_);
  auto it = handlers_.find(scheme);
  return it == handlers_.end() ? std::string() : it->second;
}

Result<HttpResponse> FakeHttpClient::send(const HttpRequest& req) {
  std::lock_guard lk(mu_);
  requests_.push_back(req);
  auto it = responses_.find(req.url);
  if (it == responses_.end()) return fail("http: couldn't connect to server");
  return it->second;
}
void FakeHttpClient::setResponse(const std::string& url, HttpResponse r) {
  std::lock_guard lk(mu_);
  responses_[url] = std::move(r);
}
std::vector<HttpRequest> FakeHttpClient::requests() const {
  std::lock_guard lk(mu_);
  return requests_;
}

class FakeLock final : public InstanceLock {
 public:
  FakeLock(FakeSingleInstance& owner, std::string name) : owner_(owner), name_(std::move(name)) {}
  ~FakeLock() override {
    std::lock_guard lk(owner_.mu_);
    owner_.held_.erase(name_);
  }
  void serve(std::function<void(const std::string&)> onMessage) override {
    std::lock_guard lk(owner_.mu_);
    owner_.held_[name_] = std::move(onMessage);
  }

 private:
  FakeSingleInstance& owner_;
  std::string name_;
};

Result<std::unique_ptr<InstanceLock>> FakeSingleInstance::acquire(const std::string& name) {
  std::lock_guard lk(mu_);
  if (held_.count(name)) return std::unique_ptr<InstanceLock>();
  held_[name] = nullptr;
  return std::unique_ptr<InstanceLock>(std::make_unique<FakeLock>(*this, name));
}
Status FakeSingleInstance::send(const std::string& name, const std::string& message) {
  std::function<void(const std::string&)> cb;
  {
    std::lock_guard lk(mu_);
    auto it = held_.find(name);
    if (it == held_.end()) return fail("connect: no instance");
    sent_.push_back(message);
    cb = it->second;
  }
  if (cb) cb(message);
  return ok();
}
std::vector<std::string> FakeSingleInstance::sent() const {
  std::lock_guard lk(mu_);
  return sent_;
}

std::shared_ptr<Os> FakeOs::os() const {
  auto o = std::make_shared<Os>();
  o->spawn = spawn;
  o->drives = drives;
  o->secrets = secrets;
  o->autostart = autostart;
  o->http = http;
  o->singleInstance = singleInstance;
  o->hotkeys = hotkeys;
  o->tray = tray;
  o->clipboard = clipboard;
  o->notifier = notifier;
  o->overlay = overlay;
  o->apps = apps;
  o->icons = icons;
  o->dirReader = dirReader;
  o->screen = screen;
  o->network = network;
  o->system = system;
  o->startup = startup;
  o->services = services;
  o->processes = processes;
  o->windows = windows;
  o->displays = displays;
  o->capture = capture;
  o->urlScheme = urlScheme;
  o->volume = volume;
  o->wifi = wifi;
  return o;
}

}  // namespace tulvo::os::fake
