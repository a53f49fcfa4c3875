// clang-format off: Windows headers must come in this order.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <chrono>
#include <thread>

#include <set>

#include "core/fileutil.hpp"
#include "core/strutil.hpp"
#include "os/win32/win32_os.hpp"
#include "support/temp_home.hpp"

namespace tulvo::os {
namespace {

namespace fs = std::filesystem;

// Covers the way from an argument vector to a running process. The quoting tests compare exact
// command lines for three readers with different rules: the C runtime's splitter, cmd's start and
// batch files. The search test looks through a made-up set of files, so it needs none on disk. The
// last two tests start real cmd processes and check output, exit codes, working folder and
// environment.
TEST(Win32Quoting, ArgumentsSurviveTheRuntimeSplitter) {
  // Backslashes are doubled only in front of a quote. "C:\Program Files\" ends in two because the
  // closing quote follows, and a\"b gets three: two for its own backslash and one to escape the
  // quote. In back\slash nothing changes.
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
  // Must stop the test on a mismatch, since the loop below indexes argv with n.
  ASSERT_EQ(n, int(argv.size()));
  for (int i = 0; i < n; ++i) EXPECT_EQ(narrow(back[i]), argv[size_t(i)]) << i;
  // CommandLineToArgvW allocates one block for the array and its strings; the caller frees it with
  // LocalFree.
  LocalFree(back);
}

TEST(Win32Quoting, WhatFollowsCmdStartIsOneName) {
  // The name has no space, so ordinary quoting would leave it bare and cmd would end the command
  // at "&". The empty argument must stay as "", because start takes its first quoted argument as
  // the window title.
  EXPECT_EQ(windowsCommandLine({"cmd", "/C", "start", "", "C:\\Tools\\a&b.exe"}),
            "cmd /C start \"\" \"C:\\Tools\\a&b.exe\"");
  EXPECT_EQ(windowsCommandLine({"cmd.exe", "/C", "start", "", "C:\\x^y (1).lnk"}),
            "cmd.exe /C start \"\" \"C:\\x^y (1).lnk\"");
  EXPECT_EQ(quoteCmdStartArg("C:\\a\"&calc"), "\"C:\\a&calc\"") << "a quote can't end the name";
  EXPECT_EQ(windowsCommandLine({"notepad", "start", "a&b"}), "notepad start a&b")
      << "only cmd's start is special";
}

TEST(Win32ProgramSearch, PathFoldersInOrderWithPathExt) {
  // The list holds a quoted folder, an empty entry and one with a closing backslash; none of them
  // may spoil the search or the joined path.
  const std::string path = "C:\\a;\"C:\\b\";;C:\\c\\";
  std::set<std::string> files = {"C:\\b\\tool.EXE", "C:\\c\\tool.cmd", "C:\\c\\run.bat",
                                 "C:\\a\\tool",     "D:\\x\\app.exe",  "C:\\c\\script.ps1"};
  // File names compare without case, as on NTFS.
  auto has = [&](const std::string& p) {
    for (const auto& f : files)
      if (toLowerAscii(f) == toLowerAscii(p)) return true;
    return false;
  };
  auto find = [&](const std::string& name, const std::string& ext) {
    // Results are lowered before comparing, because the extension's case may come from PATHEXT or
    // from the file.
    return toLowerAscii(findProgram(name, path, ext, has));
  };
  const std::string ext = ".COM;.EXE;.BAT;.CMD";
  // C:\a comes first but holds only "tool" without an extension. C:\b is next, so its tool.EXE
  // wins over tool.cmd in C:\c.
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

TEST(Win32Quoting, BatchArgumentsCannotAddCommands) {
  // cmd does not know \" as an escape, so inner quotes are doubled. Each percent sign becomes
  // %%cd:~,% where %cd:~,% expands to nothing, which leaves a lone percent sign and keeps PATH
  // from being looked up.
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"", "\"\""},
      {"a b", "\"a b\""},
      {"x & calc", "\"x & calc\""},
      {"say \"hi\" | more", "\"say \"\"hi\"\" | more\""},
      {"%PATH%", "\"%%cd:~,%PATH%%cd:~,%\""},
      {"wow!", "\"wow!\""},
  };
  for (const auto& [in, want] : cases) {
    auto q = quoteBatchArg(in);
    ASSERT_TRUE(q) << in;
    EXPECT_EQ(*q, want) << in;
  }
  EXPECT_FALSE(quoteBatchArg("a\r\ncalc")) << "a line break would end the command";
  // The extension counts in either case, but the file must stand right after /C: with start in
  // between it is not a batch run.
  EXPECT_TRUE(isBatchRun({"cmd", "/C", "C:\\p\\run.BAT", "search", "v"}));
  EXPECT_FALSE(isBatchRun({"cmd", "/C", "start", "", "C:\\x.bat"}));
  EXPECT_FALSE(isBatchRun({"cmd", "/C", "echo", "a"}));
  auto line =
      batchCommandLine({"cmd", "/C", "C:\\my plugins\\run.bat", "search", "a\" & calc & \""});
  ASSERT_TRUE(line);
  // With /S cmd strips the first and the last quote of the line and keeps the rest, hence the
  // extra outer pair. The four quotes at the end are the value's own quote doubled, its closing
  // quote and the outer one. /V:OFF keeps "!" literal and /D skips AutoRun commands.
  EXPECT_EQ(*line,
            "cmd /D /V:OFF /S /C \"\"C:\\my plugins\\run.bat\" search \"a\"\" & calc & \"\"\"\"");
}

TEST_F(Win32SpawnTest, CaptureRunsABatchFileInItsFolderWithTheValue) {
  auto sp = makeWin32Spawn();
  // The space in the folder name makes the script's path need quotes.
  fs::path dir = tempHome.home() / "plug in";
  fs::create_directories(dir);
  // Delayed expansion reads the variable after the line is parsed, so its "&" stays text.
  ASSERT_TRUE(writeFile(dir / "run.bat",
                        "@echo off\r\nsetlocal EnableDelayedExpansion\r\n"
                        "echo %1^|%2^|!TULVO_QUERY!^|!CD!\r\n")
                  .has_value());
  CaptureRequest rq;
  rq.argv = {"cmd", "/C", pathUtf8(dir / "run.bat"), "search", "a & b"};
  rq.workDir = pathUtf8(dir);
  rq.env = {{"TULVO_QUERY", "a & b"}};
  rq.timeout = std::chrono::milliseconds(20000);
  auto r = sp->capture(rq);
  ASSERT_TRUE(r) << r.error();
  EXPECT_FALSE(r->timedOut);
  // The script prints its two arguments, the variable and its current folder with "|" between
  // them; trim takes off the line break that echo adds.
  auto parts = split(trim(r->out), '|');
  ASSERT_EQ(parts.size(), 4u) << r->out;
  EXPECT_EQ(parts[0], "search");
  EXPECT_EQ(parts[1], "\"a & b\"") << "the value reaches the script as one quoted argument";
  EXPECT_EQ(parts[2], "a & b");
  EXPECT_TRUE(toLowerAscii(parts[3]).ends_with("plug in")) << parts[3];
}

TEST_F(Win32SpawnTest, RunsHiddenWithStandardOutputAndExitCodes) {
  auto sp = makeWin32Spawn();
  auto out = sp->output({"cmd", "/C", "echo", "a"});
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->exitCode, 0);
  // Only the first character is compared, since echo ends its line with a line break.
  EXPECT_EQ(out->output.substr(0, 1), "a") << out->output;
  auto code = sp->output({"cmd", "/C", "exit", "3"});
  ASSERT_TRUE(code);
  // output hands the exit code back as data, while run turns the same code 3 into an error.
  EXPECT_EQ(code->exitCode, 3);
  EXPECT_FALSE(sp->run({"cmd", "/C", "exit", "3"})) << "a non-zero exit is an error";
  EXPECT_TRUE(sp->run({"cmd", "/C", "exit", "0"}));
  EXPECT_FALSE(sp->run({"no-such-program-anywhere"}));
  // An empty vector names no program, so it has to fail as an error like the unknown program
  // above.
  EXPECT_FALSE(sp->run({}));
}

}  // namespace
}  // namespace tulvo::os
