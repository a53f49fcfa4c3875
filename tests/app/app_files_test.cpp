/*
 * Checks file search, re-indexing and compression in App against a small real folder tree in a
 * temporary home. The fixture builds the app but does not start it, because the index comes with
 * start-up and one test needs its absence. Tests of a started index must wait for the first walk
 * before searching.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "app/app.hpp"
#include "os/fake/fake_os.hpp"
#include "support/temp_home.hpp"

namespace tulvo {
namespace {

namespace fs = std::filesystem;

class AppFiles : public test::TempHomeTest {
 protected:
  void SetUp() override {
    tree = tempHome.home() / "tree";
    fs::create_directories(tree / "Work");
    std::ofstream(tree / "Work" / "plan.txt") << std::string(1536, 'p');
    Settings s;
    // The drive entry carries a label after the path; the paths found later must come out without
    // it.
    s.indexDrives = {tree.string() + " (Data)"};
    s.indexHidden = true;
    AppOptions o;
    o.dataDir = tempHome.dataDir();
    app = std::make_unique<App>(fakes.os(), std::make_shared<FakeClock>(), s, o);
    app->setExitHandler([](int) {});
  }
  void TearDown() override { app.reset(); }

  // The first walk runs on the index's own thread; wait for its result to be published.
  bool waitForIndex() {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
      auto st = app->getFileIndexStats();
      // Requiring a count above zero keeps an index that has published nothing yet from passing as
      // finished. After 30 seconds the wait gives up and the test fails.
      if (st && st->totalFiles > 0 && !st->indexing) return true;
      std::this_thread::yield();
    }
    return false;
  }

  os::fake::FakeOs fakes;
  fs::path tree;
  std::unique_ptr<App> app;
};

TEST_F(AppFiles, WithoutAnIndexMethodsAnswerEmptyValues) {
  EXPECT_EQ(app->reindexFiles(), "File indexer not initialized");
  // Without an index the page receives a JSON null, not an object of zeros.
  EXPECT_EQ(app->methodTable().call("GetFileIndexStats", json::array()), json(nullptr));
  EXPECT_TRUE(app->searchFiles("plan").empty());
}

TEST_F(AppFiles, StartedIndexSearchesAndReindexes) {
  app->startup(nullptr);
  ASSERT_TRUE(waitForIndex());
  json st = *app->methodTable().call("GetFileIndexStats", json::array());
  // The total is 2 because the folder Work counts along with plan.txt. The time varies, so it is
  // taken from the answer itself; comparing the dumped text also fixes the order of the fields.
  EXPECT_EQ(st.dump(), R"({"totalFiles":2,"indexedAt":)" +
                           std::to_string(st["indexedAt"].get<int64_t>()) +
                           R"(,"indexing":false})");
  auto items = app->searchFiles("plan");
  ASSERT_EQ(items.size(), 1u);
  // The 1536 bytes are 1.5 KB, shown rounded as "2 KB", and the folder is given relative to the
  // indexed root.
  EXPECT_EQ(items[0], (Item{"plan.txt", "Work · 2 KB", (tree / "Work/plan.txt").string(), "text",
                            "file", "", ""}));
  EXPECT_EQ(app->reindexFiles(), "Re-indexing started...");
  app->forceQuit();
}

TEST_F(AppFiles, CompressFileNamesTheArchiveOrTheError) {
  EXPECT_EQ(app->compressFile((tree / "Work").string()), (tree / "Work").string() + ".zip");
  EXPECT_TRUE(fs::exists(tree / "Work.zip"));
  // A trailing slash must not change the archive name, or the archive would land inside the folder
  // as "Work/.zip".
  EXPECT_EQ(app->compressFile((tree / "Work").string() + "/"), (tree / "Work").string() + ".zip");
  EXPECT_EQ(app->compressFile((tree / "missing").string()), (tree / "missing").string() + ".zip");
  // The parent of this path is a regular file, so no archive can be created beside it.
  std::string bad = app->compressFile((tree / "Work/plan.txt/inner").string());
  EXPECT_EQ(bad.rfind("Error: ", 0), 0u) << bad;
  // Nothing to name the archive after: refused, and no ".zip" is written anywhere.
  for (const char* path : {"", "/", "//"})
    EXPECT_EQ(app->compressFile(path).rfind("Error: ", 0), 0u) << path;
  EXPECT_FALSE(fs::exists("/.zip"));
  EXPECT_FALSE(fs::exists(".zip"));
}

}  // namespace
}  // namespace tulvo
