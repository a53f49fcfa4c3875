#!/usr/bin/env bash
# The file index side by side with its peers on one generated tree (500,000 files by default):
#   walk     entries per second: our walk, fdfind, find
#   queries  p50/p99 of Search(q, 30) for selective, common and 1-2 character words, against
#            plocate (its own updatedb database over the same tree, one process per query) and a
#            brute-force substring scan over the same names (in process)
#   file     fileindex.json save and load: time and peak memory against the file size
#   memory   resident bytes per entry, all in (entries, folders, name index)
# Goals (reported, never asserted): selective p99 <= 50 us; load <= 0.5 s with peak <= 3x the
# file; <= 120 bytes per entry resident; the save's peak <= 10 % above the index's resident size.
# TULVO_BENCH_FILES lists the tree sizes, one run each (default 500,000, 1,000,000 and
# 2,000,000), so the table shows how each cost grows; the walk is compared with fdfind in
# TULVO_BENCH_SAMPLES interleaved samples (default 5, each a fresh process): min/median/max.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
bench="$build/bench/fileindex_bench"
[ -x "$bench" ] || { echo "fileindex.sh: $bench not built (make bench)"; exit 1; }

run_size() {
files=$1
work=$(mktemp -d /tmp/tulvo-fileindex-XXXXXX)
trap 'rm -rf "$work"' EXIT
tree="$work/tree"

echo "fileindex: generating $files files under $tree"
python3 - "$tree" "$files" <<'EOF'
import os, random, sys
root, n = sys.argv[1], int(sys.argv[2])
random.seed(42)
words = ["report", "invoice", "photo", "notes", "draft", "budget", "scan", "backup", "meeting",
         "summary", "holiday", "project"]
exts = [".pdf", ".txt", ".jpg", ".docx", ".xlsx", ".png", ".md", ".cpp"]
per = 250
for i in range(n):
    d = i // per
    p = f"{root}/dir{d % 20}/sub{d // 20 % 10}/leaf{d}"
    if i % per == 0:
        os.makedirs(p, exist_ok=True)
    name = f"{random.choice(words)}_{random.randint(2015, 2024)}_{random.getrandbits(24):06x}{random.choice(exts)}"
    os.close(os.open(f"{p}/{name}", os.O_CREAT | os.O_WRONLY, 0o644))
EOF

echo "fileindex: plocate database"
updatedb -l 0 --prunepaths "" --prunenames "" --prunefs "" --prune-bind-mounts no \
  -U "$tree" -o "$work/plocate.db"

echo "fileindex: in-process benchmarks"
TULVO_BENCH_TREE="$tree" "$bench" --benchmark_format=json >"$work/bench.json" 2>"$work/bench.err" || {
  cat "$work/bench.err"; exit 1; }

python3 - "$tree" "$work" "$files" <<'EOF'
import json, os, shutil, subprocess, sys, time
tree, work, files = sys.argv[1], sys.argv[2], int(sys.argv[3])
size = f"{files // 1000}k" if files < 1000000 else f"{files / 1e6:g}M"
def figure(name, ours, peer_name, peer, unit):
    out = os.environ.get("TULVO_BENCH_FIGURES")
    if out:
        with open(out, "a") as f:
            f.write(f"{name} ({size})\t{ours}\t{peer_name}\t{'' if peer is None else peer}\t{unit}\n")
res, runs = {}, {}
for b in json.load(open(f"{work}/bench.json"))["benchmarks"]:
    if b.get("run_type") == "aggregate":
        continue
    key = b["name"].replace("/iterations:1", "").replace("/manual_time", "")
    key = key.split("/repeats:")[0]
    key += "/" + b["label"] if b.get("label") else ""
    res[key] = b
    runs.setdefault(key, []).append(b)

def timed(cmd):
    t0 = time.perf_counter()
    out = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
    return time.perf_counter() - t0, out

def pct(xs, p):
    xs = sorted(xs)
    return xs[min(len(xs) - 1, len(xs) * p // 100)]

print()
samples = int(os.environ.get("TULVO_BENCH_SAMPLES", "5"))
print(f"walk, wall seconds: {samples} interleaved samples each, every one a fresh process")
bench = os.environ["TULVO_FILEINDEX_BENCH"]
walks = {"tulvo walk": [], "fdfind -H": [], "find": []}
counts = {}
peaks, residents = [], []
for _ in range(samples):
    out = subprocess.run([bench, f"--walk-child={tree}"], stdout=subprocess.PIPE, check=True,
                         text=True).stdout.split()
    secs, n, base, peak, after = float(out[0]), int(out[1]), int(out[2]), int(out[3]), int(out[4])
    walks["tulvo walk"].append(secs)
    counts["tulvo walk"] = n
    peaks.append(peak - base)
    residents.append(after - base)
    for name, cmd in [("fdfind -H", ["fdfind", "-H", "--no-ignore", ".", tree]), ("find", ["find", tree])]:
        if shutil.which(cmd[0]):
            sec, o = timed(cmd)
            walks[name].append(sec)
            counts[name] = o.count(b"\n")
def mmm(xs):
    xs = sorted(xs)
    return xs[0], xs[len(xs) // 2], xs[-1]
for name, xs in walks.items():
    if xs:
        lo, med, hi = mmm(xs)
        print(f"  {name:<12} min {lo:7.3f}  median {med:7.3f}  max {hi:7.3f} s   "
              f"({counts[name]:,} entries, {counts[name] / med:,.0f} per second)")
peer = next((k for k in ("fdfind -H", "find") if walks[k]), None)
walk_med = mmm(walks["tulvo walk"])[1]
figure(f"walk, wall, median of {samples}", walk_med,
       f"{peer} (process), median" if peer else "no fdfind or find",
       mmm(walks[peer])[1] if peer else None, "s")
if peer:
    figure(f"walk, wall, min of {samples}", mmm(walks["tulvo walk"])[0], f"{peer} (process), min",
           mmm(walks[peer])[0], "s")
peak, resident = mmm(peaks)[1], mmm(residents)[1]
print(f"  walk's peak memory {peak / 2**20:,.1f} MiB, resident after it {resident / 2**20:,.1f} MiB "
      f"({resident / counts['tulvo walk']:.1f} B/entry, all in), medians")
figure("walk peak memory", peak / 2**20, "resident after the walk (goal: ratio <= 1.3)",
       resident / 2**20, "MiB")
figure("resident B/entry after a walk, all in", resident / counts["tulvo walk"], "goal", 50, "B")
with open(os.environ["TULVO_FILEINDEX_SIZES"], "a") as f:
    f.write(json.dumps({"files": files, "size": size, "walk_s": walk_med,
                        "selective_p50": res["BM_Query/0/selective"]["p50_us"],
                        "resident_per_entry": resident / counts["tulvo walk"]}) + "\n")

print()
print("queries: p50 / p99 in microseconds")
print(f"  {'':10} {'tulvo Search(q,30)':>22} {'brute-force scan':>22} {'plocate (process)':>22}")
words = {"selective": None, "common": ["report", "photo", "2019", "summary", ".pdf", "notes 2020"],
         "short": ["a", "x", "re", "9f", "_"]}
# plocate gets the same words; selective ones are random tags from the generated names.
names = []
for dp, dn, fn in os.walk(tree):
    names.extend(fn[:1])
    if len(names) >= 21:
        break
words["selective"] = [n.rsplit("_", 1)[-1].split(".")[0] for n in names[1:21]]
for kind in ["selective", "common", "short"]:
    q = res[f"BM_Query/{['selective', 'common', 'short'].index(kind)}/{kind}"]
    b = res[f"BM_BruteForce/{['selective', 'common', 'short'].index(kind)}/{kind}"]
    lat = []
    if shutil.which("plocate"):
        for _ in range(5):
            for w in words[kind]:
                s, _out = timed(["plocate", "-d", f"{work}/plocate.db", "-i", "-l", "30", *w.split()])
                lat.append(s * 1e6)
    pl = f"{pct(lat, 50):>10,.0f} / {pct(lat, 99):>9,.0f}" if lat else "n/a"
    print(f"  {kind:10} {q['p50_us']:>10,.1f} / {q['p99_us']:>9,.1f} "
          f"{b['p50_us']:>10,.1f} / {b['p99_us']:>9,.1f} {pl:>22}")
    figure(f"{kind} query p99", q["p99_us"], "brute-force scan (in process)", b["p99_us"], "us")
    if kind == "selective":
        if lat:
            figure("selective query p50", q["p50_us"], "plocate (process)", pct(lat, 50), "us")
        r = res["BM_QueryAfterRestart"]
        print(f"  {'restarted':10} {r['p50_us']:>10,.1f} / {r['p99_us']:>9,.1f}   (selective, loaded list; "
              f"loaded {r['loaded_s']:.2f} s, name index ready {r['ready_s']:.2f} s after start)")
        figure("selective query p99 after a restart", r["p99_us"], "Tulvo after a walk", q["p99_us"], "us")
        figure("start -> list loaded", r["loaded_s"], "", None, "s")
        figure("start -> name index ready", r["ready_s"], "", None, "s")

print()
print("fileindex.json")
save = res["BM_Save"]
print(f"  size              {save['file_MB']:,.1f} MB")
print(f"  save              {save['real_time']:,.0f} ms, peak {save['peak_above_resident_pct']:.1f} % above the index's resident size")
figure("fileindex.json save", save["real_time"], "", None, "ms")
figure("save peak above the index's resident size", save["peak_above_resident_pct"], "goal", 10, "%")
for key, label in [("BM_LoadSimdjson", "load (start-up)"), ("BM_LoadSax", "load (nlohmann SAX)")]:
    rs = runs[key]
    ts = sorted(r["real_time"] for r in rs)
    l = rs[0]  # the first run: a fresh heap, so its peak is not hidden by memory kept from before
    times = f"{ts[0]:,.0f} ms" if len(ts) == 1 else f"min {ts[0]:,.0f} / median {ts[len(ts) // 2]:,.0f} ms ({len(ts)} runs)"
    print(f"  {label:<20} {times}, peak {max(r['peak_x_file'] for r in rs):.2f}x the file; "
          f"per entry: {l['rss_bytes_per_entry']:,.0f} B resident, "
          f"{l['table_bytes_per_entry']:,.0f} B in tables (no name index)")
    if key == "BM_LoadSimdjson":
        figure("fileindex.json load, median", ts[len(ts) // 2], "", None, "ms")

print()
m = res["BM_IndexMemory"]
print("memory of the walked index (with trigrams), bytes per entry, all in")
print(f"  resident          {m['rss_bytes_per_entry']:,.0f}")
print(f"  tables            {m['table_bytes_per_entry']:,.0f}   ({m['trigrams']:,.0f} trigrams; "
      f"the paths alone would take {m['path_bytes_per_entry']:,.0f})")
db = os.path.getsize(f"{work}/plocate.db")
figure("resident B/entry, walked, all in", m["rss_bytes_per_entry"],
       "plocate database B/entry", db / m["entries"], "B")
print()
print("goals: selective p99 <= 50 us; load <= 500 ms, peak <= 3x; <= 120 B/entry; save peak <= 10 %")
EOF
rm -rf "$work"
trap - EXIT
}

sizes=$(mktemp /tmp/tulvo-fileindex-sizes-XXXXXX)
export TULVO_FILEINDEX_SIZES=$sizes TULVO_FILEINDEX_BENCH=$(realpath "$bench")
for n in ${TULVO_BENCH_FILES:-500000 1000000 2000000}; do run_size "$n"; done
# How each cost grows from one size to the next (the table's ratio is the growth).
python3 - "$sizes" <<'EOF'
import json, os, sys
rows = [json.loads(l) for l in open(sys.argv[1]) if l.strip()]
def figure(name, ours, peer_name, peer, unit):
    out = os.environ.get("TULVO_BENCH_FIGURES")
    if out:
        with open(out, "a") as f:
            f.write(f"{name}\t{ours}\t{peer_name}\t{peer}\t{unit}\n")
for a, b in zip(rows, rows[1:]):
    print(f"growth {b['size']} against {a['size']}: selective query p50 "
          f"x{b['selective_p50'] / a['selective_p50']:.2f}, walk x{b['walk_s'] / a['walk_s']:.2f}, "
          f"for x{b['files'] / a['files']:.2f} the files")
    figure(f"selective query p50 at {b['size']} (goal: ratio <= 2 per 2x)", b["selective_p50"],
           f"at {a['size']}", a["selective_p50"], "us")
EOF
rm -f "$sizes"
