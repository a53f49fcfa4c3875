// The walk reads folders on several threads: whatever order the listings finish in, the stored
// list must be the one a single thread produces, with the entry mark cutting at the same place.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "core/clock.hpp"
#include "core/fileutil.hpp"
#include "files/fileindex.hpp"
#include "files/walk.hpp"
#include "os/fake/fake_dir_reader.hpp"
#include "support/temp_home.hpp"

namespace tulvo {
namespace {

namespace fs = std::filesystem;

class WalkTest : public test::TempHomeTest {
 protected:
  void SetUp() override {
    root = tempHome.home() / "tree";
    // Folders of uneven size and depth, some of them hidden or skipped, and a chain 12 deep.
    for (int a = 0; a < 6; ++a) {
      for (int b = 0; b < 7; ++b) {
        fs::path d = root / ("a" + std::to_string(a)) / ("b" + std::to_string(b));
        for (int f = 0; f < (a * 7 + b) % 9; ++f) touch(d / ("f" + std::to_string(f) + ".txt"));
        if (b % 3 == 0) touch(d / "c" / "d" / "deep.md");
      }
      touch(root / ("a" + std::to_string(a)) / "node_modules" / "x.js");
      touch(root / ("a" + std::to_string(a)) / ".hidden" / "h.txt");
      touch(root / ("top" + std::to_string(a) + ".pdf"));
    }
    fs::path chain = root;
    for (int i = 0; i < 12; ++i) touch((chain /= "l" + std::to_string(i)) / "n.txt");
    // Listings finish out of order: later folders are quicker.
    reader->setBeforeList([](const std::string& d) {
      std::this_thread::sleep_for(std::chrono::microseconds(std::hash<std::string>{}(d) % 400));
    });
  }

  static void touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
  }

  // The stored list of one walk.
  std::string walk(size_t threads, size_t maxFiles, std::vector<std::string> drives) {
    FileIndexOptions o;
    o.dataDir = tempHome.dataDir();
    o.clock = clock;
    o.reader = reader;
    o.settings = [drives] { return FileIndexSettings{drives, false}; };
    o.maxFiles = maxFiles;
    o.walkThreads = threads;
    FileIndex ix(std::move(o));
    ix.reindex();
    ix.waitForSaves();
    auto text = readFile(ix.dataFile());
    return text ? *text : "";
  }

  fs::path root;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::shared_ptr<os::fake::FakeDirReader> reader = std::make_shared<os::fake::FakeDirReader>();
};

TEST_F(WalkTest, ParallelWalkStoresWhatOneThreadStores) {
  std::string r = root.string();
  const std::vector<std::vector<std::string>> driveLists = {
      {r}, {(root / "a2").string(), r}, {r, (root / "a3").string(), r}};
  for (const auto& drives : driveLists) {
    for (size_t mark : {size_t(500000), size_t(40), size_t(1), size_t(97)}) {
      std::string one = walk(1, mark, drives);
      ASSERT_NE(one.find("\"entries\":["), std::string::npos);
      for (int round = 0; round < 3; ++round)
        ASSERT_EQ(walk(6, mark, drives), one)
            << drives.size() << " roots, mark " << mark << ", round " << round;
    }
  }
  // The single-thread list itself keeps the walk's order: a folder, then what is inside it.
  std::string one = walk(1, 500000, {r});
  size_t a0 = one.find("\"path\":\"" + (root / "a0").string() + "\"");
  size_t b0 = one.find("\"path\":\"" + (root / "a0" / "b0").string() + "\"");
  size_t a1 = one.find("\"path\":\"" + (root / "a1").string() + "\"");
  ASSERT_NE(a0, std::string::npos);
  EXPECT_LT(a0, b0);
  EXPECT_LT(b0, a1);
  EXPECT_EQ(one.find("node_modules"), std::string::npos);
  EXPECT_EQ(one.find("h.txt"), std::string::npos);
  EXPECT_NE(one.find("/l10\""), std::string::npos);
  EXPECT_EQ(one.find("/l11\""), std::string::npos);
}

// The name index is built from runs of entries copied while the merge still grows the table:
// whatever the runs and threads, it must equal the index built over the finished table.
TEST_F(WalkTest, NameIndexBuiltDuringTheWalkEqualsOneBuiltAfterIt) {
  using namespace fileindex_detail;
  for (size_t threads : {1u, 6u}) {
    for (size_t run : {1u, 7u, 1000u}) {
      EntryTable t;
      NameIndexBuilder names(threads);
      WalkRules rules;
      rules.threads = threads;
      rules.names = &names;
      rules.nameRun = run;
      rules.devices = {reader->stat(root.string()).info.device};
      walkRoot(*reader, root.string(), root.string(), t, PathSet(), rules);
      ASSERT_GT(t.size(), 100u);
      if (run < t.size()) {
        EXPECT_GT(names.next(), 0u) << "runs were handed over during the walk";
      }
      names.add(t, uint32_t(t.size()), false);
      EXPECT_TRUE(names.finish() == NameIndex::build(t, 1))
          << threads << " threads, runs of " << run;
    }
  }
}

}  // namespace
}  // namespace tulvo
