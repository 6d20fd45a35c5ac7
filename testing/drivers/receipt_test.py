#!/usr/bin/env python3
"""Two tellers printing receipts at once in one folder: each print holds
its own teller's receipt.

Each teller signs in to an account of its own and asks for a balance
receipt again and again. The stand-in printer on PATH takes a moment, as a
real one does, then records the account of the receipt it was handed and
the teller that started it.

usage: receipt_test.py --bin BIN_DIR [--prints N]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import hostile_folder_test as hostile

BIN = None
PRINTS = 600
ACCOUNTS = (("12345", "54321"), ("23456", "65432"))
# The printer reads the file after a pause, records which teller started
# it (its parent) and the account line of what it read.
PRINTER = b"""#!/bin/sh
sleep 0.002
account=$(grep '^Account Number: ' "$1")
echo "$PPID $account" >> "$ZELB_PRINTS"
"""


# A printer whose first print takes longer than a lock is ever waited for
# in silence.
SLOW_PRINTER = b"""#!/bin/sh
echo "$PPID $(grep '^Account Number: ' "$1")" >> "$ZELB_PRINTS"
[ "$(wc -l < "$ZELB_PRINTS")" -eq 1 ] && sleep 6
exit 0
"""


class Folder:
    """A data folder with the two accounts and |printer| as lp on PATH."""

    def __init__(self, test, printer):
        root = tempfile.mkdtemp(prefix="receipt-test-")
        test.addCleanup(shutil.rmtree, root, ignore_errors=True)
        self.work = os.path.join(root, "work")
        stubs = os.path.join(root, "stubs")
        os.mkdir(self.work, 0o700)
        os.mkdir(stubs, 0o700)
        hostile.write(os.path.join(stubs, "lp"), printer, 0o700)
        self.prints = os.path.join(root, "prints")
        for acc, pwd in ACCOUNTS:
            hostile.write(os.path.join(self.work, acc + ".zb"),
                          hostile.account_text(acc, pwd, 700))
        self.environment = dict(os.environ, PATH=stubs + ":/usr/bin:/bin",
                                ZELB_PRINTS=self.prints)

    def start(self):
        return subprocess.Popen([os.path.join(BIN, "teller")], cwd=self.work,
                                env=self.environment, stdin=subprocess.PIPE,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    def printed(self):
        try:
            with open(self.prints) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []


def balance_receipts(acc, pwd, count):
    return ("1\n" + "4\n%s\r%s\rY\n" % (acc, pwd) * count + "7\n").encode()


class TwoTellersTest(unittest.TestCase):
    def test_each_print_holds_its_own_tellers_receipt(self):
        folder = Folder(self, PRINTER)
        tellers = {}
        each = PRINTS // len(ACCOUNTS)
        for acc, pwd in ACCOUNTS:
            tellers[folder.start()] = (acc, balance_receipts(acc, pwd, each))
        for teller, (acc, session) in tellers.items():
            teller.stdin.write(session)
            teller.stdin.close()
        owners = {}
        for teller, (acc, _) in tellers.items():
            err = teller.stderr.read()
            teller.stderr.close()
            self.assertEqual(teller.wait(timeout=300), 0, err)
            owners[str(teller.pid)] = acc
        lines = folder.printed()
        self.assertEqual(len(lines), PRINTS)
        crossed = [line for line in lines
                   if line != "%s Account Number: %s" % (line.split()[0],
                                                         owners.get(line.split()[0]))]
        print("%d of %d prints crossed" % (len(crossed), len(lines)), file=sys.stderr)
        self.assertEqual(len(crossed), 0, crossed[:5])

    def test_a_long_print_is_told_by_the_teller_that_waits(self):
        folder = Folder(self, SLOW_PRINTER)
        (first_acc, first_pwd), (second_acc, second_pwd) = ACCOUNTS
        first = folder.start()
        first.stdin.write(balance_receipts(first_acc, first_pwd, 1))
        first.stdin.close()
        deadline = time.monotonic() + 10
        while not folder.printed() and time.monotonic() < deadline:
            time.sleep(0.05)
        second = folder.start()
        _, err = second.communicate(balance_receipts(second_acc, second_pwd, 1), timeout=30)
        first.stderr.close()
        first.wait(timeout=30)
        self.assertEqual(second.returncode, 0)
        self.assertRegex(err.decode(), r"^teller: zelb\.lock: waiting for the receipt lock "
                                       r"for 5 s\nteller: zelb\.lock: the receipt lock granted "
                                       r"after [5-9] s\n$")
        self.assertEqual(folder.printed(), ["%d Account Number: %s" % (first.pid, first_acc),
                                            "%d Account Number: %s" % (second.pid, second_acc)])


def main():
    global BIN, PRINTS
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--prints", type=int, default=PRINTS)
    args, rest = parser.parse_known_args()
    BIN = os.path.abspath(args.bin)
    PRINTS = args.prints
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
