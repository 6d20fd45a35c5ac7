#!/usr/bin/env python3
"""An ad line of 10 MB: 1,000 characters kept, and nothing blocked when
teller is killed during the purchase.

teller is killed (strace) at the rename that writes the charged account
file, and at the one that puts the ad in place, with the purchase's entry
of the events owed on file each time. The next teller then finishes the
purchase or gives the price back, and the account works on. Skipped (77)
without strace.

usage: long_ad_test.py --bin BIN_DIR
"""

import argparse
import os
import shutil
import subprocess
import sys
import unittest

import hostile_folder_test as hostile

LONG_LINE = "a" * (10 << 20)
KEPT = b"a" * 1000
# The purchase's renames: its entry of the events owed, the account file,
# the ad.
KILLED_AT = {"the account file": 2, "the ad": 3}


class LongAdLineTest(unittest.TestCase):
    def test_a_kill_during_the_purchase_blocks_nothing(self):
        for what, rename in KILLED_AT.items():
            with self.subTest(killed_at=what):
                folder = hostile.Folder(self)
                strace = ["strace", "-o", "/dev/null", "-e", "trace=rename", "-e",
                          "inject=rename:signal=KILL:when=%d" % rename]
                environment = dict(os.environ, PATH=folder.stubs + ":/usr/bin:/bin")
                killed = subprocess.run(strace + [os.path.join(hostile.BIN, "teller")],
                                        cwd=folder.work, env=environment,
                                        input=hostile.ad_purchase(LONG_LINE).encode(),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        timeout=hostile.TIME_LIMIT)
                self.assertNotEqual(killed.returncode, 0, "teller was not killed")
                owed = folder.path(hostile.ACC + ".owed")
                self.assertTrue(os.path.exists(owed), "the purchase put no entry on file")
                self.assertLess(os.path.getsize(owed), 16 << 10)
                result = folder.run("teller", hostile.WITHDRAWAL)
                self.assertEqual(result.returncode, 0)
                self.assertIn(b"Withdraw Successful", result.stdout)
                self.assertNotIn(b"blocked", result.stderr)
                self.assertNotIn(hostile.ACC + ".owed", folder.names())
                # The purchase was finished with its ad, or its price given back.
                ad = None
                if os.path.exists(folder.path("zAd.ad")):
                    ad = hostile.read(folder.path("zAd.ad")).split(b"\n")[1]
                self.assertIn((hostile.balance_of(folder.work), ad),
                              [(hostile.BALANCE - 1100, KEPT), (hostile.BALANCE - 100, None)])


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
