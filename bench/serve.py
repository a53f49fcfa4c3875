"""The real `tulvo --serve` process timed from outside, as the page and scripts call it
(bench/serve.sh runs this; its figures go to the table of scripts/bench.sh):
  start      exec -> first answered GetVersion, and -> the Search that follows it, over ~20 starts;
             the same client against a bare C server (bench/serve_floor.c) gives the floor, and
             the same start with a display (a private Xvfb), interleaved start by start
  restart    exec -> the first keystroke answered with a file of a stored index
  keystrokes "c", "ca", ... "calculator" as Search calls over one kept-alive connection, typed
             from the first moment after a restart with a stored index of N entries, then again
             once the name index is surely ready
  calls      GetVersion over one kept-alive connection against a new connection per call
Calls in a row are made by bench/serve_client.c (raw HTTP/1.1, TCP_NODELAY, each request timed
to its reply's last byte; against the bare server it measures ~20 us); a Python client of the
same kind stands in when it is not built, and times the one-off calls after a start.
"""
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import time

exe, floor, client, work, pidfile = sys.argv[1:6]
entries = int(os.environ.get("TULVO_BENCH_SERVE_ENTRIES", "500000"))
starts = int(os.environ.get("TULVO_BENCH_SERVE_STARTS", "20"))
size = f"{entries // 1000}k" if entries < 1000000 else f"{entries / 1e6:g}M"
WORD = "calculator"
KEYS = [WORD[:i] for i in range(1, len(WORD) + 1)]


def figure(name, ours, peer_name, peer, unit):
    out = os.environ.get("TULVO_BENCH_FIGURES")
    if out:
        with open(out, "a") as f:
            f.write(f"{name}\t{ours}\t{peer_name}\t{'' if peer is None else peer}\t{unit}\n")


def pct(xs, p):
    xs = sorted(xs)
    return xs[min(len(xs) - 1, len(xs) * p // 100)] if xs else None


def ms(ns):
    return ns / 1e6


class Client:
    """One HTTP/1.1 connection; call() times the request and its whole reply."""

    def __init__(self, port, token):
        self.port, self.token = port, token
        self.sock = socket.create_connection(("127.0.0.1", port))
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.buf = b""

    def close(self):
        self.sock.close()

    def call(self, method, args, close=False):
        body = json.dumps({"method": method, "args": args}).encode()
        req = (f"POST /api/call HTTP/1.1\r\nHost: 127.0.0.1:{self.port}\r\n"
               f"Authorization: Bearer {self.token}\r\nContent-Type: application/json\r\n"
               f"Content-Length: {len(body)}\r\n{'Connection: close' + chr(13) + chr(10) if close else ''}"
               "\r\n").encode() + body
        t0 = time.perf_counter_ns()
        self.sock.sendall(req)
        while (end := self.buf.find(b"\r\n\r\n")) < 0:
            self._more()
        head = self.buf[:end].decode("latin-1")
        m = re.search(r"(?im)^content-length:\s*(\d+)", head)
        need = end + 4 + (int(m.group(1)) if m else 0)
        while len(self.buf) < need:
            self._more()
        t1 = time.perf_counter_ns()
        reply, self.buf = self.buf[end + 4:need], self.buf[need:]
        status = int(head.split(" ", 2)[1])
        if status != 200 or not reply.startswith(b'{"result"'):
            raise RuntimeError(f"{method}{args}: HTTP {status} {reply[:200]!r}")
        return t1 - t0, reply

    def _more(self):
        chunk = self.sock.recv(1 << 20)
        if not chunk:
            raise RuntimeError("connection closed by the server")
        self.buf += chunk


def serve_env(home, display=None):
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "TULVO_TOKEN", "XDG_RUNTIME_DIR")}
    if display:
        env["DISPLAY"] = display
    env.update(HOME=home, XDG_CONFIG_HOME=f"{home}/.config", XDG_DATA_HOME=f"{home}/.local/share",
               XDG_CACHE_HOME=f"{home}/.cache", TULVO_INSTANCE=f"bench-serve-{os.getpid()}")
    return env


def make_home(name, drives):
    home = f"{work}/{name}"
    os.makedirs(f"{home}/tulvo", exist_ok=True)
    with open(f"{home}/tulvo/settings.json", "w") as f:
        json.dump({"indexDrives": drives, "onboardingDone": True}, f)
    return home


