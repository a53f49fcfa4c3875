// Stands in for the fallback's browser: writes its command line to TULVO_FAKE_BROWSER_LOG and
// shows one top-level window titled like the page ("Tulvo") until it is closed.
#include <windows.h>

#include <cstdio>

int wmain() {
  wchar_t log[MAX_PATH];
  if (GetEnvironmentVariableW(L"TULVO_FAKE_BROWSER_LOG", log, MAX_PATH)) {
    if (FILE* f = _wfopen(log, L"w, ccs=UTF-8")) {
      fputws(GetCommandLineW(), f);
      fclose(f);
    }
  }
  HWND w = CreateWindowExW(0, L"STATIC", L"Tulvo", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 750,
                           520, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!w) return 1;
  MSG m;
  while (IsWindow(w) && GetMessageW(&m, nullptr, 0, 0) > 0) {
    if (m.message == WM_CLOSE ||
        (m.hwnd == w && m.message == WM_SYSCOMMAND && m.wParam == SC_CLOSE))
      break;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  return 0;
}
