/*
 * Checks the order, search, ids and saved form of notes, using a manager over a temporary folder
 * and a clock that the tests move by hand. Building a second manager over the same folder stands
 * for a restart, since it knows only what notes.json holds. Tests that write or delete that file
 * themselves show what loading accepts and which calls save. The last test kills a child process
 * during its saves and reads what is left.
 */
#include "personal/notes.hpp"

#include <gtest/gtest.h>

#include "core/fileutil.hpp"
#include "kill_during_save.hpp"
#include "support/temp_home.hpp"

namespace tulvo::personal {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

class NotesTest : public test::TempHomeTest {
 protected:
  fs::path dir = tempHome.dataDir();
  FakeClock clock;
  // Returns the notes' text, not their ids, so that expected orders can be written out plainly.
  std::vector<std::string> ids(const std::vector<Note>& v) {
    std::vector<std::string> out;
    for (const auto& n : v) out.push_back(n.content);
    return out;
  }
};

TEST_F(NotesTest, DisplayOrderPinnedFirstThenRecentlyChanged) {
  NoteManager m(dir, clock);
  auto old = *m.create("old pinned");
  clock.advance(hours(24 * 365));
  m.create("older");
  clock.advance(seconds(60));
  auto recent = *m.create("recent");
  clock.advance(seconds(1));
  // The answer says whether the id was found, not whether the note is now pinned; unpinning below
  // gives true as well.
  ASSERT_TRUE(*m.togglePin(old.id));
  EXPECT_EQ(ids(m.getAll()), (std::vector<std::string>{"old pinned", "recent", "older"}));
  // Pinning does not count as a change: unpinned again, it goes back below the newer notes.
  ASSERT_TRUE(*m.togglePin(old.id));
  EXPECT_EQ(ids(m.getAll()), (std::vector<std::string>{"recent", "older", "old pinned"}));
  // An edit does renew the time of change, so the oldest note moves to the front without being
  // pinned.
  ASSERT_TRUE(*m.update(old.id, "edited"));
  EXPECT_EQ(ids(m.getAll()).front(), "edited");
  (void)recent;
}

TEST_F(NotesTest, SearchIgnoresCaseAcrossUnicode) {
  NoteManager m(dir, clock);
  m.create("Straße ÄRGER");
  clock.advance(seconds(1));
  m.create("Groceries");
  EXPECT_EQ(ids(m.search("ärger")), (std::vector<std::string>{"Straße ÄRGER"}));
  EXPECT_EQ(ids(m.search("GROC")), (std::vector<std::string>{"Groceries"}));
  // An empty query matches every note.
  EXPECT_EQ(m.search("").size(), 2u);
  EXPECT_TRUE(m.search("missing").empty());
}

TEST_F(NotesTest, SavedAndReloadedUnchanged) {
  Note made;
  {
    // The inner block ends this manager's life before the file is read, so the reload cannot draw
    // on its memory.
    NoteManager m(dir, clock);
    made = *m.create("line one\nline \"two\"");
    m.togglePin(made.id);
    // The copy was taken before pinning, so the flag is set by hand to match what was saved.
    made.pinned = true;
  }
  auto text = readFile(dir / "notes.json");
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("\n  {"), std::string::npos) << "two-space indentation";
  NoteManager again(dir, clock);
  EXPECT_EQ(again.getAll(), (std::vector<Note>{made}));
}

TEST_F(NotesTest, UnknownIdAnswersFalseWithoutWriting) {
  NoteManager m(dir, clock);
  m.create("x");
  // With the file gone, a save by one of the calls below would bring it back and be noticed.
  fs::remove(dir / "notes.json");
  EXPECT_FALSE(*m.update("note_1", "y"));
  EXPECT_FALSE(*m.remove("note_1"));
  EXPECT_FALSE(*m.togglePin("note_1"));
  EXPECT_FALSE(fs::exists(dir / "notes.json"));
}

TEST_F(NotesTest, IdsStayUniqueInOneMillisecondAndAcrossDuplicatesOnDisk) {
  {
    NoteManager m(dir, clock);
    auto a = *m.create("first");
    auto b = *m.create("second");
    EXPECT_EQ(a.id, "note_" + std::to_string(clock.unixMillis()));
    // The clock does not move between the two calls, so the second id has to step past the first.
    EXPECT_EQ(b.id, "note_" + std::to_string(clock.unixMillis() + 1))
        << "bumped to the next free value";
    ASSERT_TRUE(*m.remove(a.id));
    EXPECT_EQ(ids(m.getAll()), (std::vector<std::string>{"second"}));
  }
  // A file written while ids came from the clock alone: the later duplicate gets a fresh id.
  ASSERT_TRUE(writeFile(dir / "notes.json",
                        R"([{"id":"note_5","content":"a"},{"id":"note_5","content":"b"}])"));
  NoteManager m(dir, clock);
  auto all = m.getAll();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_NE(all[0].id, all[1].id);
  // Had both loaded notes kept this id, one removal could not tell them apart; exactly one must
  // remain.
  ASSERT_TRUE(*m.remove("note_5"));
  EXPECT_EQ(m.getAll().size(), 1u);
}

TEST_F(NotesTest, OversizedFileIsNotLoaded) {
  {
    // The text is a valid empty list padded with spaces to 65 MiB, so its size is the only reason
    // to reject it.
    std::string big(size_t(65) << 20, ' ');
    big[0] = '[';
    big.back() = ']';
    ASSERT_TRUE(writeFile(dir / "notes.json", big));
  }
  NoteManager m(dir, clock);
  EXPECT_TRUE(m.getAll().empty());
  m.create("new");
  // An empty result alone would also fit a file that was loaded, so the set-aside copy is what
  // proves the rejection.
  EXPECT_EQ(fs::file_size(dir / "notes.json.corrupt"), size_t(65) << 20);
}

}  // namespace
}  // namespace tulvo::personal

namespace tulvo::personal {
namespace {

TEST_F(NotesTest, KilledDuringSavesLeavesAReadableFile) {
  const std::string body(16 << 10, 'n');
  std::unique_ptr<NoteManager> child;  // lives in the child process only
  killDuringSaves(
      6,
      [&](int i) {
        // Built after the fork, so the parent's pointer stays null. Later rounds begin with the
        // notes that earlier rounds left in the folder.
        if (i == 0) child = std::make_unique<NoteManager>(dir, clock);
        child->create(std::to_string(i) + body);
      },
      [&] {
        NoteManager m(dir, clock);
        // At least one save was complete before the kill, so an empty list would mean lost notes.
        EXPECT_FALSE(m.getAll().empty());
        EXPECT_FALSE(fs::exists(dir / "notes.json.corrupt"));
      });
}

}  // namespace
}  // namespace tulvo::personal
