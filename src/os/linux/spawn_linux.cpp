// Process start with posix_spawn: the argument vector goes to exec as it is, never to a shell.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "os/linux/linux_os.hpp"

extern char** environ;

namespace tulvo::os {

namespace {

std::vector<char*> cargv(const std::vector<std::string>& argv) {
  std::vector<char*> v;
  for (const auto& a : argv) v.push_back(const_cast<char*>(a.c_str()));
  v.push_back(nullptr);
  return v;
}

// Spawns with stdin from /dev/null and stdout/stderr to `outFd` (or /dev/null when -1).
Result<pid_t> spawnWith(const std::vector<std::string>& argv, int outFd, bool newSession) {
  if (argv.empty() || argv[0].empty()) return fail("spawn: empty command");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  if (outFd >= 0) {
    posix_spawn_file_actions_adddup2(&fa, outFd, 1);
    posix_spawn_file_actions_adddup2(&fa, outFd, 2);
    posix_spawn_file_actions_addclose(&fa, outFd);
  } else {
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  if (newSession) posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  auto av = cargv(argv);
  int rc = posix_spawnp(&pid, argv[0].c_str(), &fa, &attr, av.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return fail("start " + argv[0] + ": " + std::strerror(rc));
  return pid;
}

int waitExit(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

class LinuxSpawn final : public Spawn {
 public:
  Status run(const std::vector<std::string>& argv) override {
    auto pid = spawnWith(argv, -1, false);
    if (!pid) return fail(pid.error());
    int code = waitExit(*pid);
    if (code != 0) return fail(argv[0] + ": exit status " + std::to_string(code));
    return ok();
  }
  Status start(const std::vector<std::string>& argv) override {
    auto pid = spawnWith(argv, -1, true);
    if (!pid) return fail(pid.error());
    // Reap in the background so no zombie is left behind.
    std::thread([p = *pid] { waitExit(p); }).detach();
    return ok();
  }
  Result<ProcessOutput> output(const std::vector<std::string>& argv) override {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return fail(std::string("pipe: ") + std::strerror(errno));
    auto pid = spawnWith(argv, fds[1], false);
    close(fds[1]);
    if (!pid) {
      close(fds[0]);
      return fail(pid.error());
    }
    ProcessOutput out;
    char buf[8192];
    for (;;) {
      ssize_t n = read(fds[0], buf, sizeof buf);
      if (n > 0) out.output.append(buf, size_t(n));
      else if (n < 0 && errno == EINTR) continue;
      else break;
    }
    close(fds[0]);
    out.exitCode = waitExit(*pid);
    return out;
  }
  Status openDefault(const std::string& target) override {
    if (target.empty()) return fail("open: empty target");
    return start({"xdg-open", target});
  }
};

}  // namespace

std::shared_ptr<Spawn> makeLinuxSpawn() { return std::make_shared<LinuxSpawn>(); }

}  // namespace tulvo::os
