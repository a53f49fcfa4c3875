#include "os/linux/x11_keys.hpp"

#include <gtest/gtest.h>

#include <set>

#include "app/hotkey.hpp"

namespace tulvo::os {
namespace {

TEST(X11Keys, EveryKeyWordHasItsOwnKeysym) {
  std::set<unsigned long> seen;
  std::set<uint32_t> codes;
  for (const auto& [word, vk] : hotkeyKeyNames()) {
    unsigned long sym = keysymForVirtualKey(vk);
    EXPECT_NE(sym, 0u) << word;
    if (codes.insert(vk).second) {
      EXPECT_TRUE(seen.insert(sym).second) << word << " shares a keysym";
    }
  }
  EXPECT_EQ(codes.size(), 64u);  // enter/return and the three backquote words share codes
  EXPECT_EQ(keysymForVirtualKey(0x41), 0x61u);  // 'a': keysyms of letters are lower case
  EXPECT_EQ(keysymForVirtualKey(0x26), 0u);     // arrow up is not a hot-key word
}

}  // namespace
}  // namespace tulvo::os
