// The desktop clipboard through GTK. GTK's clipboard lives on the window shell's main loop, so
// every call is handed there and the caller waits for the answer with a time-out; the main loop
// itself never waits. Owner changes (XFixes on X11) count as the change counter. Without the
// window shell (serve mode) every call answers "clipboard unavailable".
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "os/gtk/clipboard_text.hpp"
#include "os/gtk/gtk_main.hpp"
#include "os/gtk/gtk_os.hpp"

namespace tulvo::os {

namespace {

// Upper bound for each single request to the main loop. A read that needs the target list first
// and then the data can wait this long more than once.
constexpr auto kWait = std::chrono::milliseconds(1500);

constexpr const char* kUriList = "text/uri-list";
constexpr const char* kGnomeFiles = "x-special/gnome-copied-files";
constexpr const char* kPng = "image/png";

// One answer handed from a main-loop callback to the waiting thread.
template <class T>
struct Pending {
  // Shared by the waiting thread and the callback through a shared_ptr, so whichever finishes last
  // frees it. An answer that arrives after the time-out is stored and dropped with the object.
  std::mutex mu;
  std::condition_variable cv;
  std::optional<Result<T>> value;
  void set(Result<T> v) {
    std::lock_guard lk(mu);
    // The first answer wins; a later one is ignored.
    if (!value) value = std::move(v);
    cv.notify_all();
  }
  Result<T> wait() {
    std::unique_lock lk(mu);
    if (!cv.wait_for(lk, kWait, [&] { return value.has_value(); }))
      return fail(kClipboardOpenFailed);  // the owner did not answer in time
    // Moves the answer out, so wait() is good for one call per Pending.
    return std::move(*value);
  }
};

// Runs `start` on the main loop with a fresh Pending; `start` arranges for set() to be called.
template <class T, class F>
Result<T> ask(F start) {
  if (!gtkAvailable()) return fail(kClipboardUnavailable);
  // The callback that would answer runs on this very loop. Blocking here would stop it from
  // running, and the wait could only end in a time-out.
  if (onGtkMainThread()) return fail("clipboard reads are not made from the UI thread");
  auto p = std::make_shared<Pending<T>>();
  runOnGtkMain([p, start] { start(p); });
  return p->wait();
}

// Called only from jobs on the main loop, because GTK objects belong to that thread.
GtkClipboard* board() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

// The bytes offered to other programs while this process owns the clipboard. One write fills
// either the two file formats or the PNG; the others stay empty.
struct OwnedData {
  std::string uriList, gnomeFiles, png;
};

// GTK calls this whenever a program asks for the data, possibly long after the write. `info` is
// the number from the matching GtkTargetEntry: 0 for the URI list, 1 for the GNOME list, 2 for
// PNG.
void provide(GtkClipboard*, GtkSelectionData* sel, guint info, gpointer data) {
  auto* d = static_cast<OwnedData*>(data);
  const std::string& bytes = info == 0 ? d->uriList : info == 1 ? d->gnomeFiles : d->png;
  gtk_selection_data_set(sel, gtk_selection_data_get_target(sel), 8,
                         reinterpret_cast<const guchar*>(bytes.data()), gint(bytes.size()));
}

// GTK calls this once the clipboard contents are replaced or cleared, which ends the life of the
// OwnedData.
void release(GtkClipboard*, gpointer data) { delete static_cast<OwnedData*>(data); }

class GtkClipboardImpl final : public Clipboard {
 public:
  // The counter starts at 1, so 0 means only that GTK is not running. Callers compare values for
  // change; the number itself says nothing about the contents.
  uint64_t sequence() override {
    if (!gtkAvailable()) return 0;
    // exchange() lets exactly one caller connect the signal, even when several threads arrive
    // together. The flag stays unset while GTK is unavailable, so a later call can still connect.
    if (!watching_.exchange(true)) {
      auto seq = seq_;
      runOnGtkMain([seq] {
        g_signal_connect(board(), "owner-change",
                         G_CALLBACK(+[](GtkClipboard*, GdkEvent*, gpointer d) {
                           static_cast<std::atomic<uint64_t>*>(d)->fetch_add(1);
                         }),
                         seq.get());
        if (!gdk_display_supports_selection_notification(gdk_display_get_default()))
          g_warning("clipboard: the display reports no owner changes; copies are not seen");
      });
    }
    return seq_->load();
  }

