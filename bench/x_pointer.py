"""The pointer of the virtual display, driven through the X server's test extension from this process, so the
moment a press is sent is known to the microsecond (xdotool would add its own start-up to every press)."""

from __future__ import annotations

import ctypes
import ctypes.util
import time

_LEFT_BUTTON = 1
_CURRENT_SCREEN = -1
_NO_DELAY = 0


class XPointer:
    def __init__(self, display_name: str) -> None:
        x11_path, test_path = ctypes.util.find_library("X11"), ctypes.util.find_library("Xtst")
        if x11_path is None or test_path is None:
            raise RuntimeError("libX11 or libXtst is missing")
        self._x = ctypes.CDLL(x11_path)
        self._test = ctypes.CDLL(test_path)
        self._x.XOpenDisplay.restype = ctypes.c_void_p
        self._x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self._x.XFlush.argtypes = [ctypes.c_void_p]
        self._x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self._x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self._test.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                    ctypes.c_ulong]
        self._test.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self._display = self._x.XOpenDisplay(display_name.encode())
        if not self._display:
            raise RuntimeError(f"cannot open display {display_name}")

    def move(self, x: int, y: int) -> None:
        self._test.XTestFakeMotionEvent(self._display, _CURRENT_SCREEN, x, y, _NO_DELAY)
        self._x.XSync(self._display, 0)

    def press(self) -> float:
        """Presses the left button; gives the moment the press was sent, on the system's real-time clock."""
        sent = time.time()
        self._test.XTestFakeButtonEvent(self._display, _LEFT_BUTTON, 1, _NO_DELAY)
        self._x.XFlush(self._display)
        return sent

    def release(self) -> None:
        self._test.XTestFakeButtonEvent(self._display, _LEFT_BUTTON, 0, _NO_DELAY)
        self._x.XSync(self._display, 0)

    def close(self) -> None:
        if self._display:
            self._x.XCloseDisplay(self._display)
            self._display = None
