#include "files/fileutils.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <zip.h>
#include <algorithm>

#include <fstream>

#include "core/fileutil.hpp"
#include "support/temp_home.hpp"

namespace tulvo {
namespace {

namespace fs = std::filesystem;
using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

// The values sit on both sides of the unit changes, and division rounds down: 61 minutes is 1h, 75
// days is 75 / 30 = 2 months, and 400 days stays at 13 months because there is no step to years. A
// negative age counts as now.
TEST(FileUtilsTimeAgo, Table) {
  struct {
    seconds d;
    const char* want;
  } cases[] = {
      {seconds(0), "Just now"},         {seconds(59), "Just now"},
      {seconds(-30), "Just now"},       {seconds(60), "1m ago"},
      {minutes(59), "59m ago"},         {minutes(61), "1h ago"},
      {hours(23), "23h ago"},           {hours(24), "Yesterday"},
      {hours(47), "Yesterday"},         {hours(48), "2d ago"},
      {hours(24 * 29), "29d ago"},      {hours(24 * 30), "1 months ago"},
      {hours(24 * 75), "2 months ago"}, {hours(24 * 400), "13 months ago"},
  };
  for (auto& c : cases) EXPECT_EQ(formatTimeAgo(c.d), c.want) << c.d.count();
}

// Arguments are pasted in unescaped, so callers pass hrefs already percent-encoded and titles
// already XML-escaped. The added attribute and the nested application's modified attribute hold a
// fixed 2020 date, so a parser that takes its time from either one fails the time checks.
std::string bookmark(const std::string& href, const std::string& modified,
                     const std::string& title = "") {
  std::string b = "  <bookmark href=\"" + href + "\" added=\"2020-01-01T00:00:00Z\" modified=\"" +
                  modified + "\" visited=\"" + modified + "\">\n";
  if (!title.empty()) b += "    <title>" + title + "</title>\n";
  b += "    <info><metadata owner=\"http://freedesktop.org\"><mime:mime-type type=\"text/plain\"/>"
       "<bookmark:applications><bookmark:application name=\"x\" exec=\"&apos;x %u&apos;\" "
       "modified=\"2020-01-01T00:00:00Z\" count=\"1\"/></bookmark:applications></metadata></info>\n"
       "  </bookmark>\n";
  return b;
}

std::string xbel(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xbel version=\"1.0\"\n"
         "      xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\"\n"
         "      xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\"\n>\n" +
         body + "</xbel>\n";
}

TEST(FileUtilsRecent, ParsesBookmarks) {
  auto es = parseRecentList(xbel(
      bookmark("file:///home/me/My%20Report%20%26%20more.docx", "2023-11-14T22:13:20.123456Z") +
      bookmark("https://example.com/page", "2023-11-14T22:13:20Z") +
      bookmark("file:///home/me/notes.txt", "2023-11-14T23:13:20+01:00", "Notes &amp; todo.txt") +
      bookmark("file:///home/me/Downloads/", "2023-11-14T00:00:00Z") +
      "<bookmark href=\"file:///trunc"));
  // Three of five remain: the https bookmark is not a local file, and the last one breaks off
  // inside its href.
  ASSERT_EQ(es.size(), 3u);
  EXPECT_EQ(es[0].name, "My Report & more.docx");
  EXPECT_EQ(es[0].path, "/home/me/My Report & more.docx");
  EXPECT_EQ(es[0].modTime, 1700000000);
  EXPECT_EQ(es[1].name, "Notes & todo.txt");
  // 23:13:20 at +01:00 is 22:13:20 UTC, the same second as the first entry, whose fraction is
  // dropped.
  EXPECT_EQ(es[1].modTime, 1700000000);
  // The href ends in a slash, which must not leave an empty name.
  EXPECT_EQ(es[2].name, "Downloads");
  EXPECT_TRUE(parseRecentList("garbage <bookmark <bookmark href=").empty());
}

class FileUtilsRecentFiles : public test::TempHomeTest {
 protected:
  fs::path list = tempHome.home() / "recent.xbel";
  // In milliseconds, the same instant as the 1'700'000'000 seconds in at(). Change both together,
  // or the expected ages shift.
  FakeClock clock{1'700'000'000'000};
  std::string at(std::chrono::seconds ago) {
    time_t t = time_t(1'700'000'000 - ago.count());
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&t));
    return buf;
  }
};

TEST_F(FileUtilsRecentFiles, ItemsNewestFirstAtMost20) {
  std::string body = bookmark("file:///w/report.docx", at(hours(3))) +
                     bookmark("file:///w/Downloads", at(hours(1)));
  // Ages run from 100 to 124 hours, all older than the two entries above; old0 shows 100 / 24 = 4
  // days.
  for (int i = 0; i < 25; ++i)
    body += bookmark("file:///w/old" + std::to_string(i) + ".txt", at(hours(100 + i)));
  ASSERT_TRUE(writeFile(list, xbel(body)));
  auto items = getRecentFiles(clock, list);
  ASSERT_EQ(items.size(), 20u);
  // The older of these two was written first, so keeping the list's own order would fail. Nothing
  // here creates /w, so the icons cannot depend on the files being there.
  EXPECT_EQ(items[0], (Item{"Downloads", "1h ago", "/w/Downloads", "folder", "file", "", ""}));
  EXPECT_EQ(items[1], (Item{"report.docx", "3h ago", "/w/report.docx", "doc", "file", "", ""}));
  EXPECT_EQ(items[2].name, "old0.txt");
  EXPECT_EQ(items[2].desc, "4d ago");
  EXPECT_EQ(items[2].icon, "text");
  // Two named entries plus old0 to old17 make twenty; old18 to old24 are cut.
  EXPECT_EQ(items[19].name, "old17.txt");
}

TEST_F(FileUtilsRecentFiles, EmptyAndUnreadableLists) {
  auto none = getRecentFiles(clock, list);  // no list yet
  EXPECT_EQ(none, (std::vector<Item>{{"No recent files", "", "", "📁", "notice", "", ""}}));
  ASSERT_TRUE(writeFile(list, xbel("")));
  EXPECT_EQ(getRecentFiles(clock, list)[0].name, "No recent files");
  fs::remove(list);
  fs::create_directories(list);  // a folder where the list should be
  auto bad = getRecentFiles(clock, list);
  ASSERT_EQ(bad.size(), 1u);
  EXPECT_EQ(bad[0].name, "Cannot read Recent folder");
  EXPECT_FALSE(bad[0].desc.empty());
  EXPECT_EQ(bad[0].icon, "❌");
  EXPECT_EQ(bad[0].category, "sysinfo");
}

TEST_F(FileUtilsRecentFiles, RecentFolderShortcutsKeepTheirOwnPath) {
  fs::path dir = tempHome.home() / "Recent";
  // Carries the shortcut ending on purpose: a filter by name alone would let it through.
  fs::create_directories(dir / "sub.lnk");  // folders are left out
  ASSERT_TRUE(writeFile(dir / "report.docx.lnk", "L"));
  ASSERT_TRUE(writeFile(dir / "Notes.LNK", "L"));  // only the exact lower-case ending goes
  auto entries = readRecentFolder(dir);
  ASSERT_TRUE(entries) << entries.error();
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& e : *entries) got.emplace_back(e.name, e.path);
  // Directory order is unspecified, so sort before comparing; upper-case N comes before lower-case
  // r.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                     {"Notes.LNK", (dir / "Notes.LNK").string()},
                     {"report.docx", (dir / "report.docx.lnk").string()}}));
  EXPECT_FALSE(readRecentFolder(dir / "missing"));
}