class Server:
    """A started server process: its port, token and the exec time (perf_counter_ns)."""

    def __init__(self, cmd, env, err):
        self.t0 = time.perf_counter_ns()
        self.wall0 = time.time()
        self.proc = subprocess.Popen(cmd, env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=err)
        with open(pidfile, "a") as f:
            f.write(f"{self.proc.pid}\n")
        line = self.proc.stdout.readline().decode().strip()
        self.t_addr = time.perf_counter_ns()
        m = re.match(r"http://127\.0\.0\.1:(\d+)/\?token=(\S+)$", line)
        if not m:
            if not line:
                try:
                    self.proc.wait(5)
                except subprocess.TimeoutExpired:
                    pass
            self.stop()
            raise RuntimeError(f"no start address from {cmd[0]}: {line!r} (exit {self.proc.poll()})")
        self.port, self.token = int(m.group(1)), m.group(2)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc.stdout.close()


def start(cmd, home, display=None):
    """Starts the server, retrying while a previous instance still holds the lock."""
    for _ in range(50):
        with open(f"{work}/serve.err", "ab") as err:
            try:
                return Server(cmd, serve_env(home, display), err)
            except RuntimeError as e:
                if "exit 0" not in str(e):
                    raise
        time.sleep(0.2)
    raise RuntimeError("the instance lock stayed held")


# ---------------------------------------------------------------- start -> first answer

def one_start(cmd, home, with_search, display=None):
    """exec -> start address printed, -> GetVersion answered, -> Search answered (or None)."""
    s = start(cmd, home, display)
    try:
        printed = s.t_addr - s.t0
        c = Client(s.port, s.token)
        c.call("GetVersion", [])
        version = time.perf_counter_ns() - s.t0
        search = None
        if with_search:
            c.call("Search", [WORD])
            search = time.perf_counter_ns() - s.t0
        c.close()
    finally:
        s.stop()
    return printed, version, search


def line(label, xs):
    xs = sorted(xs)
    print(f"  {label:<48} min {ms(xs[0]):8.3f}  median {ms(pct(xs, 50)):8.3f}  "
          f"p90 {ms(pct(xs, 90)):8.3f}  max {ms(xs[-1]):8.3f} ms  ({len(xs)})")


def start_xvfb():
    """A private X server for the start with a display, or None without Xvfb."""
    if not shutil.which("Xvfb"):
        return None, None
    for n in range(900, 960):
        if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
            break
    proc = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(pidfile, "a") as f:
        f.write(f"{proc.pid}\n")
    t = time.perf_counter()
    while not os.path.exists(f"/tmp/.X11-unix/X{n}"):
        if time.perf_counter() - t > 10 or proc.poll() is not None:
            proc.kill()
            return None, None
        time.sleep(0.05)
    return proc, f":{n}"


def bench_start():
    print(f"start -> first answer, {starts} starts each, interleaved (empty data folder)")
    home = make_home("start-home", [f"{work}/empty"])
    os.makedirs(f"{work}/empty", exist_ok=True)
    xvfb, display = start_xvfb()
    # The first run of each kind writes its data folder; it is not a restart.
    one_start([exe, "--serve"], home, False)
    if display:
        one_start([exe, "--serve"], home, False, display)
    env = serve_env(home)
    loader, printed, version, search, shown, fv = [], [], [], [], [], []
    try:
        for _ in range(starts):
            # What the process costs before main() does anything: the loader and static set-up.
            t0 = time.perf_counter_ns()
            subprocess.run([exe, "--version"], env=env, stdout=subprocess.DEVNULL, check=True)
            loader.append(time.perf_counter_ns() - t0)
            p, v, q = one_start([exe, "--serve"], home, True)
            printed.append(p)
            version.append(v)
            search.append(q)
            if display:
                shown.append(one_start([exe, "--serve"], home, False, display)[1])
            if floor:
                fv.append(one_start([floor], home, False)[1])
    finally:
        if xvfb:
            xvfb.terminate()
            xvfb.wait()
    line("tulvo --version: exec -> exit", loader)
    line("tulvo --serve: exec -> start address printed", printed)
    line("tulvo --serve: exec -> GetVersion answered", version)
    line("tulvo --serve: exec -> then Search answered", search)
    if shown:
        line("tulvo --serve, display (Xvfb): -> GetVersion answered", shown)
    if fv:
        line("bare C server: exec -> answered", fv)
    peer = "bare C server process (floor)" if fv else "no bare C server built"
    figure(f"serve start -> first GetVersion answer, median of {starts}", ms(pct(version, 50)), peer,
           ms(pct(fv, 50)) if fv else None, "ms")
    figure("serve start -> first GetVersion answer, p90", ms(pct(version, 90)), "goal", 40, "ms")
    figure("serve start -> first Search answer, p90", ms(pct(search, 90)), "goal", 40, "ms")
    if shown:
        figure(f"serve start with a display (Xvfb) -> first answer, median of {starts}",
               ms(pct(shown, 50)), "without a display", ms(pct(version, 50)), "ms")
        figure("serve start with a display (Xvfb) -> first answer, p90", ms(pct(shown, 90)), "goal",
               12, "ms")
    else:
        print("  no Xvfb: the start with a display is not measured")
    figure("tulvo --version, exec -> exit, median", ms(pct(loader, 50)), peer,
           ms(pct(fv, 50)) if fv else None, "ms")
    return version


