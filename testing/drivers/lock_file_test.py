#!/usr/bin/env python3
"""The lock file pulled out from under a holder: removed, or replaced by a
copy, while a withdrawal holds the account's lock and has read the balance.
Another withdrawal then locks the file that bears the name and goes ahead;
the first must make no change under the file that lost the name, so that no
withdrawal is granted without its money leaving the balance: it takes its
locks anew and is granted after the second, both on the balance and the
page. The first is held still by strace at its second
fsync, once its owed entry is in place and before its account file is
rewritten; skipped (77) without strace. The name is taken by Linux programs
(rm; cp -p and mv).

The same for the Windows programs under Wine, held still by a preloaded
module (strace cannot pick out one call of theirs), and with the name taken
also from inside Wine, by "cmd /c del", which is refused while the lock
file is open. Both withdrawals are granted, one after the other, each way.
Skipped in one line where Wine or the Windows build is missing.

usage: lock_file_test.py --bin BIN_DIR [--windows-bin WINDOWS_BIN_DIR
                                         --stall-at-name MODULE]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import hostile_folder_test as hostile  # folders, accounts, sessions

PAGE = b"<html>\n<body>\n</body>\n</html>\n"
STALL_MS = 3000  # how long the first withdrawal is held still
GRANTED = b"Withdraw Successful"
WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"
WINDOWS_BIN = None
STALL_AT_NAME = None  # the preloaded module that holds a program at a name


def remove(folder):
    subprocess.run(["rm", os.path.join(folder, "zelb.lock")], check=True)


def replace(folder):
    subprocess.run(["cp", "-p", os.path.join(folder, "zelb.lock"), os.path.join(folder, "copy")],
                   check=True)
    subprocess.run(["mv", os.path.join(folder, "copy"), os.path.join(folder, "zelb.lock")],
                   check=True)


def delete_in_wine(folder):
    """"cmd /c del" from inside Wine, which the open lock file refuses."""
    deleted = subprocess.run([WINE, "cmd", "/c", "del", "zelb.lock"], cwd=folder,
                             stdin=subprocess.DEVNULL, capture_output=True,
                             timeout=hostile.TIME_LIMIT)
    assert b"Sharing violation" in deleted.stderr, deleted.stderr


class LinuxTeller:
    """The Linux teller, held still by strace at its second fsync: the
    folder's, once its owed entry is in place."""

    @staticmethod
    def command(held):
        teller = [os.path.join(hostile.BIN, "teller")]
        if not held:
            return teller, None
        return [shutil.which("strace"), "-f", "-o", "/dev/null", "-e", "trace=fsync",
                "-e", "inject=fsync:delay_enter=%d:when=2" % (STALL_MS * 1000)] + teller, None


class WindowsTeller:
    """teller.exe under Wine, whose renames and locks its wineserver makes,
    in the Wine prefix that |environment| names: held still at its look-up
    of the account's temporary name, once its owed entry is in place and
    before the temporary file exists."""

    def __init__(self, environment):
        self.environment = dict(environment)

    def command(self, held):
        teller = [WINE, os.path.join(WINDOWS_BIN, "teller.exe")]
        if not held:
            return teller, self.environment
        return teller, dict(self.environment, LD_PRELOAD=STALL_AT_NAME,
                            ZELB_STALL_NAME=hostile.ACC + ".zb.new",
                            ZELB_STALL_MS=str(STALL_MS))


def withdraw(folder, teller, held=False):
    """A withdrawal of 100 by |teller| in |folder|; |held|: held still
    before its change of the account file."""
    command, environment = teller.command(held)
    return subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, cwd=folder, env=environment)


def screen_of(process, session):
    """The screen, with CR LF line ends read as LF."""
    out, _ = process.communicate(session.encode(), timeout=hostile.TIME_LIMIT)
    return out.replace(b"\r\n", b"\n")


def wait_for(path):
    """Whether |path| appears within the time limit."""
    deadline = time.time() + hostile.TIME_LIMIT
    while not os.path.exists(path):
        if time.time() > deadline:
            return False
        time.sleep(0.01)
    return True


