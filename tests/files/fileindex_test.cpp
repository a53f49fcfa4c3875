/*
 * Exercises the file index from end to end: which files a walk takes in, how queries match and
 * rank them, when the refresh loop walks again, and how the list is saved and read back. A shared
 * fixture builds a real folder tree under a temporary home and hands the index a fake clock, a
 * fake directory reader and a scripted wait, so time and mounts can be staged. A typical test
 * creates files, gets an index from make() or walked() and compares names or entries. Indexes made
 * by one fixture share a data folder and one settings object, so tests call waitForSaves() before
 * another index uses the saved file. Plain tables at the end check the formatters without the
 * fixture.
 */
#include "files/fileindex.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "core/fileutil.hpp"
#include "core/logger.hpp"
#include "files/entry_table.hpp"
#include "files/index_file.hpp"
#include "files/name_index.hpp"
#include "os/fake/fake_dir_reader.hpp"
#include "support/temp_home.hpp"

namespace tulvo {
namespace {

namespace fs = std::filesystem;
using fileindex_detail::EntryTable;

// Parent folders come first because ofstream creates none. Binary mode keeps the byte count equal
// to the content's length, which the size checks need, and the temporary stream is closed when the
// statement ends, so a walk started next finds the file complete.
void touch(const fs::path& p, std::string_view content = "x") {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
}

std::vector<std::string> names(const std::vector<FileEntry>& es) {
  std::vector<std::string> out;
  for (const auto& e : es) out.push_back(e.Name);
  return out;
}

// For checks where order does not matter. Duplicates collapse in the set, so this cannot show that
// a file was listed twice; tests that care compare sizes or names() instead.
std::set<std::string> nameSet(const std::vector<FileEntry>& es) {
  auto v = names(es);
  return {v.begin(), v.end()};
}

class FileIndexTest : public test::TempHomeTest {
 protected:
  void SetUp() override {
    root = (tempHome.home() / "tree").string();
    fs::create_directories(root);
    initLogger(tempHome.dataDir(), *clock);
  }
  void TearDown() override { closeLogger(); }

  // Neither walks nor loads. An empty drive list stands for the test's root. The lambdas capture
  // the fixture, so an index must not outlive it, and because cfg is overwritten here, a later
  // make() also changes what earlier indexes read as their settings.
  std::unique_ptr<FileIndex> make(std::vector<std::string> drives = {}, bool hidden = true,
                                  size_t maxFiles = 500000) {
    if (drives.empty()) drives = {root};
    cfg = {drives, hidden};
    FileIndexOptions o;
    o.dataDir = tempHome.dataDir();
    o.clock = clock;
    o.reader = reader;
    // Hands out cfg as it is at the moment of the call, so a test can change it between make() and
    // the walk.
    o.settings = [this] { return cfg; };
    // Stands in for the timed wait without sleeping. An empty script answers "stop" and leaves the
    // clock alone; otherwise the front answer is taken and the clock moves on by the requested
    // time, even when the answer is stop. With {false, false, true} and 30-minute waits the clock
    // ends 90 minutes later.
    o.wait = [this](std::chrono::milliseconds d) {
      waits.push_back(d);
      if (duringWait) duringWait();
      if (script.empty()) return true;
      bool stop = script.front();
      script.erase(script.begin());
      clock->advance(d);
      return stop;
    };
    o.maxFiles = maxFiles;
    return std::make_unique<FileIndex>(std::move(o));
  }
  // The walk runs on the calling thread, so the list can be searched on return. The saved file may
  // lag behind, hence waitForSaves() in tests that read it.
  std::unique_ptr<FileIndex> walked(std::vector<std::string> drives = {}, bool hidden = true) {
    auto ix = make(std::move(drives), hidden);
    ix->reindex();
    return ix;
  }
  // Reads the log while the logger is closed, then opens it again so that later steps can still
  // log. An unreadable file gives an empty string, which fails the text checks instead of crashing
  // the test.
  std::string log() {
    closeLogger();
    auto text = readFile(tempHome.dataDir() / "tulvo.log");
    initLogger(tempHome.dataDir(), *clock);
    return text ? *text : "";
  }
  // Joins as plain text, so the result can be compared character by character with Path and Dir.
  std::string p(const std::string& rel) const { return root + "/" + rel; }