TEST_F(FileUtilsRecentFiles, DefaultListFollowsXdgDataHome) {
  setenv("XDG_DATA_HOME", (tempHome.home() / "data").c_str(), 1);
  EXPECT_EQ(recentFilesList(), tempHome.home() / "data" / "recently-used.xbel");
  // Checks the fallback and also keeps the variable from leaking into later tests. The check above
  // is an EXPECT, so this line runs even if it fails.
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(recentFilesList(), tempHome.home() / ".local/share/recently-used.xbel");
}

// ---------------------------------------------------------------- ZIP

struct ZipEntry {
  std::string name;
  std::string content;
  uint16_t method;
  time_t mtime;
  uint32_t mode;
};

// Returns entries in archive order, which lets tests check the order too. An archive that cannot
// be opened gives an empty list, the same as one without entries.
std::vector<ZipEntry> readZip(const fs::path& p) {
  std::vector<ZipEntry> out;
  int err = 0;
  zip_t* za = zip_open(p.c_str(), ZIP_RDONLY, &err);
  if (!za) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(za, zip_uint64_t(i), 0, &st);
    std::string content(st.size, '\0');
    zip_file_t* f = zip_fopen_index(za, zip_uint64_t(i), 0);
    if (f) {
      zip_fread(f, content.data(), st.size);
      zip_fclose(f);
    }
    zip_uint8_t opsys;
    zip_uint32_t attr = 0;
    zip_file_get_external_attributes(za, zip_uint64_t(i), 0, &opsys, &attr);
    // The upper 16 bits of the external attributes hold the Unix mode. st.name points into the
    // archive's memory, so it is copied into the entry before zip_close.
    out.push_back({st.name, content, st.comp_method, st.mtime, attr >> 16});
  }
  zip_close(za);
  return out;
}

