#pragma once
// Writing the system clipboard (the only way the back end does), putting history entries back on
// it, and clipboard pins kept as quick actions.
#include <filesystem>
#include <string>
#include <vector>

#include "base/quick_action.hpp"
#include "core/item.hpp"
#include "core/result.hpp"
#include "os/clipboard.hpp"

namespace tulvo::personal {

class ClipboardManager;

/// Replaces the clipboard by the text. Does not pause the monitor.
Status setClipboardText(os::Clipboard& cb, const std::string& text);
/// Replaces the clipboard by a file drop of this one path. Does not pause the monitor.
Status setClipboardFile(os::Clipboard& cb, const std::string& path);

/// Whether content names an existing file or folder by a drive path ("C:\…", "C:/…"), a UNC path
/// ("\\server\share") or, off Windows, an absolute path.
bool isExistingPath(const std::string& content);

/// Pauses the monitor (when there is a manager), then puts the content on the clipboard: as a
/// file drop when it names an existing path, else as text.
Status pasteClipboardEntry(os::Clipboard& cb, ClipboardManager* mgr, const std::string& content);
/// Pauses the monitor, decodes the base64 PNG, writes it to tempDir/tulvo_clip_img.png and puts
/// that file on the clipboard.
Status pasteClipboardImage(os::Clipboard& cb, ClipboardManager* mgr, const std::string& base64Png,
                           const std::filesystem::path& tempDir);

/// The pin for a text: named after the text, cut after 40 bytes (at a character boundary) + "…".
QuickAction clipboardPin(const std::string& text);
/// The clipboard pins among the quick actions, in stored order, as result items.
std::vector<Item> clipboardPinItems(const std::vector<QuickAction>& actions);

}  // namespace tulvo::personal
