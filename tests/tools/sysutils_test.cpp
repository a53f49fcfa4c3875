#include "tools/sysutils.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>

#include "os/fake/fake_os.hpp"
#include "os/linux/linux_os.hpp"
#include "support/fake_service.hpp"
#include "support/temp_home.hpp"

namespace tulvo {
namespace {

namespace fs = std::filesystem;

void touch(const fs::path& p, size_t bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << std::string(bytes, 'x');
}

TEST(SysUtils, StartupEntriesFolderFilesAndNone) {
  os::fake::FakeStartupPrograms s;
  EXPECT_EQ(getStartupItems(s)[0].name, "No startup items found");
  EXPECT_EQ(getStartupItems(s)[0].icon, "ℹ️");
  s.programs = {{os::StartupProgram::kFolderFile, "", "", "", "/home/u/Startup/desktop.ini", true},
                {os::StartupProgram::kEntry, "syncer.desktop", "Syncer", "syncer --tray",
                 "/x/syncer.desktop", true},
                {os::StartupProgram::kEntry, "old.desktop", "Old", "old", "/x/old.desktop", false}};
  auto items = getStartupItems(s);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].name, "Syncer");
  EXPECT_EQ(items[0].desc, "syncer --tray");
  EXPECT_EQ(items[0].path, "startup_toggle:syncer.desktop");
  EXPECT_EQ(items[0].icon, "🚀");
  EXPECT_EQ(items[1].desc, "(disabled) old");
  EXPECT_EQ(items[2].name, "desktop");
  EXPECT_EQ(items[2].desc, "Startup folder: /home/u/Startup/desktop.ini");
  EXPECT_EQ(items[2].icon, "📁");
}

TEST(SysUtils, XdgAutostartListsUserOverSystemAndToggles) {
  test::TempHome home;
  fs::path user = home.home() / "config/autostart", sys = home.home() / "etc/autostart";
  fs::create_directories(user);
  fs::create_directories(sys);
  std::ofstream(sys / "agent.desktop")
      << "[Desktop Entry]\nType=Application\nName=Agent\nExec=agent --bg\n";
  std::ofstream(sys / "mine.desktop") << "[Desktop Entry]\nName=System copy\nExec=x\n";
  std::ofstream(user / "mine.desktop")
      << "[Desktop Entry]\nName=Mine\nExec=mine\nX-GNOME-Autostart-enabled=false\n";
  auto startup = os::makeXdgStartupPrograms(user, {sys});
  auto items = getStartupItems(*startup);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].name, "Mine");
  EXPECT_EQ(items[0].desc, "(disabled) mine");
  EXPECT_EQ(items[1].name, "Agent");
  auto descOf = [&](const std::string& name) {
    for (const auto& it : getStartupItems(*startup))
      if (it.name == name) return it.desc;
    return std::string("?");
  };
  ASSERT_TRUE(startup->toggle("agent.desktop"));
  EXPECT_TRUE(fs::exists(user / "agent.desktop"));  // the system's entry is left as it was
  EXPECT_EQ(descOf("Agent"), "(disabled) agent --bg");
  ASSERT_TRUE(startup->toggle("agent.desktop"));
  ASSERT_TRUE(startup->toggle("mine.desktop"));
  EXPECT_EQ(descOf("Mine"), "mine");
  EXPECT_EQ(descOf("Agent"), "agent --bg");
  EXPECT_FALSE(startup->toggle("../../etc/passwd"));
  EXPECT_FALSE(startup->toggle("nothing.desktop"));
}

TEST(SysUtils, ServicesAsItems) {
  os::fake::FakeServices s;
  s.services = {{"cron.service", "Regular background program processing daemon", "Running"},
                {"ssh.service", "OpenBSD Secure Shell server", "Dead"}};
  auto items = searchServices(s, "SH");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].name, "OpenBSD Secure Shell server");
  EXPECT_EQ(items[0].desc, "ssh.service · Dead");
  EXPECT_EQ(items[0].icon, "🔴");
  EXPECT_EQ(items[0].path, "service:ssh.service");
  EXPECT_EQ(searchServices(s, "cron")[0].icon, "🟢");
  // A quote is only ever part of the pattern.
  EXPECT_TRUE(searchServices(s, "a'; rm -rf ~").empty());
  EXPECT_EQ(s.searched.back(), "a'; rm -rf ~");
}

TEST(SysUtils, EnvironmentByNameOrValue) {
  std::vector<std::pair<std::string, std::string>> env{{"Path", "/usr/bin"},
                                                       {"HOME", "/home/u"},
                                                       {"CLASSPATH_X", "x"},
                                                       {"EDITOR", "/opt/pathfinder"}};
  for (int i = 0; i < 20; ++i) env.emplace_back("V" + std::to_string(i), "v");
  env.emplace_back("LONG", std::string(99, 'a') + "é");
  auto items = searchEnvVars(env, "PATH");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].name, "Path");
  EXPECT_EQ(items[0].desc, "/usr/bin");
  EXPECT_EQ(items[2].name, "EDITOR");
  EXPECT_EQ(searchEnvVars(env, "").size(), 15u);
  EXPECT_EQ(searchEnvVars(env, "long")[0].desc, std::string(99, 'a') + "…");
}

