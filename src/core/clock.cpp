#include "core/clock.hpp"

namespace tulvo {
const Clock& systemClock() {
  static const SystemClock clock;
  return clock;
}
}  // namespace tulvo
