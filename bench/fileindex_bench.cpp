// File index: walk (--walk-child, one walk per process), queries (p50/p99 against a brute-force
// substring scan over the same names), fileindex.json save/load (time and peak memory) and resident
// memory per entry.
//
// TULVO_BENCH_TREE names an existing tree to index (bench/fileindex.sh generates 500,000 files);
// without it a small tree is generated under /tmp and removed afterwards.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/logger.hpp"
#include "core/memory.hpp"
#include "core/textcase.hpp"
#include "files/entry_table.hpp"
#include "files/fileindex.hpp"
#include "files/index_file.hpp"
#include "files/name_index.hpp"
#include "os/linux/linux_os.hpp"

namespace fs = std::filesystem;
using namespace tulvo;

namespace {

// Resident set and its high-water mark, in bytes (/proc/self/status).
size_t procStatus(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  size_t klen = std::strlen(key);
  while (std::getline(in, line))
    if (line.compare(0, klen, key) == 0) return size_t(std::atoll(line.c_str() + klen + 1)) * 1024;
  return 0;
}
size_t rss() { return procStatus("VmRSS:"); }
size_t peakRss() { return procStatus("VmHWM:"); }
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Same word mix as bench/fileindex.sh's generator.
void generateTree(const fs::path& root, int files) {
  static const char* kWords[] = {"report", "invoice", "photo",   "notes",   "draft",   "budget",
                                 "scan",   "backup",  "meeting", "summary", "holiday", "project"};
  static const char* kExts[] = {".pdf", ".txt", ".jpg", ".docx", ".xlsx", ".png", ".md", ".cpp"};
  std::mt19937 rng(42);
  int perDir = 250;
  for (int i = 0; i < files; ++i) {
    int d = i / perDir;
    fs::path dir = root / ("dir" + std::to_string(d % 20)) / ("sub" + std::to_string(d / 20 % 10)) /
                   ("leaf" + std::to_string(d));
    if (i % perDir == 0) fs::create_directories(dir);
    char tag[8];
    std::snprintf(tag, sizeof tag, "%06x", unsigned(rng() & 0xFFFFFF));
    std::string name = std::string(kWords[rng() % 12]) + "_" + std::to_string(2015 + rng() % 10) +
                       "_" + tag + kExts[rng() % 8];
    std::ofstream(dir / name) << 'x';
  }
}

struct Fixture {
  fs::path tree, work;
  bool ownTree = false;
  std::unique_ptr<FileIndex> index;
  std::vector<std::string> lowerNames;  // for the brute-force scan
  size_t entries = 0, pathBytes = 0, rssIndex = 0;
  double walkSeconds = 0;

