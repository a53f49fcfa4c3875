#include "files/fileutils.hpp"

#include <zip.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif
#ifdef __linux__
#include <sys/statfs.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "core/fileutil.hpp"
#include "core/i18n.hpp"
#include "core/strutil.hpp"
#include "core/textcase.hpp"
#include "core/utf8.hpp"
#include "files/fileindex.hpp"

namespace tulvo {

namespace fs = std::filesystem;

std::string formatTimeAgo(std::chrono::seconds d) {
  int64_t s = d.count();
  using i18n::Text;
  auto ago = [](Text key, int64_t n) { return i18n::tx(key, {{"n", std::to_string(n)}}); };
  if (s < 60) return i18n::tx(Text::justNow);
  if (s < 3600) return ago(Text::minutesAgo, s / 60);
  int64_t hours = s / 3600;
  if (hours < 24) return ago(Text::hoursAgo, hours);
  int64_t days = hours / 24;
  if (days == 1) return i18n::tx(Text::yesterday);
  if (days >= 30) return ago(Text::monthsAgo, days / 30);
  return ago(Text::daysAgo, days);
}

// ---------------------------------------------------------------- recently-used.xbel

namespace {

std::string xmlUnescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    size_t semi = s.find(';', i);
    if (semi == std::string_view::npos || semi - i > 10) {
      out += s[i];
      continue;
    }
    std::string_view ent = s.substr(i + 1, semi - i - 1);
    if (ent == "amp") out += '&';
    else if (ent == "lt") out += '<';
    else if (ent == "gt") out += '>';
    else if (ent == "quot") out += '"';
    else if (ent == "apos") out += '\'';
    else if (ent.size() > 1 && ent[0] == '#') {
      char32_t cp = 0;
      bool hex = ent[1] == 'x' || ent[1] == 'X';
      bool good = ent.size() > (hex ? 2u : 1u);
      for (size_t k = hex ? 2 : 1; k < ent.size() && good; ++k) {
        int v = hex ? hexDigitValue(ent[k]) : (ent[k] >= '0' && ent[k] <= '9' ? ent[k] - '0' : -1);
        if (v < 0 || cp > 0x10FFFF) good = false;
        else cp = cp * (hex ? 16 : 10) + char32_t(v);
      }
      if (!good) {
        out += s[i];
        continue;
      }
      utf8::append(out, cp);
    } else {
      out += s[i];
      continue;
    }
    i = semi;
  }
  return out;
}

// Attributes of a start tag body ("name="value" ...").
std::string attribute(std::string_view tag, std::string_view name) {
  size_t i = 0;
  while (i < tag.size()) {
    while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
    size_t ks = i;
    while (i < tag.size() && tag[i] != '=' && !std::isspace(static_cast<unsigned char>(tag[i])))
      ++i;
    std::string_view key = tag.substr(ks, i - ks);
    while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
    if (i >= tag.size() || tag[i] != '=') {
      ++i;
      continue;
    }
    ++i;
    while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
    if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) continue;
    char q = tag[i++];
    size_t vs = i;
    while (i < tag.size() && tag[i] != q) ++i;
    if (i >= tag.size()) break;  // unterminated value
    std::string_view val = tag.substr(vs, i - vs);
    ++i;
    // Unescaping waits until the key matches, and the closing quote was searched for in the raw
    // text, so an escaped quote inside a value does not end it.
    if (key == name) return xmlUnescape(val);
  }
  // A missing attribute and an empty one look the same to the caller, which parseRecentList uses
  // for its fallbacks.
  return {};
}

// Days from 1970-01-01 to a Gregorian date, negative before it. 2024-05-01 gives era 5, year of
// era 24, day of year 61 and day of era 8827, so 5 * 146097 + 8827 - 719468 = 19844.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Counts the year from March, so January and February belong to the year before and the leap day
  // comes last, where it shifts no other month.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are moved down by 399 first to get the
  // floor.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // The 153/5 factor follows the 31 and 30 day pattern of months from March: May is month 2, and
  // (153 * 2 + 2) / 5 = 61, the days of March and April.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// "2024-05-01T10:20:30.123456Z" or with a "+02:00" offset; 0 when unreadable.