# ---------------------------------------------------------------- keystrokes after a restart

def make_tree(root, n):
    """n files under root; about one name in 200 holds the word the keystrokes type."""
    import random
    random.seed(7)
    # bench/fileindex.sh's words and one more: "ca" then matches one name in seven, "cal" one in
    # thirteen, "calc" only the word's own.
    words = ["report", "invoice", "photo", "notes", "draft", "budget", "scan", "backup",
             "meeting", "summary", "holiday", "project", "calendar"]
    exts = [".pdf", ".txt", ".jpg", ".docx", ".xlsx", ".png", ".md", ".cpp"]
    per = 250
    for i in range(n):
        d = i // per
        p = f"{root}/dir{d % 20}/sub{d // 20 % 10}/leaf{d}"
        if i % per == 0:
            os.makedirs(p, exist_ok=True)
        w = WORD if i % 200 == 0 else random.choice(words)
        name = f"{w}_{random.randint(2015, 2024)}_{random.getrandbits(24):06x}{random.choice(exts)}"
        os.close(os.open(f"{p}/{name}", os.O_CREAT | os.O_WRONLY, 0o644))


def log_times(home, wall0):
    """Seconds after exec of the log's name-index line (None until it is written)."""
    try:
        text = open(f"{home}/tulvo/tulvo.log", encoding="utf-8", errors="replace").read()
    except OSError:
        return None
    # Only this run's part of the log.
    part = text.rsplit("=== Tulvo started", 1)[-1]
    m = re.search(r"^\[(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)\.(\d{3})\] \w+: index: name index over "
                  r"the loaded list", part, re.M)
    if not m:
        return None
    at = time.mktime(time.strptime(m.group(1), "%Y-%m-%d %H:%M:%S")) + int(m.group(2)) / 1000
    return at - wall0


