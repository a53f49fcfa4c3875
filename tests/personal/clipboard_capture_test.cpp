#include "personal/clipboard_capture.hpp"

#include <gtest/gtest.h>

#include "core/logger.hpp"
#include "core/strutil.hpp"
#include "personal/clip_fixture.hpp"
#include "personal/clipboard_api.hpp"
#include "personal/dib.hpp"

namespace tulvo::personal::test {
namespace {

using namespace std::chrono_literals;
using os::ClipFormat;

class CaptureTest : public ClipTest {
 protected:
  std::shared_ptr<os::fake::FakeClipboard> cb = std::make_shared<os::fake::FakeClipboard>();
  std::unique_ptr<ClipboardManager> mgr = make();
  fs::path temp = tempHome.home() / "tmp";
  std::vector<std::chrono::milliseconds> waits;
  std::function<void(size_t)>
      onWait;  // runs after the n-th wait (1-based), to change the clipboard
  std::unique_ptr<ClipboardMonitor> mon;

  void SetUp() override {
    fs::create_directories(temp);
    mon = std::make_unique<ClipboardMonitor>(
        *mgr, cb,
        [this](std::chrono::milliseconds d) {
          clock.advance(d);
          waits.push_back(d);
          if (onWait) onWait(waits.size());
          return false;
        },
        temp);
    mon->begin();
  }
  std::vector<std::string> contents() {
    std::vector<std::string> out;
    for (const auto& e : mgr->getHistory()) out.push_back(e.content);
    return out;
  }
  fs::path file(const std::string& name, const std::string& bytes = "data") {
    fs::path p = tempHome.home() / "files" / name;
    fs::create_directories(p.parent_path());
    EXPECT_TRUE(writeFile(p, bytes));
    return p;
  }
  static std::string pngOf(uint8_t r, uint8_t g, uint8_t b, int w = 2) {
    RgbaImage img;
    img.width = w;
    img.height = 1;
    for (int i = 0; i < w; ++i) img.rgba.insert(img.rgba.end(), {r, g, b, 255});
    return *encodePng(img);
  }
};

TEST_F(CaptureTest, CaptureTextDuplicatesOnlyWhenConsecutive) {
  EXPECT_FALSE(mon->tick());  // nothing changed yet
  for (const char* t : {"A", "A", "B", "A"}) {
    cb->copyText(t);
    EXPECT_TRUE(mon->tick());
  }
  EXPECT_EQ(contents(), (std::vector<std::string>{"A", "B", "A"}));
  auto e = mgr->getHistory()[0];
  EXPECT_EQ(e.type, "text");
  EXPECT_EQ(e.id, "clip_" + std::to_string(clock.unixMillis()));
  EXPECT_EQ(e.timestamp, clock.unixSeconds());
  // Settle (300) then 1.2 s of polls for a late image.
  waits.clear();
  cb->copyText("C");
  mon->tick();
  std::vector<std::chrono::milliseconds> want{300ms};
  want.insert(want.end(), 24, ClipboardMonitor::kPoll);
  EXPECT_EQ(waits, want);
}

TEST_F(CaptureTest, CopiesASecondApartAreAllRecordedInOrderAndSoon) {
  // Polled as run() does; the clipboard changes on a timeline of its own while the monitor waits.
  const int64_t start = clock.unixMillis();
  int made = 0;
  auto copies = [&] {
    while (made < 6 && clock.unixMillis() - start >= made * 1000)
      cb->copyText("copy " + std::to_string(made++));
  };
  onWait = [&](size_t) { copies(); };
  copies();
  while (clock.unixMillis() - start < 9000) {
    clock.advance(ClipboardMonitor::kPoll);
    copies();
    mon->tick();
  }
  EXPECT_EQ(contents(),
            (std::vector<std::string>{"copy 5", "copy 4", "copy 3", "copy 2", "copy 1", "copy 0"}));
  // A copy lands once it has settled and no image followed it, or as soon as the next copy comes.
  auto h = mgr->getHistory();
  for (size_t i = 0; i < h.size(); ++i) {
    int64_t copied = start + int64_t(h.size() - 1 - i) * 1000;
    int64_t landed = std::stoll(h[i].id.substr(5));
    int64_t bound =
        i == 0 ? 300 + ClipboardMonitor::kImageWait.count() : 1000;  // the last one waits it out
    EXPECT_LE(landed - copied, bound + 2 * ClipboardMonitor::kPoll.count()) << h[i].content;
  }
}

TEST_F(CaptureTest, CaptureWaitsForTheClipboardToSettle) {
  cb->copyText("first");
  onWait = [&](size_t n) {
    if (n == 1) cb->copyText("second");
  };
  mon->tick();
  EXPECT_EQ(contents(), std::vector<std::string>{"second"});

  // Never settles: six checks, a final 500 ms wait, then whatever is there is taken.
  waits.clear();
  cb->copyText("x0");
  int k = 0;
  onWait = [&](size_t n) {
    if (n <= 6) cb->copyText("x" + std::to_string(++k));
  };
  mon->tick();
  ASSERT_GE(waits.size(), 7u);
  EXPECT_EQ(
      std::vector(waits.begin(), waits.begin() + 7),
      (std::vector<std::chrono::milliseconds>{300ms, 300ms, 300ms, 300ms, 300ms, 300ms, 500ms}));
  EXPECT_EQ(contents()[0], "x6");
  EXPECT_FALSE(mon->tick());  // the last change was taken as seen
}

TEST_F(CaptureTest, CapturePauseAbsorbsChanges) {
  ASSERT_TRUE(pasteClipboardEntry(*cb, mgr.get(), "vault password"));
  EXPECT_FALSE(mon->tick());
  clock.advance(3s);
  EXPECT_FALSE(mon->tick());  // the change made during the pause stays absorbed
  EXPECT_EQ(mgr->size(), 0u);
  cb->copyText("after the pause");
  EXPECT_TRUE(mon->tick());
  EXPECT_EQ(contents(), std::vector<std::string>{"after the pause"});

  // A pause that starts while a change settles cancels its capture.
  cb->copyText("during");
  onWait = [&](size_t) { mgr->pauseMonitor(); };
  EXPECT_FALSE(mon->tick());
  EXPECT_EQ(mgr->size(), 1u);
}

TEST_F(CaptureTest, CaptureTextPreviewAndCategory) {
  std::string longText(200, 'a');
  std::string accents = "a" + std::string(100 * 2, '\0');
  for (size_t i = 1; i < accents.size(); i += 2)
    accents[i] = char(0xC3), accents[i + 1] = char(0xA9);  // é
  std::string secret = "token: xoxb-123 password: hunter2";
  for (const auto& t : {longText, accents, std::string("https://example.org"), secret}) {
    cb->copyText(t);
    mon->tick();
  }
  auto h = mgr->getHistory();
  ASSERT_EQ(h.size(), 4u);
  EXPECT_EQ(h[3].preview, std::string(120, 'a') + "…");
  EXPECT_EQ(h[3].content, longText);
  EXPECT_EQ(h[2].preview, accents.substr(0, 119) + "…");  // cut before the split character
  EXPECT_EQ(h[1].category, "link");
  EXPECT_EQ(h[0].category, "sensitive");
  EXPECT_EQ(clipboardPreview("short"), "short");
  EXPECT_EQ(clipboardPreview(std::string(120, 'b')), std::string(120, 'b'));
}

TEST_F(CaptureTest, CaptureNeverLogsSensitiveText) {
  initLogger(dir, clock);
  cb->copyText("password: hunter2-swordfish");
  mon->tick();
  closeLogger();
  ASSERT_EQ(mgr->size(), 1u);
  auto log = readFile(dir / "tulvo.log");
  ASSERT_TRUE(log);
  EXPECT_NE(log->find("clipboard: addEntry"), std::string::npos);
  EXPECT_EQ(log->find("hunter2"), std::string::npos);
}

TEST_F(CaptureTest, CaptureFilesOneEntryEachNewestLast) {
  auto photo = file("photo.JPG", "jpegbytes");
  auto song = file("song.flac", "flac");
  auto movie = file("clip.MKV");
  auto shortcut = file("tool.lnk");
  auto key = file("apikey.txt");
  cb->copyFiles({"/no/such/pic.png", photo.string(), song.string(), movie.string(),
                 shortcut.string(), key.string(),
                 "/no/such/file.doc"});  // an image that cannot be read is skipped
  mon->tick();
  auto h = mgr->getHistory();
  ASSERT_EQ(h.size(), 6u);
  struct Want {
    std::string type, category, preview;
  };
  std::vector<Want> want = {{"text", "file", "file.doc"},   {"text", "sensitive", "apikey.txt"},
                            {"text", "link", "tool.lnk"},   {"text", "video", "clip.MKV"},
                            {"text", "music", "song.flac"}, {"image", "image", "photo.JPG"}};
  std::set<std::string> ids;
  for (size_t i = 0; i < h.size(); ++i) {
    EXPECT_EQ(h[i].type, want[i].type) << i;
    EXPECT_EQ(h[i].category, want[i].category) << i;
    EXPECT_EQ(h[i].preview, want[i].preview) << i;
    ids.insert(h[i].id);
  }
  EXPECT_EQ(ids.size(), 6u);
  EXPECT_EQ(h[4].content, song.string());
  EXPECT_EQ(h[4].metadata, song.string());
  EXPECT_EQ(h[4].fileSize, 4);
  EXPECT_EQ(h[0].fileSize, 0);  // unreadable
  // The photo became a copy in clip_images named after its ID, extension lower-cased.
  auto photoEntry = mgr->filterByCategory("image")[0];
  std::string name = "clip_" + photoEntry.id.substr(5) + ".jpg";
  EXPECT_EQ(*readFile(img(name)), "jpegbytes");
  EXPECT_EQ(photoEntry.fileSize, 9);
  EXPECT_EQ(photoEntry.metadata, photo.string());
  EXPECT_EQ(mgr->getImagePath(photoEntry.id), img(name).string());

  // Copying the newest path again is skipped; the program's own temp files are never taken.
  auto own = temp / "tulvo_clip_img.png";
  ASSERT_TRUE(writeFile(own, "png"));
  cb->copyFiles({"/no/such/file.doc", own.string(), (temp / "tulvo_drag_1.png").string()});
  mon->tick();
  EXPECT_EQ(mgr->size(), 6u);
}

TEST_F(CaptureTest, CaptureFilesWinOverTextAndImage) {
  auto doc = file("notes.txt");
  os::fake::FakeClipboard::Contents c;
  c.files = std::vector<std::string>{doc.string()};
  c.text = "notes.txt";
  c.images[ClipFormat::Png] = pngOf(1, 2, 3);
  cb->copy(c);
  mon->tick();
  EXPECT_EQ(contents(), std::vector<std::string>{doc.string()});
}

TEST_F(CaptureTest, CaptureImagesFromPngOrDib) {
  std::string png = pngOf(10, 20, 30);
  cb->copyImage(ClipFormat::Png, png);
  mon->tick();
  auto h = mgr->getHistory();
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0].preview, "Screenshot");
  EXPECT_EQ(h[0].category, "image");
  EXPECT_EQ(h[0].fileSize, int64_t(png.size()));
  EXPECT_EQ(*readFile(img("clip_" + h[0].id.substr(5) + ".png")), png);

