// The stores as the page meets them: ids under concurrent creation, saves on a full disk, and
// kill -9 in the middle of saves.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "app/app.hpp"
#include "core/fileutil.hpp"
#include "os/fake/fake_os.hpp"
#include "personal/record_io.hpp"
#include "support/memory_dir.hpp"
#include "support/temp_home.hpp"

namespace tulvo {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMaster = "Correct-Horse-42";

class NullShell : public Shell {
 public:
  void showWindow() override {}
  void hideWindow() override {}
  void setAlwaysOnTop(bool) override {}
  void emitEvent(const std::string&) override {}
  void quit() override {}
};

class AppStoresTest : public test::TempHomeTest {
 protected:
  os::fake::FakeOs fakes;
  std::shared_ptr<SystemClock> clock = std::make_shared<SystemClock>();
  NullShell shell;

  std::unique_ptr<App> start(const fs::path& dir) {
    SettingsStore store(dir, *fakes.os()->drives, *fakes.os()->secrets);
    Settings s = store.load();
    s.clipboardWatch = false;
    auto app = std::make_unique<App>(fakes.os(), clock, s, AppOptions{dir, "/opt/tulvo/tulvo", {}});
    app->setExitHandler([](int) {});
    app->startup(&shell);
    return app;
  }
  static Result<json> call(App& app, const std::string& method, json args) {
    return app.methodTable().call(method, args);
  }
};

template <class T>
std::set<std::string> idsOf(const std::vector<T>& list) {
  std::set<std::string> out;
  for (const auto& e : list) out.insert(e.id);
  return out;
}

// The id of a started timer or added reminder (page calls answering a record or a refusal).
template <class Answer>
std::string idOf(const Answer& a) {
  if (!a || !*a) return "";
  return std::visit(
      [](const auto& v) -> std::string {
        if constexpr (requires { v.id; }) return v.id;
        else return "";
      },
      **a);
}

TEST_F(AppStoresTest, ConcurrentCreationsGetIdsUniqueInTheirStore) {
  test::MemoryDir mem;  // thousands of saves: no disk syncs
  auto app = start(mem.path());
  ASSERT_TRUE(app->createVault(kMaster));
  constexpr int kThreads = 8;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000 / kThreads; ++i) {
        if (!app->createNote("n")) ++failures;
        if (i < 40) {
          if (!app->startTimer(3600, "t")) ++failures;
          if (!app->addReminder(3600, "r")) ++failures;
        }
        if (i < 20 && !app->addVaultEntry("v" + std::to_string(t), "u", "p", "", "")) ++failures;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(idsOf(app->getNotes()).size(), 2000u);
  EXPECT_EQ(idsOf(app->getTimers()).size(), 320u);
  EXPECT_EQ(idsOf(app->getReminders()).size(), 320u);
  auto entries = app->getVaultEntries();
  ASSERT_EQ(idsOf(entries).size(), 160u);
  for (const auto& id : idsOf(app->getNotes())) ASSERT_TRUE(id.starts_with("note_")) << id;

  // Deleting one entry removes exactly that one, also after a restart reads the ids back.
  ASSERT_TRUE(app->deleteVaultEntry(entries[7].id));
  EXPECT_EQ(app->getVaultEntries().size(), 159u);
  app.reset();
  app = start(mem.path());
  ASSERT_TRUE(app->unlockVault(kMaster));
  EXPECT_EQ(idsOf(app->getVaultEntries()).size(), 159u);
  EXPECT_EQ(idsOf(app->getNotes()).size(), 2000u);
  // Sequential timers in one millisecond still differ.
  std::set<std::string> timers;
  for (int i = 0; i < 150; ++i) timers.insert(idOf(app->startTimer(60, "s")));
  EXPECT_EQ(timers.size(), 150u);
}

TEST_F(AppStoresTest, PartialSettingsChangeKeepsWhatChangedSinceThePageReadIt) {
  auto app = start(tempHome.dataDir());
  ASSERT_TRUE(app->addSearchHistory("later query"));
  ASSERT_TRUE(app->addQuickAction("pin", "i", "app", "/pin", ""));
  ASSERT_TRUE(app->blacklistResult("/hidden"));
  auto saved = app->updateSettings({json{{"tabOrder", {"notes", "search"}}}});
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(saved->tabOrder, (std::vector<std::string>{"notes", "search"}));
  EXPECT_EQ(saved->searchHistory, (std::vector<std::string>{"later query"}));
  EXPECT_EQ(saved->quickActions.size(), 1u);
  EXPECT_EQ(saved->searchBlacklist, (std::vector<std::string>{"/hidden"}));
  EXPECT_EQ(json(app->getSettings()), json(*saved));
  SettingsStore store(tempHome.dataDir(), *fakes.os()->drives, *fakes.os()->secrets);
  EXPECT_EQ(json(store.load()), json(*saved)) << "what was answered is what the file holds";

  // A wrong type, or something that is not an object, changes nothing.
  for (json bad : {json{{"tabOrder", "notes"}, {"hotkey", "Ctrl+K"}}, json::array({"x"}),
                   json("tabOrder"), json{{"indexMaxFiles", 999}},
                   json{{"indexMaxFiles", 10000001}}, json{{"indexMaxFiles", -5}}}) {
    EXPECT_FALSE(app->updateSettings({bad})) << bad.dump();
    EXPECT_EQ(json(app->getSettings()), json(*saved));
  }
  EXPECT_FALSE(call(*app, "UpdateSettings", json::array()));
  // The file limit: a value in range is the walk's mark, 0 the default.
  auto limit = app->updateSettings({json{{"indexMaxFiles", 2000000}}});
  ASSERT_TRUE(limit) << limit.error();
  EXPECT_EQ(indexFileLimit(*limit), 2000000u);
  EXPECT_EQ(indexFileLimit(*app->updateSettings({json{{"indexMaxFiles", 0}}})), 500000u);
  // Keys match as in settings.json, letter case aside.
  EXPECT_EQ(app->updateSettings({json{{"HIDDENTABS", {"ai"}}}})->hiddenTabs,
            (std::vector<std::string>{"ai"}));
}

// Every file of the data folder but the log, by name.
std::map<std::string, std::string> dataFiles(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file() || e.path().filename() == "tulvo.log") continue;
    out[fs::relative(e.path(), dir).string()] = *readFile(e.path());
  }
  return out;
}

