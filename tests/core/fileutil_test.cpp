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
#ifndef _WIN32  // Windows files have no POSIX mode
  struct stat st{};
  ASSERT_EQ(stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
#endif

  EXPECT_FALSE(atomicWriteFile(home.home() / "missing" / "x.json", "x"));
  EXPECT_FALSE(readFile(home.home() / "missing.json"));
  EXPECT_FALSE(readFile(home.home())) << "a folder is not a file";
  std::string big(3 << 20, 'z');
  ASSERT_TRUE(atomicWriteFile(p, big));
  EXPECT_EQ(readFile(p)->size(), big.size());
}

TEST(FileUtil, ReadFileCapIsExactAndHoldsForUnsizedFiles) {
  test::TempHome home;
  fs::path p = home.home() / "capped.txt";
  ASSERT_TRUE(writeFile(p, std::string(40000, 'a')));
  EXPECT_EQ(readFile(p, 40000)->size(), 40000u) << "a file of exactly the cap is read";
  auto over = readFile(p, 39999);
  ASSERT_FALSE(over);
  EXPECT_NE(over.error().find("file too large"), std::string::npos) << over.error();
  EXPECT_NE(over.error().find("capped.txt"), std::string::npos) << over.error();
  EXPECT_EQ(readFileOrEmpty(p, 10), "");
  EXPECT_EQ(readFileOrEmpty(home.home() / "missing"), "");
#ifndef _WIN32
  // /proc files say they are empty: the bytes read decide, cap included.
  auto self = readFile("/proc/self/status");
  ASSERT_TRUE(self) << self.error();
  EXPECT_NE(self->find("Pid:"), std::string::npos);
  EXPECT_FALSE(readFile("/proc/self/status", 8));
#endif
}

TEST(FileUtil, Utf8PathsOpenAndCreateExclusively) {
  test::TempHome home;
  const std::string name = "Grüße 日本 😀.txt";
  fs::path p = home.home() / utf8Path(name);
  EXPECT_EQ(pathUtf8(p.filename()), name);
  std::FILE* f = openFile(p, "wbx");
  ASSERT_NE(f, nullptr);
  std::fputs("x", f);
  std::fclose(f);
  EXPECT_EQ(openFile(p, "wbx"), nullptr) << "x: the file exists";
  EXPECT_EQ(*readFile(p), "x");
  bool listed = false;
  for (const auto& e : fs::directory_iterator(home.home()))
    listed |= pathUtf8(e.path().filename()) == name;
  EXPECT_TRUE(listed);
  f = openFile(p, "rb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
}

}  // namespace
}  // namespace tulvo
