#!/usr/bin/env python3
"""Checks the include rules of the folders and exits non-zero on any breach:

- common/, the platform interfaces (platform/*.h) and the core folders (proj/core, manager/core)
  include no Qt header, no OS header and no Asio: they are plain C++ the fakes can stand in for;
  common/net, the network pieces both programs share, may use Asio and sits beside the net layers;
- Qt is included only by the Qt interfaces (proj/ui, manager/ui), the platform implementations and
  the programs' main files; Win32 headers only by platform/win32 and the Win32 interface
  (proj/win32ui) and the Windows main files;
- a layer includes only itself and the layers below it (common < platform interfaces < core < net
  < app < the interfaces); platform/linux, platform/win32 and platform/fake include neither each
  other nor anything above; linux/x11 and linux/dbus may use linux/ but not each other;
- inside the cores each concern folder uses only the concerns below it (for example remote/ never
  reaches the lock: the lock takes its commands from remote/'s command queue); inside the Qt
  interface the tray may use the lock screen and the dialogs, the lock screen the dialogs, and all
  three the shared widgets; the browser module uses nothing of the program but its interface;
- the lock's watchdog uses only its own decisions (hardening) and the logs of the core;
- the manager's core and controller (manager/core, manager/app) read and write files only through
  the FileSystem seam (no <fstream>, no <filesystem>) and hold no OS code: no OS header, no
  `#if _WIN32`, no concrete platform class, the headless mode's platform services (its composition
  root) aside.

Usage: scripts/check-layering.py [source root]   (default: the checkout this script is in)
A file in a folder that has no rules is a breach too: a new folder needs its line here.
"""
import os
import re
import sys

IFACE = "platform:iface"

# The concerns of the locker's core, each with the concerns it may use (besides itself).
PROJ_CORE = {
    "logs": set(),
    "options": {"settings"},
    "settings": set(),
    "entry": {"settings", "logs"},
    "hardening": {"settings", "logs"},
    "idle": {"settings", "logs"},
    "deploy": {"settings", "logs"},
    "remote": {"settings", "logs"},
    "layout": {"remote", "settings", "logs"},
    "lock": {"layout", "remote", "hardening", "idle", "deploy", "entry", "settings", "logs"},
}
# The concerns of the manager's core.
MANAGER_CORE = {
    "settings": set(),
    "trust": set(),
    "commands": {"settings"},
    "inventory": {"commands", "settings"},
    "web": {"inventory", "commands", "settings", "trust"},
}
# The parts of the locker's Qt interface.
PROJ_QT = {
    "widgets": set(),
    "dialogs": {"widgets"},
    "lockscreen": {"dialogs", "widgets"},
    "tray": {"lockscreen", "dialogs", "widgets"},
}
# The parts of the manager's controller.
MANAGER_APP = {
    "service": set(),
    "headless": {"service"},
    "desktop": {"service", "headless"},
}


def folders(prefix, table):
    return {f"{prefix}/{name}" for name in table}


ALL_PROJ_CORE = folders("proj/core", PROJ_CORE)
ALL_MANAGER_CORE = folders("manager/core", MANAGER_CORE)
ALL_MANAGER_APP = folders("manager/app", MANAGER_APP)
PROJ_BELOW_UI = {"common", "common/net", IFACE, "proj/net", "proj/app"} | ALL_PROJ_CORE
LINUX = {"platform/linux", "platform/linux/x11", "platform/linux/dbus"}

# Layer of a source file by its folder; the longest matching prefix wins.
LAYERS = {
    "common/": "common",
    "common/net/": "common/net",
    "platform/linux/": "platform/linux",
    "platform/linux/x11/": "platform/linux/x11",
    "platform/linux/dbus/": "platform/linux/dbus",
    "platform/fake/": "platform/fake",
    "platform/win32/": "platform/win32",
    "platform/": IFACE,
    "proj/net/": "proj/net",
    "proj/app/": "proj/app",
    "proj/ui/browser/": "proj/ui/browser",
    "proj/win32ui/": "proj/win32ui",
    "proj/watchdog/": "proj/watchdog",
    "proj/watchdog/win32/": "proj/watchdog/win32",
    "proj/main.cpp": "proj/main",
    "proj/WinMain.cpp": "proj/main",
    "manager/net/": "manager/net",
    "manager/ui/": "manager/ui",
    "manager/win32ui/": "manager/win32ui",
    "manager/main.cpp": "manager/main",
}
LAYERS.update({f"{name}/": name for name in ALL_PROJ_CORE | ALL_MANAGER_CORE | ALL_MANAGER_APP})
LAYERS.update({f"proj/ui/{name}/": f"proj/ui/{name}" for name in PROJ_QT})
# Folders that hold files of no layer of their own: a file directly in them is in the wrong place.
CONTAINERS = {"proj/core/", "proj/ui/", "manager/core/", "manager/app/"}