def check_pulled_out(test, first, second, teller, takers, refused=()):
    """In |first| and |second|, one data folder as two machines see it (or
    the same path twice): |teller|'s withdrawal on the first machine held
    before the change of its account file while each of |takers| takes the
    lock file from its name through the second, whose withdrawal then goes
    ahead; the first changes nothing under the lost name, and is granted
    once its hold is made again. For the takers in |refused| the name
    stays."""
    for take_the_name in takers:
        with test.subTest(take_the_name.__name__):
            for name in os.listdir(first):
                os.remove(os.path.join(first, name))
            hostile.write(os.path.join(first, hostile.ACC + ".zb"),
                          hostile.account_text(hostile.ACC, hostile.PWD, hostile.BALANCE))
            hostile.write(os.path.join(first, "log.html"), PAGE, 0o644)
            held = withdraw(first, teller, held=True)
            held.stdin.write(hostile.WITHDRAWAL.encode())
            held.stdin.close()
            # The owed entry is in place while the first is held.
            test.assertTrue(wait_for(os.path.join(first, hostile.ACC + ".owed")))
            lock_file = os.stat(os.path.join(first, "zelb.lock"))
            take_the_name(second)
            second_screen = screen_of(withdraw(second, teller), hostile.WITHDRAWAL)
            first_screen = held.stdout.read().replace(b"\r\n", b"\n")
            held.stdout.close()
            held.wait(timeout=hostile.TIME_LIMIT)
            test.assertIn(GRANTED, second_screen)
            if take_the_name in refused:
                test.assertEqual(os.stat(os.path.join(first, "zelb.lock")).st_ino,
                                 lock_file.st_ino)
            # Refused by the check before its change, the first took its
            # locks anew and was granted after the second.
            test.assertIn(GRANTED, first_screen)
            test.assertEqual(hostile.read(os.path.join(second, hostile.ACC + ".zb"))
                             .replace(b"\r\n", b"\n"),
                             hostile.account_text(hostile.ACC, hostile.PWD,
                                                  hostile.BALANCE - 200))
            page = hostile.read(os.path.join(second, "log.html"))
            test.assertEqual(page.count(b">Withdraw</td>"), 2, page)


def windows_missing():
    """Why the Windows cases cannot run, or None."""
    if not os.access(WINE, os.X_OK) or not os.access(WINESERVER, os.X_OK):
        return "Wine (%s) not installed" % WINE
    if WINDOWS_BIN is None or not os.path.isfile(os.path.join(WINDOWS_BIN, "teller.exe")):
        return "no Windows build given (--windows-bin)"
    if STALL_AT_NAME is None:
        return "no module to hold a program still given (--stall-at-name)"
    return None


class LockFileTest(unittest.TestCase):
    def test_a_holder_whose_lock_file_lost_its_name_makes_no_change(self):
        folder = hostile.Folder(self)
        check_pulled_out(self, folder.work, folder.work, LinuxTeller, (remove, replace))

    def test_under_wine_too(self):
        missing = windows_missing()
        if missing:
            print("Wine cases skipped: " + missing)
            self.skipTest(missing)
        folder = hostile.Folder(self)
        prefix = tempfile.mkdtemp(prefix="lock-file-wine-")
        self.addCleanup(shutil.rmtree, prefix, ignore_errors=True)
        os.environ.update(WINEPREFIX=prefix, WINEDEBUG="-all",
                          WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
        # A server of its own kept running, for the programs in turn: started
        # before wineboot, since one that runs already is not made to stay.
        subprocess.run([WINESERVER, "-p30"], timeout=60, check=True)
        self.addCleanup(subprocess.run, [WINESERVER, "-k"], stderr=subprocess.DEVNULL,
                        timeout=60)
        subprocess.run([WINE, "wineboot", "--init"], stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300,
                       check=True)
        check_pulled_out(self, folder.work, folder.work, WindowsTeller(os.environ),
                         (remove, replace, delete_in_wine), refused=(delete_in_wine,))


def main():
    global WINDOWS_BIN, STALL_AT_NAME
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--windows-bin")
    parser.add_argument("--stall-at-name")
    args, rest = parser.parse_known_args()
    hostile.BIN = os.path.abspath(args.bin)
    WINDOWS_BIN = args.windows_bin and os.path.abspath(args.windows_bin)
    STALL_AT_NAME = args.stall_at_name and os.path.abspath(args.stall_at_name)
    if shutil.which("strace") is None:
        print("skipped: needs strace")
        sys.exit(77)
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
