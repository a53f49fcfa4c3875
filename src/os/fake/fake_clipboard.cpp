#include "os/fake/fake_clipboard.hpp"

namespace tulvo::os::fake {

Status FakeClipboard::openCheck() const {
  if (busy_) return fail(kClipboardOpenFailed);
  return ok();
}

uint64_t FakeClipboard::sequence() {
  std::lock_guard lk(mu_);
  return seq_;
}

bool FakeClipboard::available(ClipFormat f) {
  std::lock_guard lk(mu_);
  switch (f) {
    case ClipFormat::Text: return c_.text.has_value();
    case ClipFormat::Files: return c_.files.has_value();
    default: return c_.images.count(f) > 0;
  }
}

Result<std::string> FakeClipboard::readText() {
  std::lock_guard lk(mu_);
  if (auto st = openCheck(); !st) return fail(st.error());
  if (!c_.text) return fail("clipboard: no text");
  return *c_.text;
}

Result<std::vector<std::string>> FakeClipboard::readFiles() {
  std::lock_guard lk(mu_);
  if (auto st = openCheck(); !st) return fail(st.error());
  if (!c_.files) return fail("clipboard: no file drop");
  std::vector<std::string> out;
  for (const auto& p : *c_.files)
    if (!p.empty()) out.push_back(p);
  return out;
}

Result<std::string> FakeClipboard::readImageData(ClipFormat f) {
  std::lock_guard lk(mu_);
  if (auto st = openCheck(); !st) return fail(st.error());
  if (f != ClipFormat::Png && f != ClipFormat::Dib && f != ClipFormat::DibV5)
    return fail("clipboard: not an image data format");
  auto it = c_.images.find(f);
  if (it == c_.images.end()) return fail("clipboard: format not available");
  return it->second;
}

Status FakeClipboard::writeText(const std::string& text) {
  std::lock_guard lk(mu_);
  if (auto st = openCheck(); !st) return st;
  ++writes_;
  ++seq_;
  c_ = {};
  if (text.find('\0') != std::string::npos) return fail("clipboard: text holds a NUL character");
  c_.text = text;
  return ok();
}

Status FakeClipboard::writeFiles(const std::vector<std::string>& paths) {
  std::lock_guard lk(mu_);
  if (auto st = openCheck(); !st) return st;
  ++writes_;
  ++seq_;
  c_ = {};
  c_.files = paths;
  return ok();
}

Status FakeClipboard::writePng(const std::string& png) {
  std::lock_guard lk(mu_);
  if (auto st = openCheck(); !st) return st;
  ++writes_;
  ++seq_;
  c_ = {};
  c_.images[ClipFormat::Png] = png;
  return ok();
}

void FakeClipboard::copy(Contents c) {
  std::lock_guard lk(mu_);
  c_ = std::move(c);
  ++seq_;
}
void FakeClipboard::copyText(std::string text) {
  copy({.text = std::move(text), .files = {}, .images = {}});
}
void FakeClipboard::copyFiles(std::vector<std::string> paths) {
  copy({.text = {}, .files = std::move(paths), .images = {}});
}
void FakeClipboard::copyImage(ClipFormat f, std::string bytes) {
  Contents c;
  c.images[f] = std::move(bytes);
  copy(std::move(c));
}
void FakeClipboard::addImage(ClipFormat f, std::string bytes) {
  std::lock_guard lk(mu_);
  c_.images[f] = std::move(bytes);
  ++seq_;
}

FakeClipboard::Contents FakeClipboard::contents() const {
  std::lock_guard lk(mu_);
  return c_;
}
int FakeClipboard::writes() const {
  std::lock_guard lk(mu_);
  return writes_;
}
void FakeClipboard::setBusy(bool busy) {
  std::lock_guard lk(mu_);
  busy_ = busy;
}

}  // namespace tulvo::os::fake
