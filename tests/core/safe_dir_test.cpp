// Folder work relative to an opened folder: the same cases on Linux and (under Wine) Windows;
// the link cases where the system lets a test make links.
#include "core/safe_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "core/fileutil.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tulvo::safedir {
namespace {

namespace fs = std::filesystem;

// A scratch folder named after the running test, so tests do not share one; tag keeps two folders
// within a test apart. Leftovers of an earlier run are cleared first.
struct TempDir {
  fs::path p;
  explicit TempDir(const std::string& tag = "") {
    p = fs::temp_directory_path() /
        ("tulvo-safedir-" +
         std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + tag);
    fs::remove_all(p);
    fs::create_directories(p);
  }
  ~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(p, ec);
  }
};

// A symbolic link as the system makes one (the C++ library of the Windows build has none).
void makeLink(const fs::path& target, const fs::path& link, bool folder, std::error_code& ec) {
#ifdef _WIN32
  DWORD flags = (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | 0x2;  // unprivileged create
  // ec is written only on failure here, so the caller must pass in a clear one.
  if (!CreateSymbolicLinkW(link.c_str(), target.c_str(), flags))
    ec = std::error_code(int(GetLastError()), std::system_category());
#else
  if (folder) fs::create_directory_symlink(target, link, ec);
  else fs::create_symlink(target, link, ec);
#endif
}

// Binary mode keeps Windows from translating line ends, so the file holds exactly the bytes of
// text.
void put(const fs::path& f, const std::string& text) {
  fs::create_directories(f.parent_path());
  std::ofstream(f, std::ios::binary) << text;
}

TEST(SafeDir, RelativePartsRefuseLeavingTheFolder) {
  // Parts that are "." are dropped, and only a whole part ".." is refused, so "a..b" stays an
  // ordinary name. A path with no parts left, such as "" or ".", is refused as well.
  EXPECT_EQ(relativeParts("a/./b.txt"), (std::vector<std::string>{"a", "b.txt"}));
  EXPECT_EQ(relativeParts("a..b"), (std::vector<std::string>{"a..b"}));
  for (const char* bad : {"", "/etc/passwd", "../x", "a/../../x", ".", "\\x"})
    EXPECT_FALSE(relativeParts(bad)) << bad;
}

TEST(SafeDir, ClearsTreesAndReadsAndWritesBelowTheFolder) {
  TempDir t;
  put(t.p / "a" / "b" / "c.txt", "c");
  put(t.p / "top.txt", "t");
  fs::create_directories(t.p / "empty");
  auto n = clearFolder(t.p, nullptr);
  ASSERT_TRUE(n) << n.error();
  // Matches the entries directly in the folder: a, top.txt and empty. Counting files alone would
  // give 2, and counting at all depths 5.
  EXPECT_EQ(*n, 3);
  EXPECT_TRUE(fs::is_empty(t.p));
  EXPECT_FALSE(clearFolder(t.p / "missing", nullptr));

  ASSERT_TRUE(makeFolderIn(t.p, "data"));
  ASSERT_TRUE(makeFolderIn(t.p, "data")) << "an existing folder is fine";
  ASSERT_TRUE(writeBelow(t.p, "data/x.json", "one"));
  ASSERT_TRUE(writeBelow(t.p, "data/x.json", "two")) << "replaces";
  EXPECT_EQ(readBelow(t.p, "data/x.json", 100).value_or(""), "two");
  // The content "two" has 3 bytes; over the bound the read fails instead of returning a shortened
  // text.
  EXPECT_FALSE(readBelow(t.p, "data/x.json", 2)) << "over the bound";
  EXPECT_FALSE(readBelow(t.p, "data", 100)) << "a folder";
  EXPECT_FALSE(writeBelow(t.p, "sub/x", "y")) << "folders on the way are not made";
  EXPECT_FALSE(writeBelow(t.p, "../x", "y"));
  int files = 0;
  for (auto& e : fs::directory_iterator(t.p / "data")) files += e.is_regular_file();
  EXPECT_EQ(files, 1) << "no temporary file left behind";
}

TEST(SafeDir, LinksAreRefusedOrRemovedNeverFollowed) {
  // The second folder lies outside the first, so a link that was followed would show up as a
  // change to secret.txt.
  TempDir t, outside("-outside");
  put(outside.p / "secret.txt", "S");
  put(t.p / "in" / "real.txt", "R");
  std::error_code ec;
  makeLink(outside.p / "secret.txt", t.p / "in" / "link.txt", false, ec);
  if (ec) GTEST_SKIP() << "links cannot be made here: " << ec.message();
  makeLink(outside.p, t.p / "dirlink", true, ec);
  ASSERT_FALSE(ec);
  EXPECT_FALSE(readBelow(t.p, "in/link.txt", 100));
  EXPECT_FALSE(readBelow(t.p, "dirlink/secret.txt", 100));
  EXPECT_FALSE(writeBelow(t.p, "dirlink/secret.txt", "X"));
  // Writing over a link replaces the link itself with a regular file; the target keeps its "S", as
  // the last check proves.
  ASSERT_TRUE(writeBelow(t.p, "in/link.txt", "mine"));
  EXPECT_FALSE(fs::is_symlink(t.p / "in" / "link.txt"));
  // dirlink is still in place here, so clearing has to remove the link without emptying the folder
  // it points to.
  auto n = clearFolder(t.p, nullptr);
  ASSERT_TRUE(n);
  EXPECT_TRUE(fs::is_empty(t.p));
  EXPECT_EQ(readFile(outside.p / "secret.txt").value_or(""), "S");
}

}  // namespace
}  // namespace tulvo::safedir
