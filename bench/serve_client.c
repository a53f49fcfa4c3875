// A page's calls as bench/serve.py times them: POST /api/call bodies over one kept-alive
// connection (the browser's way) or a new connection per call, each timed from the request's
// first byte written to its reply's last byte read, with CLOCK_MONOTONIC (Python's
// perf_counter_ns reads the same clock, so the deadline and the printed times line up).
//   tulvo_serve_client PORT TOKEN keep|fresh DEADLINE_NS ROUNDS MARKER BODY...
// Sends the bodies in order, ROUNDS times or until DEADLINE_NS (0: no deadline), and prints one
// line per call: "<body index> <nanoseconds> <end time> <1 if the reply holds MARKER>".
// Exits 1 on any reply other than 200 {"result": ...}.
#define _GNU_SOURCE  // memmem
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

static long long now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000000LL + t.tv_nsec;
}

static int dial(int port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in a = {0};
  a.sin_family = AF_INET;
  a.sin_port = htons((unsigned short)port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (s < 0 || connect(s, (struct sockaddr*)&a, sizeof a)) {
    perror("serve_client: connect");
    exit(1);
  }
  int on = 1;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return s;
}

static char* buf;
static size_t cap = 1 << 20, have;

// Reads one reply; answers its body's start and length in buf (valid until the next call).
static int readReply(int s, size_t* bodyAt, size_t* bodyLen, int* status) {
  char* end;
  for (;;) {
    if (have && (end = memmem(buf, have, "\r\n\r\n", 4))) break;
    if (have == cap) buf = realloc(buf, cap *= 2);
    ssize_t n = recv(s, buf + have, cap - have, 0);
    if (n <= 0) return 0;
    have += (size_t)n;
  }
  size_t head = (size_t)(end - buf) + 4, len = 0;
  *status = atoi(buf + 9);
  for (char* p = buf; p < end && (p = memmem(p, (size_t)(end - p), "\r\n", 2)); p += 2)
    if (!strncasecmp(p + 2, "content-length:", 15)) len = strtoul(p + 17, NULL, 10);
  while (have < head + len) {
    if (have == cap) buf = realloc(buf, cap *= 2);
    ssize_t n = recv(s, buf + have, cap - have, 0);
    if (n <= 0) return 0;
    have += (size_t)n;
  }
  *bodyAt = head;
  *bodyLen = len;
  return 1;
}

int main(int argc, char** argv) {
  if (argc < 8) {
    fprintf(stderr, "usage: %s PORT TOKEN keep|fresh DEADLINE_NS ROUNDS MARKER BODY...\n", argv[0]);
    return 2;
  }
  int port = atoi(argv[1]), fresh = !strcmp(argv[3], "fresh"), rounds = atoi(argv[5]);
  long long deadline = atoll(argv[4]);
  const char *token = argv[2], *marker = argv[6];
  int bodies = argc - 7;
  char** reqs = calloc((size_t)bodies, sizeof *reqs);
  size_t* lens = calloc((size_t)bodies, sizeof *lens);
  for (int i = 0; i < bodies; ++i) {
    const char* b = argv[7 + i];
    size_t n = strlen(b) + strlen(token) + 256;
    reqs[i] = malloc(n);
    lens[i] = (size_t)snprintf(reqs[i], n,
                               "POST /api/call HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n"
                               "Authorization: Bearer %s\r\nContent-Type: application/json\r\n"
                               "Content-Length: %zu\r\n%s\r\n%s",
                               port, token, strlen(b), fresh ? "Connection: close\r\n" : "", b);
  }
  buf = malloc(cap);
  static char out[1 << 16];
  setvbuf(stdout, out, _IOFBF, sizeof out);
  int s = fresh ? -1 : dial(port);
  for (int r = 0; r < rounds && (!deadline || now() < deadline); ++r) {
    for (int i = 0; i < bodies; ++i) {
      long long t0 = now();
      if (fresh) s = dial(port);
      for (size_t off = 0; off < lens[i];) {
        ssize_t n = send(s, reqs[i] + off, lens[i] - off, MSG_NOSIGNAL);
        if (n <= 0) return perror("serve_client: send"), 1;
        off += (size_t)n;
      }
      size_t at, len;
      int status;
      if (!readReply(s, &at, &len, &status)) return fprintf(stderr, "serve_client: closed\n"), 1;
      long long t1 = now();
      if (status != 200 || len < 9 || memcmp(buf + at, "{\"result\"", 9)) {
        fprintf(stderr, "serve_client: HTTP %d %.200s\n", status, buf + at);
        return 1;
      }
      int hit = *marker && memmem(buf + at, len, marker, strlen(marker)) != NULL;
      printf("%d %lld %lld %d\n", i, t1 - t0, t1, hit);
      memmove(buf, buf + at + len, have - at - len);
      have -= at + len;
      if (fresh) {
        close(s);
        have = 0;
      }
    }
  }
  if (!fresh) close(s);
  return 0;
}
