/*
 * Finds the data folder under the user's profile, creates it when missing and fills it from the
 * former folder. That copy is tried on each call for as long as settings.json is absent, and the
 * originals stay in place.
 */
#include "base/datadir.hpp"

#include <cstdlib>

#include "core/env.hpp"
#include "core/fileutil.hpp"
#include "core/logger.hpp"

namespace tulvo {

namespace fs = std::filesystem;

fs::path userProfileDir() {
#ifdef _WIN32
  return fs::path(envOr("USERPROFILE", ""));
#else
  return fs::path(envOr("HOME", ""));
#endif
}

fs::path formerDataDir() {
#ifdef _WIN32
  return fs::path(envOr("APPDATA", "")) / "qel";
#else
  std::string xdg = envOr("XDG_CONFIG_HOME", "");
  return (xdg.empty() ? userProfileDir() / ".config" : fs::path(xdg)) / "qel";
#endif
}

void migrateDir(const fs::path& src, const fs::path& dst) {
  std::error_code ec;
  fs::directory_iterator it(src, ec);
  if (ec) return;
  for (const auto& entry : it) {
    fs::path target = dst / entry.path().filename();
    // An existing target is never overwritten, and an existing folder is not merged into.
    // symlink_status does not follow links, so even a dangling link counts as existing.
    if (fs::exists(fs::symlink_status(target, ec))) continue;
    if (entry.is_directory(ec)) {
      if (fs::create_directory(target, ec)) {
        fs::permissions(target, fs::perms(0755), ec);
        migrateDir(entry.path(), target);
      }
    } else if (entry.is_regular_file(ec)) {
      auto data = readFile(entry.path());
      Status st = data ? writeFile(target, *data, 0644) : Status(fail(data.error()));
      // A file that cannot be copied stays in the former folder; the rest still moves.
      if (!st)
        writeLog(kError, "datadir: not copied from %s: %s", src.string().c_str(),
                 st.error().c_str());
    }
  }
}

fs::path getAppDataDir() {
  fs::path dir = userProfileDir() / "tulvo";
  std::error_code ec;
  // create_directories returns true only when it made the folder, so the permissions of an
  // existing one are left alone.
  if (fs::create_directories(dir, ec)) fs::permissions(dir, fs::perms(0755), ec);
  fs::path old = formerDataDir();
  if (!fs::exists(dir / "settings.json", ec) && fs::is_directory(old, ec)) migrateDir(old, dir);
  return dir;
}

}  // namespace tulvo
