// The four list stores against one table of damaged files: what each loads, that the damaged
// file is set aside unchanged, and that later saves never write over it.
#include "personal/list_store.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "core/fileutil.hpp"
#include "os/fake/fake_os.hpp"
#include "personal/notes.hpp"
#include "personal/reminders.hpp"
#include "personal/snippets.hpp"
#include "personal/timer.hpp"
#include "support/temp_home.hpp"

namespace tulvo::personal {
namespace {

namespace fs = std::filesystem;

// One test body covers four stores because each is described by a row of functions, so what
// differs between them sits in stores() alone. The managers built by the rows share this folder
// and clock.
class ListStoreTest : public test::TempHomeTest {
 protected:
  fs::path dir = tempHome.dataDir();
  FakeClock clock;  // 2023-11-14T22:13:20Z
  os::fake::FakeOs fos;
  // Runs a job at once on the calling thread, so a job handed to it has finished before the next
  // check runs.
  Background inline_ = [](std::function<void()> f) { f(); };
  // Declared after fos and inline_, because members are initialised in declaration order and this
  // initialiser uses both.
  std::shared_ptr<Notifications> notes = std::make_shared<Notifications>(fos.notifier, inline_);

  struct Store {
    std::string file;
    bool keepsTheRest;  // an element of the wrong shape costs only that element
    std::function<std::string(int)> record;  // a sound stored record
    std::vector<std::string> badRecords;     // records of the wrong shape for this store
    std::function<size_t()> load;            // a fresh store over the folder: how many it holds
    // Returns void because ASSERT_TRUE can only be used in a function that does. A failure there
    // leaves this function but not the test that called it.
    std::function<void()> addOne;
  };

