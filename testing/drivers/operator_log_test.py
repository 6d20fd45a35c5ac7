#!/usr/bin/env python3
"""The operator's lines of the front ends, from the whole programs.

A failure of a file (a full disk, a folder that cannot be written, another
user's account file) gives one line with its cause on standard error when
standard error is a file apart from standard output, and nothing new when
both are one open file (a terminal, "2>&1"): the customer's screen is the
same either way. A run that fails on nothing writes no line. The worker's
line is looked for in the system log where a daemon keeps one that
journalctl reads (skipped otherwise).

usage: operator_log_test.py --bin BIN_DIR
"""

import argparse
import os
import pwd
import re
import shutil
import subprocess
import sys
import time
import unittest

import fault_injection  # fills a disk
import hostile_folder_test as hostile  # folders, accounts, sessions

ACC, PWD = hostile.ACC, hostile.PWD
UNPRIVILEGED = "nobody"
PAGE = b"<html>\n<body>\n</body>\n</html>\n"
DISK_SIZE = 64 << 10
# "program: name: operation: cause", the whole form of an operator's line.
LINE = re.compile(rb"^[a-z-]+: [^:\n]+: [a-z]+: [^\n]+$")
WRONG_ACCOUNT = b"Wrong Account Number, Please try again!"


class Folder(hostile.Folder):
    """A data folder of account 12345, run with standard error apart from
    standard output and then merged into it."""

    def __init__(self, test):
        super().__init__(test)
        self.test = test

    def both_ways(self, program, session, screen, user=None):
        """The run with standard error apart (its result), after checking
        that both it and the same run with both in one pipe show |screen|,
        the latter with no operator's line. (The banner's draw may differ
        between two runs.)"""
        apart = self.run(program, session, user=user)
        merged = self.run_merged(program, session, user=user)
        for result in (apart, merged):
            self.test.assertIn(screen, result.stdout)
        self.test.assertNotIn(program.encode() + b": ", merged.stdout)
        return apart

    def run_merged(self, program, session, user=None):
        command = [os.path.join(hostile.BIN, program)]
        if user is not None:
            command = setpriv(user) + command
        environment = dict(os.environ, PATH=self.stubs + ":/usr/bin:/bin")
        environment["ASAN_OPTIONS"] = "detect_leaks=0:verify_asan_link_order=0"
        return subprocess.run(command, input=session.encode(), cwd=self.work,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              env=environment, timeout=hostile.TIME_LIMIT)


def setpriv(user):
    ids = pwd.getpwnam(user)
    return ["setpriv", "--reuid=%d" % ids.pw_uid, "--regid=%d" % ids.pw_gid, "--clear-groups"]


def lines_of(result):
    return result.stderr.splitlines()


def can_mount(folder):
    probe = os.path.join(folder, "probe")
    os.mkdir(probe)
    try:
        return subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d" % DISK_SIZE, "tmpfs",
                               probe], stderr=subprocess.DEVNULL).returncode == 0
    finally:
        subprocess.run(["umount", probe], stderr=subprocess.DEVNULL)
        os.rmdir(probe)