// Writes past one byte fail (EFBIG) while this lives: a full disk that works the same for root
// and on every CI machine.
class FileSizeLimit {
 public:
  FileSizeLimit() {
    old_ = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit tiny{1, saved_.rlim_max};
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, old_);
  }

 private:
  rlimit saved_{};
  sighandler_t old_;
};

TEST_F(AppStoresTest, OnAFullDiskEverySaveAnswersAnErrorAndNothingChanges) {
  fs::path dir = tempHome.dataDir();
  {
    json clip = json::array();
    for (const char* id : {"clip_2", "clip_1"})
      clip.push_back({{"id", id},
                      {"type", "text"},
                      {"category", "text"},
                      {"content", id},
                      {"preview", id},
                      {"timestamp", 1}});
    ASSERT_TRUE(writeFile(dir / "clipboard.json", clip.dump(2)));
  }
  auto app = start(dir);
  std::string noteId = app->createNote("keep")->id;
  std::string timerId = idOf(app->startTimer(3600, "keep"));
  std::string reminderId = idOf(app->addReminder(3600, "keep"));
  ASSERT_TRUE(app->addSearchHistory("keep"));
  ASSERT_TRUE(app->saveAIChats(R"(["keep"])"));
  ASSERT_TRUE(app->createVault(kMaster));
  ASSERT_TRUE(app->addVaultEntry("keep", "u", "p", "", ""));
  ASSERT_TRUE(app->addQuickAction("keep", "i", "app", "/keep", ""));
  ASSERT_TRUE(app->blacklistResult("/keep"));
  std::string vaultId = app->getVaultEntries()[0].id;
  Settings settings = app->getSettings();
  auto notes = app->getNotes();
  auto timers = app->getTimers();
  auto reminders = app->getReminders();
  auto vault = app->getVaultEntries();
  auto clipboard = app->getClipboardHistory();
  auto before = dataFiles(dir);

  Settings changed = settings;
  changed.hotkey = "Ctrl+K";
  struct Call {
    const char* method;
    json args;
  };
  const std::vector<Call> calls = {
      {"CreateNote", {"new"}},
      {"UpdateNote", {noteId, "edited"}},
      {"TogglePinNote", {noteId}},
      {"DeleteNote", {noteId}},
      {"StartTimer", {60, "new"}},
      {"CancelTimer", {timerId}},
      {"AddReminder", {60, "new"}},
      {"CancelReminder", {reminderId}},
      {"AddSearchHistory", {"new query"}},
      {"SaveAIChats", {"[]"}},
      {"SaveSettings", {json(changed)}},
      {"UpdateSettings", {{{"tabOrder", {"notes", "search"}}}}},
      {"CompleteOnboarding", json::array()},
      {"AddQuickAction", {"n", "i", "app", "/new", ""}},
      {"RemoveQuickAction", {"/keep"}},
      {"PinClipboardEntry", {"pinned text"}},
      {"BlacklistResult", {"/new"}},
      {"ResetBlacklist", json::array()},
      {"AddVaultEntry", {"new", "u", "p", "", ""}},
      {"UpdateVaultEntry", {vaultId, "edited", "u", "p2", "", ""}},
      {"DeleteVaultEntry", {vaultId}},
      {"DeleteClipboardEntry", {"clip_1"}},
      {"ClearClipboardHistory", json::array()},
      {"Launch", {{{"name", "n"}, {"path", "launched note"}, {"category", "note_create"}}}},
      {"Launch", {{{"name", "t"}, {"path", "60|launched"}, {"category", "timer"}}}},
      {"Launch", {{{"name", "r"}, {"path", "remind:60|launched"}, {"category", "timer"}}}},
      {"Launch", {{{"name", "s"}, {"path", "snip_add:k|v"}, {"category", "action"}}}},
  };
  {
    FileSizeLimit full;
    for (const auto& c : calls) {
      auto r = call(*app, c.method, c.args);
      EXPECT_FALSE(r) << c.method << " " << c.args.dump() << " answered " << (r ? r->dump() : "");
    }
  }
  // The files are as they were, no .tmp is left, and memory holds what the files hold.
  EXPECT_EQ(dataFiles(dir), before);
  EXPECT_EQ(app->getNotes(), notes);
  EXPECT_EQ(app->getTimers().size(), timers.size());
  EXPECT_EQ(app->getReminders(), reminders);
  EXPECT_EQ(app->getVaultEntries(), vault);
  EXPECT_EQ(app->getClipboardHistory(), clipboard);
  EXPECT_EQ(json(app->getSettings()), json(settings));
  EXPECT_EQ(app->loadAIChats(), R"(["keep"])");
  app.reset();
  app = start(dir);
  EXPECT_EQ(app->getNotes(), notes);
  EXPECT_EQ(idsOf(app->getTimers()), idsOf(timers));
  EXPECT_EQ(app->getReminders(), reminders);
  EXPECT_EQ(json(app->getSettings()), json(settings));
  EXPECT_EQ(app->getClipboardHistory(), clipboard);
  ASSERT_TRUE(app->unlockVault(kMaster));
  EXPECT_EQ(app->getVaultEntries(), vault);
  // Space again: the same calls save.
  EXPECT_TRUE(app->createNote("new"));
  EXPECT_TRUE(app->addSearchHistory("new query"));
  EXPECT_TRUE(app->updateSettings({json{{"tabOrder", {"notes"}}}}));
}

