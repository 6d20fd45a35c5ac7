#!/usr/bin/env python3
"""Pending deposits: every accepted deposit is credited exactly once.

The front end runs with a worker that does nothing, as if every worker were
killed before its delay ended, and with a preloaded clock that runs behind,
as if it had taken the deposits before their whole delay; the real worker
(linked statically, so it takes no preloaded clock) and later front ends
then run past the due time, killed at random moments, racing each other and
withdrawals, on a full disk.

usage: deposit_journal_test.py --bin BIN_DIR --clock-ahead LIBRARY
"""

import argparse
import concurrent.futures
import os
import pwd
import random
import re
import shutil
import signal
import stat
import subprocess
import sys
import time
import unittest

import hostile_folder_test as hostile  # folders, accounts, sessions

CLOCK_AHEAD = None
LATER = 11 * 60  # seconds: longer than every deposit's delay
ACC, PWD = hostile.ACC, hostile.PWD
PENDING_NAME = re.compile(r"^12345\.pending-\d+-\d+$")
KILLS = 300
BATCH = 20  # deposits accepted at a time


def deposit(amount):
    return "1\n2\n%s\r%s\r%d\rN\n" % (ACC, PWD, amount)


class JournalFolder(hostile.Folder):
    """A data folder with a front end whose worker does nothing."""

    def __init__(self, test, balance):
        super().__init__(test)
        self.front = os.path.join(self.root, "front")
        os.mkdir(self.front, 0o700)
        # A link, not a copy: a copy open for writing while another thread
        # of a test forks cannot be run for a moment (ETXTBSY).
        teller = os.path.join(hostile.BIN, "teller")
        try:
            os.link(teller, os.path.join(self.front, "teller"))
        except OSError:
            shutil.copy2(teller, self.front)
        hostile.write(os.path.join(self.front, "slowpay"), b"#!/bin/sh\nexit 0\n", 0o755)
        hostile.write(self.path(ACC + ".zb"), hostile.account_text(ACC, PWD, balance))

    def accept(self, amount, seconds_ago=LATER):
        """Deposits |amount|, as if |seconds_ago|; the worker started for it
        does nothing."""
        command = [os.path.join(self.front, "teller")]
        return subprocess.run(command, input=deposit(amount).encode(), cwd=self.work,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              env=clock_environment(-seconds_ago), timeout=hostile.TIME_LIMIT)

    def start(self, program, args=(), seconds_ahead=0):
        """|program| started now, or as if |seconds_ahead|."""
        return subprocess.Popen([os.path.join(hostile.BIN, program)] + list(args), cwd=self.work,
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, env=clock_environment(seconds_ahead))

    def pending(self):
        return [name for name in self.names() if PENDING_NAME.match(name)]


def clock_environment(seconds_ahead):
    environment = dict(os.environ, ASAN_OPTIONS="detect_leaks=0:verify_asan_link_order=0",
                       PATH="/usr/bin:/bin")
    if seconds_ahead:
        environment.update(LD_PRELOAD=CLOCK_AHEAD, ZELB_CLOCK_AHEAD=str(seconds_ahead))
    return environment


def finish(process, session=""):
    output, _ = process.communicate(session.encode(), timeout=hostile.TIME_LIMIT)
    return output


def kill(process):
    process.send_signal(signal.SIGKILL)
    process.communicate()


