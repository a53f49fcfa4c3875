#pragma once
// What a failure row tells the user: the kind of failure in their words and their language,
// while the system's own text ("http: Couldn't resolve host name", "start pactl: No such file
// or directory") goes to the log, where it helps, and never into the row.
#include <string>
#include <string_view>

namespace tulvo {

enum class FailureKind {
  offline,       // the host name could not be resolved, or no network route
  unreachable,   // the host refused or dropped the connection
  timeout,       // no answer in time
  secure,        // TLS or certificate failure
  notInstalled,  // a program to start does not exist
  other,
};

/// The kind of a raw error text from the HTTP clients (libcurl, WinHTTP) or a process start.
FailureKind classifyFailure(std::string_view raw);

/// The user's words for `raw` in this thread's language; logs "<component>: <raw>" as an error.
std::string userFailure(std::string_view component, std::string_view raw);

/// The program a failed start names ("start pactl: No such file …" → "pactl"); empty otherwise.
std::string failedProgram(std::string_view raw);

}  // namespace tulvo
