// Query parsers and the personal stores' loaders on arbitrary bytes: nothing may crash.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "core/clock.hpp"
#include "core/fileutil.hpp"
#include "personal/notes.hpp"
#include "personal/passwords.hpp"
#include "personal/reminders.hpp"
#include "personal/snippets.hpp"
#include "personal/timer.hpp"

namespace fs = std::filesystem;
using namespace tulvo;
using namespace tulvo::personal;

// Runs the parsers on the raw text first, then writes it out as store files and loads those
// through the managers.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  (void)parseTimerQuery(text);
  (void)parseReminderQuery(text);
  (void)parseDurationString(text);
  (void)parseRfc3339(text);
  (void)parseTimerLaunchPath(text);
  (void)passwordStrength(text);
  (void)validateMasterPassword(text);

  // The process id in the name keeps fuzzers running side by side out of each other's files.
  static const fs::path dir = [] {
    auto d = fs::temp_directory_path() / ("tulvo-fuzz-" + std::to_string(getpid()));
    fs::create_directories(d);
    return d;
  }();
  static FakeClock clock;
  // Tasks run at once on the calling thread, so none outlives the managers built below.
  Background inline_ = [](std::function<void()> f) { f(); };
  // All four files are rewritten before any manager is built, so nothing an earlier input left in
  // them is loaded.
  for (const char* name : {"notes.json", "snippets.json", "timers.json", "reminders.json"})
    (void)writeFile(dir / name, text);
  NoteManager notes(dir, clock);
  (void)notes.search("x");
  SnippetManager snippets(dir, clock);
  (void)snippets.search("x");
  TimerManager timers(dir, clock, nullptr, nullptr, inline_, nullptr);
  timers.load();
  timers.check();
  ReminderManager reminders(dir, clock, nullptr, nullptr, inline_, nullptr);
  reminders.load();
  reminders.check();
  return 0;
}