  std::string root;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::shared_ptr<os::fake::FakeDirReader> reader = std::make_shared<os::fake::FakeDirReader>();
  FileIndexSettings cfg;
  std::vector<bool> script;  // answers of the wait: true = stop signalled
  std::vector<std::chrono::milliseconds> waits;
  // Runs inside the wait before the answer is taken, so a test can look at the index between two
  // rounds of the loop. Empty means no hook.
  std::function<void()> duringWait;
};

// ---------------------------------------------------------------- search

TEST_F(FileIndexTest, SearchScoresAndTieOrder) {
  for (const char* f : {"report.pdf", "report_2023.xlsx", "old-report.txt", "b.txt", "a.txt",
                        "x/report_report.pdf"})
    touch(p(f));
  fs::create_directories(p("report"));
  auto ix = walked();
  // The whole name comes first, then names that begin with the word, then the one holding it
  // further in. The middle group stands in byte order: '.' sorts before '_', and '2' before 'r'.
  EXPECT_EQ(names(ix->search("report", 30)),
            (std::vector<std::string>{"report", "report.pdf", "report_2023.xlsx",
                                      "report_report.pdf", "old-report.txt"}));
  EXPECT_EQ(names(ix->search("REPORT", 2)), (std::vector<std::string>{"report", "report.pdf"}));
  // All three names hold the word in the same place, as the extension, so the name decides.
  EXPECT_EQ(names(ix->search("txt", 30)),
            (std::vector<std::string>{"a.txt", "b.txt", "old-report.txt"}));
}

TEST_F(FileIndexTest, ANameEqualToTheWholeQueryRanksFirst) {
  for (const char* f : {"gtk_main.cpp", "build/main.cpp.o", "src/main.cpp", "a_main.cpp.bak"})
    touch(p(f));
  auto ix = walked();
  // All four names contain the query, and "a_main.cpp.bak" would win on name order, so only the
  // full match can bring main.cpp to the top.
  auto r = names(ix->search("main.cpp", 30));
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(r[0], "main.cpp");
  // With a limit of 1 the full match has to survive the cut, and letter case must not matter.
  EXPECT_EQ(names(ix->search("Main.CPP", 1)), (std::vector<std::string>{"main.cpp"}));
}

TEST_F(FileIndexTest, SearchQueryForms) {
  // The folder's name has letters the random test home's name never holds ("tulvo-test-" and
  // digits), so only this folder can match it.
  for (const char* f : {"Guide.PDF", "a.pdf", "fy23/report.txt", "fy23/other.txt", "report.doc",
                        "pdf/readme", "dots.v1.2"})
    touch(p(f));
  auto ix = walked();
  // The first word must occur in the name, while later words may also match in the path. The
  // result for "." shows that names are ordered by their bytes as written: "Guide.PDF" precedes
  // "a.pdf" because 'G' is 0x47 and 'a' is 0x61.
  struct Case {
    const char* query;
    std::vector<std::string> want;  // in order
  } cases[] = {
      {"   ", {}},
      {"", {}},
      {".pdf", {"Guide.PDF", "a.pdf"}},  // walk order, folder "pdf" never matches
      {".PDF", {"Guide.PDF", "a.pdf"}},
      {".pdf extra", {}},                // two words: normal search, "extra" is nowhere
      {".2", {"dots.v1.2"}},
      {".", {"Guide.PDF", "a.pdf", "dots.v1.2", "other.txt", "report.doc", "report.txt"}},
      {"report fy23", {"report.txt"}},  // "fy23" only in the path
      {"report fy23/REP", {"report.txt"}},
      {"report tree/fy23", {"report.txt"}},
      {"fy23 report", {}},              // candidates come from the first word: the folder "fy23"
      {"no", {}},
      {"ea", {"readme"}},
  };
  for (const auto& c : cases) EXPECT_EQ(names(ix->search(c.query, 30)), c.want) << c.query;
  // A limit of zero gives an empty answer even though matches exist.
  EXPECT_TRUE(ix->search("report", 0).empty());
}

TEST_F(FileIndexTest, ShortWordsScanStopsAfter1001Hits) {
  for (int i = 0; i < 1100; ++i)
    touch(p("d" + std::to_string(i / 500) + "/f" + std::to_string(i) + ".q"));
  auto ix = walked();
  // All 1100 file names hold "f" and the folders d0 to d2 do not, so without the bound this would
  // be 1100.
  EXPECT_EQ(ix->getCandidates("f").size(), 1001u);
  EXPECT_EQ(ix->getCandidates("F1").size(), 211u);  // f1, f10-f19, f100-f199, f1000-f1099
  // Limit x 10 matches at most are scored; the result is the first `limit` by name.
  EXPECT_EQ(ix->search("f", 5).size(), 5u);
}

TEST_F(FileIndexTest, TrigramCandidatesAreAscendingIntersections) {
  for (const char* f : {"abcd.txt", "xbcd.txt", "abcx.txt", "zzabcdzz"}) touch(p(f));
  auto ix = walked();
  // "abcd" splits into "abc" and "bcd". Only abcd.txt and zzabcdzz hold both; xbcd.txt lacks the
  // first and abcx.txt the second, so the intersection leaves two.
  auto c = ix->getCandidates("abcd");
  ASSERT_EQ(c.size(), 2u);
  // Strictly less, so a repeated candidate would fail as well as a wrong order.
  EXPECT_LT(c[0], c[1]);
  EXPECT_TRUE(ix->getCandidates("qqq").empty());
  EXPECT_EQ(nameSet(ix->search("bcd", 30)),
            (std::set<std::string>{"abcd.txt", "xbcd.txt", "zzabcdzz"}));
  EXPECT_GT(ix->trigramCount(), 0u);
  // Non-ASCII names lower-case per code point.
  touch(p("Ärger Über.txt"));
  ix->reindex();
  // Ü and Ä take two bytes each in UTF-8, so lowering ASCII letters alone would miss both of these
  // queries.
  EXPECT_EQ(names(ix->search("über", 30)), (std::vector<std::string>{"Ärger Über.txt"}));
  EXPECT_EQ(names(ix->search("ÄRG", 30)), (std::vector<std::string>{"Ärger Über.txt"}));
}

// ---------------------------------------------------------------- walk rules

TEST_F(FileIndexTest, WalkSkipsAndHiddenRules) {
  // "Windows" and "windows" side by side need a case-sensitive file system; elsewhere both files
  // would land in one folder.
  for (const char* f :
       {"Windows/a.txt", "windows/b.txt", "sub/node_modules/c.txt", "sub/deep/.git/d.txt", "a.LOG",
        "keep.Log2", "README", ".env", "notes.txt", ".hid/e.txt", "x.url", "ProgramData/f.txt"})
    touch(p(f));
  // Hidden by attribute rather than by a leading dot, so both ways of being hidden are covered.
  reader->setHidden(p("notes.txt"));
  auto off = walked({}, false);
  // Returns names, not paths, and takes them from the saved file because a search cannot list
  // everything. save() is called first so that the file holds this index's list. A missing file
  // parses as "{}" and gives an empty set.
  auto paths = [](FileIndex& ix) {
    ix.save();
    auto text = readFile(ix.dataFile());
    std::set<std::string> s;
    auto doc = json::parse(text ? *text : "{}");
    for (auto& e : doc["entries"]) s.insert(e["name"].get<std::string>());
    return s;
  };
  // Folder names are skipped by exact case, so "windows" stays while "Windows" goes. Extensions
  // are skipped whatever their case and only as a whole: "a.LOG" is gone, yet "keep.Log2" remains.
  EXPECT_EQ(paths(*off),
            (std::set<std::string>{"windows", "b.txt", "sub", "deep", "keep.Log2", "README"}));
  auto readme = off->search("readme", 1);
  ASSERT_EQ(readme.size(), 1u);
  EXPECT_EQ(readme[0].Ext, "");
  EXPECT_EQ(fileIcon(readme[0].Ext, readme[0].IsDir), "file");
  // The walk stores extensions in lower case, which fileIcon() relies on: it knows ".jpg" but not
  // ".JPG".
  EXPECT_EQ(off->search("keep", 1)[0].Ext, ".log2");

  off->waitForSaves();  // both indexes write the same file
  auto on = walked({}, true);
  on->waitForSaves();
  auto all = paths(*on);
  for (const char* n : {".env", "notes.txt", ".hid", "e.txt"}) EXPECT_TRUE(all.count(n)) << n;
  for (const char* n :
       {"Windows", "a.txt", "node_modules", ".git", "a.LOG", "x.url", "ProgramData"})
    EXPECT_FALSE(all.count(n)) << n;
}

TEST_F(FileIndexTest, EntryFieldsAndLimits) {
  touch(p("docs/report.pdf"), std::string(2048, 'z'));
  std::string deep = "l0";
  // Gives a chain l0 to l12 in which folder number i lies i + 1 levels below the root, so l9 sits
  // at depth 10 and the limit falls inside the chain.
  for (int i = 1; i <= 12; ++i) deep += "/l" + std::to_string(i);
  touch(p(deep + "/bottom.txt"));
  auto ix = walked();
  auto r = ix->search("report.pdf", 1);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].Path, p("docs/report.pdf"));
  EXPECT_EQ(r[0].Dir, p("docs"));
  EXPECT_EQ(r[0].Ext, ".pdf");
  EXPECT_EQ(r[0].Size, 2048);
  EXPECT_GT(r[0].ModTime, 0);
  auto d = ix->search("docs", 1);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_TRUE(d[0].IsDir);
  EXPECT_EQ(d[0].Dir, root);
  // Folder entries keep size and time at 0, whatever the disk reports for them.
  EXPECT_EQ(d[0].Size, 0);
  EXPECT_EQ(d[0].ModTime, 0);
  // Depth 10 below the root is the last folder read: l10 is listed (from l9), l11 is not.
  EXPECT_EQ(ix->search("l10", 5).size(), 1u);
  EXPECT_TRUE(ix->search("l11", 5).empty());
  EXPECT_TRUE(ix->search("bottom", 5).empty());
}

