#pragma once
// Registration of a custom URL scheme ("tulvo://") for the current user, so the desktop hands
// such links to the executable as its first argument.
//
// Threads: any thread; registration runs once at start-up, off the page-call path.
//
// Absent: a null capability or a failed registration leaves links of the scheme unhandled; the
// program runs on without them.
#include <string>

#include "core/result.hpp"

namespace tulvo::os {

class UrlScheme {
 public:
  virtual ~UrlScheme() = default;
  /// Makes `exePath` the handler of `scheme` links for the current user, replacing an older
  /// registration (so it follows the executable when it moves).
  virtual Status registerScheme(const std::string& scheme, const std::string& exePath) = 0;
};

}  // namespace tulvo::os