int64_t parseIsoTime(std::string_view s) {
  int y, mo, d, h, mi, sec;
  // sscanf needs a terminated string, which a string_view does not promise.
  std::string text(s);
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &y, &mo, &d, &h, &mi, &sec) != 6)
    return 0;
  if (mo < 1 || mo > 12 || d < 1 || d > 31) return 0;
  int64_t t = daysFromCivil(y, unsigned(mo), unsigned(d)) * 86400 + h * 3600 + mi * 60 + sec;
  // 19 is the length of "2024-05-01T10:20:30". The loop passes over a fraction, which is dropped,
  // and stops at "Z" or at the sign of an offset.
  size_t p = 19;
  while (p < s.size() && (s[p] == '.' || (s[p] >= '0' && s[p] <= '9'))) ++p;
  // An offset is taken away to reach UTC: 10:20:30+02:00 loses 7200 seconds and becomes 08:20:30.
  // With "Z" or no suffix the time is already taken as UTC.
  if (p + 5 < s.size() + 0 && (s[p] == '+' || s[p] == '-')) {
    int oh = 0, om = 0;
    if (std::sscanf(text.c_str() + p + 1, "%2d:%2d", &oh, &om) == 2)
      t += (s[p] == '+' ? -1 : 1) * (oh * 3600 + om * 60);
  }
  return t;
}

// Answers an empty string for anything but a local file URI, and parseRecentList skips such
// bookmarks.
std::string pathOfUri(const std::string& uri) {
  std::string_view u = uri;
  if (u.rfind("file://", 0) != 0) return {};
  u.remove_prefix(7);
  if (u.rfind("localhost/", 0) == 0) u.remove_prefix(9);
  if (u.empty() || u.front() != '/') return {};
  return percentDecode(u);
}

}  // namespace

fs::path recentFilesList() {
#ifdef _WIN32
  // The shortcuts the shell itself records for opened documents.
  const char* appData = std::getenv("APPDATA");
  return fs::path(appData ? appData : "") / "Microsoft" / "Windows" / "Recent";
#endif
  // An XDG_DATA_HOME that is set but empty counts as unset, as the XDG base directory rules
  // require.
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x)
    return fs::path(x) / "recently-used.xbel";
  const char* home = std::getenv("HOME");
  return fs::path(home ? home : "") / ".local" / "share" / "recently-used.xbel";
}

std::vector<RecentDocument> parseRecentList(std::string_view x) {
  std::vector<RecentDocument> out;
  size_t pos = 0;
  while ((pos = x.find("<bookmark", pos)) != std::string_view::npos) {
    size_t after = pos + 9;
    if (after >= x.size()) break;
    char c = x[after];
    if (!(c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '>')) {
      pos = after;
      continue;
    }
    size_t close = x.find('>', after);
    if (close == std::string_view::npos) break;
    std::string_view tag = x.substr(after, close - after);
    bool selfClosed = !tag.empty() && tag.back() == '/';
    size_t end = selfClosed ? close : x.find("</bookmark>", close);
    if (end == std::string_view::npos) break;  // truncated list: the rest is unusable
    std::string_view body = selfClosed ? std::string_view() : x.substr(close + 1, end - close - 1);
    pos = selfClosed ? close + 1 : end + 11;

    std::string path = pathOfUri(attribute(tag, "href"));
    if (path.empty()) continue;
    std::string modified = attribute(tag, "modified");
    if (modified.empty()) modified = attribute(tag, "visited");
    if (modified.empty()) modified = attribute(tag, "added");
    RecentDocument e;
    e.path = path;
    e.modTime = parseIsoTime(modified);
    size_t ts = body.find("<title>");
    size_t te = ts == std::string_view::npos ? ts : body.find("</title>", ts);
    if (te != std::string_view::npos)
      e.name = std::string(trim(xmlUnescape(body.substr(ts + 7, te - ts - 7))));
    if (e.name.empty()) {
      std::string_view p = path;
      while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
      size_t s = p.rfind('/');
      e.name = std::string(s == std::string_view::npos ? p : p.substr(s + 1));
    }
    out.push_back(std::move(e));
  }
  return out;
}

