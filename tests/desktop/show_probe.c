/* Measures the time from a synthetic hot-key press (XTest, Alt+Space) to the launcher window
 * being mapped and holding the keyboard focus, as X events seen by another client.
 *   tulvo_show_probe <window id> [rounds]   prints one line per round: microseconds */
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/select.h>
#include <time.h>
#include <unistd.h>

static long long now_us(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000000LL + ts.tv_nsec / 1000;
}

static void hotkey(Display* d) {
  KeyCode alt = XKeysymToKeycode(d, XK_Alt_L), space = XKeysymToKeycode(d, XK_space);
  XTestFakeKeyEvent(d, alt, True, 0);
  XTestFakeKeyEvent(d, space, True, 0);
  XTestFakeKeyEvent(d, space, False, 0);
  XTestFakeKeyEvent(d, alt, False, 0);
  XFlush(d);
}

/* Waits up to 3 s for the wanted events; answers 1 when they all came. */
static int wait_for(Display* d, Window w, int wantMap, int wantFocus, int wantUnmap) {
  long long end = now_us() + 3000000;
  int mapped = !wantMap, focused = !wantFocus, unmapped = !wantUnmap;
  while (!(mapped && focused && unmapped)) {
    while (XPending(d)) {
      XEvent ev;
      XNextEvent(d, &ev);
      if (ev.xany.window != w) continue;
      if (ev.type == MapNotify) mapped = 1;
      if (ev.type == UnmapNotify) unmapped = 1;
      if (ev.type == FocusIn && ev.xfocus.detail != NotifyPointer) focused = 1;
    }
    if (mapped && focused && unmapped) break;
    long long left = end - now_us();
    if (left <= 0) return 0;
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(ConnectionNumber(d), &fds);
    struct timeval tv = {left / 1000000, left % 1000000};
    select(ConnectionNumber(d) + 1, &fds, NULL, NULL, &tv);
  }
  return 1;
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  Display* d = XOpenDisplay(NULL);
  if (!d) return 2;
  Window w = (Window)strtoul(argv[1], NULL, 0);
  int rounds = argc > 2 ? atoi(argv[2]) : 20;
  XSelectInput(d, w, StructureNotifyMask | FocusChangeMask);
  XSync(d, False);
  for (int i = 0; i < rounds; ++i) {
    hotkey(d);
    if (!wait_for(d, w, 0, 0, 1)) {
      fprintf(stderr, "window did not hide\n");
      return 1;
    }
    usleep(200000);
    XSync(d, True); /* drop what came meanwhile */
    long long t0 = now_us();
    hotkey(d);
    if (!wait_for(d, w, 1, 1, 0)) {
      fprintf(stderr, "window did not show\n");
      return 1;
    }
    printf("%lld\n", now_us() - t0);
    fflush(stdout);
    usleep(200000);
  }
  return 0;
}
