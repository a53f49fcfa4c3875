// Notes, snippets, timers, reminders and the password vault.
#include <mutex>

#include "app/app.hpp"
#include "app/personal_area.hpp"

namespace tulvo {

namespace {

std::mutex gAreaMu;  // guards every App::personalArea_ slot

}  // namespace

// background_ hands tasks to this object's pool, and notifications_ copies it, so the class must
// declare background_ before notifications_. The function holds a bare this pointer: copies of it
// must not be called once the area is gone.
PersonalArea::PersonalArea(std::shared_ptr<const Clock> clock,
                           std::shared_ptr<os::Notifier> notifier)
    : clock_(std::move(clock)),
      background_([this](std::function<void()> task) { pool_.submit(std::move(task)); }),
      notifications_(std::make_shared<personal::Notifications>(std::move(notifier), background_)) {}

// The managers were given background(), which submits to pool_. They are therefore shut down
// first, and the pool is drained last, while the members its tasks may use still exist.
PersonalArea::~PersonalArea() {
  if (auto t = timers()) t->shutdown();
  if (auto r = reminders()) r->shutdown();
  pool_.drain();
}

// Each getter returns a copy of the pointer taken under mu_. The caller thus keeps the manager
// alive while using it, even if a setter replaces it meanwhile. The result is null until the
// matching setter has run.
#define TULVO_AREA_MEMBER(name, type)                          \
  std::shared_ptr<personal::type> PersonalArea::name() const { \
    std::lock_guard lk(mu_);                                   \
    return name##_;                                            \
  }
TULVO_AREA_MEMBER(timers, TimerManager)
TULVO_AREA_MEMBER(reminders, ReminderManager)
TULVO_AREA_MEMBER(notes, NoteManager)
TULVO_AREA_MEMBER(snippets, SnippetManager)
TULVO_AREA_MEMBER(vault, PasswordVault)
#undef TULVO_AREA_MEMBER

void PersonalArea::setTimers(std::shared_ptr<personal::TimerManager> m) {
  // Setters take the same mutex as the getters, so a page call running during start-up sees either
  // the old pointer or the new one.
  std::lock_guard lk(mu_);
  timers_ = std::move(m);
}
void PersonalArea::setReminders(std::shared_ptr<personal::ReminderManager> m) {
  std::lock_guard lk(mu_);
  reminders_ = std::move(m);
}
void PersonalArea::setNotes(std::shared_ptr<personal::NoteManager> m) {
  std::lock_guard lk(mu_);
  notes_ = std::move(m);
}
void PersonalArea::setSnippets(std::shared_ptr<personal::SnippetManager> m) {
  std::lock_guard lk(mu_);
  snippets_ = std::move(m);
}
void PersonalArea::setVault(std::shared_ptr<personal::PasswordVault> m) {
  std::lock_guard lk(mu_);
  vault_ = std::move(m);
}

// Takes the slot by reference so that the copy is made under the lock; a by-value parameter would
// read the slot before gAreaMu is held. Returns null while no start-up step has created the area.
std::shared_ptr<PersonalArea> loadPersonalArea(const std::shared_ptr<PersonalArea>& slot) {
  std::lock_guard lk(gAreaMu);
  return slot;
}

// ---------------------------------------------------------------- start and stop

namespace {

// The area is created by whichever personal step runs first.
std::shared_ptr<PersonalArea> ensureArea(std::shared_ptr<PersonalArea>& slot,
                                         std::shared_ptr<const Clock> clock,
                                         std::shared_ptr<os::Notifier> notifier) {
  // Test and creation happen under one lock, so two steps cannot create two areas. Clock and
  // notifier count just for the call that creates it; later calls get the existing area.
  std::lock_guard lk(gAreaMu);
  if (!slot) slot = std::make_shared<PersonalArea>(std::move(clock), std::move(notifier));
  return slot;
}

}  // namespace

void App::startTimers() {
  auto area = ensureArea(personalArea_, clock_, os_->notifier);
  auto m = std::make_shared<personal::TimerManager>(dataDir(), area->clock(), os().overlay,
                                                    area->notifications(), area->background(),
                                                    std::make_shared<StopSignal>());
  // Published before start(), so the manager can already be reached through the area when its work
  // begins.
  area->setTimers(m);
  m->start();
}

void App::openVault() {
  auto area = ensureArea(personalArea_, clock_, os_->notifier);
  // The legacy secret is read from the settings once, here; a later change of the settings does
  // not reach this vault object.
  auto v = std::make_shared<personal::PasswordVault>(dataDir(), area->clock(),
                                                     settingsCopy().vaultLegacySecret);
  // Initialised before setVault, so a page call never meets a vault that is still being set up;
  // until then it gets the answer for a missing vault.
  v->initVault();
  area->setVault(v);
}

void App::startNotes() {
  auto area = ensureArea(personalArea_, clock_, os_->notifier);
  // The two managers are published one after the other, so for a moment notes can answer while
  // snippets still give their empty result.
  area->setNotes(std::make_shared<personal::NoteManager>(dataDir(), area->clock()));
  area->setSnippets(std::make_shared<personal::SnippetManager>(dataDir(), area->clock()));
}

void App::startReminders() {
  auto area = ensureArea(personalArea_, clock_, os_->notifier);
  // A reminder's flash keeps a running timer from redrawing the overlay until it ends.
  std::weak_ptr<PersonalArea> weak = area;
  // The area owns this manager and the manager owns the callback. A shared pointer in the callback
  // would close a cycle and the area would never be destroyed, hence the weak one.
  auto m = std::make_shared<personal::ReminderManager>(
      dataDir(), area->clock(), os().overlay, area->notifications(), area->background(),
      std::make_shared<StopSignal>(), [weak](Clock::MonoTime until) {
        // With the area gone or the timers not started there is no overlay to hold, and the call
        // does nothing.
        if (auto a = weak.lock())
          if (auto t = a->timers()) t->holdOverlayUntil(until);
      });
  area->setReminders(m);
  m->start();
}

void App::stopTimers() {
  // Loads the area without creating it: if no personal step ran, there is nothing to stop. The
  // manager stays in the area; its shutdown() is left to the destructor.
  if (auto area = loadPersonalArea(personalArea_))
    if (auto t = area->timers()) t->stop();
}

void App::stopReminders() {
  if (auto area = loadPersonalArea(personalArea_))
    if (auto r = area->reminders()) r->stop();
}

// ---------------------------------------------------------------- notes

std::vector<personal::Note> App::getNotes() {
  // The pattern of the methods below: personalManager gives a counted pointer, or null before the
  // start-up step has published the manager. A null leads to an empty answer and not to an error,
  // so a page that asks early just shows nothing.
  auto notes = personalManager(personalArea_, &PersonalArea::notes);
  return notes ? notes->getAll() : std::vector<personal::Note>{};
}

Result<personal::Note> App::createNote(std::string content) {
  auto notes = personalManager(personalArea_, &PersonalArea::notes);
  // Before startNotes this is a success holding a default Note; errors of create() pass through
  // unchanged.
  return notes ? notes->create(content) : personal::Note{};
}

Result<bool> App::updateNote(std::string id, std::string content) {
  auto notes = personalManager(personalArea_, &PersonalArea::notes);
  // False without an error also stands for notes that are not started yet.
  return notes ? notes->update(id, content) : false;
}

Result<bool> App::deleteNote(std::string id) {
  auto notes = personalManager(personalArea_, &PersonalArea::notes);
  return notes ? notes->remove(id) : false;
}

Result<bool> App::togglePinNote(std::string id) {
  auto notes = personalManager(personalArea_, &PersonalArea::notes);
  return notes ? notes->togglePin(id) : false;
}

// ---------------------------------------------------------------- snippets

namespace {
// Knows four ASCII white-space characters. An empty string counts as blank too, since the search
// then finds nothing.
bool blank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }
// The checked fields of a snippet from the page: what the launcher's "snip_add:" path gives.
Status checkSnippet(const std::string& name, const std::string& content) {
  // The name must hold a visible character, but the text just has to be non-empty: a snippet made
  // of two spaces is accepted, a name made of them is not.
  if (blank(name) || content.empty()) return fail("a snippet needs a name and a text");
  return ok();
}
}  // namespace