TEST(SysUtils, PortClosedOpenAndItsOwner) {
  auto net = os::makeLinuxNetwork();
  auto procs = os::makeLinuxProcesses();
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(fd, 4), 0);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  std::string port = std::to_string(ntohs(a.sin_port));
  auto items = getPortInfo(*net, *procs, " " + port + " ");
  ASSERT_FALSE(items.empty());
  bool mine = false;
  for (const auto& it : items)
    if (it.path == "kill:" + std::to_string(getpid())) {
      mine = true;
      EXPECT_EQ(it.name.substr(0, 6 + port.size()), "Port " + port + " ");
      EXPECT_NE(it.name.find("(PID " + std::to_string(getpid()) + ")"), std::string::npos);
      EXPECT_NE(it.desc.find("127.0.0.1:" + port + " · LISTENING"), std::string::npos) << it.desc;
    }
  EXPECT_TRUE(mine) << items[0].name;
  close(fd);
  items = getPortInfo(*net, *procs, port);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].name, "Port " + port + " is closed");
  EXPECT_EQ(items[0].desc, "No process listening on this port");
  EXPECT_EQ(getPortInfo(*net, *procs, "99999")[0].icon, "🔴");
  EXPECT_EQ(getPortInfo(*net, *procs, "abc")[0].name, "Port abc is closed");
}

TEST(SysUtils, TempStatsTotalsFirst) {
  test::TempHome home;
  touch(home.home() / "t1/a.log", 2048);
  touch(home.home() / "t1/sub/b.log", 1024);
  touch(home.home() / "t2/c", 10);
  os::fake::FakeSystemInfo sys;
  sys.temps = {{"Windows Temp", (home.home() / "t1").string()},
               {"User Temp", (home.home() / "t2").string()}};
  auto items = getTempStats(sys);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].name, "Total: 3 KB of temp files");
  EXPECT_EQ(items[0].path, "clean_temp_all");
  EXPECT_EQ(items[0].icon, "🧹");
  EXPECT_EQ(items[1].name, "Windows Temp: 3 KB (2 files)");
  EXPECT_EQ(items[1].desc, (home.home() / "t1").string());
  EXPECT_EQ(items[1].path, "clean_temp:" + (home.home() / "t1").string());
  EXPECT_EQ(items[2].name, "User Temp: 10 B (1 files)");
}

TEST(SysUtils, CleanerKeepsLinkTargetsOpenFilesAndSockets) {
  test::TempHome home;
  fs::path tmp = home.home() / "tmp", outside = home.home() / "keep";
  touch(tmp / "old.txt", 5);
  touch(tmp / "dir/deep/x.bin", 5);
  touch(outside / "precious.txt", 5);
  fs::create_directory_symlink(outside, tmp / "link-out");
  touch(tmp / "busy/held.log", 5);
  int held = open((tmp / "busy/held.log").c_str(), O_RDONLY);
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un sa{};
  sa.sun_family = AF_UNIX;
  std::string sp = (tmp / "live.sock").string();
  ASSERT_LT(sp.size(), sizeof sa.sun_path);
  std::copy(sp.begin(), sp.end(), sa.sun_path);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);

  auto procs = os::makeLinuxProcesses();
  auto open = procs->openFileTest();
  auto n = cleanTempDir(tmp, [&](const fs::path& p) { return open(p.string()); });
  ASSERT_TRUE(n) << n.error();
  EXPECT_EQ(*n, 3);  // old.txt, dir, link-out
  EXPECT_FALSE(fs::exists(tmp / "old.txt"));
  EXPECT_FALSE(fs::exists(tmp / "dir"));
  EXPECT_FALSE(fs::is_symlink(tmp / "link-out"));
  EXPECT_TRUE(fs::exists(outside / "precious.txt"));
  EXPECT_TRUE(fs::exists(tmp / "busy/held.log"));
  EXPECT_TRUE(fs::exists(tmp / "live.sock"));
  close(held);
  close(sock);
  EXPECT_FALSE(cleanTempDir(home.home() / "missing"));
}

// A folder swapped for a link while the clean is inside it: what is removed afterwards is still
// the folder that was opened, never the link's target.
TEST(SysUtils, CleanerFollowsNoFolderSwappedForALinkMidway) {
  test::TempHome home;
  fs::path tmp = home.home() / "tmp", outside = home.home() / "outside";
  for (int i = 0; i < 20; ++i) {
    touch(tmp / "a" / ("f" + std::to_string(i)), 3);
    touch(outside / ("f" + std::to_string(i)), 3);
  }
  bool swapped = false;
  auto n = cleanTempDir(tmp, [&](const fs::path&) {
    if (!swapped) {
      swapped = true;
      fs::rename(tmp / "a", home.home() / "a-moved");
      fs::create_directory_symlink(outside, tmp / "a");
    }
    return false;
  });
  ASSERT_TRUE(n) << n.error();
  EXPECT_TRUE(swapped);
  int left = 0;
  for (auto& e : fs::directory_iterator(outside)) left += e.is_regular_file();
  EXPECT_EQ(left, 20);
}

}  // namespace
}  // namespace tulvo
