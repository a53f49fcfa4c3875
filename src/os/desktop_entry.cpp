#include "os/desktop_entry.hpp"

#include "core/strutil.hpp"

namespace tulvo::os {

namespace {

// Value escapes of the format: \s \n \t \r \\.
std::string unescapeValue(std::string_view v) {
  std::string out;
  out.reserve(v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] != '\\' || i + 1 >= v.size()) {
      out += v[i];
      continue;
    }
    char c = v[++i];
    switch (c) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      default:
        out += '\\';
        out += c;
        break;
    }
  }
  return out;
}

bool isTrue(std::string_view v) { return v == "true" || v == "1"; }

}  // namespace

std::optional<DesktopEntry> parseDesktopEntry(std::string_view text) {
  DesktopEntry e;
  bool inGroup = false, found = false;
  for (const auto& raw : split(text, '\n')) {
    std::string_view line = trim(raw);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      inGroup = line == "[Desktop Entry]";
      if (inGroup) found = true;
      continue;
    }
    if (!inGroup) continue;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = trim(line.substr(0, eq));
    std::string value = unescapeValue(trim(line.substr(eq + 1)));
    if (key == "Type") e.type = value;
    else if (key == "Name") e.name = value;
    else if (key == "Exec") e.exec = value;
    else if (key == "TryExec") e.tryExec = value;
    else if (key == "Icon") e.icon = value;
    else if (key == "URL") e.url = value;
    else if (key == "NoDisplay") e.noDisplay = isTrue(value);
    else if (key == "Hidden") e.hidden = isTrue(value);
    else if (key == "Terminal") e.terminal = isTrue(value);
  }
  if (!found) return std::nullopt;
  return e;
}

Result<std::vector<std::string>> execArgv(const DesktopEntry& e, const std::string& entryPath) {
  std::vector<std::string> args;
  std::string cur;
  bool have = false, quoted = false;
  const std::string& s = e.exec;
  auto flush = [&] {
    if (have) args.push_back(cur);
    cur.clear();
    have = false;
  };
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else if (c == '\\' && i + 1 < s.size() &&
                 std::string_view("\"`$\\").find(s[i + 1]) != std::string_view::npos) {
        cur += s[++i];
      } else {
        cur += c;
      }
      continue;
    }
    if (c == '"') {
      quoted = true;
      have = true;
    } else if (c == ' ' || c == '\t') {
      flush();
    } else if (c == '%' && i + 1 < s.size()) {
      char code = s[++i];
      switch (code) {
        case '%':
          cur += '%';
          have = true;
          break;
        case 'c':
          cur += e.name;
          have = true;
          break;
        case 'k':
          cur += entryPath;
          have = true;
          break;
        case 'i':
          if (!e.icon.empty()) {
            flush();
            args.emplace_back("--icon");
            args.push_back(e.icon);
          }
          break;
        default: break;  // files, URLs and deprecated codes: nothing to pass
      }
    } else {
      cur += c;
      have = true;
    }
  }
  if (quoted) return fail("desktop entry: unterminated quote in Exec");
  flush();
  if (args.empty()) return fail("desktop entry: empty Exec");
  return args;
}

}  // namespace tulvo::os
