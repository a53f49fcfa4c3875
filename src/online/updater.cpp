#include "online/updater.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "core/crypto.hpp"
#include "core/ed25519.hpp"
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

Result<UpdateCheck> checkForUpdate(const ServiceClient& service, const std::string& current,
                                   UpdateInfo* record) {
  writeLog(kInfo, "updater: checking for updates (current: v%s)", current.c_str());
  auto r = service.getSecure(kPathLatestRelease, kReleaseTimeout);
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
    text("signature", info.signature);
  } catch (const std::exception& e) {
    writeLog(kError, "updater: parse failed: %s", e.what());
    return fail(e.what());
  }
  writeLog(kInfo, "updater: remote version=%s, downloadUrl=%s, sha256=%s", info.version.c_str(),
           info.downloadUrl.c_str(), info.sha256.c_str());
  if (record) *record = info;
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

namespace {

// A new folder only this user can enter, for one download.
Result<fs::path> privateFolder(const fs::path& parent) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    uint8_t b[8];
    if (!crypto::randomBytes(b, sizeof b)) return fail("no random source");
    std::string name = "tulvo-update-";
    for (uint8_t c : b) name += strformat("%02x", c);
    fs::path dir = parent / name;
#ifdef _WIN32
    std::error_code ec;
    if (fs::create_directory(dir, ec)) return dir;
#else
    if (::mkdir(dir.c_str(), 0700) == 0) return dir;
    if (errno != EEXIST) return fail(dir.string() + ": " + std::strerror(errno));
#endif
  }
  return fail("cannot make a private folder in " + parent.string());
}

std::optional<std::array<uint8_t, 64>> decodeSignature(const std::string& text) {
  static const std::string abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=' || c == ' ' || c == '\n' || c == '\r') continue;
    if (c == '-') c = '+';
    if (c == '_') c = '/';
    size_t v = abc.find(c);
    if (v == std::string::npos) return std::nullopt;
    acc = (acc << 6) | uint32_t(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes += char((acc >> bits) & 0xff);
    }
  }
  if (bytes.size() != 64) return std::nullopt;
  std::array<uint8_t, 64> out{};
  std::memcpy(out.data(), bytes.data(), 64);
  return out;
}

// Copies the verified file to `to`, created fresh (a leftover or a link there is removed first).
Status copyFresh(const fs::path& from, const fs::path& to, int mode) {
  std::error_code ec;
  if (auto st = fs::symlink_status(to, ec); !ec && st.type() != fs::file_type::directory)
    fs::remove(to, ec);
  std::FILE* in = openFile(from, "rb");
  if (!in) return fail("open " + from.string());
  bool good = true;
  Status w = atomicWriteFileChunks(
      to,
      [&](std::string_view& chunk) {
        static thread_local char buf[1 << 16];
        size_t n = std::fread(buf, 1, sizeof buf, in);
        if (n == 0 && std::ferror(in)) return good = false;
        chunk = std::string_view(buf, n);
        return true;
      },
      mode);
  std::fclose(in);
  return w;
}

}  // namespace

