// Opening and revealing a file over the real Windows process start: stand-ins for explorer.exe,
// cmd.exe and rundll32.exe first on PATH record the command line exactly as it reached them,
// the form those programs split themselves.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/fileutil.hpp"
#include "core/strutil.hpp"
#include "os/win32/win32_os.hpp"
#include "search/launch.hpp"
#include "support/temp_home.hpp"
#include "support/win_loopback.hpp"

namespace tulvo {
namespace {

namespace fs = std::filesystem;
using os::widen;

class OpenReveal : public test::TempHomeTest {
 protected:
  // The one run the step started (it starts it without waiting): program and the command line
  // after the program's own name.
  std::pair<std::string, std::string> onlyRun() {
    std::string text;
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
      text = readFile(log).value_or("");
      if (text.ends_with('\n')) break;
    }
    auto lines = split(text, '\n');
    EXPECT_EQ(lines.size(), 2u) << text;  // one run, then the empty rest after its newline
    fs::remove(log);
    auto fields = split(lines.empty() ? "" : lines[0], '\x1f');
    if (fields.size() != 2) return {text, ""};
    // What follows the program's own name, quoted or not.
    const std::string& line = fields[1];
    size_t end = line.starts_with('"') ? line.find('"', 1) + 1 : line.find(' ');
    return {toLowerAscii(fields[0]), end < line.size() ? line.substr(end + 1) : ""};
  }
  fs::path log = tempHome.home() / "raw.log";
  test::StandInsFirst standIns{widen(TULVO_FAKE_SHELL), L"TULVO_FAKE_RAW_LOG", log};
};

TEST_F(OpenReveal, ExplorerCmdAndRundllGetTheBackslashPathAsOneName) {
  auto spawn = os::makeWin32Spawn();
  search::LaunchConfig cfg;
  search::LaunchHooks hooks;
  search::Launcher launcher(*spawn, cfg, hooks);
  using Run = std::pair<std::string, std::string>;

  // A path as the page may send it back, with forward slashes, a blank and cmd's own characters.
  launcher.showInExplorer("C:/Users/o'neil/My Files/a&b^c (1).txt");
  EXPECT_EQ(onlyRun(),
            (Run{"explorer.exe", "/select, \"C:\\Users\\o'neil\\My Files\\a&b^c (1).txt\""}));

  ASSERT_TRUE(launcher.openFolder("C:\\Users\\o'neil\\My Files"));
  EXPECT_EQ(onlyRun(), (Run{"explorer.exe", "\"C:\\Users\\o'neil\\My Files\""}));

  auto open = [&](const char* path) {
    return launcher.launch(Item{"x", "", path, "", "file", "", ""});
  };
  ASSERT_TRUE(open("C:\\My Files\\a&b^c (1).pdf"));
  EXPECT_EQ(onlyRun(),
            (Run{"rundll32.exe", "url.dll,FileProtocolHandler \"C:\\My Files\\a&b^c (1).pdf\""}));

  // A program goes through cmd's start, whose argument is quoted whole so "&" stays in the name.
  ASSERT_TRUE(open("C:\\Tools\\run&go.exe"));
  EXPECT_EQ(onlyRun(), (Run{"cmd.exe", "/C start \"\" \"C:\\Tools\\run&go.exe\""}));
}

}  // namespace
}  // namespace tulvo
