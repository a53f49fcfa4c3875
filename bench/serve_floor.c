// The floor under a serve start: a process that binds 127.0.0.1, prints its start address the way
// `tulvo --serve` does and answers every POST /api/call with a fixed result over kept-alive
// connections, one at a time. bench/serve.sh times it with the same client as Tulvo, so the
// difference is what Tulvo's own start costs.
#define _GNU_SOURCE  // memmem, strcasestr
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

static void serveConnection(int fd) {
  static char buf[1 << 16];
  size_t have = 0;
  for (;;) {
    char* end = NULL;
    while (!(end = memmem(buf, have, "\r\n\r\n", 4))) {
      if (have == sizeof buf) return;
      ssize_t n = recv(fd, buf + have, sizeof buf - have, 0);
      if (n <= 0) return;
      have += (size_t)n;
    }
    size_t head = (size_t)(end - buf) + 4, body = 0;
    *end = 0;
    for (char* p = buf; (p = strchr(p, '\n')); ++p)
      if (!strncasecmp(p + 1, "content-length:", 15)) body = strtoul(p + 16, NULL, 10);
    int close = strcasestr(buf, "\nconnection: close") != NULL;
    if (head + body > sizeof buf) return;
    while (have < head + body) {
      ssize_t n = recv(fd, buf + have, sizeof buf - have, 0);
      if (n <= 0) return;
      have += (size_t)n;
    }
    static const char reply[] =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 18\r\n\r\n"
        "{\"result\":\"0.0.0\"}";
    if (send(fd, reply, sizeof reply - 1, MSG_NOSIGNAL) < 0 || close) return;
    memmove(buf, buf + head + body, have - head - body);
    have -= head + body;
  }
}

int main(void) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in a = {0};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (s < 0 || bind(s, (struct sockaddr*)&a, sizeof a) || listen(s, SOMAXCONN) ||
      getsockname(s, (struct sockaddr*)&a, &len))
    return perror("serve_floor"), 1;
  printf("http://127.0.0.1:%d/?token=floor\n", ntohs(a.sin_port));
  fflush(stdout);
  for (;;) {
    int fd = accept(s, NULL, NULL);
    if (fd < 0) continue;
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    serveConnection(fd);
    close(fd);
  }
}