  // Same size as the newest image: taken for the same picture.
  cb->copyImage(ClipFormat::Png, pngOf(99, 99, 99));
  mon->tick();
  EXPECT_EQ(mgr->size(), 1u);

  // A 24-bit bottom-up DIB is converted.
  std::string dib(40, '\0');
  dib[0] = 40, dib[4] = 1, dib[8] = 1, dib[12] = 1, dib[14] = 24;
  dib += std::string("\x05\x06\x07\x00", 4);
  cb->copyImage(ClipFormat::Dib, dib);
  mon->tick();
  ASSERT_EQ(mgr->size(), 2u);
  auto stored = readFile(img("clip_" + mgr->getHistory()[0].id.substr(5) + ".png"));
  ASSERT_TRUE(stored);
  auto decoded = decodePng(*stored);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->rgba, (std::vector<uint8_t>{7, 6, 5, 255}));

  // A bad PNG block falls through to the DIB beside it.
  os::fake::FakeClipboard::Contents both;
  both.images[ClipFormat::Png] = "not png at all";
  std::string dib2 = dib.substr(0, 40) + std::string(8, '\x40');
  dib2[4] = 2;  // a wider picture, so not a same-size duplicate
  both.images[ClipFormat::DibV5] = dib2;
  cb->copy(both);
  mon->tick();
  EXPECT_EQ(mgr->size(), 3u);
}

