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
    os.remove(os.path.join(folder, "zelb.lock"))


def replace(folder):
    shutil.copy2(os.path.join(folder, "zelb.lock"), os.path.join(folder, "copy"))
    os.rename(os.path.join(folder, "copy"), os.path.join(folder, "zelb.lock"))


def withdraw(folder, program, **popen):
    """A withdrawal of 100 by |program| (a command list) in |folder|."""
    return subprocess.Popen(program + [os.path.join(hostile.BIN, "teller")],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, cwd=folder, **popen)


def screen_of(process, session):
    out, _ = process.communicate(session.encode(), timeout=hostile.TIME_LIMIT)
    return out


def check_pulled_out(test, first, second):
    """In |first| and |second|, one data folder as two machines see it (or
    the same path twice): the first machine's withdrawal held at its fsync
    while the lock file is taken from its name through the second, whose
    withdrawal then goes ahead; the first must make no change."""
    for take_the_name in (remove, replace):
        with test.subTest(take_the_name.__name__):
            for name in os.listdir(first):
                os.remove(os.path.join(first, name))
            hostile.write(os.path.join(first, hostile.ACC + ".zb"),
                          hostile.account_text(hostile.ACC, hostile.PWD, hostile.BALANCE))
            hostile.write(os.path.join(first, "log.html"), PAGE, 0o644)
            held = withdraw(first, [shutil.which("strace"), "-f", "-o", "/dev/null",
                                    "-e", "trace=fsync",
                                    "-e", "inject=fsync:delay_enter=%d:when=2" % STALL])
            held.stdin.write(hostile.WITHDRAWAL.encode())
            held.stdin.close()
            time.sleep(STALL / 4e6)  # the first holds the lock and waits at the fsync
            take_the_name(second)
            second_screen = screen_of(withdraw(second, []), hostile.WITHDRAWAL)
            first_screen = held.stdout.read()
            held.stdout.close()
            held.wait(timeout=hostile.TIME_LIMIT)
            test.assertIn(GRANTED, second_screen)
            test.assertNotIn(GRANTED, first_screen)
            test.assertIn(hostile.NOT_COMPLETED, first_screen)
            test.assertEqual(hostile.read(os.path.join(second, hostile.ACC + ".zb")),
                             hostile.account_text(hostile.ACC, hostile.PWD,
                                                  hostile.BALANCE - 100))


class LockFileTest(unittest.TestCase):
    def test_a_holder_whose_lock_file_lost_its_name_makes_no_change(self):
        folder = hostile.Folder(self)
        check_pulled_out(self, folder.work, folder.work)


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