std::vector<Item> getRecentFiles(const Clock& clock) {
  return getRecentFiles(clock, recentFilesList());
}

Result<std::vector<RecentDocument>> readRecentFolder(const fs::path& folder) {
  std::vector<RecentDocument> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  if (ec) return fail("open " + pathUtf8(folder) + ": " + ec.message());
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code e2;
    if (it->is_directory(e2) || e2) continue;
    auto mtime = it->last_write_time(e2);
    if (e2) continue;
    RecentDocument e;
    e.name = pathUtf8(it->path().filename());
    if (e.name.ends_with(".lnk")) e.name.resize(e.name.size() - 4);
    e.path = pathUtf8(it->path());
    e.modTime = std::chrono::duration_cast<std::chrono::seconds>(
                    std::chrono::file_clock::to_sys(mtime).time_since_epoch())
                    .count();
    out.push_back(std::move(e));
  }
  return out;
}

std::vector<Item> getRecentFiles(const Clock& clock, const fs::path& list) {
  std::vector<RecentDocument> entries;
  std::error_code ec;
  auto cannotRead = [](const std::string& why) {
    Item it;
    it.name = i18n::tx(i18n::Text::cannotReadRecent);
    it.desc = why;
    it.icon = "❌";
    it.category = "sysinfo";
    return std::vector<Item>{it};
  };
#ifdef _WIN32
  (void)ec;
  // The Recent folder itself: a missing one is as unreadable as a locked one.
  auto folder = readRecentFolder(list);
  if (!folder) return cannotRead(folder.error());
  entries = std::move(*folder);
#else
  if (fs::exists(list, ec)) {
    Result<std::string> text = fail(list.string() + ": not a regular file");
    if (fs::is_regular_file(list, ec)) text = readFile(list);
    if (!text) return cannotRead(text.error());
    entries = parseRecentList(*text);
  }
#endif
  std::stable_sort(
      entries.begin(), entries.end(),
      [](const RecentDocument& a, const RecentDocument& b) { return a.modTime > b.modTime; });
  std::vector<Item> out;
  int64_t now = clock.unixSeconds();
  for (size_t i = 0; i < entries.size() && i < 20; ++i) {
    const auto& e = entries[i];
    Item it;
    it.name = e.name;
    it.desc = formatTimeAgo(std::chrono::seconds(now - e.modTime));
    size_t dot = e.name.rfind('.');
    it.icon = dot == std::string::npos
                  ? fileIcon("", true)
                  : fileIcon(lowerEachReplacingInvalid(e.name.substr(dot)), false);
    it.path = e.path;
    it.category = "file";
    out.push_back(std::move(it));
  }
  if (out.empty()) {
    Item it;
    it.name = i18n::tx(i18n::Text::noRecentFiles);
    it.icon = "📁";
    it.category = "notice";
    out.push_back(it);
  }
  return out;
}

// ---------------------------------------------------------------- ZIP

