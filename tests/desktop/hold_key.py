#!/usr/bin/env python3
"""Holds a passive grab of Alt+Space on the root window, as another program would, until killed."""
import ctypes
import sys
import time

x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong,
                       ctypes.c_int, ctypes.c_int, ctypes.c_int]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]

d = x.XOpenDisplay(None)
if not d:
    sys.exit("no display")
MOD1 = 1 << 3
x.XGrabKey(d, x.XKeysymToKeycode(d, 0x20), MOD1, x.XDefaultRootWindow(d), 1, 1, 1)
x.XSync(d, 0)
print("held", flush=True)
while True:
    time.sleep(1)
