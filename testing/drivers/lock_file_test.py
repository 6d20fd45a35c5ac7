#!/usr/bin/env python3
"""The lock file pulled out from under a holder: removed, or replaced by a
copy, while a withdrawal holds the account's lock and has read the balance.
Another withdrawal then locks the file that bears the name and goes ahead;
the first must make no change, so that no withdrawal is granted without its
money leaving the balance. The first is held still by strace at its first
fsync after its owed entry is in place (the folder's, before the account
file's rewrite starts); skipped (77) without strace.

usage: lock_file_test.py --bin BIN_DIR
"""

import argparse
import os
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hostile_folder_test as hostile  # noqa: E402  (folders, accounts, sessions)

PAGE = b"<html>\n<body>\n</body>\n</html>\n"
STALL = 1500000  # microseconds that the first withdrawal is held at its fsync
GRANTED = b"Withdraw Successful"


def remove(folder):
    os.remove(folder.path("zelb.lock"))


def replace(folder):
    shutil.copy2(folder.path("zelb.lock"), folder.path("copy"))
    os.rename(folder.path("copy"), folder.path("zelb.lock"))


class LockFileTest(unittest.TestCase):
    def test_a_holder_whose_lock_file_lost_its_name_makes_no_change(self):
        for take_the_name in (remove, replace):
            with self.subTest(take_the_name.__name__):
                folder = hostile.Folder(self)
                hostile.write(folder.path("log.html"), PAGE, 0o644)
                strace = [shutil.which("strace"), "-f", "-o", "/dev/null", "-e", "trace=fsync",
                          "-e", "inject=fsync:delay_enter=%d:when=2" % STALL]
                first = subprocess.Popen(strace + [os.path.join(hostile.BIN, "teller")],
                                         stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                         stderr=subprocess.DEVNULL, cwd=folder.work)
                first.stdin.write(hostile.WITHDRAWAL.encode())
                first.stdin.close()
                time.sleep(STALL / 4e6)  # the first holds the lock and waits at the fsync
                take_the_name(folder)
                second = folder.run("teller", hostile.WITHDRAWAL)
                first_screen = first.stdout.read()
                first.stdout.close()
                first.wait(timeout=hostile.TIME_LIMIT)
                self.assertIn(GRANTED, second.stdout)
                self.assertNotIn(GRANTED, first_screen)
                self.assertIn(hostile.NOT_COMPLETED, first_screen)
                self.assertEqual(hostile.read(folder.path(hostile.ACC + ".zb")),
                                 hostile.account_text(hostile.ACC, hostile.PWD,
                                                      hostile.BALANCE - 100))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    args, rest = parser.parse_known_args()
    hostile.BIN = os.path.abspath(args.bin)
    if shutil.which("strace") is None:
        print("skipped: needs strace")
        sys.exit(77)
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
