#pragma once
// Shared set-up of the clipboard tests: a manager over a temp data folder, a fake clock and fake
// secrets, and helpers to build entries and image files.
#include <filesystem>
#include <memory>
#include <string>

#include "core/clock.hpp"
#include "core/fileutil.hpp"
#include "core/strutil.hpp"
#include "os/fake/fake_os.hpp"
#include "personal/clipboard.hpp"
#include "support/temp_home.hpp"

namespace tulvo::personal::test {

namespace fs = std::filesystem;

class ClipTest : public tulvo::test::TempHomeTest {
 protected:
  FakeClock clock{1'700'000'000'000};
  std::shared_ptr<os::fake::FakeSecrets> secrets = std::make_shared<os::fake::FakeSecrets>();
  fs::path dir = tempHome.dataDir();

  std::unique_ptr<ClipboardManager> make(int maxItems = 500) {
    return std::make_unique<ClipboardManager>(dir, maxItems, secrets, clock);
  }
  static ClipboardEntry text(const std::string& id, const std::string& content,
                             const std::string& cat = "text") {
    ClipboardEntry e;
    e.id = id;
    e.type = "text";
    e.category = cat;
    e.content = content;
    e.preview = content;
    e.timestamp = 1'700'000'000;
    return e;
  }
  ClipboardEntry image(const std::string& id, const std::string& bytes) {
    ClipboardEntry e;
    e.id = id;
    e.type = "image";
    e.category = "image";
    e.content = id + ".png";
    e.preview = "Screenshot";
    e.fileSize = int64_t(bytes.size());
    e.timestamp = 1'700'000'000;
    fs::create_directories(dir / "clip_images");
    (void)writeFile(dir / "clip_images" / e.content, bytes);
    return e;
  }
  fs::path img(const std::string& name) const { return dir / "clip_images" / name; }
  static std::string base64Decoded(const std::string& text) {
    std::string out;
    return base64Decode(text, out) ? out : std::string();
  }
};

}  // namespace tulvo::personal::test
