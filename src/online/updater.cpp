#include "online/updater.hpp"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "core/crypto.hpp"
#include "core/fileutil.hpp"
#include "core/logger.hpp"
#include "core/strutil.hpp"

namespace tulvo::online {

namespace fs = std::filesystem;

std::vector<int> parseVersion(const std::string& text) {
  std::string_view s = text;
  if (startsWith(s, "v")) s.remove_prefix(1);
  std::vector<int> out;
  for (const auto& part : split(s, '.')) {
    long long n = 0;
    for (char c : part) {
      if (!std::isdigit((unsigned char)c)) break;
      n = n * 10 + (c - '0');
      if (n > 1'000'000'000) break;
    }
    out.push_back(int(n));
  }
  return out;
}

bool isNewer(const std::string& candidate, const std::string& current) {
  auto a = parseVersion(candidate), b = parseVersion(current);
  a.resize(std::max<size_t>(a.size(), 3));
  b.resize(std::max<size_t>(b.size(), 3));
  for (size_t i = 0; i < 3; ++i)
    if (a[i] != b[i]) return a[i] > b[i];
  return false;
}

Result<UpdateCheck> checkForUpdate(const ServiceClient& service, const std::string& current) {
  writeLog(kInfo, "updater: checking for updates (current: v%s)", current.c_str());
  auto r = service.get(kPathLatestRelease, kReleaseTimeout);
  if (!r) {
    writeLog(kError, "updater: check failed: %s", r.error().c_str());
    return fail(r.error());
  }
  if (r->status != 200) {
    writeLog(kError, "updater: check HTTP %d", r->status);
    return fail(strformat("check failed: %d", r->status));
  }
  UpdateInfo info;
  try {
    json j = json::parse(r->body);
    if (!j.is_object()) throw std::runtime_error("the release record is not a JSON object");
    auto text = [&](const char* key, std::string& out) {
      auto it = j.find(key);
      if (it == j.end() || it->is_null()) return;
      if (!it->is_string())
        throw std::runtime_error(std::string("\"") + key + "\" is not a string");
      out = it->get<std::string>();
    };
    text("version", info.version);
    text("notes", info.notes);
    text("downloadUrl", info.downloadUrl);
    text("publishedAt", info.publishedAt);
    text("sha256", info.sha256);
  } catch (const std::exception& e) {
    writeLog(kError, "updater: parse failed: %s", e.what());
    return fail(e.what());
  }
  writeLog(kInfo, "updater: remote version=%s, downloadUrl=%s, sha256=%s", info.version.c_str(),
           info.downloadUrl.c_str(), info.sha256.c_str());
  if (info.version.empty() || info.downloadUrl.empty()) {
    writeLog(kInfo, "updater: no version or download URL");
    return UpToDate{};
  }
  if (isNewer(info.version, current)) {
    writeLog(kInfo, "updater: update available v%s -> v%s", current.c_str(), info.version.c_str());
    return UpdateAvailable{info.version, info.notes, info.downloadUrl, info.sha256, false};
  }
  writeLog(kInfo, "updater: up to date");
  return UpToDate{true, current};
}

std::string sha256Hex(std::string_view bytes) {
  auto d = crypto::digest(crypto::Hash::Sha256, bytes);
  if (!d) return "";
  static const char* hex = "0123456789abcdef";
  std::string s;
  for (unsigned char c : *d) {
    s += hex[c >> 4];
    s += hex[c & 15];
  }
  return s;
}

std::string psQuote(const std::string& s) {
  // PowerShell also ends a single-quoted string at the typographic quotes U+2018..U+201B (a
  // profile folder such as C:\Users\O’Brien); each is doubled like "'".
  std::string out = "'";
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = uint8_t(s[i]);
    if (c == '\'') {
      out += "''";
    } else if (c == 0xE2 && i + 2 < s.size() && uint8_t(s[i + 1]) == 0x80 &&
               uint8_t(s[i + 2]) >= 0x98 && uint8_t(s[i + 2]) <= 0x9B) {
      out.append(s, i, 3).append(s, i, 3);
      i += 2;
    } else {
      out += char(c);
    }
  }
  return out + "'";
}

std::string updaterScript(const std::string& source, const std::string& destination) {
  return "$s=" + psQuote(source) + ";$d=" + psQuote(destination) +
         ";for($i=0;$i -lt 10;$i++){Start-Sleep -Seconds 1;"
         "try{Copy-Item -LiteralPath $s -Destination $d -Force -ErrorAction Stop;break}catch{}};"
         "Start-Process -FilePath $d";
}

namespace {

// Why the user cannot replace `exe` (empty when they can): the file and, for a rename, its folder
// must be writable.
std::string notWritable(const fs::path& exe, bool needFolder) {
  if (::access(pathUtf8(exe).c_str(), W_OK) != 0) return std::strerror(errno);
  if (needFolder && ::access(pathUtf8(exe.parent_path()).c_str(), W_OK) != 0)
    return std::strerror(errno);
  return "";
}

// Waits (up to about 10 s) for the old process to end, then starts the new executable. The pid
// and path are arguments, never part of the script text.
constexpr const char* kRelaunch =
    "i=0; while kill -0 \"$1\" 2>/dev/null && [ $i -lt 50 ]; do sleep 0.2; i=$((i+1)); done; "
    "exec \"$2\"";

}  // namespace

Status downloadAndApply(os::HttpClient& http, os::Spawn& spawn, const ReportFn& report,
                        const std::string& url, const std::string& sha256,
                        const ApplyOptions& opts) {
  auto reportErr = [&](const std::string& msg) {
    if (report) report("error", msg, {});
  };
  writeLog(kInfo, "updater: downloading from %s", url.c_str());
  writeLog(kInfo, "updater: expected SHA256=%s", sha256.c_str());
  os::HttpRequest req;
  req.url = url;
  req.timeout = kDownloadTimeout;
  auto r = http.send(req);
  if (!r) {
    writeLog(kError, "updater: download failed: %s", r.error().c_str());
    reportErr("updater download: " + r.error());
    return fail("download failed: " + r.error());
  }
  if (r->status != 200) {
    writeLog(kError, "updater: download HTTP %d", r->status);
    reportErr(strformat("updater download HTTP %d", r->status));
    return fail(strformat("download failed: HTTP %d", r->status));
  }
  fs::path tmp = opts.tempDir / "tulvo_update.exe";
  if (auto w = writeFile(tmp, r->body, 0600); !w) {
    writeLog(kError, "updater: write failed: %s", w.error().c_str());
    return fail("write failed: " + w.error());
  }
  writeLog(kInfo, "updater: downloaded %zu bytes to %s", r->body.size(), tmp.string().c_str());

  std::error_code ec;
  if (trim(sha256).empty()) {
    fs::remove(tmp, ec);
    writeLog(kError, "updater: no checksum for the download; not applied");
    return fail("the release has no SHA-256 checksum; the update was not applied");
  }
  auto back = readFile(tmp);
  if (!back) {
    writeLog(kError, "updater: read for checksum: %s", back.error().c_str());
    return fail("checksum: failed to read downloaded file");
  }
  std::string actual = sha256Hex(*back);
  std::string expected(trim(sha256));
  writeLog(kInfo, "updater: checksum actual=%s expected=%s", actual.c_str(), expected.c_str());
  if (!iequals(actual, expected)) {
    fs::remove(tmp, ec);
    writeLog(kError, "updater: CHECKSUM MISMATCH actual=%s expected=%s", actual.c_str(),
             expected.c_str());
    reportErr("updater checksum mismatch: got " + actual + ", want " + expected);
    return fail("checksum mismatch");
  }
  writeLog(kInfo, "updater: checksum OK");

  fs::path exe = opts.exePath;
  if (exe.empty()) return fail("cannot find the running executable");
  writeLog(kInfo, "updater: replacing %s with %s", exe.string().c_str(), tmp.string().c_str());
  if (std::string why = notWritable(exe, opts.method == ReplaceMethod::Rename); !why.empty()) {
    writeLog(kError, "updater: cannot replace %s: %s", exe.string().c_str(), why.c_str());
    return fail("cannot replace " + exe.string() + ": " + why);
  }

  if (opts.method == ReplaceMethod::Script) {
    auto s = spawn.start({"powershell", "-NoProfile", "-WindowStyle", "Hidden", "-Command",
                          updaterScript(tmp.string(), exe.string())});
    if (!s) {
      writeLog(kError, "updater: start PowerShell failed: %s", s.error().c_str());
      return fail("start updater script: " + s.error());
    }
  } else {
    // The verified bytes (not the temporary file again) go beside the executable, then take
    // its name in one rename.
    fs::path next = exe;
    next += ".new";
    if (auto w = writeFile(next, *back, 0755); !w) {
      fs::remove(next, ec);
      writeLog(kError, "updater: write failed: %s", w.error().c_str());
      return fail("write failed: " + w.error());
    }
    fs::permissions(next, fs::perms(0755), ec);
    fs::rename(next, exe, ec);
    if (ec) {
      fs::remove(next, ec);
      writeLog(kError, "updater: rename failed: %s", ec.message().c_str());
      return fail("cannot replace " + exe.string() + ": " + ec.message());
    }
    auto s = spawn.start(
        {"/bin/sh", "-c", kRelaunch, "tulvo-update", std::to_string(opts.pid), exe.string()});
    if (!s) {
      // The new file is in place; it starts with the next launch.
      writeLog(kError, "updater: restart failed: %s", s.error().c_str());
    }
  }
  writeLog(kInfo, "updater: script started, quitting app");
  return ok();
}

}  // namespace tulvo::online