Status downloadAndApply(os::HttpClient& http, os::Spawn& spawn, const ReportFn& report,
                        const std::string& url, const std::string& sha256,
                        const ApplyOptions& opts) {
  auto reportErr = [&](const std::string& msg) {
    if (report) report("error", msg, {});
  };
  writeLog(kInfo, "updater: downloading from %s", url.c_str());
  writeLog(kInfo, "updater: expected SHA256=%s", sha256.c_str());
  std::string expected(trim(sha256));
  if (expected.empty()) {
    writeLog(kError, "updater: no checksum for the download; not applied");
    return fail("the release has no SHA-256 checksum; the update was not applied");
  }
  std::optional<std::array<uint8_t, 64>> signature;
  if (!trim(opts.signature).empty()) {
    signature = decodeSignature(opts.signature);
    if (!signature) {
      writeLog(kError, "updater: the release signature is not 64 bytes of base64; not applied");
      return fail("the release signature is malformed; the update was not applied");
    }
  } else if (opts.requireSignature) {
    writeLog(kError, "updater: the release is not signed and a signature is required");
    return fail("the release is not signed; the update was not applied");
  }
  if (!os::secureUrl(url)) {
    writeLog(kError, "updater: download failed: refused a non-https address");
    reportErr("updater download: refused a non-https address");
    return fail("download failed: the address is not https");
  }

  auto folder = privateFolder(opts.tempDir);
  if (!folder) {
    writeLog(kError, "updater: create temp file: %s", folder.error().c_str());
    return fail("create temp file: " + folder.error());
  }
  std::error_code ec;
  auto discard = [&] { fs::remove_all(*folder, ec); };
  fs::path tmp = *folder / "tulvo_update.exe";
  std::FILE* out = openFile(tmp, "wbx");
  if (!out) {
    std::string why = std::strerror(errno);
    discard();
    writeLog(kError, "updater: create temp file: %s", why.c_str());
    return fail("create temp file: " + why);
  }
  crypto::Hasher hash(crypto::Hash::Sha256);
  std::optional<crypto::Ed25519Verifier> verifier;
  if (signature) verifier.emplace(opts.releaseKey, *signature);
  uint64_t written = 0;
  std::string stopped;  // why the sink refused more
  os::HttpRequest req;
  req.url = url;
  req.timeout = kDownloadTimeout;
  req.sink = [&](std::string_view piece) {
    if (written + piece.size() > opts.maxBytes) {
      stopped = strformat("larger than %llu bytes", (unsigned long long)opts.maxBytes);
      return false;
    }
    if (std::fwrite(piece.data(), 1, piece.size(), out) != piece.size()) {
      stopped = std::strerror(errno);
      return false;
    }
    hash.update(piece);
    if (verifier) verifier->update(piece);
    written += piece.size();
    return true;
  };
  auto r = os::sendSecure(http, req);
  bool closed = std::fclose(out) == 0;
  if (!stopped.empty()) {
    discard();
    writeLog(kError, "updater: write failed: %s", stopped.c_str());
    reportErr("updater download: " + stopped);
    return fail("write failed: " + stopped);
  }
  if (!r) {
    discard();
    writeLog(kError, "updater: download failed: %s", r.error().c_str());
    reportErr("updater download: " + r.error());
    return fail("download failed: " + r.error());
  }
  if (r->status != 200) {
    discard();
    writeLog(kError, "updater: download HTTP %d", r->status);
    reportErr(strformat("updater download HTTP %d", r->status));
    return fail(strformat("download failed: HTTP %d", r->status));
  }
  if (!closed) {
    discard();
    writeLog(kError, "updater: write failed: cannot close the download");
    return fail("write failed: cannot close the download");
  }
  writeLog(kInfo, "updater: downloaded %llu bytes to %s", (unsigned long long)written,
           tmp.string().c_str());

  std::string digest = hash.finish();
  static const char* hex = "0123456789abcdef";
  std::string actual;
  for (unsigned char c : digest) {
    actual += hex[c >> 4];
    actual += hex[c & 15];
  }
  writeLog(kInfo, "updater: checksum actual=%s expected=%s", actual.c_str(), expected.c_str());
  if (actual.empty() || !iequals(actual, expected)) {
    discard();
    writeLog(kError, "updater: CHECKSUM MISMATCH actual=%s expected=%s", actual.c_str(),
             expected.c_str());
    reportErr("updater checksum mismatch: got " + actual + ", want " + expected);
    return fail("checksum mismatch");
  }
  writeLog(kInfo, "updater: checksum OK");
  if (verifier) {
    if (!verifier->finish()) {
      discard();
      writeLog(kError,
               "updater: SIGNATURE MISMATCH: the download is not signed by the release key");
      reportErr("updater signature mismatch");
      return fail("signature mismatch");
    }
    writeLog(kInfo, "updater: signature OK");
  }

  fs::path exe = opts.exePath;
  if (exe.empty()) {
    discard();
    return fail("cannot find the running executable");
  }
  writeLog(kInfo, "updater: replacing %s with %s", exe.string().c_str(), tmp.string().c_str());
  if (std::string why = notWritable(exe, opts.method == ReplaceMethod::Rename); !why.empty()) {
    discard();
    writeLog(kError, "updater: cannot replace %s: %s", exe.string().c_str(), why.c_str());
    return fail("cannot replace " + exe.string() + ": " + why);
  }

  if (opts.method == ReplaceMethod::Script) {
    auto s = spawn.start({"powershell", "-NoProfile", "-WindowStyle", "Hidden", "-Command",
                          updaterScript(tmp.string(), exe.string())});
    if (!s) {
      discard();
      writeLog(kError, "updater: start PowerShell failed: %s", s.error().c_str());
      return fail("start updater script: " + s.error());
    }
  } else {
    // The verified file (in our private folder) goes beside the executable as a fresh file,
    // then takes its name in one rename.
    fs::path next = exe;
    next += ".new";
    if (auto w = copyFresh(tmp, next, 0755); !w) {
      fs::remove(next, ec);
      discard();
      writeLog(kError, "updater: write failed: %s", w.error().c_str());
      return fail("write failed: " + w.error());
    }
    fs::permissions(next, fs::perms(0755), ec);
    fs::rename(next, exe, ec);
    if (ec) {
      std::string why = ec.message();
      fs::remove(next, ec);
      discard();
      writeLog(kError, "updater: rename failed: %s", why.c_str());
      return fail("cannot replace " + exe.string() + ": " + why);
    }
    discard();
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