TEST_F(FileIndexTest, PerFolderAndTotalMarks) {
  // Five files more than one folder may contribute: f100000 to f109999 are taken, f110000 to
  // f110004 are not.
  for (int i = 0; i < 10005; ++i) touch(p("big/f" + std::to_string(100000 + i)));
  touch(p("big/zz/inner.txt"));  // sorted after the 10,000 taken, never reached
  auto ix = walked();
  auto st = ix->getStats();
  EXPECT_EQ(st.totalFiles, 10001u);  // "big" + 10,000 of its entries
  EXPECT_TRUE(ix->search("inner", 5).empty());

  // The mark stops new folders, but the folder in progress is finished.
  fs::remove_all(p("big"));
  for (const char* f : {"a/1.txt", "a/2.txt", "a/3.txt", "b/4.txt"}) touch(p(f));
  auto small = make({}, true, 3);
  small->reindex();
  // The total can therefore end above the mark, here 5 against 3, because folders already being
  // read are completed.
  EXPECT_EQ(small->getStats().totalFiles, 5u);  // a, 1, 2, 3 (a finished), b listed but not entered
  EXPECT_TRUE(small->search("4.txt", 5).empty());
  EXPECT_NE(log().find("reindex: hit max files limit (3)"), std::string::npos);

  // A mark from the settings replaces the built-in one, read at each walk.
  auto raised = make({}, true, 3);
  // Has to come after make(), which replaces cfg as a whole. The index asks for its settings when
  // it walks, so 100 wins over the 3 passed in the options.
  cfg.maxFiles = 100;
  raised->reindex();
  // The folders a and b plus their four files.
  EXPECT_EQ(raised->getStats().totalFiles, 6u);
  EXPECT_EQ(names(raised->search("4.txt", 5)), (std::vector<std::string>{"4.txt"}));
}

TEST_F(FileIndexTest, RootsLabelsMissingDrivesAndOverlap) {
  touch(p("one/a.txt"));
  std::string missing = root + "/nope";
  // Three kinds of drive at once: one that does not exist, one with a label after its path, and
  // one that lies inside another. The walk must still give just "one" and "a.txt".
  auto ix = walked({missing, root + " (System)", p("one")});
  EXPECT_EQ(ix->getStats().totalFiles, 2u);  // overlapping root adds nothing twice
  auto a = ix->search("a.txt", 5);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].Dir, p("one"));
  std::string text = log();
  EXPECT_NE(text.find("reindex: drive " + missing + " not found, skipping"), std::string::npos);
  // The starting line quotes the drives as configured, label included, whereas the line for each
  // drive below uses the bare root.
  EXPECT_NE(text.find("reindex: starting (drives=[" + missing + " " + root + " (System) " +
                      p("one") + "], hidden=true)"),
            std::string::npos);
  EXPECT_NE(text.find("reindex: drive " + root + " — 2 files in"), std::string::npos);
  EXPECT_NE(text.find("reindex: done — 2 files, "), std::string::npos);
}

TEST_F(FileIndexTest, BadFoldersLinksAndMounts) {
  touch(p("locked/secret.txt"));
  touch(p("ok/fine.txt"));
  touch(p("target/inside.txt"));
  touch(p("mnt/usb/onusb.txt"));
  fs::create_directory_symlink(p("target"), p("link"));
  fs::create_symlink(p("gone"), p("dangling"));
  // The byte 0xFF cannot occur in UTF-8, so this name has no valid text form. The walk leaves it
  // out, which the search for its readable tail "name.txt" confirms below.
  touch(p(std::string("bad\xff") + "name.txt"));
  reader->setUnreadable(p("locked"));
  // A different device number makes the folder look like another mount without mounting anything.
  reader->setDevice(p("mnt/usb"), 7);
  auto ix = walked();
  EXPECT_TRUE(ix->search("secret", 5).empty());
  EXPECT_EQ(ix->search("fine", 5).size(), 1u);
  auto link = ix->search("link", 5);
  ASSERT_EQ(link.size(), 1u);
  EXPECT_TRUE(link[0].IsDir);
  // Following the link would list this file a second time under "link".
  EXPECT_EQ(ix->search("inside", 5).size(), 1u);  // once, through "target" only
  EXPECT_EQ(ix->search("inside", 5)[0].Dir, p("target"));
  EXPECT_TRUE(ix->search("dangling", 5).empty());
  EXPECT_TRUE(ix->search("name.txt", 5).empty());
  EXPECT_EQ(ix->search("usb", 5).size(), 1u);  // the mount point is listed, not entered
  EXPECT_TRUE(ix->search("onusb", 5).empty());
  // Named in the drive list, the other mount is walked.
  auto both = walked({root, p("mnt/usb")});
  EXPECT_EQ(both->search("onusb", 5).size(), 1u);
}

