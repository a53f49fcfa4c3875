/*
 * Checks the snippet path parser and a SnippetManager that keeps its snippets in snippets.json.
 * The constructor reads the file itself, so a second manager on the same directory shows what the
 * first one saved. The later tests damage the file or kill a process while it saves, then look at
 * what a new manager can still read.
 */
#include "personal/snippets.hpp"

#include <gtest/gtest.h>

#include "core/fileutil.hpp"
#include "kill_during_save.hpp"
#include "support/temp_home.hpp"

namespace tulvo::personal {
namespace {

namespace fs = std::filesystem;

class SnippetsTest : public test::TempHomeTest {
 protected:
  fs::path dir = tempHome.dataDir();
  FakeClock clock;
};

// Both the prefix and a bar are required, but the name may be empty. Later bars belong to the
// content: "pipe|a|b|c" gives "pipe" and "a|b|c".
TEST(SnippetAddPath, SplitsAtTheFirstBar) {
  using P = std::optional<std::pair<std::string, std::string>>;
  struct Case {
    std::string path;
    P want;
  } cases[] = {
      {"snip_add:greet|Hello there", P{{"greet", "Hello there"}}},
      {"snip_add:pipe|a|b|c", P{{"pipe", "a|b|c"}}},
      {"snip_add:|only content", P{{"", "only content"}}},
      {"snip_add:no bar", std::nullopt},
      {"note_add:x|y", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseSnippetAddPath(c.path), c.want) << c.path;
}

TEST_F(SnippetsTest, KeywordLookupIsExactSearchIsSubstring) {
  SnippetManager m(dir, clock);
  auto greet = *m.create("greet", "Hello there", "greet");
  clock.advance(std::chrono::seconds(1));
  m.create("Sign-off", "Kind regards", "bye");
  // A keyword must match as a whole but in either case, so "Greet" finds the snippet and "gre"
  // does not. Search accepts the fragment.
  EXPECT_EQ(m.findByKeyword("Greet"), greet);
  EXPECT_EQ(m.findByKeyword("gre"), std::nullopt);
  ASSERT_EQ(m.search("gre").size(), 1u);
  EXPECT_EQ(m.search("REGARDS").front().keyword, "bye");  // content matches too
  EXPECT_EQ(m.search("").size(), 2u);
}

TEST_F(SnippetsTest, DeleteOfUnknownIdLeavesTheFile) {
  SnippetManager m(dir, clock);
  auto s = *m.create("a", "b", "a");
  auto before = readFile(dir / "snippets.json");
  EXPECT_FALSE(*m.remove("snip_0"));
  EXPECT_EQ(readFile(dir / "snippets.json"), before);
  EXPECT_TRUE(*m.remove(s.id));
  SnippetManager again(dir, clock);
  EXPECT_TRUE(again.getAll().empty());
}

TEST_F(SnippetsTest, UpdateKeepsIdAndCreationTimeAndIsSaved) {
  SnippetManager m(dir, clock);
  auto s = *m.create("greet", "Hello", "greet");
  // Time moves on so that a creation time taken afresh by update() would differ from the one
  // compared below.
  clock.advance(std::chrono::seconds(5));
  EXPECT_TRUE(*m.update(s.id, "hi", "Hi there", "h"));
  EXPECT_FALSE(*m.update("snip_0", "x", "y", "z"));
  SnippetManager again(dir, clock);
  ASSERT_EQ(again.getAll().size(), 1u);
  EXPECT_EQ(again.getAll()[0], (Snippet{s.id, "hi", "Hi there", "h", s.createdAt}));
  // The new keyword is found in either case, and the old one must stop matching.
  EXPECT_EQ(again.findByKeyword("H")->content, "Hi there");
  EXPECT_FALSE(again.findByKeyword("greet"));
}

TEST_F(SnippetsTest, ReloadKeepsWhatDecodesAndKeepsDamagedFileAside) {
  {
    SnippetManager m(dir, clock);
    m.create("one", "1", "one");
  }
  SnippetManager reread(dir, clock);
  ASSERT_EQ(reread.getAll().size(), 1u);
  EXPECT_EQ(reread.getAll()[0].name, "one");

  // The first entry has no content field and must still load. The untouched original text has to
  // end up in the .corrupt file, so nothing is lost when the list is next saved.
  const std::string damaged = R"([{"id":"snip_1","name":"kept","keyword":"k"},{"id":7},"x"])";
  ASSERT_TRUE(writeFile(dir / "snippets.json", damaged));
  SnippetManager partial(dir, clock);
  ASSERT_FALSE(partial.getAll().empty());
  EXPECT_EQ(partial.getAll()[0].name, "kept");
  EXPECT_EQ(readFile(dir / "snippets.json.corrupt"), damaged);
}

TEST_F(SnippetsTest, KilledDuringSavesLeavesAReadableFile) {
  // 16 << 10 is 16384 bytes per snippet, which makes each save a sizeable write to interrupt.
  const std::string body(16 << 10, 's');
  std::unique_ptr<SnippetManager> child;
  killDuringSaves(
      6,
      [&](int i) {
        if (i == 0) child = std::make_unique<SnippetManager>(dir, clock);
        child->create("n" + std::to_string(i), body, "k");
      },
      [&] {
        SnippetManager m(dir, clock);
        EXPECT_FALSE(m.getAll().empty());
        // A damaged file can still load in part, so a non-empty list alone would prove too little.
        // Finding no .corrupt copy shows that the file decoded as a whole.
        EXPECT_FALSE(fs::exists(dir / "snippets.json.corrupt"));
      });
}

}  // namespace
}  // namespace tulvo::personal