namespace {

// A file to pack: path is where its bytes are read, name is its slash-separated name inside the
// archive.
struct ZipFile {
  fs::path path;
  std::string name;
};

// The device a path lives on (0 where that is not known), so a walk stays on its source's file
// system and never wanders into mounted ones (/proc, /sys, network shares, other disks).
uint64_t deviceOf(const fs::path& p) {
#ifndef _WIN32
  struct stat st{};
  if (::lstat(p.c_str(), &st) == 0) return uint64_t(st.st_dev);
#else
  (void)p;
#endif
  return 0;
}

// Kernel and virtual file systems: their files are views of the running system, not data.
bool onPseudoFileSystem(const fs::path& p) {
#ifdef __linux__
  struct statfs sf{};
  // When the file system cannot be queried the answer is no, so a missing source is not reported
  // as a system one.
  if (::statfs(p.c_str(), &sf) != 0) return false;
  static const unsigned long kPseudo[] = {
      0x9fa0,      // proc
      0x62656572,  // sysfs
      0x64626720,  // debugfs
      0x74726163,  // tracefs
      0x73636673,  // securityfs
      0x27e0eb,    // cgroup
      0x63677270,  // cgroup2
      0x1cd1,      // devpts
      0xcafe4a11,  // bpf
      0x6165676c,  // pstore
      0x62656570,  // configfs
      0x65735543,  // fusectl
      0xde5e81e4,  // efivarfs
      0xf97cff8c,  // selinuxfs
      0x42494e4d,  // binfmt_misc
      0x19800202,  // mqueue
      0x6e736673,  // nsfs
  };
  for (unsigned long m : kPseudo)
    if ((unsigned long)sf.f_type == m) return true;
#else
  (void)p;
#endif
  return false;
}

// Depth first, names in byte order within each folder; links to folders are not followed, nor
// folders of another device than `device`.
void collect(const fs::path& p, const std::string& name, const fs::path& skip, uint64_t device,
             std::vector<ZipFile>& out) {
  std::error_code ec;
  // Looks at the link itself first, since status() alone would hide that a folder was reached
  // through a link. The second look, through the link, tells whether its target is a folder; links
  // to files are kept.
  auto st = fs::symlink_status(p, ec);
  if (ec) return;
  bool link = fs::is_symlink(st);
  if (link) st = fs::status(p, ec);
  if (ec) return;
  if (fs::is_directory(st)) {
    if (link || deviceOf(p) != device) return;
    std::vector<std::string> names;
    // The names are read in full before descending, so the iterator is closed by then and deep
    // trees do not hold one open folder per level.
    for (fs::directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec))
      names.push_back(pathUtf8(it->path().filename()));
    std::sort(names.begin(), names.end());
    for (const auto& n : names) collect(p / utf8Path(n), name + "/" + n, skip, device, out);
    return;
  }
  // The archive already exists when the walk runs, so packing a folder that contains it would
  // otherwise add the archive to itself.
  if (p == skip) return;
  out.push_back({p, name});
}

// Files next to the archive that libzip may have left: "<archive>.XXXXXX" temp files.
std::set<std::string> zipTempFiles(const fs::path& archive) {
  std::set<std::string> out;
  std::string prefix = archive.filename().string() + ".";
  std::error_code ec;
  fs::path dir = archive.parent_path().empty() ? fs::path(".") : archive.parent_path();
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string n = it->path().filename().string();
    // For "a.zip" the prefix is "a.zip." and a match has exactly 12 characters, such as
    // "a.zip.Ab12Cd".
    if (n.size() == prefix.size() + 6 && n.starts_with(prefix)) out.insert(n);
  }
  return out;
}