TEST_F(FileIndexTest, FileSystemRootSkipsSystemFolders) {
  for (const char* f : {"usr/bin/tool", "etc/conf.cfg", "proc/1/status", "home/me/mine.txt",
                        "opt/app/x.txt", "libfoo/y.txt"})
    touch(p(f));
  // The reader now presents the test tree as "/", so a walk of the file system root can be tested,
  // and paths come back without the temporary prefix, as in "/home".
  reader->setBase(root);
  auto ix = walked({"/ (root)"});
  auto has = [&](const char* q) { return !ix->search(q, 5).empty(); };
  EXPECT_TRUE(has("mine"));
  EXPECT_TRUE(has("x.txt"));
  // Only begins like "/lib", so it must stay in the list.
  EXPECT_TRUE(has("libfoo"));
  EXPECT_FALSE(has("usr"));
  EXPECT_FALSE(has("tool"));
  EXPECT_FALSE(has("conf"));
  EXPECT_FALSE(has("proc"));
  EXPECT_EQ(ix->search("home", 1)[0].Dir, "/");
  EXPECT_EQ(ix->search("home", 1)[0].Path, "/home");
  // Named explicitly, a system folder is walked.
  auto usr = walked({"/usr"});
  EXPECT_TRUE(!usr->search("tool", 5).empty());
  // Items: a drive root's last element is the separator itself.
  auto items = searchFiles(ix.get(), "home");
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items[0].desc, "Folder in /");
}

// ---------------------------------------------------------------- change check and loop

TEST_F(FileIndexTest, ChangeCheckSeesTopLevelFolders) {
  touch(p("a/deep/x.txt"));
  touch(p(".hidden/y.txt"));
  auto ix = make({}, false);
  EXPECT_TRUE(ix->hasChangedDirs());  // no walk yet
  ix->reindex();
  EXPECT_FALSE(ix->hasChangedDirs());
  // Adding a file changes the time of its own folder, "deep", and leaves that of "a" as it was.
  touch(p("a/deep/z.txt"));  // below the top level: not seen
  EXPECT_FALSE(ix->hasChangedDirs());
  // Moving the time back instead of forward shows that a difference counts, not just a newer time.
  fs::last_write_time(p(".hidden"), fs::last_write_time(p(".hidden")) - std::chrono::hours(1));
  EXPECT_TRUE(ix->hasChangedDirs());  // hidden folders are in the snapshot whatever the setting
  // Takes a new snapshot; otherwise the change to ".hidden" would still be reported and the check
  // for "b" would prove nothing.
  ix->reindex();
  fs::create_directories(p("b"));
  EXPECT_TRUE(ix->hasChangedDirs());
  EXPECT_NE(log().find("reindex: directory changed: " + p("b")), std::string::npos);
}

TEST_F(FileIndexTest, RefreshLoopWalksChecksAndStops) {
  touch(p("a/x.txt"));
  auto ix = make();
  script = {false, false, true};  // two 30-minute time-outs, then the stop signal
  // Runs on the test's own thread and returns once the script answers true.
  ix->runRefreshLoop();
  EXPECT_EQ(waits.size(), 3u);
  for (auto w : waits) EXPECT_EQ(w, std::chrono::minutes(30));
  std::string text = log();
  size_t walks = 0;
  // Stepping one past each match keeps the search from finding the same occurrence for ever.
  for (size_t at = 0; (at = text.find("reindex: starting", at)) != std::string::npos; ++at) ++walks;
  EXPECT_EQ(walks, 1u);  // the empty index walked at once; nothing changed afterwards
  EXPECT_NE(text.find("reindex: skipped — no directory changes detected"), std::string::npos);
  EXPECT_EQ(ix->getStats().totalFiles, 2u);

  // A fresh stored list is served as loaded; the first check finds no folder times and walks.
  ix->reindex();
  ix->waitForSaves();
  auto again = make();
  ASSERT_TRUE(again->load());
  touch(p("b/new.txt"));
  waits.clear();
  script = {false, true};
  std::vector<size_t> sizes;
  // Called at the start of each wait, so the first value is the loaded list (a, x.txt) and the
  // second is the list after the walk that added b and new.txt.
  duringWait = [&] { sizes.push_back(again->getStats().totalFiles); };
  again->runRefreshLoop();
  EXPECT_EQ(sizes, (std::vector<size_t>{2, 4}));  // not walked before the first check
}

TEST_F(FileIndexTest, StaleStoredListWalksAtOnce) {
  touch(p("a.txt"));
  // The temporary index is gone after this statement; what remains is its saved file, holding
  // a.txt alone.
  walked()->waitForSaves();
  // One minute more than the refresh interval, enough to make the saved list stale.
  clock->advance(std::chrono::minutes(31));
  touch(p("b.txt"));
  auto ix = make();
  ASSERT_TRUE(ix->load());
  // A stale list is still loaded and served until the walk replaces it.
  EXPECT_EQ(ix->getStats().totalFiles, 1u);
  script = {};  // stop at the first wait
  ix->runRefreshLoop();
  EXPECT_EQ(ix->getStats().totalFiles, 2u);
  // The empty script does not move the clock, so a new walk's stamp equals the present time, while
  // the loaded stamp would lie 31 minutes back.
  EXPECT_EQ(ix->getStats().indexedAt, clock->unixSeconds());
}

