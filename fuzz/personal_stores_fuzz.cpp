// Query parsers and the personal stores' decoders on arbitrary bytes, all from memory: nothing
// may crash, and what a decoder keeps must survive being written and read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/clock.hpp"
#include "personal/notes.hpp"
#include "personal/passwords.hpp"
#include "personal/record_io.hpp"
#include "personal/reminders.hpp"
#include "personal/snippets.hpp"
#include "personal/timer.hpp"

using namespace tulvo;
using namespace tulvo::personal;

namespace {

template <class T>
json asArray(const std::vector<T>& v) {
  json arr = json::array();
  for (const auto& x : v) arr.push_back(x);
  return arr;
}

// Written as the store writes it, then parsed back.
json reread(const json& arr) {
  auto back = parseJson(arr.dump(2, ' ', false, json::error_handler_t::replace));
  if (!back) std::abort();
  return *back;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  (void)parseTimerQuery(text);
  (void)parseReminderQuery(text);
  (void)parseDurationString(text);
  (void)parseRfc3339(text);
  (void)parseTimerLaunchPath(text);
  (void)parseSnippetAddPath(text);
  (void)passwordStrength(text);
  (void)validateMasterPassword(text);

  auto parsed = parseJson(text);
  if (!parsed) return 0;
  const json& j = *parsed;

  if (auto notes = decodeNotes(j)) {
    auto again = decodeNotes(reread(asArray(*notes)));
    if (!again || *again != *notes) std::abort();
  }

  std::vector<Snippet> snippets;
  if (decodeSnippets(j, snippets)) {
    std::vector<Snippet> again;
    if (!decodeSnippets(reread(asArray(snippets)), again) || again != snippets) std::abort();
  }

  const int64_t nowSec = 1'766'224'800;
  auto reminders = decodeReminders(j, nowSec);
  if (decodeReminders(reread(asArray(reminders)), nowSec) != reminders) std::abort();

  const Clock::WallTime wall{std::chrono::seconds(nowSec)};
  const Clock::MonoTime mono{std::chrono::hours(1)};
  auto timers = decodeTimers(j, wall, mono);
  auto timersAgain = decodeTimers(reread(asArray(timers)), wall, mono);
  if (timersAgain.size() != timers.size()) std::abort();
  return 0;
}
