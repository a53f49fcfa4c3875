/* Time from exec to the first top-level window of a program being mapped, as the MapNotify
 * another X client sees on the root window.
 *   tulvo_map_probe <program> [args...]   prints microseconds; ends the program afterwards.
 * The program's output goes to /dev/null. */
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static long long now_us(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000000LL + ts.tv_nsec / 1000;
}

/* SIGTERM, then SIGKILL when the program has not ended within 5 s. */
static void end_child(pid_t pid) {
  kill(pid, SIGTERM);
  for (int i = 0; i < 500; ++i) {
    if (waitpid(pid, NULL, WNOHANG) == pid) return;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, NULL, 0);
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  Display* d = XOpenDisplay(NULL);
  if (!d) return 2;
  XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
  XSync(d, True);
  long long t0 = now_us();
  pid_t pid = fork();
  if (pid == 0) {
    close(ConnectionNumber(d));
    int null = open("/dev/null", O_WRONLY);  /* the program's output is not the figure */
    dup2(null, 1);
    dup2(null, 2);
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  long long end = t0 + 30000000, mapped = -1;
  while (mapped < 0) {
    while (XPending(d)) {
      XEvent ev;
      XNextEvent(d, &ev);
      /* Menus and tooltips are override-redirect; the program's window is not. */
      if (ev.type == MapNotify && !ev.xmap.override_redirect) mapped = now_us() - t0;
    }
    if (mapped >= 0) break;
    long long left = end - now_us();
    if (left <= 0 || waitpid(pid, NULL, WNOHANG) == pid) {
      fprintf(stderr, "map_probe: %s mapped no window\n", argv[1]);
      end_child(pid);
      return 1;
    }
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(ConnectionNumber(d), &fds);
    struct timeval tv = {0, 50000};
    select(ConnectionNumber(d) + 1, &fds, NULL, NULL, &tv);
  }
  printf("%lld\n", mapped);
  fflush(stdout);
  end_child(pid);
  return 0;
}
