// Clipboard history: the manager, its monitor thread and the page's clipboard methods.
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "app/app.hpp"
#include "core/fileutil.hpp"
#include "core/logger.hpp"
#include "core/stop_signal.hpp"
#include "core/strutil.hpp"
#include "personal/clipboard.hpp"
#include "personal/clipboard_api.hpp"
#include "personal/clipboard_capture.hpp"
#include "tools/screenshot.hpp"

namespace tulvo {

namespace fs = std::filesystem;
using personal::ClipboardEntry;

// Holds what the clipboard monitor thread works with in one block. Destruction order matters:
// members go in reverse, so monitor is destroyed before the mgr it was built on.
struct ClipboardArea {
  // Kept here so the monitor thread never outlives what it uses, however the App is torn down.
  std::shared_ptr<Clock> clock;
  std::shared_ptr<os::Os> os;
  std::atomic<Shell*> shell{nullptr};
  std::shared_ptr<personal::ClipboardManager> mgr;
  std::unique_ptr<personal::ClipboardMonitor> monitor;
  StopSignal stop;
  std::thread thread;

  // Asks the monitor to stop, then waits for its thread. Can be called twice, since a joined
  // thread is no longer joinable; called on the monitor thread itself it only signals, as a thread
  // cannot join itself.
  void halt() {
    stop.stop();
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
  }
  ~ClipboardArea() {
    stop.stop();
    if (thread.joinable()) {
      // Destroying a joinable std::thread ends the process, so when the last reference is dropped
      // on the monitor thread, where join would fail, the handle is detached.
      if (thread.get_id() == std::this_thread::get_id()) thread.detach();
      else thread.join();
    }
  }
};

namespace {

// Page calls may run while start-up creates the area: the member is read and written under this.
std::mutex gClipAreaMu;

fs::path systemTempDir() {
  std::error_code ec;
  fs::path p = fs::temp_directory_path(ec);
  return ec ? fs::path("/tmp") : p;
}

}  // namespace

// The member comes in by reference so that it is first read under the lock; by value, the copy
// would be made before locking. The returned pointer keeps the manager alive while the caller uses
// it, without holding the mutex.
static std::shared_ptr<personal::ClipboardManager> managerOf(
    const std::shared_ptr<ClipboardArea>& member) {
  std::lock_guard lk(gClipAreaMu);
  return member ? member->mgr : nullptr;
}

void App::startClipboard() {
  auto area = std::make_shared<ClipboardArea>();
  area->clock = clock_;
  area->os = os_;
  area->shell = ctx_.load();
  area->mgr = std::make_shared<personal::ClipboardManager>(
      dataDir(), personal::kClipboardHistoryLimit, os_->secrets, *clock_);
  area->mgr->setOnChange([a = area.get()] {
    if (Shell* s = a->shell.load()) s->emitEvent("clipboard-changed");
  });
  if (settingsCopy().clipboardWatch && os_->clipboard) {
    ClipboardArea* a = area.get();
    area->monitor = std::make_unique<personal::ClipboardMonitor>(
        *area->mgr, os_->clipboard, [a](std::chrono::milliseconds d) { return a->stop.waitFor(d); },
        systemTempDir());
    // On a desktop the first read loads the desktop module: not before the first answer.
    const StopSignal* answered = &firstAnswer_;
    area->thread = std::thread([a, answered] {
      (void)answered->waitFor(std::chrono::seconds(2));
      if (!a->stop.stopped()) a->monitor->run(a->stop);
    });
  }
  std::lock_guard lk(gClipAreaMu);
  clipboardArea_ = std::move(area);
}

void App::stopClipboard() {
  // Copy under the lock, join outside it: waiting with the mutex held would block page clipboard
  // calls until the monitor ends. The member is kept, so the history can still be read afterwards.
  std::shared_ptr<ClipboardArea> area;
  {
    std::lock_guard lk(gClipAreaMu);
    area = clipboardArea_;
  }
  if (area) area->halt();
}

void App::limitClipboardHistory() {
  auto mgr = managerOf(clipboardArea_);
  if (!mgr) return;
  mgr->limitHistory(personal::kClipboardHistoryLimit);
  background_.submit(
      [mgr] { (void)mgr->save(); });  // a failure is logged; the next change saves again
}

std::vector<ClipboardEntry> App::getClipboardHistory() {
  auto mgr = managerOf(clipboardArea_);
  return mgr ? mgr->getHistory() : std::vector<ClipboardEntry>{};
}

std::vector<ClipboardEntry> App::searchClipboard(std::string query, std::string category) {
  auto mgr = managerOf(clipboardArea_);
  return mgr ? mgr->searchClipboard(query, category) : std::vector<ClipboardEntry>{};
}

std::map<std::string, int> App::getClipCategories() {
  auto mgr = managerOf(clipboardArea_);
  return mgr ? mgr->getCategories() : std::map<std::string, int>{};
}

std::vector<ClipboardEntry> App::filterClipByCategory(std::string category) {
  auto mgr = managerOf(clipboardArea_);
  return mgr ? mgr->filterByCategory(category) : std::vector<ClipboardEntry>{};
}

int64_t App::getClipFileSize(std::string id) {
  auto mgr = managerOf(clipboardArea_);
  return mgr ? mgr->fileSize(id) : 0;
}

std::string App::getClipImage(std::string id) {
  auto mgr = managerOf(clipboardArea_);
  return mgr ? mgr->getClipboardImage(id) : std::string();
}

std::string App::getClipImagePath(std::string id) {
  auto mgr = managerOf(clipboardArea_);
  return mgr ? mgr->getImagePath(id) : std::string();
}

Status App::clearClipboardHistory() {
  auto mgr = managerOf(clipboardArea_);
  return mgr ? mgr->clear() : ok();
}

Status App::deleteClipboardEntry(std::string id) {
  auto mgr = managerOf(clipboardArea_);
  return mgr ? mgr->deleteEntry(id) : ok();
}

Status App::pasteClipboardEntry(std::string content) {
  if (!os_->clipboard) return fail(os::kClipboardUnavailable);
  // mgr may be null and is passed on as such, so a paste is still tried when only the platform
  // clipboard exists.
  auto mgr = managerOf(clipboardArea_);
  return personal::pasteClipboardEntry(*os_->clipboard, mgr.get(), content);
}

Status App::copyText(const std::string& text) {
  if (!os_->clipboard) return fail(os::kClipboardUnavailable);
  // Paused before the write, since the monitor runs on its own thread and could see the new text
  // first.
  if (auto mgr = managerOf(clipboardArea_)) mgr->pauseMonitor();
  return personal::setClipboardText(*os_->clipboard, text);
}

Status App::pasteClipboardImage(std::string base64Png) {
  if (!os_->clipboard) return fail(os::kClipboardUnavailable);
  auto mgr = managerOf(clipboardArea_);
  return personal::pasteClipboardImage(*os_->clipboard, mgr.get(), base64Png, systemTempDir());
}

Status App::pinClipboardEntry(std::string text) {
  QuickAction q = personal::clipboardPin(text);
  return addQuickAction(q.name, q.icon, q.category, q.path, q.iconData);
}

std::vector<Item> App::getClipboardPins() { return personal::clipboardPinItems(getQuickActions()); }

}  // namespace tulvo

