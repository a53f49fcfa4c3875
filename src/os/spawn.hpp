#pragma once
// Process start without a console window. Arguments are always an argument vector: no shell
// string is ever built from a path or a query.
//
// Threads: any thread, concurrently; run() and output() block the caller until the child ends.
// Absent: always present; a program that cannot be started answers an error naming it.
#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "core/result.hpp"

namespace tulvo::os {

struct ProcessOutput {
  int exitCode = -1;
  std::string output;  // standard output followed by standard error
};

/// A run whose standard output is collected, for programs the user installed (plugins).
struct CaptureRequest {
  std::vector<std::string> argv;  // argv[0] looked up on PATH unless it names a file
  std::string workDir;            // empty: the launcher's own
  /// Set after the inherited environment, replacing a variable of the same name.
  std::vector<std::pair<std::string, std::string>> env;
  /// Past this the program and everything it started are killed; zero: no limit.
  std::chrono::milliseconds timeout{0};
  /// Output beyond this many bytes is read and dropped, so a chatty program cannot fill memory.
  size_t maxOutput = size_t(16) << 20;
};

struct CaptureResult {
  std::string out;  // standard output only; standard error is discarded
  int exitCode = -1;
  bool timedOut = false;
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
  /// Runs `r.argv` hidden, standard input empty, and collects its standard output until it
  /// closes (or the time limit passes). An error only when the program cannot be started.
  virtual Result<CaptureResult> capture(const CaptureRequest& r) = 0;
  /// The file a bare program name starts (PATH, and PATHEXT on Windows), or "" when none.
  virtual std::string findProgram(const std::string& name) = 0;
};

}  // namespace tulvo::os
