// Feeds arbitrary bytes to the calculator and the quick-math phrases: no crash, no unbounded
// recursion, and an answer only when the evaluation succeeded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/calc.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  tulvo::CalcValue v = tulvo::evalExpr(text);
  if (!v.error.empty() && v.value != 0) std::abort();
  auto answer = tulvo::tryCalc(text);
  if (answer && answer->empty()) std::abort();
  auto quick = tulvo::tryQuickMath(text);
  if (quick && (quick->result.empty() || quick->description.empty())) std::abort();
  return 0;
}
