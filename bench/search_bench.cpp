// Free-text search over a catalogue of 3,000 program names, one call per keystroke.
// Reports p50/p99 per keystroke for the catalogue ranking alone and for the whole dispatcher.
// `--dump-names=FILE --dump-queries=FILE` writes the same names and keystrokes for bench/search.sh.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <random>
#include <set>

#include "search/search.hpp"

using namespace tulvo;
using namespace tulvo::search;

namespace {

// Generates a repeatable catalogue of program names and a list of growing query prefixes, then
// times a search call on one prefix after another. Data turns the names into catalogue items once,
// and its search context points at that same catalogue, so both benchmarks work on identical
// entries. perKeystroke() does the timing for both and differs only in the call it is given.
// main() either writes the generated lists to files and stops, or runs the benchmarks.
std::vector<std::string> makeNames() {
  static const char* vendors[] = {"Adobe",    "Microsoft", "Google",  "Mozilla", "JetBrains",
                                  "Autodesk", "Oracle",    "Valve",   "Apple",   "Corel",
                                  "Zoom",     "Slack",     "Blender", "GNU",     "KDE",
                                  "Gnome",    "Epic",      "Unity",   "Nvidia",  "Intel",
                                  "AMD",      "Logitech",  "Canon",   "HP",      "Dell"};
  static const char* products[] = {
      "Studio",        "Office",    "Chrome",   "Firefox",   "Photoshop", "Illustrator",
      "Code",          "Terminal",  "Editor",   "Player",    "Viewer",    "Manager",
      "Designer",      "Monitor",   "Recorder", "Converter", "Browser",   "Mail",
      "Calendar",      "Notes",     "Music",    "Video",     "Camera",    "Maps",
      "Drive",         "Sync",      "Backup",   "Scanner",   "Printer",   "Remote Desktop",
      "Visual Studio", "Workbench", "Launcher", "Toolbox"};
  static const char* suffixes[] = {"",           " Pro",     " 2024", " Beta",       " Lite",
                                   " Community", " Preview", " X",    " Enterprise", " Portable",
                                   " 64-bit",    " Classic"};
  std::mt19937 rng(42);
  std::set<std::string> seen;
  std::vector<std::string> out;
  // The tables allow 25 * 34 * 12 = 10,200 combinations, so repeats are likely among 3,000 draws;
  // the loop counts accepted names, not draws.
  while (out.size() < 3000) {
    std::string n = std::string(vendors[rng() % std::size(vendors)]) + " " +
                    products[rng() % std::size(products)] + suffixes[rng() % std::size(suffixes)];
    // A repeated name gets the current count as a suffix: with 120 names held, a second "Adobe
    // Studio Pro" becomes "Adobe Studio Pro 120". Should that be taken too, the insert fails and
    // the loop draws again.
    if (seen.count(n)) n += " " + std::to_string(out.size());
    if (seen.insert(n).second) out.push_back(n);
  }
  return out;
}

std::vector<std::string> makeQueries() {
  std::vector<std::string> out;
  for (const char* word : {"visual studio code", "chrome", "photoshop", "terminal", "rdp", "vsc",
                           "zzz nothing", "mail", "adobe illustrator pro", "backup"}) {
    std::string w = word;
    // Each prefix stands for the text after one more key: "rdp" gives "r", "rd" and "rdp". The ten
    // words make 89 queries, some ending in a space, such as "visual ".
    for (size_t n = 1; n <= w.size(); ++n) out.push_back(w.substr(0, n));
  }
  return out;
}

struct Data {
  std::vector<std::string> names = makeNames();
  std::vector<std::string> queries = makeQueries();
  std::shared_ptr<const Catalogue> cat;
  SearchContext ctx;
  DispatcherTools tools;
  Data() {
    std::vector<Item> items;
    for (const auto& n : names)
      items.push_back(Item{n, "Application", "/apps/" + n + ".desktop", "app", "app", "", ""});
    cat = Catalogue::build(std::move(items));
    ctx.catalogue = cat;
    ctx.engines = std::make_shared<std::vector<SearchEngine>>(defaultSearchEngines());
  }
};

const Data& data() {
  static Data d;
  return d;
}

template <class F>
void perKeystroke(benchmark::State& state, F&& call) {
  // Fetching the data here builds it before the loop, so the first sample does not include the
  // setup.
  const auto& d = data();
  std::vector<double> us;
  size_t i = 0;
  for (auto _ : state) {
    const std::string& q = d.queries[i++ % d.queries.size()];
    auto t0 = std::chrono::steady_clock::now();
    auto out = call(q);
    // The clock stops before out is destroyed, so freeing the results is not part of the sample.
    auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(out);
    us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  std::sort(us.begin(), us.end());
  // The indexing below needs at least one sample; with 200, p50 is index 100 and p99 is index 198.
  if (!us.empty()) {
    state.counters["p50_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
  }
}

void BM_CatalogueKeystroke(benchmark::State& state) {
  perKeystroke(state,
               [](const std::string& q) { return fuzzySearch(*data().cat, q, 12, nullptr); });
}
void BM_DispatchKeystroke(benchmark::State& state) {
  perKeystroke(state, [](const std::string& q) { return dispatch(q, data().ctx, data().tools); });
}
BENCHMARK(BM_CatalogueKeystroke);
BENCHMARK(BM_DispatchKeystroke);

}  // namespace

int main(int argc, char** argv) {
  bool dumped = false;
  for (int i = 1; i < argc; ++i) {
    // The flag includes its "=", so whatever follows the matched prefix is the output path; an
    // argument that does not match is left alone.
    auto dump = [&](const char* flag, const std::vector<std::string>& lines) {
      size_t n = std::strlen(flag);
      if (std::strncmp(argv[i], flag, n) != 0) return;
      std::ofstream f(argv[i] + n);
      for (const auto& l : lines) f << l << '\n';
      dumped = true;
    };
    dump("--dump-names=", data().names);
    dump("--dump-queries=", data().queries);
  }
  // Leaving before the benchmark library starts means a dump never runs a benchmark, even when
  // benchmark flags are given too.
  if (dumped) return 0;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
