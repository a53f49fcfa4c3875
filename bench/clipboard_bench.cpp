// SearchClipboard over a full history (500 entries of 100 B to 10 KB) against the brute-force
// alternative: lower-case every entry and look for the lower-cased query in it. Both run on the
// same entries and the same queries, alternating, and report their p50/p99 latencies and the
// p99 ratio (index / scan; goal: at most 1).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>

#include "core/clock.hpp"
#include "core/fileutil.hpp"
#include "core/textcase.hpp"
#include "os/fake/fake_os.hpp"
#include "personal/clipboard.hpp"

namespace {

namespace fs = std::filesystem;
using tulvo::personal::ClipboardEntry;
using tulvo::personal::ClipboardManager;

// Builds one synthetic clipboard history and times two ways of searching it. The constructor
// writes the generated entries to clipboard.json in a fresh temporary directory and hands that
// directory to a ClipboardManager, while the same entries stay in memory for scan(). corpus()
// builds all this once, on first use, and each benchmark calls it before its loop, so the setup is
// shared and never timed. The benchmarks cycle through the query list, and the first also keeps
// its own samples for percentiles.
struct Corpus {
  fs::path dir;
  std::vector<ClipboardEntry> entries;
  std::vector<std::string> queries;
  std::unique_ptr<ClipboardManager> mgr;
  tulvo::SystemClock clock;

  Corpus() {
    // The fixed seed repeats the same texts and queries on every run of a build, so separate runs
    // can be compared.
    std::mt19937 rng(42);
    const std::vector<std::string> words = {
        "the",    "invoice",    "meeting", "Server", "deploy", "function", "return",  "alpha",
        "budget", "Kubernetes", "query",   "result", "window", "launcher", "history", "pointer",
        "thread", "update",     "shared",  "mutex",  "vector", "string",   "report",  "status",
        "config", "network",    "address", "monday", "review", "design"};
    std::uniform_int_distribution<int> len(100, 10 * 1024), pick(0, int(words.size()) - 1),
        num(0, 99999);
    tulvo::json arr = tulvo::json::array();
    for (int i = 0; i < 500; ++i) {
      std::string text;
      size_t target = size_t(len(rng));
      while (text.size() < target) {
        text += words[size_t(pick(rng))];
        text += (num(rng) % 7 == 0) ? ", " + std::to_string(num(rng)) + " " : " ";
      }
      // The loop ends at or past target, so this can only shorten; it may cut a word, but the text
      // is ASCII, so no character is split.
      text.resize(target);
      ClipboardEntry e{"clip_" + std::to_string(1'700'000'000'000LL - i),
                       "text",
                       "text",
                       text,
                       text.substr(0, 120),
                       "",
                       "",
                       0,
                       1'700'000'000 - i};
      entries.push_back(e);
      arr.push_back(e);
    }
    for (int i = 0; i < 64; ++i) {
      const auto& src = entries[size_t(num(rng)) % entries.size()].content;
      size_t qlen = 4 + size_t(num(rng)) % 12;
      // Texts have at least 100 bytes and qlen is 4 to 15, so the modulus is never zero: 100 bytes
      // with qlen 9 put at between 0 and 90.
      size_t at = size_t(num(rng)) % (src.size() - qlen);
      queries.push_back(src.substr(at, qlen));
    }
    // The slices above each occur in some entry; "zzqx" occurs in none, and "INVOICE" needs the
    // case folding to match.
    for (const char* q : {"no such words here", "zzqx", "Kubernetes deploy", "INVOICE"})
      queries.push_back(q);

    dir =
        fs::temp_directory_path() / ("tulvo-clip-bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    (void)tulvo::writeFile(dir / "clipboard.json", arr.dump(2));
    mgr = std::make_unique<ClipboardManager>(
        dir, 500, std::make_shared<tulvo::os::fake::FakeSecrets>(), clock);
  }
  ~Corpus() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // What a history without an index would do.
  std::vector<ClipboardEntry> scan(const std::string& query) const {
    std::string q = tulvo::lowerReplacingInvalid(query);
    std::vector<ClipboardEntry> out;
    for (const auto& e : entries) {
      if (tulvo::lowerReplacingInvalid(e.content).find(q) != std::string::npos) {
        out.push_back(e);
        // Common queries stop early here, while one with fewer than 20 matches lower-cases all 500
        // entries.
        if (out.size() == 20) break;
      }
    }
    return out;
  }
};

Corpus& corpus() {
  static Corpus c;
  return c;
}

// Sorts its own copy, so the caller's samples keep their order. p is a fraction from 0 to 1,
// rounded to the nearest rank: 2000 samples at 0.99 give 1979.51, hence index 1979.
double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

void BM_SearchClipboardVsScan(benchmark::State& state) {
  auto& c = corpus();
  std::vector<double> idx, scan;
  size_t qi = 0;
  for (auto _ : state) {
    const auto& q = c.queries[qi++ % c.queries.size()];
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(c.mgr->searchClipboard(q, ""));
    auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(c.scan(q));
    auto t2 = std::chrono::steady_clock::now();
    idx.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    scan.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
  }
  state.counters["index_p50_us"] = percentile(idx, 0.50);
  state.counters["index_p99_us"] = percentile(idx, 0.99);
  state.counters["scan_p50_us"] = percentile(scan, 0.50);
  state.counters["scan_p99_us"] = percentile(scan, 0.99);
  state.counters["p99_ratio"] = percentile(idx, 0.99) / std::max(1e-9, percentile(scan, 0.99));
}
// The fixed count gives both sides 2000 samples, about 29 passes over the 68 queries, with 20
// samples ranked above the p99.
BENCHMARK(BM_SearchClipboardVsScan)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_SearchClipboard(benchmark::State& state) {
  auto& c = corpus();
  size_t qi = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(c.mgr->searchClipboard(c.queries[qi++ % c.queries.size()], ""));
}
BENCHMARK(BM_SearchClipboard)->Unit(benchmark::kMicrosecond);

void BM_BruteForceScan(benchmark::State& state) {
  auto& c = corpus();
  size_t qi = 0;
  for (auto _ : state) benchmark::DoNotOptimize(c.scan(c.queries[qi++ % c.queries.size()]));
}
BENCHMARK(BM_BruteForceScan)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
