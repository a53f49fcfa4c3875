#include "os/fake/fake_dir_reader.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace tulvo::os::fake {

namespace fs = std::filesystem;

void FakeDirReader::setBase(const std::string& base) {
  std::lock_guard lk(mu_);
  base_ = base;
}
std::string FakeDirReader::real(const std::string& path) const {
  std::lock_guard lk(mu_);
  return base_.empty() ? path : base_ + path;
}
void FakeDirReader::setHidden(const std::string& path) {
  std::lock_guard lk(mu_);
  hidden_.insert(path);
}
void FakeDirReader::setUnreadable(const std::string& path) {
  std::lock_guard lk(mu_);
  unreadable_.insert(path);
}
void FakeDirReader::setDevice(const std::string& path, uint64_t device) {
  std::lock_guard lk(mu_);
  devices_[path] = device;
}
void FakeDirReader::setBeforeList(std::function<void(const std::string&)> hook) {
  std::lock_guard lk(mu_);
  beforeList_ = std::move(hook);
}
int FakeDirReader::listCalls() const {
  std::lock_guard lk(mu_);
  return listCalls_;
}

uint64_t FakeDirReader::deviceOf(const std::string& path) const {
  uint64_t dev = 0;
  size_t best = 0;
  for (const auto& [p, d] : devices_) {
    bool under = path == p || (path.size() > p.size() && path.compare(0, p.size(), p) == 0 &&
                               (path[p.size()] == '/' || p.back() == '/'));
    if (under && p.size() >= best) {
      best = p.size();
      dev = d;
    }
  }
  return dev;
}

void FakeDirReader::fillMeta(DirEntry& e, const std::string& path) const {
  std::error_code ec;
  std::string realPath = this->real(path);
  auto st = fs::status(realPath, ec);
  if (ec) return;
  e.metaOk = true;
  e.kind = fs::is_directory(st)      ? EntryKind::kDir
           : fs::is_regular_file(st) ? EntryKind::kFile
                                     : EntryKind::kOther;
  if (e.kind == EntryKind::kFile) e.size = static_cast<int64_t>(fs::file_size(realPath, ec));
  auto t = fs::last_write_time(realPath, ec);
  if (!ec) {
    auto sys = std::chrono::file_clock::to_sys(t);
    e.modTime = std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count();
  }
  std::lock_guard lk(mu_);
  e.device = deviceOf(path);
  e.hidden = hidden_.count(path) > 0;
}

Result<std::vector<DirEntry>> FakeDirReader::list(const std::string& dir) {
  std::function<void(const std::string&)> hook;
  {
    std::lock_guard lk(mu_);
    ++listCalls_;
    hook = beforeList_;
    if (unreadable_.count(dir)) return fail(dir + ": permission denied");
  }
  if (hook) hook(dir);
  std::error_code ec;
  fs::directory_iterator it(real(dir), ec);
  if (ec) return fail(dir + ": " + ec.message());
  std::vector<DirEntry> out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    DirEntry e;
    e.name = it->path().filename().string();
    std::string full = dir.back() == '/' ? dir + e.name : dir + "/" + e.name;
    e.isLink = it->is_symlink(ec);
    fillMeta(e, full);
    out.push_back(std::move(e));
  }
  std::sort(out.begin(), out.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return out;
}

PathStat FakeDirReader::stat(const std::string& path) {
  PathStat r;
  std::error_code ec;
  auto st = fs::status(real(path), ec);
  if (ec || !fs::exists(st)) {
    r.status = ec && ec != std::errc::no_such_file_or_directory && !fs::exists(st) &&
                       ec != std::errc::not_a_directory
                   ? StatStatus::kFailed
                   : StatStatus::kNotFound;
    return r;
  }
  r.status = StatStatus::kOk;
  fillMeta(r.info, path);
  return r;
}

}  // namespace tulvo::os::fake
