#pragma once
// The system clipboard as the clipboard history sees it: a change counter, which formats are on
// offer, raw reads of text, file lists and image data, and the three writes the program makes.
// Windows maps these to the sequence number and CF_UNICODETEXT / CF_HDROP / CF_DIB / CF_DIBV5 /
// CF_BITMAP / the registered "PNG" format; other desktops to their own clipboard owner changes and
// text, text/uri-list and image/png targets.
//
// Threads: any thread but the desktop shell's UI thread (the Linux implementation hands every call
// to it and waits); the capture loop polls sequence() from its own thread.
// Absent: with no clipboard (serve mode, no session) every read and write answers
// kClipboardUnavailable, sequence() stays 0 and available() is false; a null capability makes
// the App answer the same text.
#include <cstdint>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace tulvo::os {

enum class ClipFormat {
  Text,    // CF_UNICODETEXT
  Files,   // CF_HDROP
  Png,     // the registered "PNG" format (image/png elsewhere)
  Dib,     // CF_DIB
  DibV5,   // CF_DIBV5
  Bitmap,  // CF_BITMAP (availability only; its data is read through Dib)
};

/// Error text of a read or write when the clipboard could not be opened (another program holds it).
inline constexpr const char* kClipboardOpenFailed = "OpenClipboard failed";
/// Error text of every call on a platform or session without a clipboard.
inline constexpr const char* kClipboardUnavailable = "clipboard unavailable";

class Clipboard {
 public:
  virtual ~Clipboard() = default;

  /// Grows by at least one with every change of the clipboard's content, by anyone. Cheap.
  virtual uint64_t sequence() = 0;
  /// Whether the format is on offer now, without opening the clipboard.
  virtual bool available(ClipFormat f) = 0;

  /// The text as UTF-8, up to its terminating NUL and at most 1,048,576 UTF-16 code units.
  virtual Result<std::string> readText() = 0;
  /// The paths of a file drop, in order; empty paths are left out.
  virtual Result<std::vector<std::string>> readFiles() = 0;
  /// The raw bytes of an image format: PNG file bytes for Png, the packed DIB (header, masks,
  /// pixels) for Dib and DibV5. Fails for other formats or when the format is absent.
  virtual Result<std::string> readImageData(ClipFormat f) = 0;

  /// Replaces the whole content by this text. A text holding a NUL character is refused.
  virtual Status writeText(const std::string& text) = 0;
  /// Replaces the whole content by a file drop of these paths (and no other format).
  virtual Status writeFiles(const std::vector<std::string>& paths) = 0;
  /// Replaces the whole content by an image given as PNG file bytes.
  virtual Status writePng(const std::string& png) = 0;
};

}  // namespace tulvo::os
