/*
 * Builds a small folder with files, a subfolder, a working link and a dangling one, then checks
 * what the directory reader lists and what stat reports. The later checks use fixed positions, so
 * they rely on the sorted order verified first.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "os/linux/linux_os.hpp"
#include "support/temp_home.hpp"

namespace tulvo::os {
namespace {

namespace fs = std::filesystem;

class DirReaderLinux : public test::TempHomeTest {};

TEST_F(DirReaderLinux, ListsSortedWithLinksAndMetadata) {
  fs::path d = tempHome.home() / "d";
  fs::create_directories(d / "sub");
  std::ofstream(d / "b.txt") << "12345";
  std::ofstream(d / "B.txt") << "1";
  fs::create_directory_symlink(d / "sub", d / "link");
  fs::create_symlink(d / "gone", d / "dangling");
  auto r = makeLinuxDirReader();
  auto l = r->list(d.string());
  ASSERT_TRUE(l);
  std::vector<std::string> names;
  for (auto& e : *l) names.push_back(e.name);
  // Sorting goes by byte value, which puts the capital B before the small one.
  EXPECT_EQ(names, (std::vector<std::string>{"B.txt", "b.txt", "dangling", "link", "sub"}));
  auto& b = (*l)[1];
  EXPECT_EQ(b.kind, EntryKind::kFile);
  EXPECT_TRUE(b.metaOk);
  EXPECT_EQ(b.size, 5);
  EXPECT_GT(b.modTime, 1600000000);
  EXPECT_FALSE(b.hidden);
  // The link's target is missing, so there is no metadata, yet the entry is still listed as a
  // link.
  EXPECT_FALSE((*l)[2].metaOk);
  EXPECT_TRUE((*l)[2].isLink);
  // The kind is that of the link's target; isLink tells it from a real folder.
  EXPECT_EQ((*l)[3].kind, EntryKind::kDir);
  EXPECT_TRUE((*l)[3].isLink);
  EXPECT_EQ((*l)[4].kind, EntryKind::kDir);
  EXPECT_FALSE((*l)[4].isLink);
  EXPECT_EQ((*l)[4].size, 0);

  EXPECT_FALSE(r->list((d / "b.txt").string()));
  EXPECT_FALSE(r->list((d / "none").string()));
  EXPECT_EQ(r->stat((d / "none").string()).status, StatStatus::kNotFound);
  // A path that runs through a regular file counts as not found, not as another error.
  EXPECT_EQ(r->stat((d / "b.txt" / "x").string()).status, StatStatus::kNotFound);
  auto st = r->stat(d.string());
  EXPECT_EQ(st.status, StatStatus::kOk);
  EXPECT_EQ(st.info.kind, EntryKind::kDir);
  EXPECT_EQ(st.info.device, b.device);
  // Pseudo file systems are other devices.
  if (fs::exists("/proc/self")) {
    EXPECT_NE(r->stat("/proc").info.device, st.info.device);
  }
}

}  // namespace
}  // namespace tulvo::os
