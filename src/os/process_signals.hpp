#pragma once
// The process's own end: a request to end from outside (logout, kill, Ctrl+C) and a hard crash;
// and the process-wide state that goes with it (stack traces, the environment).
#include <filesystem>
#include <functional>
#include <string>

namespace tulvo::os {

/// From now on the end-of-session requests (SIGTERM, SIGINT, SIGHUP; the console's close and
/// log-off events on Windows) no longer end the process; they are kept for the watcher. Call
/// first thing in main.
void holdTerminationRequests();

/// Starts a thread that calls `onRequest` with the request's name ("SIGTERM", ...) when the first
/// one arrives; later requests are ignored while it runs. The callback ends the process.
void watchTerminationRequests(std::function<void(const std::string&)> onRequest);

/// On a hard crash (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL; an unhandled exception on Windows)
/// appends an ERROR line naming the signal, and the stack, to `logFile` and to standard error,
/// then lets the process end as it would have. Only async-signal-safe calls run in the crash.
void installCrashHandler(const std::filesystem::path& logFile);

/// Removes `name` from the process's environment, so nothing started later inherits it.
void unsetEnvironment(const char* name);

/// The calling thread's stack, one frame a line, at most `maxBytes` bytes. Any thread.
std::string stackTrace(size_t maxBytes = 4096);

}  // namespace tulvo::os