class DepositJournalTest(unittest.TestCase):
    def test_a_deposit_whose_worker_is_gone_lands_at_the_next_start_once(self):
        folder = JournalFolder(self, 5000)
        result = folder.accept(100, seconds_ago=0)
        self.assertIn(b"Deposit Successful", result.stdout)
        [name] = folder.pending()
        self.assertEqual(stat.S_IMODE(os.stat(folder.path(name)).st_mode), 0o600)
        self.assertNotIn(PWD.encode(), hostile.read(folder.path(name)))
        self.assertEqual(hostile.balance_of(folder.work), 5000)
        # Started before the due time, a program leaves it for later.
        self.assertEqual(folder.run("teller").returncode, 0)
        self.assertEqual(hostile.balance_of(folder.work), 5000)
        for _ in range(2):
            finish(folder.start("teller", seconds_ahead=LATER))
        self.assertEqual(hostile.balance_of(folder.work), 5100)
        self.assertEqual(folder.pending(), [])

    def test_a_deposit_that_cannot_be_kept_is_refused(self):
        folder = JournalFolder(self, 5000)
        # A page made before the limit: a new one could not be started under it.
        hostile.write(folder.path("log.html"), b"<html>\n<body>\n</body>\n</html>\n", 0o644)
        result = folder.run("teller", deposit(100), preexec_fn=hostile.file_size_limit(8))
        self.assertIn(hostile.NOT_COMPLETED, result.stdout)
        self.assertNotIn(b"Deposit Successful", result.stdout)
        self.assertEqual(folder.pending(), [])
        self.assertEqual(folder.temporaries(), [])

    def test_kills_during_settlement_credit_each_deposit_once(self):
        folder = JournalFolder(self, 5000)
        rng = random.Random(7)
        amounts = []

        def accept_some():
            for _ in range(BATCH):
                amounts.append(rng.randint(1, 1000))
                self.assertIn(b"Deposit Successful", folder.accept(amounts[-1]).stdout)
        accept_some()
        start = time.monotonic()
        finish(folder.start("slowpay", args=(ACC, PWD, "0", "0")))
        whole_run = time.monotonic() - start
        for _ in range(KILLS):
            if not folder.pending():
                accept_some()
            worker = folder.start("slowpay", args=(ACC, PWD, "0", "0"))
            # Long enough for a few credits at most.
            time.sleep(rng.uniform(0, 4 * whole_run / BATCH))
            kill(worker)
        finish(folder.start("slowpay", args=(ACC, PWD, "0", "0")))
        self.assertEqual(hostile.balance_of(folder.work), 5000 + sum(amounts))
        self.assertEqual(folder.pending(), [])

    def test_racing_workers_and_withdrawals_lose_nothing(self):
        folder = JournalFolder(self, 5000)
        amounts = list(range(1, 41))
        for amount in amounts:
            folder.accept(amount)
        withdrawal = "1\n3\n%s\r%s\r10\rN\n" % (ACC, PWD)

        def one(i):
            if i % 2:
                return finish(folder.start("teller"), withdrawal)
            return finish(folder.start("slowpay", args=(ACC, PWD, "0", "0")))
        with concurrent.futures.ThreadPoolExecutor(max_workers=16) as pool:
            outputs = list(pool.map(one, range(40)))
        withdrawn = sum(output.count(b"Withdraw Successful") for output in outputs)
        self.assertEqual(withdrawn, 20)
        self.assertEqual(hostile.balance_of(folder.work), 5000 + sum(amounts) - 10 * withdrawn)
        self.assertEqual(folder.pending(), [])

    def test_a_folder_that_cannot_be_listed_credits_nothing_twice(self):
        # Without the list the deposits pending cannot be counted: nothing
        # is recorded then. The worker needs none to find a credit cut
        # short, kept at a name of its own: it credits its deposit by name,
        # once.
        if os.geteuid() != 0:
            self.skipTest("running as another user needs root")
        folder = JournalFolder(self, 5000)
        self.assertIn(b"Deposit Successful", folder.accept(100, seconds_ago=0).stdout)
        [name] = folder.pending()
        ids = pwd.getpwnam("nobody")
        for path in [folder.work] + [folder.path(entry) for entry in folder.names()]:
            os.chown(path, ids.pw_uid, ids.pw_gid)
        os.chmod(folder.work, 0o300)
        self.addCleanup(os.chmod, folder.work, 0o700)
        result = folder.run("teller", deposit(50), user="nobody")
        self.assertIn(hostile.NOT_COMPLETED, result.stdout)
        for _ in range(2):
            folder.run("slowpay", name + "\n", args=(ACC, "-", "100", "0"), user="nobody")
        os.chmod(folder.work, 0o700)
        self.assertEqual(hostile.balance_of(folder.work), 5100)
        self.assertEqual(folder.pending(), [])
        for _ in range(2):
            finish(folder.start("teller", seconds_ahead=LATER))
        self.assertEqual(hostile.balance_of(folder.work), 5100)
        self.assertEqual(folder.pending(), [])

    def test_a_full_disk_at_settlement_keeps_the_deposit_for_the_next_start(self):
        if os.geteuid() != 0:
            self.skipTest("mounting a small disk needs root")
        folder = JournalFolder(self, 5000)
        folder.accept(100)
        saved = {name: hostile.read(folder.path(name)) for name in folder.names()}
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k,mode=0700", "tmpfs", folder.work],
                          stderr=subprocess.DEVNULL).returncode != 0:
            self.skipTest("no file system can be mounted")
        self.addCleanup(subprocess.run, ["umount", folder.work])
        for name, data in saved.items():
            hostile.write(folder.path(name), data)
        filler = folder.path("filler")
        fd = os.open(filler, os.O_WRONLY | os.O_CREAT, 0o600)
        try:
            while os.write(fd, b"\0" * 512):
                pass
        except OSError:
            pass
        finally:
            os.close(fd)
        finish(folder.start("slowpay", args=(ACC, PWD, "0", "0")))
        self.assertEqual(hostile.balance_of(folder.work), 5000)
        self.assertEqual(len(folder.pending()), 1)
        os.remove(filler)
        for _ in range(2):
            finish(folder.start("slowpay", args=(ACC, PWD, "0", "0")))
        self.assertEqual(hostile.balance_of(folder.work), 5100)
        self.assertEqual(folder.pending(), [])


def main(tools=()):
    """Runs the tests of the script that was started, with the programs of
    --bin and the clock stand-in of --clock-ahead; skipped (77) where one of
    |tools| is not installed."""
    global CLOCK_AHEAD
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--clock-ahead", required=True)
    args, rest = parser.parse_known_args()
    hostile.BIN = os.path.abspath(args.bin)
    CLOCK_AHEAD = os.path.abspath(args.clock_ahead)
    if not os.path.isfile(CLOCK_AHEAD):
        sys.exit("no library " + CLOCK_AHEAD)
    missing = [tool for tool in tools if shutil.which(tool) is None]
    if missing:
        print("skipped: needs " + ", ".join(missing))
        sys.exit(77)
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