// A walk held half-way by the reader hook, released by the test.
struct Gate {
  std::mutex mu;
  std::condition_variable cv;
  bool entered = false, open = false;
  // Called on the walking thread. It reports its arrival, then blocks until release(). The flag
  // stays set, so a later call passes straight through.
  void hold() {
    std::unique_lock lk(mu);
    entered = true;
    cv.notify_all();
    cv.wait(lk, [&] { return open; });
  }
  // Waiting on the flag rather than on the signal alone means that a walk which arrived earlier is
  // not missed.
  void waitEntered() {
    std::unique_lock lk(mu);
    cv.wait(lk, [&] { return entered; });
  }
  // Must run before the walking thread is joined, or the join would wait for ever.
  void release() {
    std::lock_guard lk(mu);
    open = true;
    cv.notify_all();
  }
};

TEST_F(FileIndexTest, SearchDuringWalkSeesOldIndexAndSecondWalkIsDropped) {
  touch(p("old.txt"));
  auto ix = walked();
  fs::remove(p("old.txt"));
  touch(p("new.txt"));
  Gate gate;
  std::string sub = p("sub");
  touch(sub + "/n2.txt");
  // Stops the walk at "sub" alone: it has started by then, but its new list is not yet in place.
  reader->setBeforeList([&](const std::string& d) {
    if (d == sub) gate.hold();
  });
  std::thread walk([&] { ix->reindex(); });
  gate.waitEntered();
  // From here to the join the checks are EXPECT, not ASSERT: an early return would destroy a
  // joinable std::thread, which ends the whole program.
  EXPECT_TRUE(ix->isIndexing());
  EXPECT_EQ(names(ix->search("txt", 30)), (std::vector<std::string>{"old.txt"}));
  ix->reindex();  // dropped at once
  ix->reindexAsync();  // dropped too: no second walk is queued
  EXPECT_EQ(names(ix->search("txt", 30)), (std::vector<std::string>{"old.txt"}));
  gate.release();
  walk.join();
  EXPECT_FALSE(ix->isIndexing());
  EXPECT_EQ(names(ix->search("txt", 30)), (std::vector<std::string>{"n2.txt", "new.txt"}));
  std::string text = log();
  size_t drops = 0, walks = 0;
  for (size_t at = 0;
       (at = text.find("reindex: already running, skipping", at)) != std::string::npos; ++at)
    ++drops;
  for (size_t at = 0; (at = text.find("reindex: starting", at)) != std::string::npos; ++at) ++walks;
  // One from reindex() and one from reindexAsync().
  EXPECT_EQ(drops, 2u);
  EXPECT_EQ(walks, 2u);  // the first index and the held walk
}

TEST_F(FileIndexTest, ConcurrentSearchesNeverSeeAMixture) {
  for (int i = 0; i < 200; ++i) touch(p("gen/" + std::to_string(1000 + i) + "_alpha.txt"));
  auto ix = walked();
  std::atomic<bool> done{false};
  std::atomic<int> bad{0}, seen{0};
  std::thread searcher([&] {
    while (!done) {
      // The limit lies far above 200, so a short answer cannot come from the cut.
      auto r = ix->search("alpha", 1000);
      // Every answer is one whole generation: 200 names, one extension.
      std::set<std::string> exts;
      for (auto& e : r) exts.insert(e.Ext);
      if (r.size() != 200 || exts.size() != 1) ++bad;
      ++seen;
    }
  });
  for (int round = 0; round < 6; ++round) {
    fs::remove_all(p("gen"));
    // The first list has .txt, so starting with .md changes the extension at every walk, and a
    // mixture of two neighbouring lists would show two extensions.
    const char* ext = round % 2 ? ".txt" : ".md";
    for (int i = 0; i < 200; ++i) touch(p("gen/" + std::to_string(1000 + i) + "_alpha" + ext));
    ix->reindex();
  }
  while (seen < 20) std::this_thread::yield();
  done = true;
  searcher.join();
  EXPECT_EQ(bad, 0);
}

// ---------------------------------------------------------------- index file

TEST_F(FileIndexTest, SaveAndLoadRoundTrip) {
  // Quotes, a tab and non-ASCII letters force the writer to escape correctly, and the three bytes
  // of content return as the size checked below.
  touch(p("Docs/report \"q\".pdf"), "abc");
  touch(p("Ünï/tab\tname.txt"));
  auto ix = walked();
  ix->waitForSaves();
  auto text = readFile(ix->dataFile());
  ASSERT_TRUE(text);
  // rfind with position 0 can match only at the start, so this is a prefix check. Comparing text
  // also pins the order of the keys, which a parsed object would not show.
  EXPECT_EQ(text->rfind("{\"entries\":[{\"name\":\"Docs\",\"path\":", 0), 0u);
  EXPECT_NE(text->find(",\"size\":3,\"modTime\":"), std::string::npos);
  EXPECT_NE(text->find("\"indexedAt\":" + std::to_string(clock->unixSeconds()) + "}"),
            std::string::npos);
  EXPECT_EQ(text->find('\n'), std::string::npos);
  // Parsing without exceptions turns bad JSON into a discarded value, so the test fails in the
  // next check instead of throwing.
  auto parsed = json::parse(*text, nullptr, false);
  ASSERT_FALSE(parsed.is_discarded());
  EXPECT_EQ(parsed["entries"].size(), 4u);

  auto loaded = make();
  ASSERT_TRUE(loaded->load());
  EXPECT_EQ(loaded->getStats().totalFiles, 4u);
  EXPECT_EQ(loaded->getStats().indexedAt, clock->unixSeconds());
  // load() brings in the entries without their trigrams; buildNameIndex() or a walk supplies
  // those.
  EXPECT_EQ(loaded->trigramCount(), 0u);
  EXPECT_EQ(loaded->getCandidates("report").size(), 4u);  // linear until the first walk
  EXPECT_EQ(loaded->search("report", 5), ix->search("report", 5));
  EXPECT_EQ(loaded->search("tab\tname", 5), ix->search("tab\tname", 5));
  EXPECT_EQ(loaded->search(".PDF", 5)[0].Size, 3);
}