std::vector<personal::Snippet> App::getSnippets() {
  auto snippets = personalManager(personalArea_, &PersonalArea::snippets);
  return snippets ? snippets->getAll() : std::vector<personal::Snippet>{};
}

std::vector<personal::Snippet> App::searchSnippets(std::string query) {
  auto snippets = personalManager(personalArea_, &PersonalArea::snippets);
  return snippets ? snippets->search(query) : std::vector<personal::Snippet>{};
}

Result<personal::Snippet> App::createSnippet(std::string name, std::string content,
                                             std::string keyword) {
  // Checked before the manager is looked up, so bad input is refused even while start-up is still
  // running.
  if (auto st = checkSnippet(name, content); !st) return fail(st.error());
  auto snippets = personalManager(personalArea_, &PersonalArea::snippets);
  if (!snippets) return personal::Snippet{};
  // A blank keyword falls back to the name: name "sig" with keyword " " is stored with the keyword
  // "sig".
  return snippets->create(name, content, blank(keyword) ? name : keyword);
}

Result<bool> App::updateSnippet(std::string id, std::string name, std::string content,
                                std::string keyword) {
  if (auto st = checkSnippet(name, content); !st) return fail(st.error());
  auto snippets = personalManager(personalArea_, &PersonalArea::snippets);
  // The fallback applies to updates as well, so clearing the keyword of an existing snippet sets
  // it to the name and does not keep the old one.
  return snippets ? snippets->update(id, name, content, blank(keyword) ? name : keyword) : false;
}