  bool available(ClipFormat f) override {
    auto targets = targetsNow();
    if (!targets) return false;
    auto has = [&](const char* name) {
      for (const auto& t : *targets)
        if (t == name) return true;
      return false;
    };
    switch (f) {
      case ClipFormat::Text:
        for (const char* t :
             {"UTF8_STRING", "text/plain;charset=utf-8", "STRING", "TEXT", "text/plain"})
          if (has(t)) return true;
        return false;
      case ClipFormat::Files: return has(kUriList) || has(kGnomeFiles);
      case ClipFormat::Png:
        for (const auto& t : *targets)
          if (t.rfind("image/", 0) == 0) return true;  // any image type arrives as PNG
        return false;
      default: return false;  // the DIB formats exist on Windows only
    }
  }

  Result<std::string> readText() override {
    return ask<std::string>([](std::shared_ptr<Pending<std::string>> p) {
      gtk_clipboard_request_text(
          board(),
          +[](GtkClipboard*, const gchar* text, gpointer d) {
            // The user data is a heap-allocated shared_ptr, which keeps the Pending alive until
            // GTK answers even if the reader has given up. The callback must delete it on every
            // path. A null text counts as an empty string, not as an error.
            auto* pp = static_cast<std::shared_ptr<Pending<std::string>>*>(d);
            (*pp)->set(text ? clipText(text) : std::string());
            delete pp;
          },
          new std::shared_ptr<Pending<std::string>>(p));
    });
  }

  Result<std::vector<std::string>> readFiles() override {
    // The GNOME format wins when both are on offer. The flag also tells pathsFromUris() to skip
    // the leading "copy" or "cut" line, so it must match the format requested below.
    bool gnome = available(ClipFormat::Files) && hasTarget(kGnomeFiles);
    auto raw = contents(gnome ? kGnomeFiles : kUriList);
    if (!raw) return fail(raw.error());
    return pathsFromUris(*raw, gnome);
  }

  Result<std::string> readImageData(ClipFormat f) override {
    if (f != ClipFormat::Png) return fail("image format not on offer");
    if (hasTarget(kPng)) {
      auto raw = contents(kPng);
      // A PNG signature alone takes 8 bytes, so anything shorter cannot be an image and falls
      // through to the decoding path, as does a failed read.
      if (raw && raw->size() >= 8) return raw;
    }
    // Other image types (JPEG, BMP...) come decoded and are handed over as PNG.
    return ask<std::string>([](std::shared_ptr<Pending<std::string>> p) {
      gtk_clipboard_request_image(
          board(),
          +[](GtkClipboard*, GdkPixbuf* pix, gpointer d) {
            auto* pp = static_cast<std::shared_ptr<Pending<std::string>>*>(d);
            if (!pix) {
              (*pp)->set(fail("no image on the clipboard"));
            } else {
              gchar* buf = nullptr;
              gsize len = 0;
              if (gdk_pixbuf_save_to_buffer(pix, &buf, &len, "png", nullptr, nullptr))
                (*pp)->set(std::string(buf, len));
              else (*pp)->set(fail("image could not be encoded"));
              // buf is still null when encoding failed, and g_free accepts null.
              g_free(buf);
            }
            delete pp;
          },
          new std::shared_ptr<Pending<std::string>>(p));
    });
  }

  Status writeText(const std::string& text) override {
    // Refused because a C string ends at the first NUL; clipText() would cut such text there when
    // it is read back.
    if (text.find('\0') != std::string::npos) return fail("text contains a NUL character");
    return onMain([text] {
      gtk_clipboard_set_text(board(), text.c_str(), gint(text.size()));
      return true;
    });
  }

  Status writeFiles(const std::vector<std::string>& paths) override {
    auto* d = new OwnedData;
    d->gnomeFiles = "copy";
    for (const auto& p : paths) {
      gchar* uri = g_filename_to_uri(p.c_str(), nullptr, nullptr);
      if (!uri) {
        delete d;
        return fail("not an absolute path: " + p);
      }
      d->uriList += std::string(uri) + "\r\n";
      d->gnomeFiles += "\n" + std::string(uri);
      g_free(uri);
    }
    // Static because the job holds only a pointer to the table and may run after this method has
    // returned on a time-out. The last number of each entry is the `info` that provide() receives.
    static const GtkTargetEntry targets[] = {{const_cast<gchar*>(kUriList), 0, 0},
                                             {const_cast<gchar*>(kGnomeFiles), 0, 1}};
    return own(d, targets, 2);
  }

  Status writePng(const std::string& png) override {
    auto* d = new OwnedData;
    d->png = png;
    static const GtkTargetEntry targets[] = {{const_cast<gchar*>(kPng), 0, 2}};
    return own(d, targets, 1);
  }