// After a restart the loaded list gets the walk's name index, so searches stop scanning.
TEST_F(FileIndexTest, LoadedListGetsTheWalksNameIndex) {
  for (const char* f :
       {"Docs/report.pdf", "report_2023.xlsx", "old-report.txt", "Ünï/Notes.md", "a/b/c.txt"})
    touch(p(f));
  auto ix = walked();
  ix->waitForSaves();

  auto loaded = make();
  ASSERT_TRUE(loaded->load());
  loaded->buildNameIndex();
  EXPECT_EQ(loaded->trigramCount(), ix->trigramCount());
  EXPECT_EQ(loaded->getCandidates("report"), ix->getCandidates("report"));
  // Covers one word, two words, non-ASCII, an extension, words too short for a trigram and a word
  // found nowhere.
  for (const char* q : {"report", "REPORT pdf", "ünï", ".md", "re", "c", "txt b", "zzz"})
    EXPECT_EQ(loaded->search(q, 30), ix->search(q, 30)) << q;

  // start() does it on its own thread; a walk published first is never replaced.
  auto started = make();
  started->start();
  // Gives the background build up to about ten seconds (1000 tries of 10 ms) and then lets the
  // check below fail instead of hanging.
  for (int i = 0; i < 1000 && started->trigramCount() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(started->trigramCount(), ix->trigramCount());
  touch(p("zebra.txt"));
  started->reindex();
  started->buildNameIndex();
  EXPECT_EQ(names(started->search("zebra", 5)), (std::vector<std::string>{"zebra.txt"}));
}

// After a restart the first search waits for the saved list: an index that exists on disk never
// answers empty. Loading alone never walks, and start() then goes on to the refresh loop.
TEST_F(FileIndexTest, SearchesRightAfterTheLoadBeganWaitForIt) {
  for (const char* f : {"Docs/report.pdf", "report_2023.xlsx", "plan.txt"}) touch(p(f));
  auto ix = walked();
  ix->waitForSaves();
  fs::remove_all(root);  // only the saved file knows them now

  auto loaded = make();
  loaded->beginLoad();
  // beginLoad() may still be at work here, so an answer equal to the first index's shows that the
  // search waited.
  EXPECT_EQ(names(loaded->search("report", 30)), names(ix->search("report", 30)));
  EXPECT_EQ(loaded->getStats().totalFiles, 4u);
  EXPECT_FALSE(loaded->isIndexing());

  // A walk requested while the list loads still replaces it, whatever the order.
  auto busy = make();
  busy->beginLoad();
  // The tree has been removed, so this walk finds nothing. If the loaded list came out on top, its
  // four entries would show up below.
  busy->reindex();
  EXPECT_EQ(busy->getStats().totalFiles, 0u);
  EXPECT_TRUE(busy->search("report", 30).empty());
}

TEST_F(FileIndexTest, BadIndexFilesLeaveTheIndexEmpty) {
  const std::string good =
      R"({"entries":[{"name":"a.txt","path":"/x/a.txt","dir":"/x","ext":".txt","size":1,"modTime":2,"isDir":false}],"indexedAt":5})";
  // Absent fields, unknown keys, other letter case in key names and a null "indexedAt" are
  // accepted. A wrong type in a known field, or text after the closing brace, rejects the whole
  // file. Cutting three characters from the good text removes ":5}".
  struct Case {
    std::string text;
    size_t want;  // entries taken (0 = rejected or empty)
  } cases[] = {
      {good, 1},
      {good.substr(0, good.size() - 3), 0},  // truncated
      {good.substr(0, 40), 0},
      {"", 0},
      {"[]", 0},
      {"null", 0},
      {good + "x", 0},
      {R"({"entries":[{"name":5}],"indexedAt":1})", 0},
      {R"({"entries":{"name":"a"},"indexedAt":1})", 0},
      {R"({"entries":[1],"indexedAt":1})", 0},
      {R"({"entries":[],"indexedAt":"soon"})", 0},
      {R"({"entries":[{"name":"b","path":"/b","extra":{"k":[1,2]}}],"other":[{}],"indexedAt":3})",
       1},
      {R"({"Entries":[{"Name":"c","PATH":"/c","isDir":true}],"indexedAt":null})", 1},
      {"{\"entries\":[{\"name\":\"\xff\"}],\"indexedAt\":1}", 0},  // not UTF-8
  };
  for (const auto& c : cases) {
    // Both parsers must give the same verdict on each text.
    for (bool sax : {false, true}) {
      EntryTable t;
      int64_t at = 0;
      bool okParse = sax ? fileindex_detail::parseIndexTextSax(c.text, t, at)
                         : fileindex_detail::parseIndexText(c.text, t, at);
      EXPECT_EQ(okParse ? t.size() : 0u, c.want) << (sax ? "sax: " : "simd: ") << c.text;
      if (!c.want) {
        EXPECT_FALSE(okParse) << c.text;
      }
    }
    ASSERT_TRUE(atomicWriteFile(tempHome.dataDir() / "fileindex.json", c.text));
    auto ix = make();
    EXPECT_EQ(ix->load(), c.want > 0) << c.text;
    EXPECT_EQ(ix->getStats().totalFiles, c.want);
  }
  // The block reader agrees with one whole parse wherever it accepts a text, and accepts this
  // program's own form at any block size.
  const std::string three =
      R"({"entries":[{"name":"a},{\"name\":x","path":"/a","dir":"/","ext":"","size":1,"modTime":2,"isDir":false},)"
      R"({"name":"b","path":"/b","dir":"/","ext":"","size":3,"modTime":4,"isDir":true},)"
      R"({"name":"ü.txt","path":"/ü.txt","dir":"/","ext":".txt","size":5,"modTime":6,"isDir":false}],"indexedAt":9})";
  std::vector<std::string> texts = {three, R"({"entries":[],"indexedAt":4})"};
  for (const auto& c : cases) texts.push_back(c.text);
  for (const auto& text : texts) {
    EntryTable whole;
    int64_t wholeAt = 0;
    bool wholeOk = fileindex_detail::parseIndexText(text, whole, wholeAt);
    // At 16 and 37 bytes no entry fits into one block, so entries and even the two bytes of "ü"
    // can be split; the largest size takes each text in one piece.
    for (size_t block : {16u, 37u, 1u << 20}) {
      EntryTable t;
      int64_t at = 0;
      std::istringstream in(text);
      bool ok = fileindex_detail::readIndexStream(in, block, t, at);
      if (text == three || text == good) {
        EXPECT_TRUE(ok) << block << " " << text;
      }
      if (!ok) continue;
      EXPECT_TRUE(wholeOk) << block << " " << text;
      ASSERT_EQ(t.size(), whole.size()) << block << " " << text;
      for (uint32_t i = 0; i < t.size(); ++i) EXPECT_EQ(t.entry(i), whole.entry(i));
      EXPECT_EQ(at, wholeAt);
    }
  }

  EntryTable t;
  int64_t at = 0;
  ASSERT_TRUE(fileindex_detail::parseIndexText(good, t, at));
  EXPECT_EQ(at, 5);
  EXPECT_EQ(t.entry(0), (FileEntry{"a.txt", "/x/a.txt", "/x", ".txt", 1, 2, false}));
}