def cpu_ns(pid):
    """User and system time of a process so far."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) * 1e9 / os.sysconf("SC_CLK_TCK")


def calls(port, token, bodies, rounds=1 << 30, deadline_ns=0, fresh=False, marker=""):
    """Times the calls (bodies: (method, args)) with the C client, else with Client; answers
    (body index, nanoseconds, end time, reply holds marker) per call."""
    if client:
        texts = [json.dumps({"method": m, "args": a}) for m, a in bodies]
        out = subprocess.run([client, str(port), token, "fresh" if fresh else "keep",
                              str(deadline_ns), str(rounds), marker, *texts],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        if out.returncode:
            raise RuntimeError(f"tulvo_serve_client: {out.stderr.strip()}")
        return [tuple(int(x) for x in l.split()) for l in out.stdout.splitlines()]
    res, c = [], None
    for r in range(rounds):
        if deadline_ns and time.perf_counter_ns() >= deadline_ns:
            break
        for i, (m, a) in enumerate(bodies):
            t0 = time.perf_counter_ns()
            c = c or Client(port, token)
            dt, body = c.call(m, a, close=fresh)
            if fresh:
                c.close()
                c = None
                dt = time.perf_counter_ns() - t0
            res.append((i, dt, time.perf_counter_ns(), int(bool(marker) and marker.encode() in body)))
    if c:
        c.close()
    return res


def type_rounds(s, deadline_ns, tree):
    """Keystrokes as (query, nanoseconds, end time, answered with files of the tree)."""
    got = calls(s.port, s.token, [("Search", [q]) for q in KEYS], deadline_ns=deadline_ns,
                marker=tree)
    return [(KEYS[i], dt, end, hit) for i, dt, end, hit in got]


def bench_keystrokes():
    home = make_home("index-home", [f"{work}/tree"])
    tree = f"{work}/tree"
    t = time.perf_counter()
    make_tree(tree, entries)
    print(f"keystrokes: {entries:,} files generated in {time.perf_counter() - t:.1f} s; "
          "the program's own walk writes fileindex.json")
    data = f"{home}/tulvo/fileindex.json"
    s = start([exe, "--serve"], home)
    try:
        t = time.perf_counter()
        while not os.path.exists(data):
            if time.perf_counter() - t > 300 or s.proc.poll() is not None:
                raise RuntimeError("the walk wrote no fileindex.json")
            time.sleep(0.1)
        print(f"  walk and save took {time.perf_counter() - t:.1f} s; "
              f"fileindex.json {os.path.getsize(data) / 1e6:.1f} MB")
    finally:
        s.stop()

    restarts = max(5, starts // 4)
    early, ready_at, scanned, first_file = [], [], [], []
    for _ in range(restarts):
        s = start([exe, "--serve"], home)
        try:
            # Typed from the first moment after the start address, for a second and a half.
            lat = type_rounds(s, s.t0 + 1_500_000_000, tree)
            # exec -> the first answer that held a file of the tree (the first keystroke that
            # asks the index is the second: one letter does not).
            hit = next((end for _, _, end, h in lat if h), None)
            first_file.append(None if hit is None else hit - s.t0)
            t = time.perf_counter()
            while (r := log_times(home, s.wall0)) is None and time.perf_counter() - t < 20:
                time.sleep(0.05)
            ready_at.append(r)
            early.extend(lat)
            if r is not None:
                scanned.extend(dt for _, dt, end, _ in lat if end < s.t0 + r * 1e9)
        finally:
            s.stop()

    # Once more, typed only after the name index is surely ready.
    s = start([exe, "--serve"], home)
    try:
        t = time.perf_counter()
        while log_times(home, s.wall0) is None and time.perf_counter() - t < 20:
            time.sleep(0.05)
        time.sleep(0.5)
        cpu0 = cpu_ns(s.proc.pid)
        late = type_rounds(s, time.perf_counter_ns() + 1_500_000_000, tree)
        late_cpu = (cpu_ns(s.proc.pid) - cpu0) / len(late)
    finally:
        s.stop()
    early_files = {q for q, _, _, hit in early if hit}
    if not any(hit for q, _, _, hit in late if q == WORD):
        raise RuntimeError(f"Search({WORD!r}) found no file of the generated tree")

    e = [dt for _, dt, _, _ in early]
    l = [dt for _, dt, _, _ in late]
    ready = [r for r in ready_at if r is not None]
    print(f"keystrokes {KEYS[0]!r} .. {KEYS[-1]!r}, one kept-alive connection, {size} entries stored")
    print(f"  {'':34} {'p50':>9} {'p99':>9} {'max':>9}   keystrokes")
    for label, xs in [(f"first 1.5 s after exec ({restarts} starts)", e),
                      ("name index ready", l)]:
        print(f"  {label:<34} {ms(pct(xs, 50)):7.3f}ms {ms(pct(xs, 99)):7.3f}ms "
              f"{ms(max(xs)):7.3f}ms   {len(xs)}")
    print(f"  Tulvo's CPU time per keystroke, index ready: {late_cpu / 1e3:.0f} us")
    print("  per keystroke, p99 after a restart / index ready (ms): " + ", ".join(
        f"{q} {ms(pct([d for k, d, _, _ in early if k == q], 99)):.2f}/"
        f"{ms(pct([d for k, d, _, _ in late if k == q], 99)):.2f}" for q in KEYS))
    if ready:
        print(f"  name index ready (tulvo.log) {min(ready):.2f} .. {max(ready):.2f} s after exec; "
              f"keystrokes answered with files of the tree right after a restart: "
              f"{len(early_files)} of {len(KEYS)}")
    got = [x for x in first_file if x is not None]
    if got:
        line(f"restart ({size} stored): exec -> first answer with a file", got)
        figure(f"serve restart -> first answer with a file ({size}), median", ms(pct(got, 50)),
               "restart -> first GetVersion answer (empty index)", ms(pct(START_VERSION, 50)),
               "ms")
    if len(got) < len(first_file):
        print(f"  {len(first_file) - len(got)} of {len(first_file)} restarts answered no file "
              "in their first 1.5 s")
        figure(f"serve restarts with no file in the first 1.5 s ({size})",
               len(first_file) - len(got), "goal", 0, "")
    if scanned:
        print(f"  of those, typed before the name index was ready: {len(scanned)}, "
              f"p50 {ms(pct(scanned, 50)):.3f} ms, p99 {ms(pct(scanned, 99)):.3f} ms")
    else:
        print("  tulvo.log has no name-index line")
    figure(f"serve keystroke after a restart, p50 ({size})", ms(pct(e, 50)),
           "after the index is ready", ms(pct(l, 50)), "ms")
    figure(f"serve keystroke after a restart, p99 ({size}; goal 1 ms)", ms(pct(e, 99)),
           "after the index is ready", ms(pct(l, 99)), "ms")
    if ready:
        figure(f"serve start -> name index ready ({size})", sorted(ready)[len(ready) // 2], "", None, "s")
    shutil.rmtree(tree, ignore_errors=True)


# ---------------------------------------------------------------- kept-alive against fresh

def bench_calls():
    home = make_home("start-home", [f"{work}/empty"])
    s = start([exe, "--serve"], home)
    f = start([floor], home) if floor else None
    n, rounds = 2000, 5
    version = [("GetVersion", [])]
    kept, fresh, floor_kept = [], [], []
    p50 = {"kept": [], "fresh": [], "floor": []}
    try:
        calls(s.port, s.token, version, rounds=100)
        if f:
            calls(f.port, f.token, version, rounds=100)
        cpu0 = cpu_ns(s.proc.pid)
        kept_cpu = 0
        # Rounds interleaved, so a busy moment of the machine weighs on every kind alike.
        for _ in range(rounds):
            c0 = cpu_ns(s.proc.pid)
            k = [dt for _, dt, _, _ in calls(s.port, s.token, version, rounds=n // rounds)]
            kept_cpu += cpu_ns(s.proc.pid) - c0
            fr = [dt for _, dt, _, _ in calls(s.port, s.token, version, rounds=n // rounds,
                                               fresh=True)]
            kept += k
            fresh += fr
            p50["kept"].append(pct(k, 50))
            p50["fresh"].append(pct(fr, 50))
            if f:
                fl = [dt for _, dt, _, _ in calls(f.port, f.token, version, rounds=n // rounds)]
                floor_kept += fl
                p50["floor"].append(pct(fl, 50))
        kept_cpu /= len(kept)
    finally:
        s.stop()
        if f:
            f.stop()
    print(f"GetVersion, {n} calls each in {rounds} interleaved rounds")
    rows = [("one kept-alive connection", kept, p50["kept"]),
            ("a new connection per call", fresh, p50["fresh"])]
    if floor_kept:
        rows.append(("bare C server, kept-alive", floor_kept, p50["floor"]))
    for label, xs, per in rows:
        per = sorted(per)
        print(f"  {label:<28} p50 {ms(pct(xs, 50)):.3f} ms   p99 {ms(pct(xs, 99)):.3f} ms   "
              f"round p50 min/median/max {ms(per[0]):.3f}/{ms(pct(per, 50)):.3f}/{ms(per[-1]):.3f} ms")
    print(f"  Tulvo's CPU time per kept-alive call: {kept_cpu / 1e3:.0f} us")
    figure("serve GetVersion, kept-alive, p50", ms(pct(kept, 50)), "a new connection per call",
           ms(pct(fresh, 50)), "ms")
    figure("serve GetVersion, kept-alive, p99 (goal 1 ms)", ms(pct(kept, 99)),
           "a new connection per call", ms(pct(fresh, 99)), "ms")
    figure("serve GetVersion, kept-alive, p99 against the floor", ms(pct(kept, 99)),
           "bare C server, kept-alive" if floor_kept else "no bare C server built",
           ms(pct(floor_kept, 99)) if floor_kept else None, "ms")


# Ended from outside: the servers are stopped on the way out (bench/serve.sh kills what is left).
signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
START_VERSION = bench_start()
print()
bench_calls()
print()
bench_keystrokes()