 private:
  // Unlike ask(), this also works on the main thread, where the job runs at once. okFlag is shared
  // because a job that missed the time-out may still run and write to it; a failure therefore does
  // not prove that the clipboard stayed unchanged.
  Status onMain(std::function<bool()> fn) {
    if (!gtkAvailable()) return fail(kClipboardUnavailable);
    auto okFlag = std::make_shared<std::atomic<bool>>(false);
    bool ran = runOnGtkMainAndWait([fn, okFlag] { *okFlag = fn(); }, kWait);
    if (!ran || !*okFlag) return fail(kClipboardOpenFailed);
    return ok();
  }

  Status own(OwnedData* d, const GtkTargetEntry* targets, int n) {
    if (!gtkAvailable()) {
      delete d;
      return fail(kClipboardUnavailable);
    }
    // Ownership of d passes to GTK with the call; when the call never runs, nobody frees it,
    // which only happens when the main loop is gone at exit.
    return onMain([d, targets, n] {
      if (gtk_clipboard_set_with_data(board(), targets, guint(n), &provide, &release, d))
        return true;
      // On a refusal GTK has not taken the data and will not call release(), so it is freed here.
      delete d;
      return false;
    });
  }

  bool hasTarget(const char* name) {
    auto t = targetsNow();
    if (!t) return false;
    for (const auto& s : *t)
      if (s == name) return true;
    return false;
  }

  // The target names on offer, fetched once per change of the counter.
  Result<std::vector<std::string>> targetsNow() {
    // Read before the targets are requested. If the owner changes meanwhile, the list is stored
    // under the older number and the next call fetches again.
    uint64_t seq = sequence();
    {
      // Held only around the cache access, never during the request, so a slow clipboard owner
      // does not block other threads on this lock.
      std::lock_guard lk(cacheMu_);
      if (cacheValid_ && cacheSeq_ == seq) return cache_;
    }
    auto r =
        ask<std::vector<std::string>>([](std::shared_ptr<Pending<std::vector<std::string>>> p) {
          gtk_clipboard_request_targets(
              board(),
              +[](GtkClipboard*, GdkAtom* atoms, gint n, gpointer d) {
                auto* pp = static_cast<std::shared_ptr<Pending<std::vector<std::string>>>*>(d);
                std::vector<std::string> names;
                // An owner that offers nothing yields null atoms, which gives a successful empty
                // list rather than an error.
                for (gint i = 0; atoms && i < n; ++i) {
                  gchar* name = gdk_atom_name(atoms[i]);
                  names.emplace_back(name ? name : "");
                  g_free(name);
                }
                (*pp)->set(std::move(names));
                delete pp;
              },
              new std::shared_ptr<Pending<std::vector<std::string>>>(p));
        });
    // Failures are not cached, so the next call asks again.
    if (!r) return r;
    std::lock_guard lk(cacheMu_);
    cache_ = *r;
    cacheSeq_ = seq;
    cacheValid_ = true;
    return r;
  }

  Result<std::string> contents(const char* target) {
    // Copied into the job, which may run after the caller's pointer is gone.
    std::string t = target;
    return ask<std::string>([t](std::shared_ptr<Pending<std::string>> p) {
      gtk_clipboard_request_contents(
          board(), gdk_atom_intern(t.c_str(), FALSE),
          +[](GtkClipboard*, GtkSelectionData* sel, gpointer d) {
            auto* pp = static_cast<std::shared_ptr<Pending<std::string>>*>(d);
            const guchar* data = sel ? gtk_selection_data_get_data(sel) : nullptr;
            // A negative length means the owner could not deliver this target; a length of 0 with
            // data present is a valid empty answer.
            gint len = sel ? gtk_selection_data_get_length(sel) : -1;
            if (!data || len < 0) (*pp)->set(fail("format not on offer"));
            else (*pp)->set(std::string(reinterpret_cast<const char*>(data), size_t(len)));
            delete pp;
          },
          new std::shared_ptr<Pending<std::string>>(p));
    });
  }

  std::shared_ptr<std::atomic<uint64_t>> seq_ = std::make_shared<std::atomic<uint64_t>>(1);
  std::atomic<bool> watching_{false};
  std::mutex cacheMu_;
  std::vector<std::string> cache_;
  uint64_t cacheSeq_ = 0;
  // Needed beside cacheSeq_, since without GTK the counter reads 0, equal to the initial
  // cacheSeq_, and an unfilled cache would pass for a hit.
  bool cacheValid_ = false;
};

}  // namespace

std::shared_ptr<Clipboard> makeGtkClipboard() { return std::make_shared<GtkClipboardImpl>(); }

}  // namespace tulvo::os