TEST_F(CaptureTest, CaptureImageThatAppearsAfterText) {
  cb->copyText("caption");
  onWait = [&](size_t n) {
    if (n == 3) cb->addImage(ClipFormat::Png, pngOf(1, 1, 1, 5));
  };
  mon->tick();
  auto h = mgr->getHistory();
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0].type, "image");
}

TEST_F(CaptureTest, CaptureUnreadableImageOrBusyClipboardRecordsNothing) {
  cb->copyImage(ClipFormat::Dib, std::string(12, 'x'));
  waits.clear();
  mon->tick();
  EXPECT_EQ(mgr->size(), 0u);
  EXPECT_EQ(std::count(waits.begin(), waits.end(), 400ms), 3);  // three attempts

  cb->copyImage(ClipFormat::Bitmap, "");  // a bitmap without a DIB to read
  mon->tick();
  cb->setBusy(true);
  cb->copyText("held open by another program");
  mon->tick();
  EXPECT_EQ(mgr->size(), 0u);
}

TEST_F(CaptureTest, CaptureSkipsTheProgramsOwnPaste) {
  auto dropped = pasteClipboardImage(*cb, mgr.get(), base64Encode(pngOf(4, 5, 6)), temp);
  ASSERT_TRUE(dropped);
  clock.advance(5s);
  // Even outside the pause, the program's own temporary file is never recorded.
  mon->captureFiles();
  EXPECT_EQ(mgr->size(), 0u);
}

TEST(CaptureRules, MediaAndNames) {
  struct Case {
    std::string path, base, ext, category;
    bool image;
  };
  for (const Case& c : std::vector<Case>{
           {"C:\\Music\\Song.MP3", "Song.MP3", ".mp3", "music", false},
           {"/home/u/a.b/movie.webm", "movie.webm", ".webm", "video", false},
           {"C:\\x\\site.url", "site.url", ".url", "link", false},
           {"/home/u/README", "README", "", "file", false},
           {"/p/pic.WebP", "pic.WebP", ".webp", "file", true},
           {"C:/mixed\\sep/icon.ico", "icon.ico", ".ico", "file", true},
       }) {
    EXPECT_EQ(pathBaseName(c.path), c.base) << c.path;
    EXPECT_EQ(lowerExtension(c.base), c.ext) << c.path;
    EXPECT_EQ(isImageExtension(c.ext), c.image) << c.path;
    if (!c.image) {
      EXPECT_EQ(mediaCategory(c.ext), c.category) << c.path;
    }
  }
}

}  // namespace
}  // namespace tulvo::personal::test
