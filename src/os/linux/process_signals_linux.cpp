#include "os/process_signals.hpp"

#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

namespace tulvo::os {

namespace {

// Handlers, not a blocked mask: libraries start threads of their own before main (the web
// view's engine does), and a blocked mask would not reach those. The handler only writes the
// signal's number to a pipe; the watcher thread reads it.
int gRequestPipe[2] = {-1, -1};

void onRequestSignal(int sig) {
  int saved = errno;
  unsigned char b = static_cast<unsigned char>(sig);
  (void)!::write(gRequestPipe[1], &b, 1);
  errno = saved;
}

}  // namespace

void holdTerminationRequests() {
  if (gRequestPipe[0] >= 0 || ::pipe2(gRequestPipe, O_CLOEXEC) != 0) return;
  fcntl(gRequestPipe[1], F_SETFL, fcntl(gRequestPipe[1], F_GETFL) | O_NONBLOCK);
  struct sigaction sa{};
  sa.sa_handler = onRequestSignal;
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
}

void watchTerminationRequests(std::function<void(const std::string&)> onRequest) {
  if (gRequestPipe[0] < 0) return;
  std::thread([onRequest = std::move(onRequest)] {
    unsigned char b = 0;
    ssize_t n;
    do n = ::read(gRequestPipe[0], &b, 1);
    while (n < 0 && errno == EINTR);
    if (n != 1) return;
    onRequest(b == SIGTERM ? "SIGTERM" : b == SIGINT ? "SIGINT" : "SIGHUP");
  }).detach();
}

// ---------------------------------------------------------------- crash

namespace {

// Written before any crash can use them; the handler only reads. The log is opened by name in
// the crash itself (open is async-signal-safe), so a rotation at start-up does not matter.
char gLogPath[4096];
long gUtcOffset = 0;  // seconds east of UTC at install time, for the line's local time
char gAltStack[64 * 1024];  // a stack overflow leaves no stack to run the handler on

const int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

const char* signalName(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGABRT: return "SIGABRT";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    default: return "signal";
  }
}

// Fixed-width decimal into `out`.
char* digits(char* out, long v, int width) {
  for (int i = width - 1; i >= 0; --i) {
    out[i] = char('0' + v % 10);
    v /= 10;
  }
  return out + width;
}

// "[YYYY-MM-DD HH:MM:SS.mmm] ", the log's own prefix, from arithmetic only.
size_t timePrefix(char* out) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  long long secs = ts.tv_sec + gUtcOffset;
  long long days = secs / 86400;
  long rem = long(secs % 86400);
  // Civil date from days since 1970-01-01 (Howard Hinnant's algorithm).
  long long z = days + 719468;
  long long era = (z >= 0 ? z : z - 146096) / 146097;
  long doe = long(z - era * 146097);
  long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long mp = (5 * doy + 2) / 153;
  long d = doy - (153 * mp + 2) / 5 + 1;
  long m = mp < 10 ? mp + 3 : mp - 9;
  long y = long(yoe + era * 400 + (m <= 2));
  char* p = out;
  *p++ = '[';
  p = digits(p, y, 4);
  *p++ = '-';
  p = digits(p, m, 2);
  *p++ = '-';
  p = digits(p, d, 2);
  *p++ = ' ';
  p = digits(p, rem / 3600, 2);
  *p++ = ':';
  p = digits(p, rem / 60 % 60, 2);
  *p++ = ':';
  p = digits(p, rem % 60, 2);
  *p++ = '.';
  p = digits(p, ts.tv_nsec / 1000000, 3);
  *p++ = ']';
  *p++ = ' ';
  return size_t(p - out);
}

void writeAll(int fd, const char* s, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, s, n);
    if (w <= 0) return;
    s += w;
    n -= size_t(w);
  }
}

// Puts s after the first n bytes of line (signal-safe); the line is written by its length.
void appendRaw(char* line, size_t& n, const char* s) {
  size_t len = std::strlen(s);
  std::memcpy(line + n, s, len);  // NOLINT(bugprone-not-null-terminated-result): by length
  n += len;
}

void onCrash(int sig) {
  char line[160];
  size_t n = timePrefix(line);
  appendRaw(line, n, "ERROR: crash: ");
  appendRaw(line, n, signalName(sig));
  appendRaw(line, n, ", stack:\n");

  void* frames[64];
  int count = backtrace(frames, 64);
  int logFd = gLogPath[0] ? ::open(gLogPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644) : -1;
  for (int fd : {logFd, int(STDERR_FILENO)}) {
    if (fd < 0) continue;
    writeAll(fd, line, n);
    backtrace_symbols_fd(frames, count, fd);
  }
  if (logFd >= 0) ::close(logFd);
  // End as the signal would have: default action, raised again.
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

void installCrashHandler(const std::filesystem::path& logFile) {
  std::string path = logFile.string();
  if (path.size() >= sizeof gLogPath) path.clear();
  std::memcpy(gLogPath, path.c_str(), path.size() + 1);

  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  gUtcOffset = local.tm_gmtoff;

  // backtrace() loads its unwinder on first use, which is not safe inside a handler.
  void* warm[2];
  (void)backtrace(warm, 2);

  stack_t ss{};
  ss.ss_sp = gAltStack;
  ss.ss_size = sizeof gAltStack;
  sigaltstack(&ss, nullptr);
  struct sigaction sa{};
  sa.sa_handler = onCrash;
  sa.sa_flags = SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&sa.sa_mask);
  for (int sig : kCrashSignals) sigaction(sig, &sa, nullptr);
}

void unsetEnvironment(const char* name) { ::unsetenv(name); }

std::string stackTrace(size_t maxBytes) {
  void* frames[64];
  int count = backtrace(frames, 64);
  std::string out;
  if (char** names = backtrace_symbols(frames, count)) {
    for (int i = 1; i < count; ++i) {  // frame 0 is this function
      std::string line = std::string(names[i]) + "\n";
      if (out.size() + line.size() > maxBytes) break;
      out += line;
    }
    free(static_cast<void*>(names));
  }
  return out;
}

}  // namespace tulvo::os
