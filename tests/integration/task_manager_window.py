"""A stand-in task manager for the lock's task-manager scan: a plain top-level window of its own X
connection with the title (and WM_CLASS) given, waiting until it is told to go. With "--delete" it
lists WM_DELETE_WINDOW in WM_PROTOCOLS and exits with 0 when that message comes; without it, only
XKillClient ends it (Xlib then ends the process on the lost connection, with status 1).

Usage: task_manager_window.py DISPLAY TITLE WMCLASS [--delete]. Prints "mapped" once mapped."""
import ctypes
import sys

from desktop import load_x11


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]


class ClassHint(ctypes.Structure):
    _fields_ = [("res_name", ctypes.c_char_p), ("res_class", ctypes.c_char_p)]


def main():
    display, title, wm_class = sys.argv[1:4]
    delete = "--delete" in sys.argv[4:]
    x = load_x11()
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XCreateSimpleWindow.restype = ctypes.c_ulong
    x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                      ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
    x.XStoreName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_char_p]
    x.XSetClassHint.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ClassHint)]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSetWMProtocols.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong), ctypes.c_int]
    x.XMapRaised.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
    dpy = x.XOpenDisplay(display.encode())
    if not dpy:
        sys.exit("cannot open " + display)
    window = x.XCreateSimpleWindow(dpy, x.XDefaultRootWindow(dpy), 200, 200, 300, 200, 0, 0, 0x0000FF)
    x.XStoreName(dpy, window, title.encode())
    hint = ClassHint(wm_class.lower().encode(), wm_class.encode())
    x.XSetClassHint(dpy, window, ctypes.byref(hint))
    wm_delete = x.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
    if delete:
        atoms = (ctypes.c_ulong * 1)(wm_delete)
        x.XSetWMProtocols(dpy, window, atoms, 1)
    x.XMapRaised(dpy, window)
    x.XSync(dpy, 0)
    print("mapped", flush=True)
    event = XEvent()
    while True:
        x.XNextEvent(dpy, ctypes.byref(event))
        if event.type == 33 and event.xclient.data[0] == wm_delete:  # ClientMessage
            print("deleted", flush=True)
            return 0


if __name__ == "__main__":
    sys.exit(main())
