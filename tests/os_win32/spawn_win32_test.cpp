#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <chrono>
#include <thread>

#include <set>

#include "core/fileutil.hpp"
#include "core/strutil.hpp"
#include "os/win32/win32_os.hpp"
#include "support/temp_home.hpp"

namespace tulvo::os {
namespace {

TEST(Win32Quoting, ArgumentsSurviveTheRuntimeSplitter) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"", "\"\""},
      {"a b", "\"a b\""},
      {"C:\\Program Files\\", "\"C:\\Program Files\\\\\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\\\"b", "\"a\\\\\\\"b\""},
      {"back\\slash", "back\\slash"},
      {"tab\there", "\"tab\there\""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(quoteWindowsArg(in), want) << in;
  // What the splitter gives back is the vector that went in.
  std::vector<std::string> argv{"prog", "", "a b", "x\\\"y", "C:\\dir\\", "é ü"};
  int n = 0;
  LPWSTR* back = CommandLineToArgvW(widen(windowsCommandLine(argv)).c_str(), &n);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(n, int(argv.size()));
  for (int i = 0; i < n; ++i) EXPECT_EQ(narrow(back[i]), argv[size_t(i)]) << i;
  LocalFree(back);
}

TEST(Win32Quoting, WhatFollowsCmdStartIsOneName) {
  EXPECT_EQ(windowsCommandLine({"cmd", "/C", "start", "", "C:\\Tools\\a&b.exe"}),
            "cmd /C start \"\" \"C:\\Tools\\a&b.exe\"");
  EXPECT_EQ(windowsCommandLine({"cmd.exe", "/C", "start", "", "C:\\x^y (1).lnk"}),
            "cmd.exe /C start \"\" \"C:\\x^y (1).lnk\"");
  EXPECT_EQ(quoteCmdStartArg("C:\\a\"&calc"), "\"C:\\a&calc\"") << "a quote can't end the name";
  EXPECT_EQ(windowsCommandLine({"notepad", "start", "a&b"}), "notepad start a&b")
      << "only cmd's start is special";
}

TEST(Win32ProgramSearch, PathFoldersInOrderWithPathExt) {
  const std::string path = "C:\\a;\"C:\\b\";;C:\\c\\";
  std::set<std::string> files = {"C:\\b\\tool.EXE", "C:\\c\\tool.cmd", "C:\\c\\run.bat",
                                 "C:\\a\\tool", "D:\\x\\app.exe", "C:\\c\\script.ps1"};
  // File names compare without case, as on NTFS.
  auto has = [&](const std::string& p) {
    for (const auto& f : files)
      if (toLowerAscii(f) == toLowerAscii(p)) return true;
    return false;
  };
  auto find = [&](const std::string& name, const std::string& ext) {
    return toLowerAscii(findProgram(name, path, ext, has));
  };
  const std::string ext = ".COM;.EXE;.BAT;.CMD";
  EXPECT_EQ(find("tool", ext), "c:\\b\\tool.exe")
      << "a file without a PATHEXT extension does not count";
  EXPECT_EQ(find("run", ext), "c:\\c\\run.bat");
  EXPECT_EQ(find("tool.cmd", ext), "c:\\c\\tool.cmd") << "a given extension";
  EXPECT_EQ(find("script", ext), "") << ".ps1 is not in PATHEXT";
  EXPECT_EQ(find("D:\\x\\app", ext), "d:\\x\\app.exe") << "a path is not searched";
  EXPECT_EQ(find("nothing", ext), "");
  EXPECT_EQ(find("run", ""), "c:\\c\\run.bat") << "the default PATHEXT";
}

class Win32SpawnTest : public test::TempHomeTest {};

TEST_F(Win32SpawnTest, RunsHiddenWithStandardOutputAndExitCodes) {
  auto sp = makeWin32Spawn();
  auto out = sp->output({"cmd", "/C", "echo", "a"});
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->exitCode, 0);
  EXPECT_EQ(out->output.substr(0, 1), "a") << out->output;
  auto code = sp->output({"cmd", "/C", "exit", "3"});
  ASSERT_TRUE(code);
  EXPECT_EQ(code->exitCode, 3);
  EXPECT_FALSE(sp->run({"cmd", "/C", "exit", "3"})) << "a non-zero exit is an error";
  EXPECT_TRUE(sp->run({"cmd", "/C", "exit", "0"}));
  EXPECT_FALSE(sp->run({"no-such-program-anywhere"}));
  EXPECT_FALSE(sp->run({}));
}

}  // namespace
}  // namespace tulvo::os