class FileUtilsZip : public test::TempHomeTest {
 protected:
  fs::path work = tempHome.home() / "Work";
  void put(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the caller goes on.
    std::ofstream(p, std::ios::binary) << text;
  }
};

TEST_F(FileUtilsZip, FolderEntriesRelativeToParent) {
  put(work / "Docs/b.txt", "bee");
  put(work / "Docs/a.txt", std::string(5000, 'a'));
  put(work / "Docs/sub/c.txt", "sea");
  fs::create_directories(work / "Docs/empty");
  // Two days back, so that the time of packing cannot pass for the file's own time.
  fs::last_write_time(work / "Docs/a.txt", fs::last_write_time(work / "Docs/a.txt") - hours(48));
  fs::permissions(work / "Docs/b.txt",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec);
  auto zip = work / "Docs.zip";
  ASSERT_TRUE(compressToZip(work / "Docs", zip));
  auto es = readZip(zip);
  // Only files get entries: Docs, sub and empty add none. The order is by name, although b.txt was
  // written before a.txt.
  ASSERT_EQ(es.size(), 3u);
  EXPECT_EQ(es[0].name, "Docs/a.txt");
  EXPECT_EQ(es[1].name, "Docs/b.txt");
  EXPECT_EQ(es[2].name, "Docs/sub/c.txt");
  EXPECT_EQ(es[0].content, std::string(5000, 'a'));
  EXPECT_EQ(es[2].content, "sea");
  for (auto& e : es) EXPECT_EQ(e.method, ZIP_CM_DEFLATE) << e.name;
  // file_clock need not count from 1970, so convert to system time before comparing with the
  // archive's time_t.
  auto want = std::chrono::duration_cast<seconds>(
                  std::chrono::file_clock::to_sys(fs::last_write_time(work / "Docs/a.txt"))
                      .time_since_epoch())
                  .count();
  EXPECT_NEAR(double(es[0].mtime), double(want), 2.0);  // DOS times have 2-second steps
  EXPECT_EQ(es[1].mode & 0777, 0700u);
}