# What each layer may include (project headers, by the included file's layer).
BELOW = {
    "common": {"common", IFACE},
    "common/net": {"common", IFACE, "common/net"},
    IFACE: {"common", IFACE},
    "platform/linux": {"common", IFACE, "platform/linux"},
    "platform/linux/x11": {"common", IFACE, "platform/linux", "platform/linux/x11"},
    "platform/linux/dbus": {"common", IFACE, "platform/linux", "platform/linux/dbus"},
    "platform/fake": {"common", IFACE, "platform/fake"},
    "platform/win32": {"common", IFACE, "platform/win32"},
    "proj/net": {"common", "common/net", IFACE, "proj/net"} | ALL_PROJ_CORE,
    "proj/app": {"common", "common/net", IFACE, "proj/net", "proj/app"} | ALL_PROJ_CORE,
    # the browser module: Qt and its interface (proj/ui/lockscreen/BrowserEngine.h, see FILES)
    "proj/ui/browser": {"proj/ui/browser"},
    "proj/win32ui": PROJ_BELOW_UI | {"platform/win32", "proj/win32ui"},
    "proj/watchdog": {"common", IFACE, "proj/watchdog", "proj/core/hardening", "proj/core/logs"},
    # the Windows watchdog: its decisions, and the Win32 services for the pipe's name and the start
    "proj/watchdog/win32": {"common", IFACE, "proj/watchdog/win32", "proj/core/hardening", "proj/core/logs",
                            "platform/win32"},
    "proj/main": None,  # the program's wiring sees everything of its program
    "manager/net": {"common", "common/net", IFACE, "manager/net"} | ALL_MANAGER_CORE,
    # the headless mode's platform services, Linux or Windows (headless/HeadlessPlatform.cpp)
    "manager/ui": {"common", "common/net", IFACE, "manager/net", "manager/ui"} | LINUX | ALL_MANAGER_CORE
    | ALL_MANAGER_APP,
    "manager/win32ui": {"common", "common/net", IFACE, "platform/win32", "manager/net", "manager/win32ui"}
    | ALL_MANAGER_CORE | ALL_MANAGER_APP,
    "manager/main": None,
}
for name, uses in PROJ_CORE.items():
    BELOW[f"proj/core/{name}"] = {"common", IFACE, f"proj/core/{name}"} | folders("proj/core", uses)
for name, uses in MANAGER_CORE.items():
    BELOW[f"manager/core/{name}"] = {"common", IFACE, f"manager/core/{name}"} | folders("manager/core", uses)
for name, uses in MANAGER_APP.items():
    BELOW[f"manager/app/{name}"] = ({"common", "common/net", IFACE, "manager/net", f"manager/app/{name}"}
                                    | ALL_MANAGER_CORE | folders("manager/app", uses))
for name, uses in PROJ_QT.items():
    BELOW[f"proj/ui/{name}"] = PROJ_BELOW_UI | LINUX | {f"proj/ui/{name}"} | folders("proj/ui", uses)

# Single headers a layer may include beyond its rules.
FILES = {
    "proj/ui/browser": {"proj/ui/lockscreen/BrowserEngine.h"},
}
# Composition roots inside a layer: they choose the concrete platform classes (Linux or Windows).
ROOT_FILES = {"manager/app/headless/HeadlessPlatform.cpp"}
ROOT_MAY_USE = {"platform/linux", "platform/win32"}

PLAIN = {"common", IFACE} | ALL_PROJ_CORE | ALL_MANAGER_CORE
# Layers that reach files only through the FileSystem seam and hold no OS code (no OS header, no
# platform conditional) outside their composition roots.
SEAMED = ALL_MANAGER_CORE | ALL_MANAGER_APP
# The web console's page files are still read directly (its own folder follows).
STREAM_FILES = {"manager/app/service/ServiceWebHost.cpp"}
FILE_HEADER = re.compile(r"^(fstream|filesystem)$")
PLATFORM_IF = re.compile(r"^\s*#\s*(if|ifdef|ifndef|elif)\b.*\b_WIN32\b")
QT_ALLOWED = {"manager/ui", "proj/main", "manager/main", "proj/ui/browser"} | LINUX | folders("proj/ui", PROJ_QT)
WIN32_ALLOWED = {"platform/win32", "proj/win32ui", "proj/watchdog/win32", "manager/win32ui", "proj/main", "manager/main"}
# The hash's crypto provider keeps both of its forms in its own file.
WIN32_FILES = {"common/Hash.cpp"}

