#pragma once
// Process start without a console window. Arguments are always an argument vector: no shell
// string is ever built from a path or a query.
//
// Threads: any thread, concurrently; run() and output() block the caller until the child ends.
// Absent: always present; a program that cannot be started answers an error naming it.
#include <string>
#include <vector>

#include "core/result.hpp"

namespace tulvo::os {

struct ProcessOutput {
  int exitCode = -1;
  std::string output;  // standard output followed by standard error
};

class Spawn {
 public:
  virtual ~Spawn() = default;
  /// Runs `argv` (argv[0] looked up on PATH) and waits for it; answers an error when it cannot
  /// start or ends with a non-zero code.
  virtual Status run(const std::vector<std::string>& argv) = 0;
  /// Starts `argv` detached, without waiting.
  virtual Status start(const std::vector<std::string>& argv) = 0;
  /// Runs `argv`, waits, and answers its combined output (stdout then stderr) and exit code.
  virtual Result<ProcessOutput> output(const std::vector<std::string>& argv) = 0;
  /// Opens a document, folder or URL with the desktop's default handler.
  virtual Status openDefault(const std::string& target) = 0;
};

}  // namespace tulvo::os
