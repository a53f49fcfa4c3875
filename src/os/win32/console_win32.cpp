// The program is a window program, so it starts without a console. The command-line options
// print: they write to the handles they were given (a pipe, a file) or, when they have none, to
// the console of the program that started them, if it has one.
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "os/win32/win32_os.hpp"

namespace tulvo::os {
namespace {

bool usable(DWORD which) {
  HANDLE h = GetStdHandle(which);
  return h && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

}  // namespace

void attachParentConsole() {
  const bool in = usable(STD_INPUT_HANDLE), out = usable(STD_OUTPUT_HANDLE),
             err = usable(STD_ERROR_HANDLE);
  if (out && err) return;  // the C runtime already writes where the caller reads
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;  // started from Explorer: nobody reads
  if (!out && std::freopen("CONOUT$", "w", stdout))
    SetStdHandle(STD_OUTPUT_HANDLE, HANDLE(_get_osfhandle(_fileno(stdout))));
  if (!err && std::freopen("CONOUT$", "w", stderr))
    SetStdHandle(STD_ERROR_HANDLE, HANDLE(_get_osfhandle(_fileno(stderr))));
  if (!in && std::freopen("CONIN$", "r", stdin))
    SetStdHandle(STD_INPUT_HANDLE, HANDLE(_get_osfhandle(_fileno(stdin))));
}

}  // namespace tulvo::os
