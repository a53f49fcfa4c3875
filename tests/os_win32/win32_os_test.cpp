// The Windows capabilities, run under Wine on the build machine.
#include <gtest/gtest.h>
#include <windows.h>

#include <future>

#include "core/fileutil.hpp"
#include "core/strutil.hpp"
#include "os/win32/win32_os.hpp"
#include "support/temp_home.hpp"

namespace tulvo::os {
namespace {

namespace fs = std::filesystem;

class Win32OsTest : public test::TempHomeTest {};

std::string uniqueName(const char* what) {
  return std::string("Local\\tulvo-test-") + what + "-" + std::to_string(GetCurrentProcessId());
}

TEST_F(Win32OsTest, DpapiRoundTripsAndRefusesDamagedBlobs) {
  auto secrets = makeDpapiSecrets();
  auto blob = secrets->protect("sk-secret");
  ASSERT_TRUE(blob) << blob.error();
  EXPECT_EQ(blob->find("sk-secret"), std::string::npos);
  EXPECT_EQ(*secrets->unprotect(*blob), "sk-secret");
  EXPECT_EQ(*makeDpapiSecrets()->unprotect(*blob), "sk-secret") << "same user, next run";
  std::string tampered = *blob;
  tampered[tampered.size() - 3] ^= 1;
  EXPECT_FALSE(secrets->unprotect(tampered));
  EXPECT_FALSE(secrets->unprotect("short"));
  auto empty = secrets->protect("");
  ASSERT_TRUE(empty) << "an empty input is a blob of length 0";
  EXPECT_EQ(*secrets->unprotect(*empty), "");
}

TEST_F(Win32OsTest, RunKeyValueComesAndGoes) {
  const std::wstring key = L"Software\\TulvoTest\\Run" + std::to_wstring(GetCurrentProcessId());
  auto a = makeRunKeyAutostart(key);
  EXPECT_FALSE(a->isEnabled());
  ASSERT_TRUE(a->disable()) << "a missing value is not an error";
  ASSERT_TRUE(a->enable("C:\\Program Files\\Tulvo\\tulvo.exe"));
  EXPECT_TRUE(a->isEnabled());
  wchar_t buf[MAX_PATH] = {};
  DWORD size = sizeof buf, type = 0;
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"Tulvo", RRF_RT_ANY, &type, buf, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, DWORD(REG_SZ));
  EXPECT_EQ(std::wstring(buf), L"\"C:\\Program Files\\Tulvo\\tulvo.exe\"")
      << "quoted: the blank does not split the program";
  auto startup = makeWin32StartupPrograms(key, key + L"Approved", "Z:\\no-such-folder");
  auto listed = startup->list();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].name, "Tulvo");
  EXPECT_EQ(listed[0].command, "\"C:\\Program Files\\Tulvo\\tulvo.exe\"");
  EXPECT_TRUE(listed[0].enabled);
  ASSERT_TRUE(a->disable());
  EXPECT_FALSE(a->isEnabled());
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\TulvoTest");
}

TEST_F(Win32OsTest, DrivesAreFixedOrRemoteRootsWithTrimmedLabels) {
  auto drives = makeWin32Drives()->systemDrives();
  ASSERT_FALSE(drives.empty()) << "C: exists under Wine";
  std::string last;
  for (const auto& d : drives) {
    ASSERT_EQ(d.root.size(), 3u) << d.root;
    EXPECT_EQ(d.root.substr(1), ":\\");
    UINT type = GetDriveTypeW(widen(d.root).c_str());
    EXPECT_TRUE(type == DRIVE_FIXED || type == DRIVE_REMOTE) << d.root;
    EXPECT_GT(d.root, last) << "letter order";
    EXPECT_EQ(d.label, std::string(trim(d.label)));
    last = d.root;
  }
}

TEST_F(Win32OsTest, MutexIsExclusiveAndTheHolderTakesControlMessages) {
  auto si = makeWin32SingleInstance();
  std::string name = uniqueName("lock");
  auto first = si->acquire(name);
  ASSERT_TRUE(first && *first) << (first ? "" : first.error());
  auto second = si->acquire(name);
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, nullptr) << "ERROR_ALREADY_EXISTS";
  EXPECT_FALSE(si->send(name, "toggle")) << "nobody serves yet";
  std::promise<std::string> got;
  (*first)->serve([&](const std::string& m) { got.set_value(m); });
  ASSERT_TRUE(si->send(name, "toggle"));
  auto fut = got.get_future();
  ASSERT_EQ(fut.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(fut.get(), "toggle");
  EXPECT_FALSE(si->send(name + "-other", "toggle")) << "only the holder of that name";
  first->reset();
  auto third = si->acquire(name);
  ASSERT_TRUE(third && *third) << "released when the holder goes away";
}

TEST(Win32Text, Utf8AndUtf16RoundTrip) {
  for (std::string s : {std::string(""), std::string("plain"), std::string("Grüße 😀 日本")})
    EXPECT_EQ(narrow(widen(s)), s);
  EXPECT_EQ(widen("\xC3"), L"\xFFFD") << "a broken sequence becomes U+FFFD";
  EXPECT_NE(win32Error("open", ERROR_FILE_NOT_FOUND).find("open: "), std::string::npos);
  EXPECT_NE(win32Error("open", ERROR_FILE_NOT_FOUND).find("(2)"), std::string::npos);
}

}  // namespace
}  // namespace tulvo::os