QT_HEADER = re.compile(r"^(Q[A-Za-z0-9]*|Qt[A-Za-z0-9]*/.*|q[a-z0-9_]*\.h)$")
WIN32_HEADER = re.compile(r"^(windows\.h|winsock2\.h|ws2tcpip\.h|shellapi\.h|shlobj\.h|commctrl\.h|wincrypt\.h"
                          r"|bcrypt\.h|iphlpapi\.h|tlhelp32\.h|sddl\.h|aclapi\.h|dbt\.h|wtsapi32\.h|winhttp\.h"
                          r"|exdisp\.h|mshtml\.h|wincodec\.h|powrprof\.h|taskschd\.h|lm\.h)$", re.IGNORECASE)
OS_HEADER = re.compile(
    r"^(unistd\.h|fcntl\.h|dirent\.h|poll\.h|pthread\.h|dlfcn\.h|signal\.h|pwd\.h|grp\.h|termios\.h"
    r"|spawn\.h|ifaddrs\.h|netdb\.h|syslog\.h|sys/.*|linux/.*|X11/.*|netinet/.*|arpa/.*|net/.*"
    r"|boost/asio.*|boost/beast.*|dbus/.*|glib.*|gio/.*)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_of(path):
    best = None
    for prefix, layer in LAYERS.items():
        if path.startswith(prefix) and (best is None or len(prefix) > len(best[0])):
            best = (prefix, layer)
    if best and best[1] == IFACE and "/" in path[len("platform/"):]:
        return None  # a platform folder without rules of its own
    return best[1] if best else None


def misplaced(path):
    """A source file directly in a folder of concern folders, or in a concern folder not listed."""
    for container in CONTAINERS:
        if path.startswith(container):
            rest = path[len(container):]
            if "/" not in rest:
                return f"{path}: a file of no concern (put it into one of the folders of {container})"
            if layer_of(path) is None or not layer_of(path).startswith(container.rstrip("/")):
                return f"{path}: the folder {container}{rest.split('/')[0]}/ has no rules in scripts/check-layering.py"
    return None


def check(root):
    breaches = []
    for top in ("common", "platform", "proj", "manager"):
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in files:
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")
                wrong = misplaced(path)
                if wrong:
                    breaches.append(wrong)
                    continue
                layer = layer_of(path)
                if layer is None:
                    continue
                with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, start=1):
                        seamed = layer in SEAMED and path not in ROOT_FILES
                        if seamed and PLATFORM_IF.match(line):
                            breaches.append(f"{path}:{number}: {layer} tests _WIN32 (OS code belongs in platform/)")
                            continue
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        kind, header = m.groups()
                        where = f"{path}:{number}: {layer} includes {header}"
                        if kind == "<":
                            if seamed and FILE_HEADER.match(header) and path not in STREAM_FILES:
                                breaches.append(where + " (files go through platform/FileSystem.h)")
                            elif seamed and OS_HEADER.match(header) and not header.startswith("boost/"):
                                breaches.append(where + " (an OS header outside platform/)")
                            elif QT_HEADER.match(header) and layer not in QT_ALLOWED:
                                breaches.append(where + " (Qt outside the Qt interfaces and the platform layers)")
                            elif WIN32_HEADER.match(header) and layer not in WIN32_ALLOWED and path not in WIN32_FILES:
                                breaches.append(where + " (a Win32 header outside platform/win32 and the Win32 interface)")
                            elif OS_HEADER.match(header) and layer in PLAIN:
                                breaches.append(where + " (an OS header in plain C++)")
                            continue
                        target = layer_of(header)
                        allowed = BELOW[layer]
                        if target is None or allowed is None or header in FILES.get(layer, ()):
                            continue
                        if path in ROOT_FILES and target in ROOT_MAY_USE:
                            continue
                        if target not in allowed:
                            breaches.append(where + f" (a {target} header)")
    return breaches


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    breaches = check(root)
    for breach in breaches:
        print(breach)
    if breaches:
        print(f"layering: {len(breaches)} breach(es)")
        return 1
    print("layering: clean")
    return 0


if __name__ == "__main__":
    sys.exit(main())
