#include "personal/clipboard.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/dpapi.hpp"
#include "core/strutil.hpp"
#include "personal/clip_fixture.hpp"

namespace tulvo::personal::test {
namespace {

json storedArray(const std::vector<ClipboardEntry>& v) {
  json a = json::array();
  for (const auto& e : v) a.push_back(e);
  return a;
}

TEST(ClipboardCategory, TextRules) {
  struct Case {
    std::string text, category;
  };
  for (const Case& c : std::vector<Case>{
           {"C:\\Temp\\a.txt", "file"},
           {"D:/data", "file"},
           {"\\\\server\\share", "file"},
           {"https://example.org/x", "link"},
           {"  HTTP://EXAMPLE.ORG  ", "link"},
           {"www.example.org", "link"},
           {"#ff8800", "color"},
           {"#abc", "color"},
           {"#ff8800cc", "color"},
           {"rgb(1,2,3)", "color"},
           {"HSL(10, 20%, 30%)", "color"},
           {"#hashtag", "text"},
           {"x => x+1", "code"},
           {"#include <stdio.h>", "code"},
           {"if (a) b", "code"},
           {"Return values", "text"},  // the markers are case-sensitive
           {"hello world", "text"},
           {"", "text"},
       }) {
    EXPECT_EQ(detectTextCategory(c.text), c.category) << c.text;
  }
}

TEST(ClipboardCategory, CredentialPatterns) {
  for (std::string s : {"sk_live_abc",
                        "sk_test_abc",
                        "pk_live_abc",
                        "pk_test_abc",
                        "sk-proj-123",
                        "my task-list for today",
                        "desk-top",
                        "ghp_abc",
                        "gho_abc",
                        "ghu_abc",
                        "ghs_abc",
                        "ghr_abc",
                        "xoxb-1",
                        "xoxp-1",
                        "xoxs-1",
                        "Authorization: Basic x",
                        "BEARER token",
                        "-----BEGIN RSA PRIVATE KEY-----",
                        "-----BEGIN OPENSSH PRIVATE KEY-----",
                        "-----BEGIN PRIVATE KEY-----",
                        "Password: hunter2",
                        "passwd: x",
                        "AWS_SECRET_KEY=1",
                        "api_key=1",
                        "C:\\keys\\apikey.txt"})
    EXPECT_TRUE(isSensitiveContent(s)) << s;
  for (std::string s : {"hello world", "-----BEGIN PUBLIC KEY-----", "bearer", "sk_", "task list"})
    EXPECT_FALSE(isSensitiveContent(s)) << s;
}

TEST_F(ClipTest, ClipboardAddMarksSensitiveTextAndFilePaths) {
  auto m = make();
  m->addEntry(text("clip_1", "see the task-list"));
  auto file = text("clip_2", "C:\\secrets\\apikey.txt", "file");
  file.metadata = file.content;
  m->addEntry(file);
  m->addEntry(image("clip_3", "PNGDATA-sk-"));  // images are never tested
  auto h = m->getHistory();
  ASSERT_EQ(h.size(), 3u);
  EXPECT_EQ(h[0].category, "image");
  EXPECT_EQ(h[1].category, "sensitive");
  EXPECT_EQ(h[2].category, "sensitive");
}

TEST_F(ClipTest, ClipboardSaveWritesIndentedJsonAndBackup) {
  auto m = make();
  auto e = text("clip_1", "first");
  m->addEntry(e);
  auto raw = readFile(dir / "clipboard.json");
  ASSERT_TRUE(raw);
  EXPECT_EQ(
      *raw,
      "[\n  {\n    \"id\": \"clip_1\",\n    \"type\": \"text\",\n    \"category\": \"text\",\n"
      "    \"content\": \"first\",\n    \"preview\": \"first\",\n    \"timestamp\": 1700000000\n  "
      "}\n]");
  struct stat st{};
  ASSERT_EQ(stat((dir / "clipboard.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(fs::exists(dir / "clipboard.json.bak"));
  m->addEntry(text("clip_2", "second"));
  auto bak = readFile(dir / "clipboard.json.bak");
  ASSERT_TRUE(bak);
  EXPECT_EQ(*bak, *raw);
  EXPECT_FALSE(fs::exists(dir / "clipboard.json.tmp"));
}

TEST_F(ClipTest, ClipboardSensitiveEntriesAreStoredProtected) {
  auto m = make();
  m->addEntry(text("clip_1", "password: hunter2"));
  m->addEntry(text("clip_2", "ordinary"));
  auto raw = readFile(dir / "clipboard.json");
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->find("hunter2"), std::string::npos);
  EXPECT_NE(raw->find("\"content\": \"dpapi:"), std::string::npos);
  EXPECT_NE(raw->find("ordinary"), std::string::npos);
  EXPECT_EQ(make()->getHistory()[1].content, "password: hunter2");
  EXPECT_EQ(make()->searchClipboard("hunter2", "").size(), 1u);

  // Another user's protected value stays as it is; nothing breaks.
  secrets = std::make_shared<os::fake::FakeSecrets>("someone-else");
  auto other = make();
  ASSERT_EQ(other->size(), 2u);
  EXPECT_TRUE(startsWith(other->getHistory()[1].content, "dpapi:"));

  // Without working protection the secret stays in memory but is not written.
  secrets = std::make_shared<os::fake::FakeSecrets>();
  secrets->failProtect = true;
  ASSERT_TRUE(writeFile(dir / "clipboard.json", "[]"));
  auto failing = make();
  failing->addEntry(text("clip_3", "api_key=abc123"));
  EXPECT_EQ(failing->size(), 1u);
  EXPECT_EQ(readFile(dir / "clipboard.json")->find("abc123"), std::string::npos);
}

TEST_F(ClipTest, ClipboardEntryJsonOmitsEmptyOptionalKeys) {
  ClipboardEntry e = text("clip_1", "x");
  e.metadata = "/src/x";
  e.fileSize = 42;
  e.ocrText = "words";
  json j = e;
  EXPECT_EQ(
      j.dump(),
      R"({"id":"clip_1","type":"text","category":"text","content":"x","preview":"x","ocrText":"words","metadata":"/src/x","fileSize":42,"timestamp":1700000000})");
  auto back = clipboardEntryFromJson(j);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, e);
}

TEST_F(ClipTest, ClipboardLoadFallbacks) {
  std::string good = storedArray({text("clip_9", "from backup")}).dump(2);
  struct Case {
    const char* name;
    std::optional<std::string> main, backup;
    size_t expect;
  };
  for (const Case& c : std::vector<Case>{
           {"missing main, good backup", std::nullopt, good, 1},
           {"truncated main", good.substr(0, good.size() / 2), good, 1},
           {"object instead of array", R"({"id":"clip_1"})", good, 1},
           {"array of numbers", "[1,2,3]", good, 1},
           {"field of the wrong type", R"([{"id":"clip_1","timestamp":"yesterday"}])", good, 1},
           {"both corrupt", "{{{", "garbage", 0},
           {"nothing at all", std::nullopt, std::nullopt, 0},
           {"deeply nested", std::string(200000, '['), std::nullopt, 0},
           {"numbers out of range",
            R"([{"id":"a","timestamp":1e300},{"id":"b","fileSize":-1e300}])", good, 1},
           {"enormous", std::string("["), good, 1},
       }) {
    fs::remove(dir / "clipboard.json");
    fs::remove(dir / "clipboard.json.bak");
    if (c.main) {
      ASSERT_TRUE(writeFile(dir / "clipboard.json", *c.main));
    }
    if (std::string(c.name) == "enormous")
      fs::resize_file(dir / "clipboard.json", uintmax_t(300) << 20);  // sparse
    if (c.backup) {
      ASSERT_TRUE(writeFile(dir / "clipboard.json.bak", *c.backup));
    }
    auto m = make();
    EXPECT_EQ(m->size(), c.expect) << c.name;
    if (c.expect == 1) {
      EXPECT_EQ(m->getHistory()[0].content, "from backup") << c.name;
    }
  }
}

TEST_F(ClipTest, ClipboardDamagedFileIsKeptAsideUnderANameNoSaveWrites) {
  ASSERT_TRUE(writeFile(dir / "clipboard.json", "not json"));
  ASSERT_TRUE(writeFile(dir / "clipboard.json.bak", "[oops"));
  auto m = make();
  EXPECT_EQ(m->size(), 0u);
  for (int i = 0; i < 3; ++i) m->addEntry(text("clip_" + std::to_string(i), "fresh"));
  EXPECT_EQ(*readFile(dir / "clipboard.json.corrupt"), "not json");
  EXPECT_EQ(*readFile(dir / "clipboard.json.bak.corrupt"), "[oops");
  EXPECT_EQ(make()->size(), 3u);
  // The backup is the previous save, and the file itself is never missing.
  EXPECT_EQ(json::parse(*readFile(dir / "clipboard.json.bak")).size(), 2u);
  EXPECT_FALSE(fs::exists(dir / "clipboard.json.bak.tmp"));
}

TEST_F(ClipTest, ClipboardLoadsProtectedFileAndFillsCategories) {
  json arr = json::array();
  arr.push_back({{"id", "clip_1"},
                 {"type", "text"},
                 {"content", "https://x.org"},
                 {"preview", "p"},
                 {"timestamp", 1}});
  arr.push_back({{"id", "clip_2"},
                 {"type", "image"},
                 {"content", "clip_2.png"},
                 {"preview", "p"},
                 {"timestamp", 1}});
  arr.push_back(
      {{"id", "clip_3"}, {"type", "text"}, {"content", "sk-not-tested-at-load"}, {"timestamp", 1}});
  auto blob = dpapiEncrypt(*secrets, arr.dump());
  ASSERT_TRUE(blob);
  ASSERT_TRUE(writeFile(dir / "clipboard.json", *blob));
  auto m = make();
  auto h = m->getHistory();
  ASSERT_EQ(h.size(), 3u);
  EXPECT_EQ(h[0].category, "link");
  EXPECT_EQ(h[1].category, "image");
  EXPECT_EQ(h[2].category, "text");
  // Found through the index built at load.
  EXPECT_EQ(m->searchClipboard("x.org", "").size(), 1u);
}

TEST_F(ClipTest, ClipboardSixHundredStoredEntriesLoadWholeThenTrimWithImages) {
  std::vector<ClipboardEntry> stored;
  for (int i = 0; i < 600; ++i) {
    std::string id = "clip_" + std::to_string(1000 + 600 - i);  // newest first
    stored.push_back(i % 50 == 0 ? image(id, "img" + std::to_string(i))
                                 : text(id, "entry " + std::to_string(i)));
  }
  ASSERT_TRUE(writeFile(dir / "clipboard.json", storedArray(stored).dump(2)));
  auto m = make();
  EXPECT_EQ(m->size(), 600u);
  EXPECT_TRUE(fs::exists(img(stored[550].content)));
  m->addEntry(text("clip_5000", "newest"));
  EXPECT_EQ(m->size(), 500u);
  auto h = m->getHistory();
  EXPECT_EQ(h.front().id, "clip_5000");
  EXPECT_EQ(h.back().id, stored[498].id);
  for (int i : {500, 550}) EXPECT_FALSE(fs::exists(img(stored[size_t(i)].content))) << i;
  for (int i : {0, 50, 450}) EXPECT_TRUE(fs::exists(img(stored[size_t(i)].content))) << i;
  EXPECT_EQ(make()->size(), 500u);
}

TEST_F(ClipTest, ClipboardFullHistoryDropsOldestImageFile) {
  auto m = make(3);
  m->addEntry(image("clip_1", "oldest"));
  m->addEntry(text("clip_2", "b"));
  m->addEntry(text("clip_3", "c"));
  EXPECT_TRUE(fs::exists(img("clip_1.png")));
  m->addEntry(text("clip_4", "d"));
  EXPECT_EQ(m->size(), 3u);
  EXPECT_FALSE(fs::exists(img("clip_1.png")));
}

TEST_F(ClipTest, ClipboardSweepSparesReservedImage) {
  auto m = make();
  m->addEntry(text("clip_1", "a"));
  m->reserveImage("clip_2.png");
  ASSERT_TRUE(writeFile(img("clip_2.png"), "pixels"));
  ASSERT_TRUE(writeFile(img("stray.png"), "pixels"));
  m->deleteEntry("clip_1");  // a save from the page while the capture is between write and add
  EXPECT_TRUE(fs::exists(img("clip_2.png")));
  EXPECT_FALSE(fs::exists(img("stray.png")));
  auto e = image("clip_2", "pixels");
  m->addEntry(e);
  m->clear();
  EXPECT_FALSE(fs::exists(img("clip_2.png")));
}

TEST_F(ClipTest, ClipboardQueriesInlineImages) {
  auto m = make();
  m->addEntry(text("clip_1", "https://a.org", "link"));
  m->addEntry(image("clip_2", "PNGBYTES"));
  m->addEntry(text("clip_3", "https://b.org", "link"));
  auto old = image("clip_4", "x");
  old.content = std::string(120, 'Q');  // older layout: the base64 itself
  m->addEntry(old);
  auto missing = image("clip_5", "gone");
  fs::remove(img(missing.content));
  m->addEntry(missing);

  EXPECT_EQ(m->getCategories(), (std::map<std::string, int>{{"image", 3}, {"link", 2}}));
  auto h = m->getHistory();
  ASSERT_EQ(h.size(), 5u);
  EXPECT_EQ(h[0].content, "clip_5.png");          // unreadable file: name left in place
  EXPECT_EQ(h[1].content, std::string(120, 'Q'));  // older layout passed through
  EXPECT_EQ(h[3].content, base64Encode("PNGBYTES"));
  auto links = m->filterByCategory("link");
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].id, "clip_3");
  EXPECT_EQ(m->filterByCategory("image")[2].content, base64Encode("PNGBYTES"));