// Tries a real open, because permission bits alone do not tell whether this process may read the
// file.
bool openable(const fs::path& p) {
  FILE* f = openFile(p, "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

// The end-of-central-directory record alone: a valid archive with no entries (libzip removes
// an archive it would leave empty). Written into the file as created, so it keeps its mode.
Status writeEmptyZip(const fs::path& archive) {
  // The first four bytes are the record's signature. The other 18 are zero by initialisation,
  // which states no entries, no directory and no comment.
  static const char kEmpty[22] = {'P', 'K', 5, 6};
  FILE* f = openFile(archive, "wb");
  if (!f) return fail("open " + archive.string() + ": " + std::strerror(errno));
  bool ok = std::fwrite(kEmpty, 1, sizeof kEmpty, f) == sizeof kEmpty;
  // fclose stands first so the file is closed even after a failed write; its result counts because
  // buffered bytes may reach the disk only then.
  ok = std::fclose(f) == 0 && ok;
  if (!ok) return fail("write " + archive.string() + ": " + std::strerror(errno));
  return tulvo::ok();
}

// One attempt with libzip; answers false with the error text when closing failed.
bool writeZip(const fs::path& archive, const std::vector<ZipFile>& files, std::string& error,
              size_t& added) {
  int err = 0;
  // ZIP_TRUNCATE makes libzip disregard the current content, so the empty file made by
  // compressToZip is not rejected as a broken archive.
  zip_t* za = zip_open(pathUtf8(archive).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!za) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, err);
    error = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return false;
  }
  added = 0;
  for (const auto& f : files) {
    std::error_code ec;
    // The walk passes on whatever is not a folder, so sockets, pipes and devices are dropped here.
    // status() follows links, so a linked file is stored with its target's content and mode.
    auto st = fs::status(f.path, ec);
    if (ec || !fs::is_regular_file(st) || !openable(f.path)) continue;
    auto mtime = fs::last_write_time(f.path, ec);
    if (ec) continue;
    auto sys = std::chrono::file_clock::to_sys(mtime);
    time_t unixTime =
        time_t(std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count());
    // Unix mode in the high half: regular-file type bits and the permission bits.
    zip_uint32_t mode = 0100000u | (zip_uint32_t(st.permissions()) & 07777u);
    // Start 0 and length -1 mean the whole file. Nothing is read yet; the bytes are pulled in by
    // zip_close.
    zip_source_t* src = zip_source_file_create(pathUtf8(f.path).c_str(), 0, -1, nullptr);
    if (!src) continue;
    zip_int64_t idx = zip_file_add(za, f.name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_GUESS);
    // On success the archive owns the source. On failure it is still ours and must be freed.
    if (idx < 0) {
      zip_source_free(src);
      continue;
    }
    zip_uint64_t i = zip_uint64_t(idx);
    zip_set_file_compression(za, i, ZIP_CM_DEFLATE, 0);
    zip_file_set_mtime(za, i, unixTime, 0);
    // libzip expects the Unix mode in the upper 16 bits: 0100644 is 0x81A4, stored as 0x81A40000.
    zip_file_set_external_attributes(za, i, 0, ZIP_OPSYS_UNIX, mode << 16);
    ++added;
  }
  // Reported as success with a count of zero; the caller then writes the empty archive itself.
  if (added == 0) {
    zip_discard(za);
    return true;
  }
  // A failed close leaves the handle open, so its error text is copied before zip_discard frees
  // it.
  if (zip_close(za) != 0) {
    error = zip_strerror(za);
    zip_discard(za);
    return false;
  }
  return true;
}

}  // namespace

Status compressToZip(const fs::path& source, const fs::path& archive) {
  if (source.empty()) return fail("no file or folder to compress");
  if (onPseudoFileSystem(source))
    return fail(source.string() + " is on a system file system, not data");
  // Creating the archive is the one step whose failure is reported. Created with the process's
  // usual mode (0666 less the umask), which the finished archive keeps.
  FILE* f = openFile(archive, "wb");
  if (!f) return fail("open " + archive.string() + ": " + std::strerror(errno));
  std::fclose(f);
  std::error_code ec;
  auto mode = fs::status(archive, ec).permissions();
  bool haveMode = !ec;

  std::vector<ZipFile> files;
  const fs::path& src = source;
  std::string top = pathUtf8(src.filename());
  if (top.empty()) top = pathUtf8(src.parent_path().filename());
  collect(src, top, archive, deviceOf(src), files);

  // A file that vanishes between the check and libzip's read fails the whole close; try again
  // without it. libzip writes through a temp file beside the archive: none may stay behind.
  auto tempsBefore = zipTempFiles(archive);
  auto dropNewTemps = [&] {
    for (const auto& n : zipTempFiles(archive))
      if (!tempsBefore.count(n)) fs::remove(archive.parent_path() / n, ec);
  };
  std::string error;
  for (int attempt = 0; attempt < 3; ++attempt) {
    size_t added = 0;
    if (writeZip(archive, files, error, added)) {
      if (added == 0) return writeEmptyZip(archive);
      if (haveMode) fs::permissions(archive, mode, fs::perm_options::replace, ec);
      return ok();
    }
    dropNewTemps();
    std::erase_if(files, [](const ZipFile& z) { return !openable(z.path); });
  }
  return fail("zip " + archive.string() + ": " + error);
}

}  // namespace tulvo