// A list of several blocks is parsed on worker threads and appended in file order: the table
// must equal one whole parse, folder numbering and path shapes included, and a bad entry in a
// middle block still rejects the file.
TEST_F(FileIndexTest, LargeListsLoadInBlocksLikeOneWholeParse) {
  std::string text = "{\"entries\":[";
  const char* exts[] = {".pdf", ".PDF", ".txt", "", ".Jpg"};
  for (int i = 0; i < 20000; ++i) {
    if (i) text += ',';
    // There are 300 entries to a folder, but every 7th goes to its "ü" subfolder, so folders keep
    // recurring. A folder that spans two blocks must get the same number as in a single parse.
    std::string dir = "/r/d" + std::to_string(i / 300) + (i % 7 == 0 ? "/ü" : "");
    std::string ext = exts[i % 5];
    // In the JSON text the prefix is an escaped quote. Entry 19987 is a multiple of 11 and has
    // remainder 2 by 5, so its name reads Q"ÉTÉ 19987.txt once parsed.
    std::string name = (i % 11 == 0 ? "Q\\\"ÉTÉ " : "name ") + std::to_string(i) + ext;
    // Every 13th name is not the path's last element.
    std::string path = dir + "/" + (i % 13 == 0 ? "other" : name);
    text += "{\"name\":\"" + name + "\",\"path\":\"" + path + "\",\"dir\":\"" + dir +
            "\",\"ext\":\"" + ext + "\",\"size\":" + std::to_string(i * 3) +
            ",\"modTime\":" + std::to_string(i) + ",\"isDir\":" + (i % 17 == 0 ? "true" : "false") +
            "}";
  }
  text += "],\"indexedAt\":77}";
  ASSERT_GT(text.size(), 2u << 20);  // more than two of the loader's blocks

  EntryTable whole;
  int64_t wholeAt = 0;
  ASSERT_TRUE(fileindex_detail::parseIndexText(text, whole, wholeAt));
  ASSERT_EQ(whole.size(), 20000u);
  // ASSERT leaves only this lambda, so the first mismatch ends the comparison without thousands of
  // messages while the rest of the test still runs.
  auto sameAsWhole = [&](const EntryTable& t, const std::string& what) {
    ASSERT_EQ(t.size(), whole.size()) << what;
    for (uint32_t i = 0; i < t.size(); ++i) {
      ASSERT_EQ(t.entry(i), whole.entry(i)) << what << " " << i;
      ASSERT_EQ(t.lowerName(i), whole.lowerName(i)) << what << " " << i;
      ASSERT_EQ(t.dirId(i), whole.dirId(i)) << what << " " << i;
      ASSERT_EQ(t.lowerExt(i), whole.lowerExt(i)) << what << " " << i;
      ASSERT_EQ(t.pathFollowsFolder(i), whole.pathFollowsFolder(i)) << what << " " << i;
    }
    EXPECT_EQ(t.lowerArena(), whole.lowerArena()) << what;
  };
  for (size_t block : {4096u, 1u << 20}) {
    EntryTable t;
    int64_t at = 0;
    std::istringstream in(text);
    ASSERT_TRUE(fileindex_detail::readIndexStream(in, block, t, at)) << block;
    EXPECT_EQ(at, 77);
    sameAsWhole(t, "block " + std::to_string(block));
  }
  ASSERT_TRUE(atomicWriteFile(tempHome.dataDir() / "fileindex.json", text));
  {
    EntryTable t;
    int64_t at = 0;
    ASSERT_TRUE(fileindex_detail::readIndexFile(tempHome.dataDir() / "fileindex.json", t, at));
    // Shrinking may release spare memory but must leave the contents as they were.
    t.shrink();
    sameAsWhole(t, "file");
    auto ix = make();
    ASSERT_TRUE(ix->load());
    EXPECT_EQ(ix->getStats().totalFiles, 20000u);
    EXPECT_EQ(ix->getStats().indexedAt, 77);
    EXPECT_EQ(names(ix->search("19999", 5)), std::vector<std::string>{"name 19999.Jpg"});
    EXPECT_EQ(names(ix->search("ÉTÉ 19987", 5)), std::vector<std::string>{"Q\"ÉTÉ 19987.txt"});
  }

  // One bad value in the middle of the list, and the list cut short in the middle of an entry.
  std::string bad = text;
  // Sizes are three times the entry's number, so this is entry 10000, half-way through the list.
  // The text searched for is 13 characters long, the length replaced below.
  size_t mid = bad.find("\"size\":30000,");
  ASSERT_NE(mid, std::string::npos);
  bad.replace(mid, 13, "\"size\":\"x\",");
  for (const std::string& t : {bad, text.substr(0, text.size() / 2)}) {
    ASSERT_TRUE(atomicWriteFile(tempHome.dataDir() / "fileindex.json", t));
    auto ix = make();
    // The blocks before the bad spot parse well, yet none of their entries may reach the index.
    EXPECT_FALSE(ix->load());
    EXPECT_EQ(ix->getStats().totalFiles, 0u);
    EntryTable table;
    int64_t at = 0;
    std::istringstream in(t);
    EXPECT_FALSE(fileindex_detail::readIndexStream(in, 4096, table, at));
  }
}

