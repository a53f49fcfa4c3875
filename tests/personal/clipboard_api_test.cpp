#include "personal/clipboard_api.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "core/strutil.hpp"
#include "personal/clip_fixture.hpp"

namespace tulvo::personal::test {
namespace {

class PasteTest : public ClipTest {
 protected:
  os::fake::FakeClipboard cb;
  std::unique_ptr<ClipboardManager> mgr = make();
  fs::path oldCwd = fs::current_path();
  // Windows-style names are plain relative names here; work inside the temp home.
  void SetUp() override { fs::current_path(tempHome.home()); }
  void TearDown() override { fs::current_path(oldCwd); }
};

TEST_F(PasteTest, PasteOffersExistingPathsAsFiles) {
  fs::create_directories("C:\\Windows");
  fs::create_directories("\\\\server\\share");
  fs::path real = tempHome.home() / "real.txt";
  ASSERT_TRUE(writeFile(real, "x"));
  struct Case {
    std::string content;
    bool asFile;
  };
  for (const Case& c : std::vector<Case>{
           {"C:\\Windows", true},
           {"C:\\does-not-exist", false},
           {"\\\\server\\share", true},
           {"\\\\server\\gone", false},
           {real.string(), true},
           {"just text", false},
           {"C:", false},
       }) {
    ASSERT_TRUE(pasteClipboardEntry(cb, mgr.get(), c.content)) << c.content;
    auto got = cb.contents();
    if (c.asFile) {
      ASSERT_TRUE(got.files) << c.content;
      EXPECT_EQ(*got.files, std::vector<std::string>{c.content});
      EXPECT_FALSE(got.text);
    } else {
      EXPECT_EQ(got.text, c.content);
      EXPECT_FALSE(got.files);
    }
  }
  EXPECT_TRUE(mgr->paused());
}

TEST_F(PasteTest, PasteWithoutManagerStillWritesAndReportsErrors) {
  ASSERT_TRUE(pasteClipboardEntry(cb, nullptr, "hello"));
  EXPECT_EQ(cb.contents().text, "hello");
  cb.setBusy(true);
  auto st = pasteClipboardEntry(cb, nullptr, "again");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), "OpenClipboard failed");
  cb.setBusy(false);
  EXPECT_FALSE(setClipboardText(cb, std::string("a\0b", 3)));
  EXPECT_FALSE(cb.contents().text);  // emptied, nothing set
}

TEST_F(PasteTest, PasteImageWritesTempPngAsFileDrop) {
  fs::path temp = tempHome.home() / "tmp";
  fs::create_directories(temp);
  auto bad = pasteClipboardImage(cb, mgr.get(), "not*base64!", temp);
  EXPECT_FALSE(bad);
  EXPECT_EQ(cb.writes(), 0);
  EXPECT_TRUE(mgr->paused());

  // A link left under the file name by someone else is replaced, never written through.
  fs::path victim = tempHome.home() / "victim";
  ASSERT_TRUE(writeFile(victim, "keep"));
  fs::create_symlink(victim, temp / "tulvo_clip_img.png");
  ASSERT_TRUE(pasteClipboardImage(cb, mgr.get(), base64Encode("PNGDATA"), temp));
  EXPECT_EQ(*readFile(victim), "keep");
  EXPECT_FALSE(fs::is_symlink(temp / "tulvo_clip_img.png"));
  EXPECT_EQ(*readFile(temp / "tulvo_clip_img.png"), "PNGDATA");
  EXPECT_EQ(*cb.contents().files, std::vector<std::string>{(temp / "tulvo_clip_img.png").string()});
  // Overwrites the previous one.
  ASSERT_TRUE(pasteClipboardImage(cb, mgr.get(), base64Encode("NEWER"), temp));
  EXPECT_EQ(*readFile(temp / "tulvo_clip_img.png"), "NEWER");
}

TEST(ClipboardPins, NamesAndItems) {
  struct Case {
    std::string text, name;
  };
  std::string e = "\xC3\xA9";  // é, two bytes
  for (const Case& c : std::vector<Case>{
           {std::string(40, 'a'), std::string(40, 'a')},
           {std::string(41, 'a'), std::string(40, 'a') + "…"},
           {std::string(38, 'a') + e, std::string(38, 'a') + e},    // 40 bytes: kept whole
           {std::string(39, 'a') + e,
            std::string(39, 'a') + "…"},  // 41: cut before the split character
       }) {
    auto q = clipboardPin(c.text);
    EXPECT_EQ(q.name, c.name) << c.text;
    EXPECT_EQ(q.path, c.text);
    EXPECT_EQ(q.icon, "📌");
    EXPECT_EQ(q.category, "clip_pin");
  }
  std::vector<QuickAction> qa = {
      clipboardPin("one"), {"App", "🚀", "app", "/usr/bin/app", ""}, clipboardPin("two")};
  auto items = clipboardPinItems(qa);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0], (Item{"one", "Pinned clipboard", "one", "📌", "calc", "", ""}));
  EXPECT_EQ(items[1].path, "two");
}

}  // namespace
}  // namespace tulvo::personal::test
