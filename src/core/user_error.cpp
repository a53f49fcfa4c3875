#include "core/user_error.hpp"

#include <array>

#include "core/i18n.hpp"
#include "core/logger.hpp"
#include "core/textcase.hpp"

namespace tulvo {

namespace {

bool hasAny(std::string_view text, std::initializer_list<std::string_view> parts) {
  for (auto p : parts)
    if (text.find(p) != std::string_view::npos) return true;
  return false;
}

}  // namespace

std::string failedProgram(std::string_view raw) {
  if (!raw.starts_with("start ")) return {};
  std::string_view rest = raw.substr(6);
  size_t colon = rest.find(": ");
  if (colon == std::string_view::npos) return {};
  std::string_view why = rest.substr(colon + 2);
  // ENOENT on Linux; ERROR_FILE_NOT_FOUND and ERROR_PATH_NOT_FOUND on Windows.
  if (!hasAny(why, {"No such file or directory", "(2)", "(3)"})) return {};
  std::string_view program = rest.substr(0, colon);
  size_t slash = program.find_last_of("/\\");
  if (slash != std::string_view::npos) program.remove_prefix(slash + 1);
  return std::string(program);
}

FailureKind classifyFailure(std::string_view raw) {
  std::string l = lowerKeepingInvalid(raw);
  if (!failedProgram(raw).empty()) return FailureKind::notInstalled;
  // libcurl's texts, then WinHTTP's error numbers as win32Error writes them.
  if (hasAny(l, {"resolve host", "resolve proxy", "could not resolve", "network is unreachable",
                 "(12007)", "(12005)"}))
    return FailureKind::offline;
  if (hasAny(l, {"timeout", "timed out", "(12002)"})) return FailureKind::timeout;
  if (hasAny(l, {"ssl", "tls", "certificate", "(12175)", "(12045)", "(12037)", "(12038)", "(12044)",
                 "(12057)"}))
    return FailureKind::secure;
  if (hasAny(l, {"couldn't connect", "connection refused", "connection reset", "empty reply",
                 "recv failure", "send failure", "(12029)", "(12030)", "(12152)"}))
    return FailureKind::unreachable;
  // A client that could not be used at all.
  if (hasAny(l, {"network unavailable", "http: unavailable"})) return FailureKind::offline;
  return FailureKind::other;
}

std::string userFailure(std::string_view component, std::string_view raw) {
  writeLog(kError, "%.*s: %.*s", int(component.size()), component.data(), int(raw.size()),
           raw.data());
  using i18n::Text;
  switch (classifyFailure(raw)) {
    case FailureKind::offline: return i18n::tx(Text::errOffline);
    case FailureKind::unreachable: return i18n::tx(Text::errUnreachable);
    case FailureKind::timeout: return i18n::tx(Text::errTimeout);
    case FailureKind::secure: return i18n::tx(Text::errSecure);
    case FailureKind::notInstalled:
      return i18n::tx(Text::errNotInstalled, {{"program", failedProgram(raw)}});
    case FailureKind::other: break;
  }
  return i18n::tx(Text::errOther);
}

}  // namespace tulvo