Result<bool> App::deleteSnippet(std::string id) {
  auto snippets = personalManager(personalArea_, &PersonalArea::snippets);
  return snippets ? snippets->remove(id) : false;
}

// ---------------------------------------------------------------- timers

Result<std::optional<std::variant<personal::StartedTimer, Failure>>> App::startTimer(
    int seconds, std::string label) {
  using Answer = std::optional<std::variant<personal::StartedTimer, Failure>>;
  // Three kinds of answer: an empty optional when timers are not started, a Failure inside a
  // successful result when the limit is reached, and an error result when createTimer refuses the
  // input.
  auto timers = personalManager(personalArea_, &PersonalArea::timers);
  if (!timers) return Answer{};
  // Reaching kMaxActive already refuses the next timer. The message below spells the number out,
  // so change both together.
  if (timers->activeCount() >= kMaxActive)
    return Answer{Failure{"too many active timers (at most 999)"}};
  auto t = timers->createTimer(seconds, label);
  if (!t) return fail(t.error());
  return Answer{personal::StartedTimer{t->id, t->label, t->duration}};
}

std::vector<personal::TimerView> App::getTimers() {
  auto timers = personalManager(personalArea_, &PersonalArea::timers);
  return timers ? timers->getTimers() : std::vector<personal::TimerView>{};
}

Result<bool> App::cancelTimer(std::string id) {
  auto timers = personalManager(personalArea_, &PersonalArea::timers);
  return timers ? timers->cancelTimer(id) : false;
}

void App::clearDoneTimers() {
  auto timers = personalManager(personalArea_, &PersonalArea::timers);
  if (timers) timers->clearDoneTimers();
}

// ---------------------------------------------------------------- reminders

Result<std::optional<std::variant<personal::AddedReminder, Failure>>> App::addReminder(
    int seconds, std::string label) {
  using Answer = std::optional<std::variant<personal::AddedReminder, Failure>>;
  // Answers in the same three forms as startTimer, with the time at which the reminder fires in
  // place of a duration.
  auto reminders = personalManager(personalArea_, &PersonalArea::reminders);
  if (!reminders) return Answer{};
  if (reminders->pendingCount() >= kMaxActive)
    return Answer{Failure{"too many pending reminders (at most 999)"}};
  auto r = reminders->add(seconds, label);
  if (!r) return fail(r.error());
  return Answer{personal::AddedReminder{r->id, r->label, r->fireAt}};
}

std::vector<personal::Reminder> App::getReminders() {
  auto reminders = personalManager(personalArea_, &PersonalArea::reminders);
  return reminders ? reminders->getAll() : std::vector<personal::Reminder>{};
}

Result<bool> App::cancelReminder(std::string id) {
  auto reminders = personalManager(personalArea_, &PersonalArea::reminders);
  return reminders ? reminders->cancel(id) : false;
}

// ---------------------------------------------------------------- vault

std::string App::generatePass(int length, bool symbols) {
  // A refused length or other failure becomes an empty string, so the caller must treat "" as no
  // password.
  return personal::generatePassword(length, symbols).value_or("");
}

int App::passwordStrength(std::string password) { return personal::passwordStrength(password); }