namespace tulvo {

namespace {

// The desktop folder: XDG_DESKTOP_DIR of user-dirs.dirs, else ~/Desktop.
std::filesystem::path desktopFolder() {
  const char* home = std::getenv("HOME");
  std::filesystem::path h = home ? home : "";
  const char* cfg = std::getenv("XDG_CONFIG_HOME");
  std::filesystem::path dirs =
      (cfg && *cfg ? std::filesystem::path(cfg) : h / ".config") / "user-dirs.dirs";
  if (auto text = readFile(dirs)) {
    for (auto& line : split(*text, '\n')) {
      std::string_view t = trim(line);
      if (!t.starts_with("XDG_DESKTOP_DIR=")) continue;
      std::string v(t.substr(16));
      // Worked through with HOME=/home/a: XDG_DESKTOP_DIR="$HOME/Bureau" loses its 16-character
      // key, then the quotes, then $HOME, and gives /home/a/Bureau. The size test keeps a lone
      // quote from counting as a pair.
      if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
      if (v.starts_with("$HOME")) v = h.string() + v.substr(5);
      // Only an absolute path is accepted; an empty or relative value is skipped and the search
      // goes on, ending at Desktop under the home folder.
      if (!v.empty() && v.front() == '/') return v;
    }
  }
  return h / "Desktop";
}

}  // namespace

Result<std::string> App::saveImageToDesktop(std::string id) {
  auto mgr = managerOf(clipboardArea_);
  if (!mgr) return fail("clipboard not available");
  std::string src = mgr->getImagePath(id);
  if (src.empty()) return fail("image not found");
  std::filesystem::path desk = desktopFolder();
  std::error_code ec;
  std::filesystem::create_directories(desk, ec);
  return saveImageCopy(src, desk, localStamp(clock_->now()));
}

Result<std::string> App::saveImageAs(std::string id) {
  auto mgr = managerOf(clipboardArea_);
  if (!mgr) return fail("clipboard not available");
  std::string src = mgr->getImagePath(id);
  if (src.empty()) return fail("image not found");
  // Read before the dialog opens, so an entry deleted while the user chooses a name can still be
  // saved.
  auto bytes = readFile(src);
  if (!bytes) return fail(bytes.error());
  Shell* shell = ctx_;
  if (!shell) return fail("cancelled");
  auto chosen =
      shell->saveFileDialog("tulvo_" + localStamp(clock_->now()) + ".png", "PNG Image", "*.png");
  if (!chosen) return fail(chosen.error());
  // An empty path is treated as a cancelled dialog, with the same text as a missing shell.
  if (chosen->empty()) return fail("cancelled");
  if (auto st = writeFile(*chosen, *bytes); !st) return fail(st.error());
  return std::filesystem::path(*chosen).filename().string();
}

}  // namespace tulvo
