/*
 * Checks the way from a raw error text to what the user reads: classifyFailure picks a kind,
 * failedProgram extracts a program name, and userFailure words the result in the current language.
 */
#include "core/user_error.hpp"

#include <gtest/gtest.h>

#include "core/i18n.hpp"

namespace tulvo {
namespace {

TEST(UserError, RawTextsBecomeKinds) {
  // Differently worded texts for the same trouble must land in one kind. A "start" prefix does not
  // decide alone: "Permission denied" stays other, as do unknown and empty texts.
  struct Case {
    const char* raw;
    FailureKind kind;
  } cases[] = {
      {"http: Couldn't resolve host name", FailureKind::offline},
      {"request to https://x/: The server name or address could not be resolved (12007)",
       FailureKind::offline},
      {"http: Timeout was reached", FailureKind::timeout},
      {"request to https://x/ timed out", FailureKind::timeout},
      {"http: SSL peer certificate or SSH remote key was not OK", FailureKind::secure},
      {"http: Couldn't connect to server", FailureKind::unreachable},
      {"request to https://x/: error (12029)", FailureKind::unreachable},
      {"start pactl: No such file or directory", FailureKind::notInstalled},
      {"start C:\\Tools\\x.exe: The system cannot find the file specified (2)",
       FailureKind::notInstalled},
      {"network unavailable", FailureKind::offline},
      {"start pactl: Permission denied", FailureKind::other},
      {"[json.exception.parse_error.101] parse error", FailureKind::other},
      {"", FailureKind::other},
  };
  for (const auto& c : cases) EXPECT_EQ(classifyFailure(c.raw), c.kind) << c.raw;
  EXPECT_EQ(failedProgram("start /usr/bin/pactl: No such file or directory"), "pactl");
  // The colon after the drive letter must not end the program name, and the folder is cut off at
  // backslashes too.
  EXPECT_EQ(failedProgram("start C:\\Tools\\x.exe: The system cannot find the file specified (2)"),
            "x.exe");
}

TEST(UserError, WordsInThePagesLanguageWithoutTheRawText) {
  EXPECT_EQ(userFailure("test", "http: Couldn't resolve host name"), "No internet connection");
  EXPECT_EQ(userFailure("test", "start pactl: No such file or directory"),
            "pactl is not installed");
  // Comes after the English checks because it switches the language for the lines below.
  i18n::LangScope de(i18n::Lang::de);
  EXPECT_EQ(userFailure("test", "http: Couldn't resolve host name"), "Keine Internetverbindung");
  EXPECT_EQ(userFailure("test", "start pactl: No such file or directory"),
            "pactl ist nicht installiert");
}

}  // namespace
}  // namespace tulvo
