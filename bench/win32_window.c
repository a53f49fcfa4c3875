/* The peer of the Windows window-start figure: the least a Win32 launcher does, one top-level
 * window of the launcher's size, shown at once.
 *   win32_window.exe   (cross-built by bench/win_window_start.sh, run under Wine) */
#include <windows.h>

static LRESULT CALLBACK proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcW(w, m, wp, lp);
}

int WINAPI wWinMain(HINSTANCE inst, HINSTANCE prev, PWSTR cmd, int show) {
  (void)prev, (void)cmd;
  WNDCLASSW wc = {0};
  wc.lpfnWndProc = proc;
  wc.hInstance = inst;
  wc.lpszClassName = L"MinimalWindow";
  wc.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
  RegisterClassW(&wc);
  HWND w = CreateWindowExW(WS_EX_TOPMOST, L"MinimalWindow", L"Minimal window", WS_POPUP,
                           CW_USEDEFAULT, CW_USEDEFAULT, 750, 520, NULL, NULL, inst, NULL);
  ShowWindow(w, show ? show : SW_SHOW);
  UpdateWindow(w);
  MSG msg;
  while (GetMessageW(&msg, NULL, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