TEST_F(FileUtilsZip, SingleFileMissingSourceAndUncreatableArchive) {
  put(work / "a.txt", "hello");
  ASSERT_TRUE(compressToZip(work / "a.txt", work / "a.txt.zip"));
  auto es = readZip(work / "a.txt.zip");
  ASSERT_EQ(es.size(), 1u);
  EXPECT_EQ(es[0].name, "a.txt");
  EXPECT_EQ(es[0].content, "hello");

  // Replaces an existing archive; a missing source gives a valid empty archive.
  ASSERT_TRUE(compressToZip(work / "missing", work / "a.txt.zip"));
  // By default libzip writes no file for an archive without entries, so its existence needs a
  // check of its own.
  EXPECT_TRUE(fs::exists(work / "a.txt.zip"));
  int err = 0;
  // Opened directly because readZip cannot tell an empty archive from an unreadable one.
  zip_t* za = zip_open((work / "a.txt.zip").c_str(), ZIP_RDONLY, &err);
  ASSERT_NE(za, nullptr) << err;
  EXPECT_EQ(zip_get_num_entries(za, 0), 0);
  zip_close(za);

  auto st = compressToZip(work / "a.txt", work / "a.txt" / "x.zip");  // parent is a file
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().find("Not a directory"), std::string::npos) << st.error();
}

TEST_F(FileUtilsZip, RefusesNothingAndSystemFileSystems) {
  for (const char* src : {"", "/proc", "/proc/self", "/sys/kernel"}) {
    // Skips paths this system lacks; the empty source is exempt, as it never exists yet must still
    // be tested.
    if (*src && !fs::exists(src)) continue;
    auto st = compressToZip(src, work / "x.zip");
    EXPECT_FALSE(st) << src;
  }
  EXPECT_FALSE(fs::exists(work / "x.zip")) << "nothing created for a refused source";
}

TEST_F(FileUtilsZip, ArchivesGetTheProcessModeAndFailuresLeaveNoTempFile) {
  put(work / "Docs/a.txt", "a");
  // The umask belongs to the whole process. The calls before it is restored use EXPECT, since a
  // failing ASSERT would return with 027 still set.
  mode_t old = ::umask(027);
  EXPECT_TRUE(compressToZip(work / "Docs", work / "Docs.zip"));
  EXPECT_TRUE(compressToZip(work / "missing", work / "empty.zip"));
  ::umask(old);
  for (const char* name : {"Docs.zip", "empty.zip"}) {
    struct stat st{};
    ASSERT_EQ(::stat((work / name).c_str(), &st), 0);
    // 0666 without the bits in 027 is 0640, for the normal and the empty archive alike.
    EXPECT_EQ(st.st_mode & 0777, 0640u) << name;
  }

  // A write that fails half way (here a file-size limit, as a full disk would) is an error, and
  // libzip's temp file beside the archive goes with it.
  std::string noise(200000, '\0');
  uint32_t x = 1;
  // Takes the top byte of a wrapping multiply-and-add sequence. Such noise hardly deflates, so the
  // 200000 bytes stay far above the 16384-byte limit below; plain zeros would shrink to fit and
  // the write would succeed.
  for (auto& c : noise) c = char((x = x * 1664525u + 1013904223u) >> 24);
  put(work / "Big/noise.bin", noise);
  // By default this signal kills the process when the limit is passed; ignored, it lets the write
  // fail with an error instead.
  auto oldSig = signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  // Lowers just the soft limit. A process without privileges could not raise the hard limit again
  // afterwards.
  rlimit small{16384, saved.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  auto st = compressToZip(work / "Big", work / "Big.zip");
  // Restored before the checks, so that a failed one cannot leave the rest of the run under the
  // small limit.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldSig);
  EXPECT_FALSE(st);
  for (const auto& e : fs::directory_iterator(work))
    EXPECT_FALSE(e.path().filename().string().starts_with("Big.zip.")) << e.path();
}

}  // namespace
}  // namespace tulvo
