"""The layering check refuses files in the wrong folder and includes across the rules; a tree that
keeps them is clean."""
import importlib.util
import os
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
LOADER = importlib.util.spec_from_file_location("check_layering", os.path.join(HERE, "..", "..", "scripts",
                                                                              "check-layering.py"))
layering = importlib.util.module_from_spec(LOADER)
LOADER.loader.exec_module(layering)


class LayeringCheckTest(unittest.TestCase):
    def tree(self, files):
        root = tempfile.mkdtemp(prefix="layering-")
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        return root

    def breaches(self, files):
        return layering.check(self.tree(files))

    def test_allowed_includes_are_clean(self):
        self.assertEqual([], self.breaches({
            "proj/core/remote/CommandQueue.h": "#pragma once\n",
            "proj/core/lock/LockSession.cpp": '#include "proj/core/remote/CommandQueue.h"\n',
            "proj/ui/tray/Tray.cpp": '#include <QWidget>\n#include "proj/ui/lockscreen/TfrmMain.h"\n',
            "proj/ui/browser/View.cpp": '#include "proj/ui/lockscreen/BrowserEngine.h"\n',
            "proj/win32ui/LockWindow.cpp": '#include <windows.h>\n#include "proj/core/lock/LockShell.h"\n',
            "manager/app/headless/Headless.cpp": '#include "manager/app/service/ManagerService.h"\n',
            # the headless mode's composition root picks the Linux or the Windows services
            "manager/app/headless/HeadlessPlatform.cpp": ('#if defined(_WIN32)\n#include "platform/win32/Win32Clock.h"\n'
                                                          '#else\n#include "platform/linux/LinuxClock.h"\n#endif\n'),
        }))

    def test_each_wrong_place_is_refused(self):
        cases = {
            # remote/ reaches the lock only through the command queue
            "proj/core/remote/Handler.cpp": ('#include "proj/core/lock/LockSession.h"\n', "a proj/core/lock header"),
            # a file directly in a folder of concern folders
            "proj/core/Stray.cpp": ("", "a file of no concern"),
            # a concern folder nobody gave rules
            "proj/core/misc/Thing.cpp": ("", "has no rules"),
            # the dialogs do not reach up into the lock screen
            "proj/ui/dialogs/Options.cpp": ('#include "proj/ui/lockscreen/TfrmMain.h"\n',
                                            "a proj/ui/lockscreen header"),
            # the browser module sees nothing of the program but its interface
            "proj/ui/browser/View.cpp": ('#include "proj/ui/lockscreen/TfrmMain.h"\n', "a proj/ui/lockscreen header"),
            # OS code only in the platform layers and the interfaces
            "proj/app/Timer.cpp": ("#include <windows.h>\n", "a Win32 header"),
            "proj/core/idle/Idle.cpp": ("#include <unistd.h>\n", "an OS header in plain C++"),
            "proj/core/lock/Panel.cpp": ("#include <QWidget>\n", "Qt outside"),
            # the Win32 interface does not use the Linux services, nor the Qt interface
            "proj/win32ui/Tray.cpp": ('#include "proj/ui/tray/TfrmBrivak.h"\n', "a proj/ui/tray header"),
            "proj/win32ui/Grab.cpp": ('#include "platform/linux/x11/X11InputGuard.h"\n', "a platform/linux/x11 header"),
            # the service does not depend on its headless front end
            "manager/app/service/Service.cpp": ('#include "manager/app/headless/Headless.h"\n',
                                                "a manager/app/headless header"),
            # the manager's core and controller reach files through the FileSystem seam alone
            "manager/app/service/Status.cpp": ("#include <fstream>\n", "files go through platform/FileSystem.h"),
            "manager/core/inventory/Scan.cpp": ("#include <filesystem>\n", "files go through platform/FileSystem.h"),
            # ... and hold no OS code: no platform conditional, no OS header, no concrete platform class
            "manager/app/service/Path.cpp": ("#if defined(_WIN32)\n#endif\n", "tests _WIN32"),
            "manager/app/service/Spawn.cpp": ("#include <unistd.h>\n", "an OS header outside platform/"),
            "manager/app/headless/Headless.cpp": ('#include "platform/linux/LinuxFileSystem.h"\n',
                                                  "a platform/linux header"),
            # the watchdog uses its own decisions, not the lock's
            "proj/watchdog/main.cpp": ('#include "proj/core/lock/LockSession.h"\n', "a proj/core/lock header"),
        }
        for path, (text, reason) in cases.items():
            with self.subTest(path=path):
                found = self.breaches({path: text})
                self.assertEqual(1, len(found), found)
                self.assertIn(reason, found[0])

    def test_the_tree_itself_is_clean(self):
        self.assertEqual([], layering.check(os.path.join(HERE, "..", "..")))


if __name__ == "__main__":
    unittest.main()