// The crash test: a child process changes every store through the page's calls without end and
// publishes, after each call answered, the number of that change. The parent kills it at a
// random moment; every file must parse and hold the last change that was answered.
struct Acks {
  std::atomic<int> ready;
  std::atomic<int> note, timer, reminder, history, chats, settings, vault, clip, snippet;
};

[[noreturn]] void saveForever(const fs::path& dir, os::fake::FakeOs& fakes, Acks* acks, int round) {
  auto clock = std::make_shared<SystemClock>();
  SettingsStore store(dir, *fakes.os()->drives, *fakes.os()->secrets);
  Settings s = fs::exists(dir / "settings.json") ? store.load() : Settings{};
  s.clipboardWatch = false;
  App app(fakes.os(), clock, s, AppOptions{dir, "/opt/tulvo/tulvo", {}});
  NullShell shell;
  app.startup(&shell);
  bool vaultOk =
      app.vaultExists() ? bool(app.unlockVault(kMaster)) : bool(app.createVault(kMaster));
  if (!vaultOk) _exit(3);
  personal::ClipboardManager clip(dir / "clip", personal::kClipboardHistoryLimit,
                                  fakes.os()->secrets, *clock);
  acks->ready = 1;
  std::string lastNote, lastTimer, lastReminder, lastVault;
  for (int i = round * 100000;; ++i) {
    std::string tag = std::to_string(i);
    // Each store: make the change i, then drop change i-1, so the files stay small.
    if (auto n = app.createNote("note " + tag)) {
      acks->note = i;
      if (!lastNote.empty()) (void)app.deleteNote(lastNote);
      lastNote = n->id;
    }
    if (auto t = app.startTimer(3600, "timer " + tag)) {
      acks->timer = i;
      if (!lastTimer.empty()) (void)app.cancelTimer(lastTimer);
      lastTimer = idOf(t);
    }
    if (auto r = app.addReminder(3600, "reminder " + tag)) {
      acks->reminder = i;
      if (!lastReminder.empty()) (void)app.cancelReminder(lastReminder);
      lastReminder = idOf(r);
    }
    if (app.addSearchHistory("query " + tag)) acks->history = i;
    if (app.saveAIChats("[\"" + tag + "\"]")) acks->chats = i;
    if (app.updateSettings({json{{"tabOrder", {tag}}}})) acks->settings = i;
    if (app.addVaultEntry("entry " + tag, "u", "p", "", "")) {
      acks->vault = i;
      auto entries = app.getVaultEntries();
      if (entries.size() > 1) (void)app.deleteVaultEntry(entries[0].id);
    }
    if (i % 10 == 0 && app.launch(Item{"s", "", "snip_add:k" + tag + "|v", "", "action", "", ""}))
      acks->snippet = i;
    personal::ClipboardEntry e;
    e.id = clip.newId();
    e.type = "text";
    e.category = "text";
    e.content = e.preview = "clip " + tag;
    clip.addEntry(e);
    acks->clip = i;
  }
}

