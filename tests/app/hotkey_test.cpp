/*
 * Checks how hot-key text turns into a modifier mask and key code, how a one-slot channel carries
 * a new combination, and how HotkeyLoop applies both to a fake grab table. The loop tests call
 * runPass by hand on the test thread, so the work done by each pass can be counted. A request
 * enters through reregisterHotkey, the next pass swaps the grab, and later passes take the queued
 * presses one at a time.
 */
#include "app/hotkey.hpp"

#include <gtest/gtest.h>

#include "os/fake/fake_os.hpp"

namespace tulvo {
namespace {

constexpr uint32_t A = os::kHotkeyAlt, C = os::kHotkeyCtrl, S = os::kHotkeyShift;

TEST(Hotkey, ParsesCombinationTexts) {
  struct Case {
    const char* text;
    HotkeyCombo want;
  } cases[] = {
      {"Alt+Space", {A, 0x20}},
      {"alt+space", {A, 0x20}},
      {"  ALT + SPACE  ", {A, 0x20}},
      {"Ctrl+Shift+K", {C | S, 0x4B}},
      {"ctrl + shift + k", {C | S, 0x4B}},
      {"Control+F12", {C, 0x7B}},
      {"Ctrl+Alt+Shift+`", {C | A | S, 0xC0}},
      {"Ctrl+ArrowUp", {A, 0x20}},  // unknown key word: the default, not Ctrl alone
      {"Win+K", {0, 0x4B}},         // "win" is no word: the bare key
      {"A+B", {0, 0x42}},           // the last recognised key wins
      {"Shift++", {A, 0x20}},
      {"", {A, 0x20}},
      {"Alt+\\", {A, 0xDC}},
      {"shift+enter", {S, 0x0D}},
      {"Alt+Esc", {A, 0x20}},  // "esc" is not in the table
      {"alt+9", {A, 0x39}},
  };
  // "Shift++" yields no recognised key, so the whole default Alt+Space comes back and the Shift is
  // dropped with it.
  for (const auto& c : cases) EXPECT_EQ(parseHotkey(c.text), c.want) << c.text;
}

TEST(Hotkey, KeyTableHasTheSixtySevenWords) {
  const auto& t = hotkeyKeyNames();
  EXPECT_EQ(t.size(), 67u);
  EXPECT_EQ(t.at("f1"), 0x70u);
  EXPECT_EQ(t.at("z"), 0x5Au);
  EXPECT_EQ(t.at("oem3"), t.at("~"));
  EXPECT_EQ(t.count("esc"), 0u);
}

TEST(Hotkey, ChannelHoldsOneRequest) {
  HotkeyChannel ch;
  EXPECT_TRUE(reregisterHotkey(ch, "Ctrl+K"));
  EXPECT_FALSE(reregisterHotkey(ch, "Ctrl+J"));  // the first still waits
  EXPECT_EQ(ch.tryReceive(), "Ctrl+K");
  EXPECT_EQ(ch.tryReceive(), std::nullopt);
  EXPECT_TRUE(reregisterHotkey(ch, "Ctrl+J"));
}

struct LoopFixture : ::testing::Test {
  std::shared_ptr<os::fake::FakeHotkeys> keys = std::make_shared<os::fake::FakeHotkeys>();
  HotkeyChannel channel;
  int presses = 0;
  std::string saved = "Alt+Space";
  // Members are initialised in declaration order, so keys and channel must stand above the loop
  // that receives them.
  HotkeyLoop loop{keys, channel, [this] { return saved; }, [this] { ++presses; }};
};

TEST_F(LoopFixture, PressOfTheRegisteredCombinationCallsBack) {
  loop.registerInitial();
  ASSERT_EQ(keys->current(), (os::fake::FakeHotkeys::Grab{A, 0x20}));
  keys->press(A, 0x20);
  keys->press(C, 0x20);  // another event: taken and dropped
  keys->press(A, 0x20);
  loop.runPass();
  // One pass takes one event: the first counts the matching press, the second swallows the Ctrl
  // press, so the count stays at 1 until the third pass.
  loop.runPass();
  EXPECT_EQ(presses, 1);
  loop.runPass();
  EXPECT_EQ(presses, 2);
}

TEST_F(LoopFixture, ChannelRequestSwapsTheRegistration) {
  loop.registerInitial();
  ASSERT_TRUE(reregisterHotkey(channel, "Ctrl+Shift+K"));
  loop.runPass();
  EXPECT_EQ(keys->current(), (os::fake::FakeHotkeys::Grab{C | S, 0x4B}));
  keys->press(A, 0x20);
  keys->press(C | S, 0x4B);
  // This pass uses up the press of the old combination, and the one after it counts the new one.
  loop.runPass();
  loop.runPass();
  EXPECT_EQ(presses, 1);
  EXPECT_TRUE(reregisterHotkey(channel, "Ctrl+J"));  // the slot is free again
}

TEST_F(LoopFixture, GrabHeldElsewhereLeavesNoRegistration) {
  keys->holdElsewhere(C | S, 0x4B);
  loop.registerInitial();
  ASSERT_TRUE(reregisterHotkey(channel, "Ctrl+Shift+K"));
  loop.runPass();
  EXPECT_EQ(keys->current(), std::nullopt);  // the old one was dropped first
  keys->press(A, 0x20);
  loop.runPass();
  EXPECT_EQ(presses, 0);
  ASSERT_TRUE(reregisterHotkey(channel, "Alt+Space"));  // a free combination works again
  loop.runPass();
  EXPECT_EQ(keys->current(), (os::fake::FakeHotkeys::Grab{A, 0x20}));
}

}  // namespace
}  // namespace tulvo