  EXPECT_EQ(m->getClipboardImage("clip_2"), base64Encode("PNGBYTES"));
  EXPECT_EQ(m->getClipboardImage("clip_4"), std::string(120, 'Q'));
  EXPECT_EQ(m->getClipboardImage("clip_5"), "");
  EXPECT_EQ(m->getClipboardImage("clip_1"), "");
  EXPECT_EQ(m->getImagePath("clip_2"), img("clip_2.png").string());
  EXPECT_EQ(m->getImagePath("clip_5"), img("clip_5.png").string());  // existence not tested
  EXPECT_EQ(m->getImagePath("clip_4"), "");
  EXPECT_EQ(m->getImagePath("clip_1"), "");
  EXPECT_EQ(m->fileSize("clip_2"), 8);
  EXPECT_EQ(m->fileSize("nope"), 0);
  // Results are copies.
  h[0].content = "changed";
  EXPECT_EQ(m->getHistory()[0].content, "clip_5.png");
}

TEST_F(ClipTest, ClipboardStoredNamesNeverLeaveTheImageFolder) {
  json arr = json::array();
  arr.push_back(
      {{"id", "clip_1"}, {"type", "image"}, {"content", "../clipboard.json"}, {"timestamp", 1}});
  ASSERT_TRUE(writeFile(dir / "clipboard.json", arr.dump()));
  auto m = make();
  EXPECT_EQ(m->getHistory()[0].content, "../clipboard.json");
  EXPECT_EQ(m->getClipboardImage("clip_1"), "");
  EXPECT_EQ(m->getImagePath("clip_1"), "");
}

TEST_F(ClipTest, ClipboardSearchCategoriesAndDelete) {
  auto m = make();
  for (int i = 0; i < 70; ++i)
    m->addEntry(text("clip_t" + std::to_string(i), "sunset sunset beach " + std::to_string(i)));
  for (int i = 0; i < 30; ++i) {
    auto e = image("clip_i" + std::to_string(i), "p");
    e.preview = "sunset";
    m->addEntry(e);
  }
  auto all = m->searchClipboard("sunset beach", "all");
  EXPECT_EQ(all.size(), 20u);
  EXPECT_EQ(m->searchClipboard("sunset beach", "").size(), all.size());
  // The images rank below the 70 texts: none is among the best 60.
  EXPECT_TRUE(m->searchClipboard("sunset beach", "image").empty());
  auto imgs = m->searchClipboard("sunset", "image");
  EXPECT_LE(imgs.size(), 20u);
  for (const auto& e : imgs) EXPECT_EQ(e.type, "image");
  EXPECT_TRUE(m->searchClipboard("", "").empty());

  m->deleteEntry("clip_t5");
  EXPECT_TRUE(m->searchClipboard("beach 5", "").empty() ||
              m->searchClipboard("beach 5", "")[0].id != "clip_t5");
  size_t before = m->size();
  m->deleteEntry("no-such-id");
  EXPECT_EQ(m->size(), before);
  m->clear();
  EXPECT_EQ(m->size(), 0u);
  EXPECT_TRUE(m->searchClipboard("sunset", "").empty());
  EXPECT_TRUE(fs::is_empty(dir / "clip_images"));
  EXPECT_EQ(make()->size(), 0u);
}

TEST_F(ClipTest, ClipboardLimitHistoryCuts) {
  auto m = make(1000);
  for (int i = 0; i < 10; ++i)
    m->addEntry(text("clip_" + std::to_string(i), "t" + std::to_string(i)));
  m->limitHistory(4);
  EXPECT_EQ(m->size(), 4u);
  EXPECT_EQ(m->getHistory().back().id, "clip_6");
  m->addEntry(text("clip_x", "x"));
  EXPECT_EQ(m->size(), 4u);
}

TEST_F(ClipTest, ClipboardPauseLastsThreeSeconds) {
  auto m = make();
  EXPECT_FALSE(m->paused());
  m->pauseMonitor();
  EXPECT_TRUE(m->paused());
  clock.advance(std::chrono::milliseconds(2999));
  EXPECT_TRUE(m->paused());
  clock.advance(std::chrono::milliseconds(1001));
  EXPECT_FALSE(m->paused());
}

}  // namespace
}  // namespace tulvo::personal::test
