#include "personal/clipboard_api.hpp"

#include <cstdio>

#include "core/fileutil.hpp"
#include "core/i18n.hpp"
#include "core/strutil.hpp"
#include "core/utf8.hpp"
#include "personal/clipboard.hpp"

namespace tulvo::personal {

namespace fs = std::filesystem;

namespace {

// The temporary folder may be shared with other users: never write through a link someone else
// left under our file name. The old file (or link) is removed and a new file created exclusively.
Status writeFreshFile(const fs::path& file, const std::string& bytes) {
  std::error_code ec;
  fs::remove(file, ec);
  std::FILE* f = openFile(file, "wbx");
  if (!f) return fail("open " + file.string() + ": cannot create the file");
  bool good = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first so that the file is closed even after a short write; its own failure
  // counts too, since buffered bytes may be written only here.
  good = std::fclose(f) == 0 && good;
  if (!good) return fail("write " + file.string() + ": I/O error");
  fs::permissions(file, fs::perms(0644), fs::perm_options::replace, ec);
  return ok();
}

}  // namespace

Status setClipboardText(os::Clipboard& cb, const std::string& text) { return cb.writeText(text); }

Status setClipboardFile(os::Clipboard& cb, const std::string& path) {
  return cb.writeFiles({path});
}

bool isExistingPath(const std::string& content) {
  bool drivePath =
      content.size() >= 3 && content[1] == ':' && (content[2] == '\\' || content[2] == '/');
  bool uncPath = startsWith(content, "\\\\");
#ifndef _WIN32
  bool absolute = startsWith(content, "/");
#else
  bool absolute = false;
#endif
  if (!drivePath && !uncPath && !absolute) return false;
  // An embedded NUL would end the path early in the system call, so a shorter path than the text
  // would be tested.
  if (content.find('\0') != std::string::npos) return false;
  std::error_code ec;
  return fs::exists(fs::path(content), ec);
}

Status pasteClipboardEntry(os::Clipboard& cb, ClipboardManager* mgr, const std::string& content) {
  if (mgr) mgr->pauseMonitor();
  if (isExistingPath(content)) return setClipboardFile(cb, content);
  return setClipboardText(cb, content);
}

Status pasteClipboardImage(os::Clipboard& cb, ClipboardManager* mgr, const std::string& base64Png,
                           const fs::path& tempDir) {
  if (mgr) mgr->pauseMonitor();
  std::string bytes;
  if (!base64Decode(base64Png, bytes)) return fail("illegal base64 data");
  fs::path file = tempDir / "tulvo_clip_img.png";
  if (auto st = writeFreshFile(file, bytes); !st) return st;
  return setClipboardFile(cb, file.string());
}

QuickAction clipboardPin(const std::string& text) {
  // A text of exactly 40 bytes keeps its full name; the path field holds the uncut text in either
  // case.
  std::string name = text.size() > 40 ? std::string(utf8::truncateBytes(text, 40)) + "…" : text;
  return QuickAction{name, "📌", "clip_pin", text, ""};
}

std::vector<Item> clipboardPinItems(const std::vector<QuickAction>& actions) {
  std::vector<Item> out;
  for (const auto& q : actions)
    if (q.category == "clip_pin")
      out.push_back(
          Item{q.name, i18n::tx(i18n::Text::pinnedClipboard), q.path, "📌", "calc", "", ""});
  return out;
}

}  // namespace tulvo::personal
