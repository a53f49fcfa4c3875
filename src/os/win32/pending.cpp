// Capabilities still to be written for Windows answer an error.
#include "os/win32/win32_os.hpp"

namespace tulvo::os {
namespace {
// Answers the capability interfaces with fixed results and keeps no state. Calls whose return type
// can carry an error fail, the clipboard ones with kClipboardUnavailable and the rest with the
// text given here; the others return an empty, false or zero value. A caller of those cannot tell
// an absent capability from a real lack of results.
Status notYet() { return fail("not available on Windows yet"); }
class H final : public HttpClient {
 public:
  // The error is taken out and wrapped again because a Status has no HttpResponse to convert into
  // this Result.
  Result<HttpResponse> send(const HttpRequest&) override { return std::unexpected(notYet().error()); }
};
class C final : public Clipboard {
 public:
  // The number is constant, so comparing two readings never shows a clipboard change.
  uint64_t sequence() override { return 0; }
  bool available(ClipFormat) override { return false; }
  Result<std::string> readText() override { return fail(kClipboardUnavailable); }
  Result<std::vector<std::string>> readFiles() override { return fail(kClipboardUnavailable); }
  Result<std::string> readImageData(ClipFormat) override { return fail(kClipboardUnavailable); }
  Status writeText(const std::string&) override { return fail(kClipboardUnavailable); }
  Status writeFiles(const std::vector<std::string>&) override { return fail(kClipboardUnavailable); }
  Status writePng(const std::string&) override { return fail(kClipboardUnavailable); }
};
class N final : public Notifier {
 public:
  Status notify(const std::string&, const std::string&) override { return notYet(); }
  Status beep() override { return notYet(); }
};
class A final : public AppSources {
 public:
  std::vector<AppCandidate> shortcuts() override { return {}; }
  std::vector<AppCandidate> appList() override { return {}; }
  std::vector<AppCandidate> programs() override { return {}; }
};
class I final : public Icons {
 public:
  // The empty braces mean nullopt here, but an empty string in themeIconPng.
  std::optional<IconBitmap> extract(const std::string&, IconExtractor) override { return {}; }
  std::string themeIconPng(const std::string&) override { return {}; }
};
class D final : public DirReader {
 public:
  Result<std::vector<DirEntry>> list(const std::string&) override { return std::unexpected(notYet().error()); }
  PathStat stat(const std::string&) override { return {}; }
};
}  // namespace
std::shared_ptr<HttpClient> makeWinHttpClient() { return std::make_shared<H>(); }
std::shared_ptr<Clipboard> makeWin32Clipboard() { return std::make_shared<C>(); }
std::shared_ptr<Notifier> makeWin32Notifier() { return std::make_shared<N>(); }
std::shared_ptr<AppSources> makeWin32AppSources() { return std::make_shared<A>(); }
std::shared_ptr<Icons> makeWin32Icons() { return std::make_shared<I>(); }
std::shared_ptr<DirReader> makeWin32DirReader() { return std::make_shared<D>(); }
}  // namespace tulvo::os
