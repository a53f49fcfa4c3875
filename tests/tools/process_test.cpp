#include "tools/process.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "core/fileutil.hpp"
#include "core/strutil.hpp"
#include "os/fake/fake_os.hpp"
#include "os/linux/linux_os.hpp"

namespace tulvo {
namespace {

TEST(Process, SearchIsCaseInsensitiveAndLargestFirst) {
  std::vector<ProcessInfo> rows{{10, "chrome.exe", "", 100},
                                {11, "explorer.exe", "", 900},
                                {12, "Chrome.exe", "", 500},
                                {13, "chromedriver", "", 300}};
  auto hits = searchProcesses(rows, "CHROME");
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].pid, 12u);
  EXPECT_EQ(hits[1].pid, 13u);
  EXPECT_EQ(hits[2].pid, 10u);
  EXPECT_TRUE(searchProcesses({}, "x").empty());
  EXPECT_EQ(formatProcessMem(0), "0 B");
  EXPECT_EQ(formatProcessMem(1536 * 1024), "1.5 MB");
}

TEST(Process, KillRefusesSystemAndOwnProcesses) {
  os::fake::FakeProcesses procs;
  procs.processes = {{77, "victim", 10}};
  for (uint32_t pid : {0u, 1u, procs.self}) {
    auto st = killProcess(procs, pid);
    ASSERT_FALSE(st) << pid;
    EXPECT_TRUE(st.error().starts_with("cannot terminate process " + std::to_string(pid) + ": "))
        << st.error();
  }
  EXPECT_TRUE(procs.terminated.empty());
  EXPECT_TRUE(killProcess(procs, 77));
  EXPECT_EQ(procs.terminated, std::vector<uint32_t>{77});
}

TEST(Process, RealListShowsAChildAndKillEndsIt) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    execlp("sleep", "sleep", "30", nullptr);
    _exit(127);
  }
  // Listed once it runs sleep (before its exec it is a copy of this test).
  auto ran = [&] {
    auto comm = readFile("/proc/" + std::to_string(child) + "/comm");
    return comm && trim(*comm) == "sleep";
  };
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!ran() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  auto procs = os::makeLinuxProcesses();
  auto rows = getProcesses(*procs);
  auto it = std::find_if(rows.begin(), rows.end(),
                         [&](const ProcessInfo& p) { return p.pid == uint32_t(child); });
  ASSERT_NE(it, rows.end());
  EXPECT_EQ(it->name, "sleep");
  EXPECT_GT(it->memRaw, 0u);
  ASSERT_TRUE(killProcess(*procs, uint32_t(child)));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status));
  // Reaped: the PID no longer names a process.
  auto gone = killProcess(*procs, uint32_t(child));
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "cannot open process " + std::to_string(child) + ": No such process");
  // An id that kill() would read as "every process" is refused before it gets there.
  auto all = procs->terminate(0xFFFFFFFFu);
  ASSERT_FALSE(all);
  EXPECT_EQ(all.error(), "cannot open process 4294967295: invalid process id");
}

// A process that ignores SIGTERM is ended all the same, and success is answered only once it is
// gone (here: a zombie waiting for this test to reap it).
TEST(Process, KillEndsAProcessThatIgnoresSigterm) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGTERM, SIG_IGN);
    close(ready[0]);
    (void)!write(ready[1], "x", 1);
    for (;;) pause();
  }
  close(ready[1]);
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);  // the handler is in place
  close(ready[0]);
  auto procs = os::makeLinuxProcesses();
  ASSERT_TRUE(killProcess(*procs, uint32_t(child)));
  int status = 0;
  // Already ended: the wait returns at once.
  ASSERT_EQ(waitpid(child, &status, WNOHANG), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

}  // namespace
}  // namespace tulvo