  Fixture() {
    if (const char* t = std::getenv("TULVO_BENCH_TREE"); t && *t) {
      tree = t;
    } else {
      tree = fs::temp_directory_path() / ("tulvo-fileindex-bench-" + std::to_string(::getpid()));
      generateTree(tree, 20000);
      ownTree = true;
    }
    work = fs::temp_directory_path() / ("tulvo-fileindex-work-" + std::to_string(::getpid()));
    fs::create_directories(work);
    // TULVO_BENCH_LOG=DIR keeps the index's own log lines (walk and build times) in DIR/tulvo.log.
    if (const char* d = std::getenv("TULVO_BENCH_LOG"); d && *d) {
      static SystemClock clock;
      initLogger(d, clock);
    }
    size_t before = rss();
    index = make();
    auto t0 = std::chrono::steady_clock::now();
    index->reindex();
    walkSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    index->waitForSaves();
    rssIndex = rss() - before;
    entries = index->getStats().totalFiles;
    // The brute-force peer scans the same names, taken from the saved list.
    fileindex_detail::EntryTable t;
    int64_t at = 0;
    fileindex_detail::readIndexFile(index->dataFile(), t, at);
    for (uint32_t i = 0; i < t.size(); ++i) {
      lowerNames.emplace_back(t.lowerName(i));
      pathBytes += t.path(i).size();
    }
  }
  ~Fixture() {
    index.reset();
    std::error_code ec;
    fs::remove_all(work, ec);
    if (ownTree) fs::remove_all(tree, ec);
  }
  std::unique_ptr<FileIndex> make() {
    FileIndexOptions o;
    o.dataDir = work;
    o.clock = std::make_shared<SystemClock>();
    o.reader = os::makeLinuxDirReader();
    std::string root = tree.string();
    o.settings = [root] { return FileIndexSettings{{root}, true}; };
    o.maxFiles = size_t(1) << 30;  // raised here only, so 1M-entry trees are indexed whole
    // TULVO_BENCH_WALK_THREADS=N compares the walk on N folder readers with the default.
    if (const char* n = std::getenv("TULVO_BENCH_WALK_THREADS"))
      o.walkThreads = size_t(std::atoi(n));
    return std::make_unique<FileIndex>(std::move(o));
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// Selective words: the random tags of names spread over the list (a handful of hits each).
std::vector<std::string> selectiveWords() {
  auto& f = fixture();
  std::vector<std::string> out;
  for (size_t k = 1; k <= 20 && !f.lowerNames.empty(); ++k) {
    const std::string& n = f.lowerNames[k * (f.lowerNames.size() - 1) / 21];
    size_t us = n.rfind('_'), dot = n.rfind('.');
    if (us != std::string::npos && dot != std::string::npos && dot > us + 1)
      out.push_back(n.substr(us + 1, dot - us - 1));
    else if (n.size() >= 4) out.push_back(n.substr(0, 4));
  }
  return out;
}

const std::vector<std::string>& queries(const std::string& kind) {
  static const std::vector<std::string> kSelective = selectiveWords();
  static const std::vector<std::string> kCommon = {"report",  "photo", "2019",
                                                   "summary", ".pdf",  "notes 2020"};
  static const std::vector<std::string> kShort = {"a", "x", "re", "9f", "_"};
  return kind == "selective" ? kSelective : kind == "common" ? kCommon : kShort;
}

void percentiles(benchmark::State& state, std::vector<double>& us) {
  std::sort(us.begin(), us.end());
  state.counters["p50_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

void queryBench(benchmark::State& state, const std::string& kind, bool brute) {
  auto& f = fixture();
  const auto& qs = queries(kind);
  std::vector<double> us;
  size_t hits = 0;
  for (auto _ : state) {
    for (int rep = 0; rep < 50; ++rep) {
      for (const auto& q : qs) {
        auto t0 = std::chrono::steady_clock::now();
        if (brute) {
          std::string lq = lowerEachReplacingInvalid(q);
          size_t n = 0;
          for (const auto& name : f.lowerNames)
            if (name.find(lq) != std::string::npos) ++n;
          hits += n;
        } else {
          hits += f.index->search(q, 30).size();
        }
        us.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0)
                .count());
      }
    }
  }
  benchmark::DoNotOptimize(hits);
  percentiles(state, us);
}

void BM_Query(benchmark::State& state) {
  static const char* kKinds[] = {"selective", "common", "short"};
  std::string kind = kKinds[state.range(0)];
  state.SetLabel(kind);
  queryBench(state, kind, false);
}
void BM_BruteForce(benchmark::State& state) {
  static const char* kKinds[] = {"selective", "common", "short"};
  std::string kind = kKinds[state.range(0)];
  state.SetLabel(kind);
  queryBench(state, kind, true);
}

// The save's peak: how far resident memory rises above what it was while fileindex.json is
// written, against the index's own resident size.
void BM_Save(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    size_t base = rss();
    resetPeak();
    auto t0 = std::chrono::steady_clock::now();
    f.index->save();
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    size_t peak = peakRss();
    state.counters["peak_above_resident_pct"] =
        f.rssIndex ? 100.0 * double(peak > base ? peak - base : 0) / double(f.rssIndex) : 0;
  }
  state.counters["file_MB"] = double(fs::file_size(f.index->dataFile())) / 1e6;
}

template <bool kSax>
void BM_Load(benchmark::State& state) {
  auto& f = fixture();
  double fileBytes = double(fs::file_size(f.index->dataFile()));
  for (auto _ : state) {
    size_t base = rss();
    resetPeak();
    double n = 0, tableBytes = 0;
    size_t peak = 0, held = 0;
    if constexpr (kSax) {
      auto t0 = std::chrono::steady_clock::now();
      fileindex_detail::EntryTable t;
      int64_t at = 0;
      // The SAX build reads the whole text first.
      std::string text;
      {
        std::ifstream in(f.index->dataFile(), std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
      }
      fileindex_detail::parseIndexTextSax(text, t, at);
      text = std::string();
      t.shrink();
      state.SetIterationTime(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
      peak = peakRss();
      held = rss();
      n = double(t.size());
      tableBytes = double(t.memoryBytes());
    } else {
      // What start-up runs, in a fresh process (so the peak is not hidden by heap this one
      // already holds): an index over the same data folder loading fileindex.json.
      std::string cmd =
          fs::read_symlink("/proc/self/exe").string() + " --load-child=" + f.work.string();
      FILE* p = ::popen(cmd.c_str(), "r");
      double secs = 0, entries = 0;
      size_t childBase = 0, childPeak = 0, childHeld = 0;
      bool ok = p && std::fscanf(p, "%lf %lf %zu %zu %zu %lf", &secs, &entries, &childBase,
                                 &childPeak, &childHeld, &tableBytes) == 6;
      if (p) ::pclose(p);
      if (!ok || entries == 0) state.SkipWithError("load failed");
      state.SetIterationTime(secs);
      base = childBase;
      peak = childPeak;
      held = childHeld;
      n = entries;
    }
    state.counters["entries"] = n;
    state.counters["peak_x_file"] = double(peak > base ? peak - base : 0) / fileBytes;
    state.counters["rss_bytes_per_entry"] = n ? double(held > base ? held - base : 0) / n : 0;
    state.counters["table_bytes_per_entry"] = n ? tableBytes / n : 0;
  }
}

// A restart: a fresh index over the saved fileindex.json, started as the program starts it.
// Reports when the list is loaded and when its name index is ready (seconds from start()),
// then selective query latency from then on.
void BM_QueryAfterRestart(benchmark::State& state) {
  auto& f = fixture();
  const auto& qs = queries("selective");
  std::vector<double> us;
  size_t hits = 0;
  for (auto _ : state) {
    auto ix = f.make();
    auto t0 = std::chrono::steady_clock::now();
    auto since = [&] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    ix->start();
    while (ix->getStats().totalFiles == 0 && since() < 60) ::usleep(200);
    state.counters["loaded_s"] = since();
    while (ix->trigramCount() == 0 && since() < 60) ::usleep(200);
    state.counters["ready_s"] = since();
    for (int rep = 0; rep < 50; ++rep) {
      for (const auto& q : qs) {
        auto q0 = std::chrono::steady_clock::now();
        hits += ix->search(q, 30).size();
        us.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - q0)
                .count());
      }
    }
    ix->stop();
  }
  benchmark::DoNotOptimize(hits);
  percentiles(state, us);
}

void BM_IndexMemory(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.entries);
  state.counters["entries"] = double(f.entries);
  // All in: entry records, folder table, name index, and whatever the walk left on the heap.
  state.counters["rss_bytes_per_entry"] = double(f.rssIndex) / double(f.entries);
  state.counters["table_bytes_per_entry"] = double(f.index->memoryBytes()) / double(f.entries);
  state.counters["path_bytes_per_entry"] = double(f.pathBytes) / double(f.entries);
  state.counters["trigrams"] = double(f.index->trigramCount());
}

}  // namespace

