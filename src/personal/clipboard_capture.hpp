#pragma once
// The clipboard monitor: follows the clipboard's change counter, waits for a change to settle,
// and turns it into history entries (text, an image converted to PNG, copied files).
//
// Everything that waits goes through the injected Wait, so the monitor runs on a thread in the
// application (Wait = the stop signal's waitFor) and step by step in tests (Wait advances a fake
// clock and lets the test change the clipboard).
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/stop_signal.hpp"
#include "os/clipboard.hpp"
#include "personal/clipboard.hpp"

namespace tulvo::personal {

/// The text preview: the text, or its first 120 bytes (not splitting a character) + "…".
std::string clipboardPreview(const std::string& text);
/// Category of a copied file that is not an image: "music", "video", "link" or "file".
std::string mediaCategory(const std::string& lowerExt);
/// Whether the lower-cased extension (with its dot) is one the history keeps as an image copy.
bool isImageExtension(const std::string& lowerExt);
/// Last element of a path, split at "/" and "\".
std::string pathBaseName(const std::string& path);
/// The lower-cased extension of a base name from its last dot, or empty.
std::string lowerExtension(const std::string& baseName);

class ClipboardMonitor {
 public:
  /// Waits up to the given time; answers true when the monitor must stop.
  using Wait = std::function<bool(std::chrono::milliseconds)>;

  /// `tempDir`: the system temporary folder, whose own files of this program are never captured.
  ClipboardMonitor(ClipboardManager& manager, std::shared_ptr<os::Clipboard> clipboard, Wait wait,
                   std::filesystem::path tempDir);

  /// Takes the current change counter as seen (before the first tick).
  void begin();
  /// One pass after the poll wait: notices a change, lets it settle, captures it.
  /// Answers whether a capture ran.
  bool tick();
  /// How often the change counter is read. A copy is noticed within this time, so every copy that
  /// stays on the clipboard for the settle time (300 ms) and this long is recorded.
  static constexpr std::chrono::milliseconds kPoll{50};
  /// How long a settled text waits for a late image (some programs publish the text first).
  static constexpr std::chrono::milliseconds kImageWait{1200};

  /// begin(), then tick() every kPoll until the signal fires.
  void run(const StopSignal& stop);

  // The capture steps, run by tick().
  void capture();
  void captureFiles();
  void captureImage();
  void captureTextDirect(const std::string& text);
  bool hasImageFormat();
  /// PNG bytes of the clipboard's image, from its PNG format or converted from a DIB.
  std::optional<std::string> readImage();

 private:
  std::string newId(int64_t* millis) const;
  bool changedSince(uint64_t seq);

  ClipboardManager& mgr_;
  std::shared_ptr<os::Clipboard> cb_;
  Wait wait_;
  std::filesystem::path tempDir_;
  uint64_t last_ = 0;
};

}  // namespace tulvo::personal
