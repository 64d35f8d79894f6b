#!/usr/bin/env python3
# Prints the window that X window $1 belongs to (its WM_TRANSIENT_FOR, as its
# owner sets it), or 0 when it belongs to none.
import ctypes
import sys

x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XGetTransientForHint.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong)]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

display = x11.XOpenDisplay(None)
if not display:
    sys.exit("no display")
owner = ctypes.c_ulong(0)
if not x11.XGetTransientForHint(display, int(sys.argv[1]), ctypes.byref(owner)):
    owner.value = 0
print(owner.value)
x11.XCloseDisplay(display)
