// Process start with posix_spawn: the argument vector goes to exec as it is, never to a shell.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>
#include <sys/stat.h>

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "core/fileutil.hpp"
#include "os/linux/linux_os.hpp"

// Starts programs in three ways: detached, waited for, or with their output read through a pipe.
// run, start and output share spawnWith, while capture sets up its own spawn because it needs a
// working directory, extra variables, a process group and a time limit. Wherever a pipe is used,
// the parent closes its write end first, reads to the end and only then collects the exit status.
// A started child has to be waited for once, by its caller or by start's background thread. The
// class keeps no state between calls.
extern char** environ;

namespace tulvo::os {

namespace {

// The pointers borrow the strings of argv, which must stay alive and unchanged until the spawn
// call returns. The const_cast only suits the exec-style signature, and the null entry ends the
// list.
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
    // The copies on 1 and 2 do not inherit close-on-exec, so they survive into the program, while
    // the original descriptor is closed after both are made.
    posix_spawn_file_actions_adddup2(&fa, outFd, 1);
    posix_spawn_file_actions_adddup2(&fa, outFd, 2);
    posix_spawn_file_actions_addclose(&fa, outFd);
  } else {
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A session of its own detaches the child from the caller's terminal and process group.
  if (newSession) posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  auto av = cargv(argv);
  // posix_spawnp returns the error number instead of setting errno, hence strerror(rc). It
  // searches PATH when the name has no slash.
  int rc = posix_spawnp(&pid, argv[0].c_str(), &fa, &attr, av.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return fail("start " + argv[0] + ": " + std::strerror(rc));
  return pid;
}

// Blocks until the child ends and turns the status into one number as shells do: a normal exit
// keeps its code, a signal gives 128 plus its number, so SIGKILL (9) reads as 137.
int waitExit(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// The inherited environment with `extra` set last (an inherited variable of the same name is
// dropped, so the child sees one value).
std::vector<std::string> childEnv(const std::vector<std::pair<std::string, std::string>>& extra) {
  std::set<std::string> names;
  for (const auto& [k, v] : extra) names.insert(k);
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string_view kv(*e);
    // The name is the part before '=': "PATH=/bin" is dropped when extra has "PATH".
    if (!names.contains(std::string(kv.substr(0, kv.find('='))))) env.emplace_back(kv);
  }
  for (const auto& [k, v] : extra) env.push_back(k + "=" + v);
  return env;
}

bool isExecutable(const std::string& p) {
  struct stat st{};
  // The regular-file test is needed because directories commonly pass X_OK too.
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

// Waits for `pid` until `deadline` (none when `limited` is false); false when it is still running.
bool waitUntil(pid_t pid, bool limited, std::chrono::steady_clock::time_point deadline, int& code) {
  for (;;) {
    int status = 0;
    // With WNOHANG a running child gives 0 and the loop polls every 5 ms; without a limit the call
    // simply blocks.
    pid_t r = waitpid(pid, &status, limited ? WNOHANG : 0);
    if (r == pid) {
      code = WIFEXITED(status) ? WEXITSTATUS(status)
                               : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
      return true;
    }
    // Nothing is left to wait for, so this counts as ended and code keeps the value the caller
    // gave it.
    if (r < 0 && errno != EINTR) return true;
    if (limited) {
      // Checked after waitpid, so a child that has already ended is reported as such even when the
      // deadline has passed.
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
}

// The environment variable that marks every process of one capture run, inherited by whatever
// the program starts, so descendants that left its session (setsid, double fork) are found too.
constexpr const char* kRunMarker = "TULVO_RUN_ID";

struct ProcRow {
  pid_t ppid = 0, pgrp = 0, session = 0;
};

// Every process's parent, group and session from /proc/<pid>/stat.
std::map<pid_t, ProcRow> procRows() {
  std::map<pid_t, ProcRow> rows;
  DIR* d = ::opendir("/proc");
  if (!d) return rows;
  while (dirent* e = ::readdir(d)) {
    char* end = nullptr;
    long pid = std::strtol(e->d_name, &end, 10);
    if (pid <= 0 || *end) continue;
    std::string text = readFileOrEmpty("/proc/" + std::string(e->d_name) + "/stat");
    size_t close = text.rfind(')');  // the name may hold blanks and parentheses
    if (close == std::string::npos) continue;
    char state = 0;
    ProcRow r;
    if (std::sscanf(text.c_str() + close + 1, " %c %d %d %d", &state, &r.ppid, &r.pgrp,
                    &r.session) == 4)
      rows[pid_t(pid)] = r;
  }
  ::closedir(d);
  return rows;
}

bool carriesMarker(pid_t pid, const std::string& entry) {
  std::string env = readFileOrEmpty("/proc/" + std::to_string(pid) + "/environ");
  size_t at = 0;
  while (at < env.size()) {
    size_t end = env.find('\0', at);
    if (end == std::string::npos) end = env.size();
    if (env.compare(at, end - at, entry) == 0) return true;
    at = end + 1;
  }
  return false;
}

// Kills the run led by `leader` and everything it started: its session and group, every
// descendant, and every process carrying the run's marker. Each is stopped first so none can
// start another while the tree is gathered; the search repeats until it finds nothing new.
void killRun(pid_t leader, const std::string& markerEntry) {
  std::set<pid_t> caught;
  for (int round = 0; round < 8; ++round) {
    auto rows = procRows();
    std::set<pid_t> found;
    for (const auto& [pid, r] : rows)
      if (pid == leader || r.session == leader || r.pgrp == leader) found.insert(pid);
    for (bool grew = true; grew;) {
      grew = false;
      for (const auto& [pid, r] : rows)
        if (!found.count(pid) && (found.count(r.ppid) || caught.count(r.ppid)))
          grew = found.insert(pid).second || grew;
    }
    pid_t self = ::getpid();
    for (const auto& [pid, r] : rows)
      if (pid != self && !found.count(pid) && !caught.count(pid) && carriesMarker(pid, markerEntry))
        found.insert(pid);
    size_t before = caught.size();
    for (pid_t p : found)
      if (p != self && caught.insert(p).second) ::kill(p, SIGSTOP);
    if (caught.size() == before) break;
  }
  ::killpg(leader, SIGKILL);
  for (pid_t p : caught) ::kill(p, SIGKILL);
}

std::string newRunId() {
  std::random_device rd;
  static const char* hex = "0123456789abcdef";
  std::string id;
  for (int i = 0; i < 16; ++i) id += hex[rd() & 15];
  return id;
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
  // Success means only that the program was launched; its exit status is discarded.
  Status start(const std::vector<std::string>& argv) override {
    auto pid = spawnWith(argv, -1, true);
    if (!pid) return fail(pid.error());
    // Reap in the background so no zombie is left behind.
    std::thread([p = *pid] { waitExit(p); }).detach();
    return ok();
  }
  Result<ProcessOutput> output(const std::vector<std::string>& argv) override {
    int fds[2];
    // Close-on-exec keeps the pipe out of children started by other threads; one holding the write
    // end would delay the end of output.
    if (pipe2(fds, O_CLOEXEC) != 0) return fail(std::string("pipe: ") + std::strerror(errno));
    auto pid = spawnWith(argv, fds[1], false);
    // The parent's copy must go before reading, or read would never see the end of the pipe.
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
    // Waiting comes after the pipe is drained, since a child blocked on a full pipe would never
    // exit.
    out.exitCode = waitExit(*pid);
    return out;
  }
  Status openDefault(const std::string& target) override {
    if (target.empty()) return fail("open: empty target");
    return start({"xdg-open", target});
  }

  Result<CaptureResult> capture(const CaptureRequest& r) override {
    if (r.argv.empty() || r.argv[0].empty()) return fail("spawn: empty command");
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return fail(std::string("pipe: ") + std::strerror(errno));
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    if (!r.workDir.empty()) posix_spawn_file_actions_addchdir_np(&fa, r.workDir.c_str());
    // A session (and so a group) of its own and a marker in its environment, so a time-out
    // finds and ends whatever the program started too.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    const std::string marker = std::string(kRunMarker) + "=" + newRunId();
    auto extra = r.env;
    extra.emplace_back(kRunMarker, marker.substr(std::strlen(kRunMarker) + 1));
    std::vector<std::string> env = childEnv(extra);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    auto av = cargv(r.argv);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, r.argv[0].c_str(), &fa, &attr, av.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    close(fds[1]);
    if (rc != 0) {
      close(fds[0]);
      return fail("start " + r.argv[0] + ": " + std::strerror(rc));
    }
    const bool limited = r.timeout.count() > 0;
    const auto deadline = std::chrono::steady_clock::now() + r.timeout;
    CaptureResult out;
    char buf[8192];
    for (;;) {
      int wait = -1;
      if (limited) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
          out.timedOut = true;
          break;
        }
        wait = int(left.count()) + 1;
      }
      pollfd p{fds[0], POLLIN, 0};
      int n = poll(&p, 1, wait);
      if (n < 0 && errno == EINTR) continue;
      if (n == 0) continue;  // the deadline check above ends the wait
      ssize_t got = read(fds[0], buf, sizeof buf);
      if (got > 0) {
        size_t room = r.maxOutput > out.out.size() ? r.maxOutput - out.out.size() : 0;
        out.out.append(buf, std::min(room, size_t(got)));
      } else if (got < 0 && errno == EINTR) {
        continue;
      } else {
        break;  // end of output (or a broken pipe)
      }
    }
    close(fds[0]);
    if (!out.timedOut && waitUntil(pid, limited, deadline, out.exitCode)) return out;
    out.timedOut = true;
    killRun(pid, marker);
    waitUntil(pid, false, deadline, out.exitCode);
    return out;
  }

  std::string findProgram(const std::string& name) override {
    if (name.empty()) return "";
    // A name with a slash is a path and is tested as it stands, without a search.
    if (name.find('/') != std::string::npos) return isExecutable(name) ? name : "";
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
    for (;;) {
      size_t colon = rest.find(':');
      std::string dir(rest.substr(0, colon));
      // An empty PATH entry means the current directory, by long-standing convention.
      if (dir.empty()) dir = ".";
      std::string candidate = dir + "/" + name;
      if (isExecutable(candidate)) return candidate;
      // The last entry has no colon after it, so the search ends here with an empty string for
      // "not found".
      if (colon == std::string_view::npos) return "";
      rest.remove_prefix(colon + 1);
    }
  }
};

}  // namespace

std::shared_ptr<Spawn> makeLinuxSpawn() { return std::make_shared<LinuxSpawn>(); }

}  // namespace tulvo::os