TEST_F(FileIndexTest, UnwritableDataFolderIsIgnored) {
  touch(p("a.txt"));
  auto blocked = tempHome.home() / "blocked";
  touch(blocked);  // a file where the data folder should be
  FileIndexOptions o;
  o.dataDir = blocked;
  o.clock = clock;
  o.reader = reader;
  o.settings = [this] { return FileIndexSettings{{root}, true}; };
  FileIndex ix(std::move(o));
  ix.reindex();
  // Has to return although the save cannot succeed, and the list in memory must stay usable.
  ix.waitForSaves();
  EXPECT_EQ(ix.getStats().totalFiles, 1u);
  EXPECT_FALSE(ix.load());
  EXPECT_EQ(ix.search("a.txt", 5).size(), 1u);
}

TEST_F(FileIndexTest, LateLoadNeverReplacesAWalk) {
  touch(p("a.txt"));
  walked()->waitForSaves();
  touch(p("b.txt"));
  auto ix = walked();
  // The saved file is valid; the load is refused because this index has already walked.
  EXPECT_FALSE(ix->load());
  EXPECT_EQ(ix->getStats().totalFiles, 2u);
}

// ---------------------------------------------------------------- items and formatters

TEST_F(FileIndexTest, SearchFileItems) {
  touch(p("Work/plan.txt"), std::string(1536, 'a'));
  touch(p("Work/empty.md"), "");
  fs::create_directories(p("Work/planning"));
  auto ix = walked();
  auto items = searchFiles(ix.get(), "plan");
  // Both names begin with the word, and '.' sorts before 'n', so the file precedes the folder.
  ASSERT_EQ(items.size(), 2u);
  // 1536 bytes are 1.5 KB, shown without decimals as 2 KB.
  EXPECT_EQ(items[0],
            (Item{"plan.txt", "Work · 2 KB", p("Work/plan.txt"), "text", "file", "", ""}));
  EXPECT_EQ(items[1],
            (Item{"planning", "Folder in Work", p("Work/planning"), "folder", "file", "", ""}));
  auto empty = searchFiles(ix.get(), "empty");
  ASSERT_EQ(empty.size(), 1u);
  // An empty file's row leaves the size out instead of showing "0 B".
  EXPECT_EQ(empty[0].desc, "Work");
  EXPECT_TRUE(searchFiles(nullptr, "plan").empty());
  // With a home folder, rows say where they are.
  items = searchFiles(ix.get(), "plan", root);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].desc, "~/Work · 2 KB");
  EXPECT_EQ(items[1].desc, "Folder in ~/Work");
}

TEST(FileIndexFormat, RowFolders) {
  // The home folder matches only up to a separator, so "/home/anna" is not inside "/home/ann", and
  // a trailing separator on it changes nothing. Long paths lose their middle: the node_modules row
  // keeps 16 characters, an ellipsis and 27 more, 44 in all. The row of é, two bytes each, shows
  // that no letter is cut in half.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"/home/ann", "/home/ann", "~"},
      {"/home/ann/src/app", "/home/ann", "~/src/app"},
      {"/home/ann/src/app", "/home/ann/", "~/src/app"},
      {"/home/anna/x", "/home/ann", "/home/anna/x"},
      {"/media/ann/USB", "/home/ann", "/media/ann/USB"},
      {"C:\\Users\\ann\\Docs", "C:\\Users\\ann", "~\\Docs"},
      {"C:\\Users\\ann", "C:\\Users\\ann\\", "~"},
      {"C:\\Users\\anna", "C:\\Users\\ann", "C:\\Users\\anna"},
      {"/home/ann/projects/tulvo/frontend/node_modules/vite/dist/node", "/home/ann",
       "~/projects/tulvo…node_modules/vite/dist/node"},
      {"/home/ann/ééééééééééééééééééééééééééééééééééééééééééééé", "/home/ann",
       "~/éééééééééééééé…ééééééééééééééééééééééééééé"},
  };
  for (const auto& [dir, home, want] : cases) EXPECT_EQ(rowFolder(dir, home), want) << dir;
}

TEST(FileIndexFormat, SizesIconsAndDriveRoots) {
  // The unit is chosen before rounding: 1048575 is still below one MB, so it becomes "1024 KB". KB
  // has no decimals, MB and GB have one, and a negative number stays in bytes.
  struct {
    int64_t bytes;
    const char* want;
  } sizes[] = {{0, "0 B"},
               {1023, "1023 B"},
               {1024, "1 KB"},
               {1536, "2 KB"},
               {1048575, "1024 KB"},
               {1048576, "1.0 MB"},
               {1073741824, "1.0 GB"},
               {-5, "-5 B"},
               {1610612736, "1.5 GB"}};
  for (auto& c : sizes) EXPECT_EQ(formatSize(c.bytes), c.want) << c.bytes;

  // Extensions are matched in lower case only, and being a folder overrides the extension.
  struct {
    const char* ext;
    bool dir;
    const char* want;
  } icons[] = {{".jpg", false, "image"},  {".JPG", false, "file"},    {".webm", false, "video"},
               {".flac", false, "audio"}, {".pdf", false, "pdf"},     {".rtf", false, "doc"},
               {".csv", false, "sheet"},  {".pptx", false, "slide"},  {".7z", false, "archive"},
               {".msi", false, "app"},    {".md", false, "text"},     {".rs", false, "code"},
               {".scss", false, "web"},   {".toml", false, "config"}, {"", false, "file"},
               {".pdf", true, "folder"}};
  for (auto& c : icons) EXPECT_EQ(fileIcon(c.ext, c.dir), c.want) << c.ext;

  // The label starts at the first bracket that follows a space, so nested brackets go with it. A
  // bracket at the very start is part of the path, and outer spaces are trimmed.
  struct {
    const char* drive;
    const char* want;
  } roots[] = {{"C:\\ (System)", "C:\\"}, {"/ (root)", "/"},    {" /data  (Big (disk))", "/data"},
               {"(x) /a", "(x) /a"},      {"/plain", "/plain"}, {"  /sp  ", "/sp"}};
  for (auto& c : roots) EXPECT_EQ(driveRoot(c.drive), c.want) << c.drive;
}

}  // namespace
}  // namespace tulvo
