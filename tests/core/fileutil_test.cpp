#include "core/fileutil.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_home.hpp"

namespace tulvo {
namespace {

namespace fs = std::filesystem;

TEST(FileUtil, AtomicWriteReplacesWholeFileWithItsMode) {
  test::TempHome home;
  fs::path p = home.home() / "store.json";
  ASSERT_TRUE(atomicWriteFile(p, "first", 0600));
  ASSERT_TRUE(atomicWriteFile(p, "second", 0600));
  EXPECT_EQ(*readFile(p), "second");
  EXPECT_FALSE(fs::exists(home.home() / "store.json.tmp"));
  struct stat st {};
  ASSERT_EQ(stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  EXPECT_FALSE(atomicWriteFile(home.home() / "missing" / "x.json", "x"));
  EXPECT_FALSE(readFile(home.home() / "missing.json"));
  EXPECT_FALSE(readFile(home.home())) << "a folder is not a file";
  std::string big(3 << 20, 'z');
  ASSERT_TRUE(atomicWriteFile(p, big));
  EXPECT_EQ(readFile(p)->size(), big.size());
}

}  // namespace
}  // namespace tulvo