  // The lambdas hold this, so the rows must not outlive the fixture. Each load or addOne call
  // constructs its own manager, which leaves the file as the one thing that carries records from
  // call to call.
  std::vector<Store> stores() {
    auto timers = [this] {
      auto m = std::make_unique<TimerManager>(dir, clock, fos.overlay, notes, inline_,
                                              std::make_shared<StopSignal>());
      // Timers and reminders are read by an explicit load(), while the note and snippet rows below
      // query straight after construction.
      m->load();
      return m;
    };
    auto reminders = [this] {
      auto m = std::make_unique<ReminderManager>(dir, clock, fos.overlay, notes, inline_,
                                                 std::make_shared<StopSignal>());
      m->load();
      return m;
    };
    return {
        {"notes.json",
         false,
         [](int i) {
           return "{\"id\":\"note_" + std::to_string(i) +
                  "\",\"content\":\"c\",\"createdAt\":1,\"updatedAt\":1,\"pinned\":false}";
         },
         {R"({"id":"note_3","content":7})", R"({"id":"note_3","pinned":"yes"})"},
         [this] { return NoteManager(dir, clock).getAll().size(); },
         [this] { ASSERT_TRUE(NoteManager(dir, clock).create("new")); }},
        {"snippets.json",
         true,
         [](int i) {
           return "{\"id\":\"snip_" + std::to_string(i) +
                  "\",\"name\":\"n\",\"content\":\"c\",\"keyword\":\"k\",\"createdAt\":1}";
         },
         {R"({"id":"snip_3","keyword":["k"]})", R"({"id":"snip_3","createdAt":1.5})"},
         [this] { return SnippetManager(dir, clock).getAll().size(); },
         [this] { ASSERT_TRUE(SnippetManager(dir, clock).create("new", "c", "k")); }},
        {"timers.json",
         true,
         [](int i) {
           // At the fixture's clock this timer has run 800 of its 3600 seconds, so it has not
           // ended when it is loaded.
           return "{\"id\":\"timer_" + std::to_string(i) +
                  "\",\"label\":\"l\",\"duration\":3600,\"startedAt\":\"2023-11-14T22:00:00Z\","
                  "\"done\":false}";
         },
         {R"({"id":"t","label":"x","duration":"600","startedAt":"2023-11-14T22:13:20Z","done":false})",
          R"({"id":"t","label":"x","duration":600,"startedAt":"yesterday","done":false})",
          R"({"id":"t","label":"x","duration":1e300,"startedAt":"2023-11-14T22:13:20Z"})",
          R"({"id":"t","label":"x","duration":600,"startedAt":"1700-01-01T00:00:00Z"})",
          R"({"id":"t","label":"x","duration":600})"},
         [timers] { return timers()->getTimers().size(); },
         [timers] { ASSERT_TRUE(timers()->createTimer(600, "new")); }},
        {"reminders.json",
         true,
         [](int i) {
           // The fixture's clock stands at 1700000000, so this reminder lies 3600 seconds ahead.
           return "{\"id\":\"rem_" + std::to_string(i) +
                  "\",\"label\":\"l\",\"fireAt\":1700003600,\"fired\":false}";
         },
         {R"({"id":"r","label":"x","fireAt":"soon"})", R"({"id":"r","label":"x"})",
          R"({"id":"r","label":"x","fireAt":1e40})"},
         [reminders] { return reminders()->getAll().size(); },
         [reminders] { ASSERT_TRUE(reminders()->add(600, "new")); }},
    };
  }
};

TEST_F(ListStoreTest, DamagedFilesAreSetAsideAndNeverWrittenOver) {
  for (const auto& s : stores()) {
    std::string a = s.record(1), b = s.record(2);
    // A sound file next to every kind of damage: how many records each store keeps.
    struct Case {
      std::string what, text;
      size_t strict, tolerant;  // records kept by a store that rejects the file / keeps the rest
      bool damaged;
    };
    // The deeply nested row has balanced brackets and is well-formed JSON, yet it must count as
    // damage just like the truncated row. The object row is a sound record that lacks the list
    // around it.
    std::vector<Case> cases = {
        {"sound", "[" + a + "," + b + "]", 2, 2, false},
        {"empty list", "[]", 0, 0, false},
        {"truncated", "[" + a + "," + b.substr(0, 10), 0, 0, true},
        {"not UTF-8", "\xff\xfe garbage", 0, 0, true},
        {"empty file", "", 0, 0, true},
        {"an object", a, 0, 0, true},
        {"nested too deep", std::string(300, '[') + std::string(300, ']'), 0, 0, true},
        {"a number among records", "[" + a + ",1," + b + "]", 0, 2, true},
        {"a field of the wrong type", "[" + a + ",{\"id\":5}," + b + "]", 0, 2, true},
        {"a null among records", "[null," + a + "]", 0, 1, true},
    };
    // Each bad record follows one sound record, so a strict store keeps 0 of the two and a
    // tolerant one keeps 1.
    for (const auto& bad : s.badRecords)
      cases.push_back({bad, "[" + a + "," + bad + "]", 0, 1, true});
    for (const auto& c : cases) {
      SCOPED_TRACE(s.file + ": " + c.what);
      // A .corrupt file left by the previous row would otherwise be taken for this row's result.
      for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
      ASSERT_TRUE(writeFile(dir / s.file, c.text));
      size_t kept = s.keepsTheRest ? c.tolerant : c.strict;
      // Loading is what sets the file aside, so it has to come before the check for the .corrupt
      // file.
      EXPECT_EQ(s.load(), kept);
      fs::path aside = dir / (s.file + ".corrupt");
      EXPECT_EQ(fs::exists(aside), c.damaged);
      s.addOne();
      // With a number among the records, a tolerant store goes from 2 to 3 here and a strict one
      // from 0 to 1.
      EXPECT_EQ(s.load(), kept + 1);
      if (c.damaged) {
        // Compared after a save and a second load, since damage done to the set-aside copy by
        // either would show only then.
        EXPECT_EQ(readFile(aside).value_or("(gone)"), c.text);
      }
      // A second set-aside file would mean that what addOne wrote was itself read as damaged.
      EXPECT_FALSE(fs::exists(dir / (s.file + ".corrupt.1")));
    }
  }
}

TEST(DecodeListTest, CountsWhatItLeavesOut) {
  // contains() is false for a JSON value that is not an object, so a bare number is classed as
  // damaged before its "v" is looked up.
  auto one = [](const json& e, int& out) {
    if (!e.contains("v") || !e["v"].is_number_integer()) return RecordFate::kDamaged;
    out = e["v"].get<int>();
    return out < 0 ? RecordFate::kDrop : RecordFate::kKeep;
  };
  // The five elements come out as keep, drop, damaged, damaged, keep. The dropped -1 appears
  // neither in the records nor in the damaged count.
  auto d = decodeList<int>(json::parse(R"([{"v":1},{"v":-1},{"v":"x"},7,{"v":2}])"), one);
  EXPECT_TRUE(d.isArray);
  EXPECT_EQ(d.records, (std::vector<int>{1, 2}));
  EXPECT_EQ(d.damaged, 2u);
  EXPECT_FALSE(decodeList<int>(json::object(), one).isArray);
}

}  // namespace
}  // namespace tulvo::personal