class OperatorLinesTest(unittest.TestCase):
    def test_a_run_without_failures_writes_nothing(self):
        folder = Folder(self)
        hostile.write(folder.path("log.html"), PAGE, 0o644)
        result = folder.run("teller", hostile.WITHDRAWAL)
        self.assertIn(b"Withdraw Successful", result.stdout)
        self.assertEqual(result.stderr, b"")

    def test_a_full_disk_tells_its_cause(self):
        folder = Folder(self)
        if not can_mount(folder.root):
            self.skipTest("no tmpfs can be mounted here")
        account = hostile.read(folder.path(ACC + ".zb"))
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d,mode=0755" % DISK_SIZE, "tmpfs",
                        folder.work], check=True)
        self.addCleanup(subprocess.run, ["umount", folder.work])
        hostile.write(folder.path(ACC + ".zb"), account)
        hostile.write(folder.path("log.html"), PAGE, 0o644)
        fault_injection.fill(folder.path("filler"), 0)
        result = folder.both_ways("teller", hostile.WITHDRAWAL, hostile.NOT_COMPLETED)
        lines = lines_of(result)
        self.assertTrue(any(re.match(rb"^teller: 12345\.(zb|owed): replace: "
                                     rb"No space left on device$", line) for line in lines),
                        lines)
        self.assertTrue(all(LINE.match(line) for line in lines), lines)

    def test_a_folder_flush_that_fails_after_the_rename_is_told_and_the_change_stands(self):
        if shutil.which("strace") is None:
            self.skipTest("needs strace")
        folder = Folder(self)
        hostile.write(folder.path("log.html"), PAGE, 0o644)
        # A withdrawal's fourth fsync is the folder's, after the account
        # file's rename (the owed entry's file, its folder, the account file).
        result = folder.run(shutil.which("strace"), hostile.WITHDRAWAL, args=(
            "-f", "-o", "/dev/null", "-e", "trace=fsync",
            "-e", "inject=fsync:error=EIO:when=4", os.path.join(hostile.BIN, "teller")))
        self.assertIn(b"Withdraw Successful", result.stdout)
        self.assertEqual(lines_of(result), [b"teller: 12345.zb: flush: Input/output error"])

    def test_a_folder_that_cannot_be_written_tells_its_cause(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to run the programs as another user")
        folder = Folder(self)
        user = pwd.getpwnam(UNPRIVILEGED)
        for name in (ACC + ".zb", "log.html"):
            if name == "log.html":
                hostile.write(folder.path(name), PAGE)
            os.chown(folder.path(name), user.pw_uid, user.pw_gid)
            os.chmod(folder.path(name), 0o400)
        os.chmod(folder.work, 0o555)
        result = folder.both_ways("teller", hostile.WITHDRAWAL, hostile.NOT_COMPLETED,
                                  user=UNPRIVILEGED)
        lines = lines_of(result)
        self.assertIn(b"teller: zelb.lock: open: Permission denied", lines)
        self.assertTrue(all(LINE.match(line) for line in lines), lines)

    def test_another_users_account_file_tells_its_cause_at_the_sign_in(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to run the programs as another user")
        for program, session in (("teller", hostile.BALANCE_INQUIRY),
                                 ("teller-plain", hostile.CLASSIC_DEPOSIT)):
            with self.subTest(program=program):
                folder = Folder(self)
                if program != "teller":
                    hostile.write(folder.path(ACC + ".zb"),
                                  hostile.classic_account(program, ACC, PWD, 5000))
                hostile.write(folder.path("log.html"), PAGE, 0o666)
                os.chmod(folder.work, 0o777)
                os.chmod(folder.path(ACC + ".zb"), 0o600)  # root's
                result = folder.both_ways(program, session, WRONG_ACCOUNT, user=UNPRIVILEGED)
                lines = lines_of(result)
                self.assertTrue(lines)
                self.assertEqual(set(lines),
                                 {program.encode() + b": 12345.zb: open: Permission denied"})


class WorkerSystemLogTest(unittest.TestCase):
    def test_the_workers_cause_goes_to_the_system_log(self):
        if not os.path.exists("/dev/log") or shutil.which("journalctl") is None:
            self.skipTest("no system log daemon to read back (/dev/log, journalctl)")
        folder = Folder(self)
        os.mkdir(folder.path(ACC + ".zb.new"))  # the rewrite's temporary name is taken
        since = time.strftime("%Y-%m-%d %H:%M:%S", time.localtime(time.time() - 1))
        result = folder.run("slowpay", args=(ACC, PWD, "100", "0"))
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr, b"")
        wanted = "12345.zb: replace: File exists"
        for _ in range(50):  # the daemon may take a moment
            logged = subprocess.run(["journalctl", "-q", "-t", "slowpay", "--since", since,
                                     "-o", "cat"], stdout=subprocess.PIPE, text=True).stdout
            if wanted in logged.splitlines():
                return
            time.sleep(0.1)
        self.fail("not in the system log: %r" % wanted)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    args, rest = parser.parse_known_args()
    hostile.BIN = os.path.abspath(args.bin)
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
