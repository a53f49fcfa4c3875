#pragma once
// Kills a child process in the middle of its saves, to check that a store survives it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace tulvo::personal {

/// For each of `rounds` runs: a child process calls `saveOnce(i)` for i = 0, 1, ... without end;
/// once it has finished round + 1 saves it tells the parent, which kills it with SIGKILL while
/// it is inside one of the following saves. `check()` then runs in the parent after each kill.
inline void killDuringSaves(int rounds, const std::function<void(int)>& saveOnce,
                            const std::function<void()>& check) {
  for (int round = 0; round < rounds; ++round) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      for (int i = 0;; ++i) {
        saveOnce(i);
        if (i == round && write(fds[1], "x", 1) != 1) _exit(1);
      }
    }
    close(fds[1]);
    char c;
    ASSERT_EQ(read(fds[0], &c, 1), 1);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status));
    check();
  }
}

}  // namespace tulvo::personal