TEST_F(AppStoresTest, KillDuringSavesOfEveryStoreLosesNoAnsweredChange) {
  fs::path dir = tempHome.dataDir();
  auto* acks = static_cast<Acks*>(
      mmap(nullptr, sizeof(Acks), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(acks, MAP_FAILED);
  std::mt19937 rng(12345);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    new (acks) Acks{};
    for (auto* a : {&acks->note, &acks->timer, &acks->reminder, &acks->history, &acks->chats,
                    &acks->settings, &acks->vault, &acks->clip, &acks->snippet})
      a->store(-1);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) saveForever(dir, fakes, acks, round);
    while (!acks->ready) {
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the child ended early";
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + rng() % 200));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    for (const char* name : {"notes.json", "snippets.json", "timers.json", "reminders.json",
                             "settings.json", "clip/clipboard.json"}) {
      auto text = readFile(dir / name);
      if (!text) continue;  // nothing answered yet in this store
      EXPECT_TRUE(personal::parseJson(*text)) << name;
    }
    auto text = [&](const char* name) { return readFile(dir / name).value_or(""); };
    auto has = [](const std::string& hay, const std::string& needle) {
      return hay.find(needle) != std::string::npos;
    };
    // A change answered is in its file (one store may also hold the change after it).
    struct Kept {
      const char* file;
      int ack;
      const char* text;
    };
    for (const Kept& k :
         {Kept{"notes.json", acks->note, "note "}, Kept{"timers.json", acks->timer, "timer "},
          Kept{"reminders.json", acks->reminder, "reminder "},
          Kept{"settings.json", acks->history, "query "},
          Kept{"clip/clipboard.json", acks->clip, "clip "},
          Kept{"snippets.json", acks->snippet, "\"k"}}) {
      if (k.ack < 0) continue;
      EXPECT_TRUE(has(text(k.file), k.text + std::to_string(k.ack) + "\""))
          << k.file << " " << k.ack;
    }
    if (int i = acks->settings; i >= 0) {  // the next change may have landed too
      std::string st = text("settings.json");
      EXPECT_TRUE(has(st, "\"" + std::to_string(i) + "\"") ||
                  has(st, "\"" + std::to_string(i + 1) + "\""))
          << i;
    }
    if (int i = acks->chats; i >= 0) {
      std::string chats = text("ai_chats.json");
      EXPECT_TRUE(chats == "[\"" + std::to_string(i) + "\"]" ||
                  chats == "[\"" + std::to_string(i + 1) + "\"]")
          << chats << " after " << i;
    }
    if (int i = acks->vault; i >= 0) {
      auto app = start(dir);
      ASSERT_TRUE(app->unlockVault(kMaster));
      bool found = false;
      for (const auto& e : app->getVaultEntries())
        found = found || e.title == "entry " + std::to_string(i);
      EXPECT_TRUE(found) << i;
    }
  }
  munmap(acks, sizeof(Acks));
}

}  // namespace
}  // namespace tulvo
