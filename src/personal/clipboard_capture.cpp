/*
 * Turns changes of the system clipboard into history entries. run() calls tick() at each poll;
 * tick() compares the change counter with last_, waits until the counter rests and calls
 * capture(), which prefers files to an image and an image to text. The chosen step builds an entry
 * and hands it to the manager, which stores it. last_ ties the steps together: it names the
 * clipboard state already dealt with, so it must be moved on whenever a newer state is consumed or
 * ignored.
 */
#include "personal/clipboard_capture.hpp"

#include <set>
#include <thread>

#include "core/fileutil.hpp"
#include "core/logger.hpp"
#include "core/strutil.hpp"
#include "core/textcase.hpp"
#include "core/utf8.hpp"
#include "personal/dib.hpp"

namespace tulvo::personal {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string clipboardPreview(const std::string& text) {
  if (text.size() <= 120) return text;
  return std::string(utf8::truncateBytes(text, 120)) + "…";
}

std::string mediaCategory(const std::string& ext) {
  static const std::set<std::string> music = {".mp3", ".wav", ".flac", ".aac", ".ogg", ".wma"};
  static const std::set<std::string> video = {".mp4", ".avi", ".mkv", ".mov", ".wmv", ".webm"};
  if (music.count(ext)) return "music";
  if (video.count(ext)) return "video";
  if (ext == ".lnk" || ext == ".url") return "link";
  return "file";
}

bool isImageExtension(const std::string& ext) {
  static const std::set<std::string> images = {".png", ".jpg",  ".jpeg", ".gif",
                                               ".bmp", ".webp", ".ico"};
  return images.count(ext) > 0;
}

std::string pathBaseName(const std::string& path) {
  size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string lowerExtension(const std::string& base) {
  // "a.tar.GZ" gives ".gz"; a name like ".profile" is taken as an extension in full.
  size_t dot = base.rfind('.');
  if (dot == std::string::npos) return "";
  return lowerReplacingInvalid(base.substr(dot));
}

ClipboardMonitor::ClipboardMonitor(ClipboardManager& manager,
                                   std::shared_ptr<os::Clipboard> clipboard, Wait wait,
                                   fs::path tempDir)
    : mgr_(manager),
      cb_(std::move(clipboard)),
      wait_(std::move(wait)),
      tempDir_(std::move(tempDir)) {}

void ClipboardMonitor::begin() { last_ = cb_->sequence(); }

void ClipboardMonitor::run(const StopSignal& stop) {
  begin();
  while (!stop.waitFor(kPoll)) tick();
}

bool ClipboardMonitor::tick() {
  if (mgr_.paused()) {
    last_ = cb_->sequence();  // a change made during the pause is absorbed
    return false;
  }
  uint64_t cur = cb_->sequence();
  if (cur == last_) return false;
  writeLog(kInfo, "Clipboard seq changed: %llu -> %llu", (unsigned long long)last_,
           (unsigned long long)cur);
  bool settled = false;
  // The change has settled once two readings in a row agree: a counter at 7 that then reads 8, 9,
  // 9 settles on the third wait. After six differing readings the state is taken anyway, following
  // one longer wait. A pause leaves the loop unsettled, so the change is absorbed below and not
  // captured.
  for (int i = 0; i < 6; ++i) {
    if (wait_(300ms)) return false;
    if (mgr_.paused()) break;
    uint64_t next = cb_->sequence();
    if (next == cur) {
      settled = true;
      break;
    }
    cur = next;
  }
  if (!settled) {
    if (wait_(500ms)) return false;
    cur = cb_->sequence();
  }
  // Set before capture(), whose text branch compares later readings with it to tell whether the
  // clipboard was replaced.
  last_ = cur;
  if (mgr_.paused()) return false;
  capture();
  return true;
}

bool ClipboardMonitor::changedSince(uint64_t seq) { return cb_->sequence() != seq; }

bool ClipboardMonitor::hasImageFormat() {
  for (auto f :
       {os::ClipFormat::Png, os::ClipFormat::Dib, os::ClipFormat::DibV5, os::ClipFormat::Bitmap})
    if (cb_->available(f)) return true;
  return false;
}

void ClipboardMonitor::capture() {
  bool files = cb_->available(os::ClipFormat::Files);
  bool text = cb_->available(os::ClipFormat::Text);
  bool image = hasImageFormat();
  writeLog(kInfo, "Clipboard capture: files=%s text=%s image=%s", files ? "true" : "false",
           text ? "true" : "false", image ? "true" : "false");
  if (files) return captureFiles();
  if (image) return captureImage();
  if (!text) return;
  // The text as it settled: a copy made while we wait below must not take its place.
  uint64_t settled = last_;
  auto t = cb_->readText();
  if (changedSince(settled)) return;  // replaced while being read: the next tick takes the new one
  // Some programs publish their text before the bitmap; a plain new copy in the meantime ends the
  // wait, and this text is recorded before the monitor turns to it.
  auto waited = 0ms;
  // The counter is read after each 50 ms wait, but the formats are queried only when it moved or
  // at 400, 800 and 1200 ms, so an image that appears without a new counter value is still found.
  while (waited < kImageWait) {
    if (wait_(kPoll)) return;
    waited += kPoll;
    bool changed = changedSince(settled);
    if (changed || waited % 400ms == 0ms) {
      if (hasImageFormat()) {
        writeLog(kInfo, "Clipboard: image appeared after %dms delay", int(waited.count()));
        // The image takes the place of the text read above. Its counter value is marked as seen,
        // or the next tick would capture the same image again.
        last_ = cb_->sequence();
        return captureImage();
      }
      // last_ keeps the older value here, which is what makes the next tick notice the newer copy.
      if (changed) break;
    }
  }
  if (t && !t->empty()) captureTextDirect(*t);
}

std::string ClipboardMonitor::newId(int64_t* millis) const {
  std::string id = mgr_.newId();
  // Skips the five characters of "clip_", so "clip_1700000000123" gives 1700000000123; stoll would
  // throw on an id without digits there.
  if (millis) *millis = std::stoll(id.substr(5));  // the image file is named after its entry
  return id;
}

void ClipboardMonitor::captureTextDirect(const std::string& text) {
  // Only the newest entry is compared: copying A, B and A again records three entries.
  if (auto top = mgr_.newest(); top && top->type == "text" && top->content == text) return;
  ClipboardEntry e;
  e.id = newId(nullptr);
  e.type = "text";
  e.category = detectTextCategory(text);
  e.content = text;
  e.preview = clipboardPreview(text);
  e.timestamp = mgr_.clock().unixSeconds();
  mgr_.addEntry(std::move(e));
}

void ClipboardMonitor::captureFiles() {
  auto paths = cb_->readFiles();
  if (!paths || paths->empty()) return;
  // Both sides are lower-cased so that the folder matches whatever its case, while the file name
  // parts must match exactly. An empty temporary folder turns the check off, because every path
  // starts with the empty string.
  std::string tempLower = lowerReplacingInvalid(tempDir_.string());
  for (const auto& path : *paths) {
    if (!tempLower.empty() && startsWith(lowerReplacingInvalid(path), tempLower) &&
        (contains(path, "tulvo_clip_img") || contains(path, "tulvo_drag")))
      continue;
    // Entries added by this loop count as well, so a path listed twice in succession is recorded
    // once.
    if (auto top = mgr_.newest(); top && top->metadata == path) continue;
    std::string base = pathBaseName(path);
    std::string ext = lowerExtension(base);
    int64_t ms = 0;
    ClipboardEntry e;
    e.id = newId(&ms);
    e.preview = base;
    e.metadata = path;
    e.timestamp = mgr_.clock().unixSeconds();
    std::error_code ec;
    if (isImageExtension(ext)) {
      if (!fs::is_regular_file(path, ec)) continue;
      std::string name = "clip_" + std::to_string(ms) + ext;
      fs::path copy = mgr_.imageDir() / name;
      // From here on, each way out must reach addEntry or release the name, or the reservation
      // would stay.
      mgr_.reserveImage(name);
      // Copied file to file, so a large picture never has to fit in memory.
      fs::copy_file(path, copy, fs::copy_options::overwrite_existing, ec);
      if (ec) {
        // The partial copy is removed while its name is still reserved; this call also overwrites
        // ec, so the copy's error is gone afterwards.
        fs::remove(copy, ec);
        mgr_.releaseImage(name);
        continue;
      }
      fs::permissions(copy, fs::perms(0644), fs::perm_options::replace, ec);
      auto sz = fs::file_size(mgr_.imageDir() / name, ec);
      e.type = "image";
      e.category = "image";
      e.content = name;
      e.fileSize = ec ? 0 : int64_t(sz);
    } else {
      // A path whose size cannot be read is still recorded, with size 0.
      auto sz = fs::file_size(path, ec);
      e.type = "text";
      e.category = mediaCategory(ext);
      e.content = path;
      e.fileSize = ec ? 0 : int64_t(sz);
    }
    mgr_.addEntry(std::move(e));
    if (wait_(1ms)) return;  // the next entry gets a later millisecond
  }
}

std::optional<std::string> ClipboardMonitor::readImage() {
  // PNG bytes are kept as they are, without conversion. Data that is too short or lacks the PNG
  // signature falls through to the bitmap formats, whereas a clipboard that cannot be opened ends
  // the attempt and leaves the retry to captureImage().
  if (cb_->available(os::ClipFormat::Png)) {
    auto png = cb_->readImageData(os::ClipFormat::Png);
    if (!png && png.error() == os::kClipboardOpenFailed) {
      writeLog(kError, "Clipboard: failed to open for image read");
      return std::nullopt;
    }
    if (png && png->size() >= 9 && looksLikePng(*png)) {
      writeLog(kInfo, "Clipboard: captured PNG format (%d bytes)", int(png->size()));
      return std::move(*png);
    }
  }
  std::string dib;
  const char* formatName = nullptr;
  for (auto [f, name] :
       {std::pair{os::ClipFormat::Dib, "CF_DIB"}, std::pair{os::ClipFormat::DibV5, "CF_DIBV5"}}) {
    auto data = cb_->readImageData(f);
    if (!data && data.error() == os::kClipboardOpenFailed) {
      writeLog(kError, "Clipboard: failed to open for image read");
      return std::nullopt;
    }
    if (data) {
      dib = std::move(*data);
      formatName = name;
      break;
    }
  }
  if (!formatName) {
    writeLog(kError, "Clipboard: no image format data found");
    return std::nullopt;
  }
  auto hdr = readDibHeader(dib);
  if (!hdr) return std::nullopt;
  writeLog(kInfo, "Clipboard: %s header=%d w=%d h=%d bits=%d comp=%d dataSize=%d", formatName,
           int(hdr->size), int(hdr->width), int(hdr->height), int(hdr->bitCount),
           int(hdr->compression), int(dib.size()));
  auto img = decodeDib(dib);
  if (!img) {
    // An empty text marks a refusal that is not logged, such as impossible dimensions.
    if (!img.error().text.empty()) writeLog(kError, "%s", img.error().text.c_str());
    return std::nullopt;
  }
  auto png = encodePng(*img);
  if (!png) return std::nullopt;
  writeLog(kInfo, "Clipboard: encoded PNG %dx%d (%d bytes)", img->width, img->height,
           int(png->size()));
  return std::move(*png);
}

void ClipboardMonitor::captureImage() {
  std::optional<std::string> png;
  // The clipboard may be held open by another program for a moment, so a failed read is tried
  // again, up to three times in all.
  for (int attempt = 0; attempt < 3; ++attempt) {
    png = readImage();
    if (png) break;
    if (wait_(400ms)) return;
  }
  if (!png) {
    writeLog(kInfo, "clipboard: captureImage: no image data after retries");
    return;
  }
  // The new PNG is compared with the newest entry's file by byte size alone. Longer content is
  // base64 and names no file, so it is passed over; a file whose size cannot be read does not
  // count as a duplicate.
  if (auto top = mgr_.newest();
      top && top->type == "image" && top->content.size() <= kMaxImageFileNameLen) {
    std::error_code ec;
    auto sz = fs::file_size(mgr_.imageDir() / top->content, ec);
    if (!ec && sz == png->size()) {
      writeLog(kInfo, "clipboard: captureImage: duplicate skipped (same size %d)",
               int(png->size()));
      return;
    }
  }
  int64_t ms = 0;
  ClipboardEntry e;
  e.id = newId(&ms);
  std::string name = "clip_" + std::to_string(ms) + ".png";
  mgr_.reserveImage(name);
  if (auto st = writeFile(mgr_.imageDir() / name, *png, 0644); !st) {
    mgr_.releaseImage(name);
    writeLog(kError, "clipboard: captureImage: write image failed: %s", st.error().c_str());
    return;
  }
  writeLog(kInfo, "clipboard: captureImage: saved %s (%d bytes)", name.c_str(), int(png->size()));
  e.type = "image";
  e.category = "image";
  e.content = name;
  e.preview = "Screenshot";
  e.fileSize = int64_t(png->size());
  e.timestamp = mgr_.clock().unixSeconds();
  mgr_.addEntry(std::move(e));
}

}  // namespace tulvo::personal