BENCHMARK(BM_Query)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BruteForce)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryAfterRestart)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Load, false)
    ->Name("BM_LoadSimdjson")
    ->Iterations(1)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Load, true)
    ->Name("BM_LoadSax")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexMemory)->Iterations(1);

// --load-child=DIR: one load of DIR/fileindex.json, answering seconds, entries, resident bytes
// before, peak and after, and table bytes on one line.
// --walk-child=TREE: one walk of TREE in a fresh process (as a restart's first walk), answering
// seconds, entries, resident bytes before, the walk's peak and after it (all in: entries,
// folders, name index and what the walk left on the heap) on one line. The save that follows
// the walk (measured apart, BM_Save) is waited for after the peak is read.
int walkChild(const std::string& tree) {
  auto work = fs::temp_directory_path() / ("tulvo-walk-child-" + std::to_string(::getpid()));
  fs::create_directories(work);
  size_t base = rss();
  double s = 0;
  size_t entries = 0, peak = 0, after = 0;
  {
    FileIndexOptions o;
    o.dataDir = work;
    o.clock = std::make_shared<SystemClock>();
    o.reader = os::makeLinuxDirReader();
    o.settings = [tree] { return FileIndexSettings{{tree}, true}; };
    o.maxFiles = size_t(1) << 30;
    FileIndex ix(std::move(o));
    resetPeak();
    auto t0 = std::chrono::steady_clock::now();
    ix.reindex();
    s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    peak = peakRss();
    ix.waitForSaves();
    entries = ix.getStats().totalFiles;
    after = rss();
    std::error_code ec;
    fs::remove_all(work, ec);
    std::printf("%.6f %zu %zu %zu %zu\n", s, entries, base, peak, after);
    std::fflush(stdout);
    std::_Exit(entries ? 0 : 1);  // the index's teardown is no part of the figure
  }
}

int main(int argc, char** argv) {
  useOneHeap();  // as the program does at start
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a.rfind("--walk-child=", 0) == 0) return walkChild(std::string(a.substr(13)));
    if (a.rfind("--load-child=", 0) != 0) continue;
    FileIndexOptions o;
    o.dataDir = std::string(a.substr(13));
    o.clock = std::make_shared<SystemClock>();
    FileIndex ix(std::move(o));
    size_t base = rss();
    resetPeak();
    auto t0 = std::chrono::steady_clock::now();
    bool ok = ix.load();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%.6f %zu %zu %zu %zu %zu\n", s, ok ? ix.getStats().totalFiles : 0, base, peakRss(),
                rss(), ix.memoryBytes());
    return ok ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
