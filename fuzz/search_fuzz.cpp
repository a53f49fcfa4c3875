// Any bytes as a query, a shell link and a desktop entry: answers, never crashes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "os/desktop_entry.hpp"
#include "search/appicon.hpp"
#include "search/search.hpp"

using namespace tulvo;

// Sends one input through the dispatcher, then through the shell link and desktop entry readers.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built on the first input and constant afterwards, so the catalogue is not rebuilt for each
  // one.
  static const search::SearchContext ctx = [] {
    search::SearchContext c;
    c.catalogue = search::Catalogue::build(
        {Item{"Visual Studio Code", "Application", "/a", "app", "app", "", ""},
         Item{"Éclair", "Application", "/b", "app", "app", "", ""}});
    c.engines = std::make_shared<std::vector<search::SearchEngine>>(search::defaultSearchEngines());
    return c;
  }();
  static const search::DispatcherTools tools;
  std::string s(reinterpret_cast<const char*>(data), size);
  auto items = search::dispatch(s, ctx, tools);
  // The result list is capped: 30 items pass, 31 end the run.
  if (items.size() > 30) __builtin_trap();
  (void)search::lnkTargetFromBytes(s);
  if (auto e = os::parseDesktopEntry(s)) (void)os::execArgv(*e, "/x.desktop");
  return 0;
}
