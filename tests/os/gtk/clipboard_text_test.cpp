/*
 * Checks two plain text helpers for the clipboard: one turns URI lists into local paths, the other
 * shortens UTF-8 text to a limit counted in UTF-16 units.
 */
#include "os/gtk/clipboard_text.hpp"

#include <gtest/gtest.h>

namespace tulvo::os {
namespace {

TEST(ClipboardText, PathsFromUriLists) {
  struct Case {
    std::string text;
    // When set, a first line of copy or cut is a verb and gives no path.
    bool gnome;
    std::vector<std::string> want;
  } cases[] = {
      {"file:///home/me/a.txt\r\nfile:///tmp/b%20c.mp3\r\n",
       false,
       {"/home/me/a.txt", "/tmp/b c.mp3"}},
      {"# comment\nhttps://example.com/x\nfile:///x\n\n", false, {"/x"}},
      {"copy\nfile:///a\nfile:///b", true, {"/a", "/b"}},
      {"cut\nfile:///a", true, {"/a"}},
      {"file:///a", true, {"/a"}},  // no verb line
      {"", false, {}},
      {"not a uri\n", false, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(pathsFromUris(c.text, c.gnome), c.want) << c.text;
}

TEST(ClipboardText, TextIsCutByUtf16UnitsNeverInsideACharacter) {
  EXPECT_EQ(clipText("hello"), "hello");
  EXPECT_EQ(clipText("abc", 2), "ab");
  EXPECT_EQ(clipText("a\xC3\xA9z", 2), "a\xC3\xA9");           // é is one unit
  // The letter uses one of the two units, so the emoji is dropped whole and not split.
  EXPECT_EQ(clipText("a\xF0\x9F\x98\x80z", 2), "a");           // an emoji needs two units
  EXPECT_EQ(clipText("a\xF0\x9F\x98\x80z", 3), "a\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace tulvo::os
