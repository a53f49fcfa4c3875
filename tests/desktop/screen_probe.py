#!/usr/bin/env python3
"""Screen helpers for the colour picker steps.
  screen_probe.py paint RRGGBB   paints the root window one solid colour (24-bit TrueColor)
  screen_probe.py grabbed        exits 0 while another client holds the pointer
"""
import ctypes
import sys

x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XSetWindowBackground.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]
x.XClearWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XGrabPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_uint,
                           ctypes.c_int, ctypes.c_int, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
x.XUngrabPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]

d = x.XOpenDisplay(None)
if not d:
    sys.exit("no display")
root = x.XDefaultRootWindow(d)
cmd = sys.argv[1] if len(sys.argv) > 1 else ""
if cmd == "paint":
    x.XSetWindowBackground(d, root, int(sys.argv[2], 16))
    x.XClearWindow(d, root)
    x.XSync(d, 0)
    x.XCloseDisplay(d)
elif cmd == "grabbed":
    GRAB_SUCCESS, ALREADY_GRABBED, BUTTON_PRESS_MASK, GRAB_MODE_ASYNC = 0, 1, 1 << 2, 1
    r = x.XGrabPointer(d, root, 0, BUTTON_PRESS_MASK, GRAB_MODE_ASYNC, GRAB_MODE_ASYNC, 0, 0, 0)
    if r == GRAB_SUCCESS:
        x.XUngrabPointer(d, 0)
    x.XSync(d, 0)
    x.XCloseDisplay(d)
    sys.exit(0 if r == ALREADY_GRABBED else 1)
else:
    sys.exit(__doc__)
