#include "os/gtk/clipboard_text.hpp"

#include <glib.h>

namespace tulvo::os {

// UTF-8 text up to its first NUL and at most maxUnits UTF-16 code units.
std::string clipText(const char* s, size_t maxUnits) {
  std::string out;
  size_t units = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p;) {
    size_t len = *p < 0x80 ? 1 : (*p >> 5) == 6 ? 2 : (*p >> 4) == 14 ? 3 : (*p >> 3) == 30 ? 4 : 1;
    size_t u = len == 4 ? 2 : 1;
    if (units + u > maxUnits) break;
    size_t i = 1;
    while (i < len && p[i]) ++i;
    out.append(reinterpret_cast<const char*>(p), i);
    units += u;
    p += i;
  }
  return out;
}

// file:// URIs of a uri-list or a gnome-copied-files text, as local paths.
std::vector<std::string> pathsFromUris(const std::string& text, bool gnome) {
  std::vector<std::string> out;
  size_t pos = 0;
  bool first = true;
  while (pos <= text.size()) {
    size_t nl = text.find('\n', pos);
    std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    pos = nl == std::string::npos ? text.size() + 1 : nl + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (gnome && first) {  // "copy" or "cut"
      first = false;
      if (line == "copy" || line == "cut") continue;
    }
    first = false;
    if (line.empty() || line[0] == '#') continue;
    if (gchar* path = g_filename_from_uri(line.c_str(), nullptr, nullptr)) {
      if (*path) out.emplace_back(path);
      g_free(path);
    }
  }
  return out;
}

}  // namespace tulvo::os
