// The process's own end on Windows: the console's Ctrl+C, close, log-off and shutdown events
// are held for one watcher thread, and an unhandled exception is logged with its stack before
// the process ends as it would have.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "os/process_signals.hpp"
#include "os/win32/win32_os.hpp"

namespace tulvo::os {
namespace {

HANDLE gRequest = nullptr;  // signalled by the first request
std::atomic<DWORD> gRequestType{0};

BOOL WINAPI onConsoleEvent(DWORD type) {
  DWORD none = 0;
  gRequestType.compare_exchange_strong(none, type + 1);
  SetEvent(gRequest);
  // Close, log-off and shutdown end the process once this returns: give the watcher time.
  if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT)
    Sleep(5000);
  return TRUE;
}

const char* requestName(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT: return "CTRL_C";
    case CTRL_BREAK_EVENT: return "CTRL_BREAK";
    case CTRL_CLOSE_EVENT: return "CTRL_CLOSE";
    case CTRL_LOGOFF_EVENT: return "CTRL_LOGOFF";
    default: return "CTRL_SHUTDOWN";
  }
}

wchar_t gLogPath[MAX_PATH + 1];

std::string frames(void** at, USHORT n, size_t maxBytes) {
  std::string out;
  for (USHORT i = 0; i < n; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "#%u %p\n", unsigned(i), at[i]);
    if (out.size() + std::strlen(line) > maxBytes) break;
    out += line;
  }
  return out;
}

LONG WINAPI onCrash(EXCEPTION_POINTERS* info) {
  void* at[32];
  USHORT n = CaptureStackBackTrace(0, 32, at, nullptr);
  char head[160];
  SYSTEMTIME t;
  GetLocalTime(&t);
  std::snprintf(head, sizeof head,
                "[%04u-%02u-%02u %02u:%02u:%02u.%03u] ERROR: crash: exception 0x%08lX at %p\n",
                t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds,
                info ? info->ExceptionRecord->ExceptionCode : 0UL,
                info ? info->ExceptionRecord->ExceptionAddress : nullptr);
  std::string text = head + frames(at, n, 4096);
  HANDLE f = CreateFileW(gLogPath, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD done = 0;
  if (f != INVALID_HANDLE_VALUE) {
    WriteFile(f, text.data(), DWORD(text.size()), &done, nullptr);
    CloseHandle(f);
  }
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(), DWORD(text.size()), &done, nullptr);
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void holdTerminationRequests() {
  if (gRequest) return;
  gRequest = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

void watchTerminationRequests(std::function<void(const std::string&)> onRequest) {
  if (!gRequest) return;
  std::thread([onRequest = std::move(onRequest)] {
    WaitForSingleObject(gRequest, INFINITE);
    onRequest(requestName(gRequestType.load() - 1));
  }).detach();
}

void installCrashHandler(const std::filesystem::path& logFile) {
  std::wstring p = logFile.wstring();
  wcsncpy(gLogPath, p.c_str(), MAX_PATH);
  SetUnhandledExceptionFilter(onCrash);
}

void unsetEnvironment(const char* name) {
  _putenv_s(name, "");  // the C runtime's copy
  SetEnvironmentVariableW(widen(name).c_str(), nullptr);
}

std::string stackTrace(size_t maxBytes) {
  void* at[64];
  USHORT n = CaptureStackBackTrace(1, 64, at, nullptr);
  return frames(at, n, maxBytes);
}

}  // namespace tulvo::os
