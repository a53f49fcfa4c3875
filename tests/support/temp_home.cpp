/*
 * Gives a test its own home folder by pointing the home and XDG variables at a fresh temp
 * directory, then restores them and deletes the folder. The environment belongs to the whole
 * process, so two overlapping instances must be destroyed in reverse order of creation.
 */
#include "support/temp_home.hpp"

#include <cstdlib>
#include <random>

namespace tulvo::test {

namespace fs = std::filesystem;

#ifdef _WIN32
namespace {
// The Windows build's home is USERPROFILE; the XDG names only matter to the Linux build.
int setenv(const char* name, const char* value, int) { return _putenv_s(name, value); }
// On Windows, setting an empty value removes the variable.
int unsetenv(const char* name) { return _putenv_s(name, ""); }
}  // namespace
#define TULVO_HOME_VAR "USERPROFILE"
#else
#define TULVO_HOME_VAR "HOME"
#endif

namespace {
std::string text(const fs::path& p) { return p.string(); }
}  // namespace

TempHome::TempHome() {
  std::random_device rd;
  home_ = fs::temp_directory_path() / ("tulvo-test-" + std::to_string(rd()) + std::to_string(rd()));
  fs::create_directories(home_);
  // The flag tells an unset variable from an empty one, and the value is copied because setenv may
  // invalidate the pointer.
  if (const char* h = std::getenv(TULVO_HOME_VAR)) {
    hadHome_ = true;
    oldHome_ = h;
  }
  if (const char* x = std::getenv("XDG_CONFIG_HOME")) {
    hadXdg_ = true;
    oldXdg_ = x;
  }
  if (const char* x = std::getenv("XDG_DATA_HOME")) {
    hadXdgData_ = true;
    oldXdgData_ = x;
  }
  setenv(TULVO_HOME_VAR, text(home_).c_str(), 1);
  setenv("XDG_CONFIG_HOME", text(home_ / ".config").c_str(), 1);
  setenv("XDG_DATA_HOME", text(home_ / ".local" / "share").c_str(), 1);
}

TempHome::~TempHome() {
  if (hadHome_) setenv(TULVO_HOME_VAR, oldHome_.c_str(), 1);
  else unsetenv(TULVO_HOME_VAR);
  if (hadXdg_) setenv("XDG_CONFIG_HOME", oldXdg_.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
  if (hadXdgData_) setenv("XDG_DATA_HOME", oldXdgData_.c_str(), 1);
  else unsetenv("XDG_DATA_HOME");
  std::error_code ec;
  // A test may have removed access to the folder, which would block deletion. Errors go to ec, so
  // the destructor does not throw.
  fs::permissions(home_, fs::perms::all, fs::perm_options::add, ec);
  fs::remove_all(home_, ec);
}

fs::path TempHome::dataDir() const {
  fs::create_directories(home_ / "tulvo");
  return home_ / "tulvo";
}

}  // namespace tulvo::test