namespace {
// kNoVault means that start-up has not published the vault object. kLocked also goes to a page
// that has not opened the vault itself, even while another page holds it open.
const char* kNoVault = "vault not initialized";
const char* kLocked = "vault is locked";
}  // namespace

// A vault unlocked by one page stays locked for every other (see callFromPage): each method
// answers for such a page what the locked vault answers.

bool App::vaultExists() {
  auto vault = personalManager(personalArea_, &PersonalArea::vault);
  // Not bound to the calling page: a page must learn that a vault exists before it can unlock it.
  return vault && vault->vaultExists();
}

Status App::createVault(std::string master) {
  auto vault = personalManager(personalArea_, &PersonalArea::vault);
  if (!vault) return fail(kNoVault);
  auto st = vault->createVault(master);
  // Done just on success: the page that created the vault counts as having opened it and needs no
  // separate unlock.
  if (st) vaultOpenedHere();
  return st;
}

Status App::unlockVault(std::string master) {
  auto vault = personalManager(personalArea_, &PersonalArea::vault);
  if (!vault) return fail(kNoVault);
  // Asked first so that a missing vault gets its own message and not whatever unlocking would
  // answer.
  if (!vault->vaultExists()) return fail("there is no vault yet: create one first");
  auto st = vault->unlockVault(master);
  if (st) vaultOpenedHere();
  return st;
}

void App::lockVault() {
  // Locking ends this page's access; the key leaves memory once no page holds the vault open.
  // A page that never opened it changes nothing for the others.
  bool lockNow;
  {
    std::lock_guard lk(vaultPagesMu_);
    // The erase must come first: it tells whether this page had access, and empty() then sees the
    // set without it. With pages A and B open, A's lock leaves B, so false; B's lock then empties
    // the set, so true; a repeated lock by A erases nothing, so false.
    lockNow = vaultPages_.erase(callerPage()) && vaultPages_.empty();
  }
  auto vault = personalManager(personalArea_, &PersonalArea::vault);
  // Called after vaultPagesMu_ is released, so the vault's own work does not hold up other pages'
  // access checks.
  if (vault && lockNow) vault->lockVault();
}

bool App::isVaultUnlocked() {
  auto vault = personalManager(personalArea_, &PersonalArea::vault);
  // Both must hold: the vault itself is unlocked, and this page is one of those that opened it.
  return vault && vault->isVaultUnlocked() && vaultOpenHere();
}

std::vector<personal::VaultEntry> App::getVaultEntries() {
  auto vault = personalManager(personalArea_, &PersonalArea::vault);
  // A page without access gets an empty list, which looks the same as a vault without entries;
  // isVaultUnlocked tells the two apart.
  return vault && vaultOpenHere() ? vault->getVaultEntries() : std::vector<personal::VaultEntry>{};
}

std::string App::getVaultPassword(std::string id) {
  auto vault = personalManager(personalArea_, &PersonalArea::vault);
  return vault && vaultOpenHere() ? vault->getVaultPassword(id) : std::string();
}

Status App::addVaultEntry(std::string title, std::string username, std::string password,
                          std::string url, std::string notes) {
  auto vault = personalManager(personalArea_, &PersonalArea::vault);
  // A missing vault is reported before a locked one. The changing methods return errors, whereas
  // the reading ones give empty answers.
  if (!vault) return fail(kNoVault);
  if (!vaultOpenHere()) return fail(kLocked);
  return vault->addVaultEntry(title, username, password, url, notes);
}

Status App::updateVaultEntry(std::string id, std::string title, std::string username,
                             std::string password, std::string url, std::string notes) {
  auto vault = personalManager(personalArea_, &PersonalArea::vault);
  if (!vault) return fail(kNoVault);
  if (!vaultOpenHere()) return fail(kLocked);
  return vault->updateVaultEntry(id, title, username, password, url, notes);
}

Status App::deleteVaultEntry(std::string id) {
  auto vault = personalManager(personalArea_, &PersonalArea::vault);
  if (!vault) return fail(kNoVault);
  if (!vaultOpenHere()) return fail(kLocked);
  return vault->deleteVaultEntry(id);
}

std::vector<personal::VaultEntry> App::searchVault(std::string query) {
  auto vault = personalManager(personalArea_, &PersonalArea::vault);
  // The search is bound to the page as well, otherwise titles could be read without unlocking.
  return vault && vaultOpenHere() ? vault->searchVault(query) : std::vector<personal::VaultEntry>{};
}

}  // namespace tulvo
