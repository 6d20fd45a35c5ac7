#!/usr/bin/env python3
"""The operator's lines of the front ends, from the whole programs.

A failure of a file (a full disk, a folder that cannot be written, another
user's account file) gives one line with its cause on standard error when
standard error is a file apart from standard output, and nothing new when
both are one open file (a terminal, "2>&1"): the customer's screen is the
same either way. A run that fails on nothing writes no line. The worker's
line is looked for in the system log where a daemon keeps one that
journalctl reads (skipped otherwise).

A standard error that nobody reads (a full pipe) or that was closed costs
the lines and nothing else: the first program ends its service, a second
one waiting for the same lock goes on within a second of the first's
release, and the lock file holds no line. The worker without a system log
writes its lines to its own file in the data folder; with one (a socket
standing in for /dev/log, in a mount namespace of the test's own) only
there, also when it reads nothing.

usage: operator_log_test.py --bin BIN_DIR
"""

import argparse
import os
import pwd
import re
import shutil
import socket
import subprocess
import sys
import tempfile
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
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d,mode=0700" % DISK_SIZE, "tmpfs",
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
        # Read-only, and the running user's.
        os.chown(folder.work, user.pw_uid, user.pw_gid)
        os.chmod(folder.work, 0o500)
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
                # The folder is the running user's; the account file,
                # readable by all, root's.
                user = pwd.getpwnam(UNPRIVILEGED)
                os.chown(folder.work, user.pw_uid, user.pw_gid)
                os.chmod(folder.path(ACC + ".zb"), 0o644)
                result = folder.both_ways(program, session, WRONG_ACCOUNT, user=UNPRIVILEGED)
                lines = lines_of(result)
                self.assertTrue(lines)
                self.assertEqual(set(lines),
                                 {program.encode() + b": 12345.zb: open: owned by another user"})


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


# How long the holder keeps the folder lock: past the five seconds after
# which a waiting program tells of its wait.
HOLD_SECONDS = 7
# The folder lock's byte in the lock file.
FOLDER_LOCK_BYTE = 1 << 32
GRANTED_WITHIN = 1.0


def full_pipe():
    """A pipe whose buffer is full and that nobody reads: its write end,
    blocking again as the programs inherit it, and its read end."""
    read_end, write_end = os.pipe()
    os.set_blocking(write_end, False)
    try:
        while True:
            os.write(write_end, b"x" * 4096)
    except BlockingIOError:
        pass
    os.set_blocking(write_end, True)
    return write_end, read_end


class Holder:
    """Another process holding the folder lock for |seconds| from when it
    is made."""

    def __init__(self, test, folder, seconds):
        code = ("import fcntl,os,sys,time\n"
                "fd=os.open('zelb.lock',os.O_RDWR|os.O_CREAT,0o600)\n"
                "fcntl.lockf(fd,fcntl.LOCK_EX,1,%d)\n"
                "sys.stdout.write('held\\n');sys.stdout.flush()\n"
                "time.sleep(%f)\n" % (FOLDER_LOCK_BYTE, seconds))
        self.process = subprocess.Popen([sys.executable, "-c", code], cwd=folder.work,
                                        stdout=subprocess.PIPE)
        test.addCleanup(self.process.stdout.close)
        test.addCleanup(self.process.wait)
        test.addCleanup(self.process.kill)
        test.assertEqual(self.process.stdout.readline(), b"held\n")

    def released(self):
        self.process.wait()
        return time.monotonic()


class Run:
    """A program run in |folder| on |session|, in the background; its output
    goes to files, its standard error where |stderr| says (a descriptor, or
    None to have it closed)."""

    def __init__(self, test, folder, program, session, stderr, trace=None):
        self.output = tempfile.TemporaryFile(dir=folder.root)
        test.addCleanup(self.output.close)
        self.errors = None
        given = tempfile.TemporaryFile(dir=folder.root)
        given.write(session.encode())
        given.seek(0)
        if stderr is subprocess.PIPE:
            self.errors = tempfile.TemporaryFile(dir=folder.root)
            test.addCleanup(self.errors.close)
            stderr = self.errors
        environment = dict(os.environ, PATH=folder.stubs + ":/usr/bin:/bin")
        environment["ASAN_OPTIONS"] = "detect_leaks=0:verify_asan_link_order=0"
        closed = stderr is None
        command = [os.path.join(hostile.BIN, program)]
        if trace is not None:
            # Every write, with the file it goes to.
            command = ["strace", "-f", "-y", "-e", "trace=write,pwrite64", "-o", trace] + command
        self.process = subprocess.Popen(
            command, cwd=folder.work, stdin=given,
            stdout=self.output, stderr=stderr, env=environment,
            preexec_fn=(lambda: os.close(2)) if closed else None)
        given.close()
        test.addCleanup(self.process.wait)
        test.addCleanup(self.process.kill)
        self.ended = None

    def wait(self, limit):
        """Waits up to |limit| seconds: the moment it ended, or None."""
        deadline = time.monotonic() + limit
        while self.process.poll() is None and time.monotonic() < deadline:
            time.sleep(0.01)
        if self.process.poll() is not None and self.ended is None:
            self.ended = time.monotonic()
        return self.ended

    def screen(self):
        self.output.seek(0)
        return self.output.read()

    def lines(self):
        self.errors.seek(0)
        return self.errors.read().splitlines()


class BlockedStandardErrorTest(unittest.TestCase):
    """A withdrawal whose standard error cannot take a line, behind a
    folder lock held for seven seconds, with a balance inquiry of the same
    account waiting behind it."""

    def the_first_ends_and_the_second_goes_on(self, stderr, trace=None):
        folder = Folder(self)
        hostile.write(folder.path("log.html"), PAGE, 0o644)
        holder = Holder(self, folder, HOLD_SECONDS)
        first = Run(self, folder, "teller", hostile.WITHDRAWAL, stderr, trace)
        time.sleep(1)
        second = Run(self, folder, "teller", hostile.BALANCE_INQUIRY, subprocess.PIPE)
        holder.released()
        first_ended = first.wait(10)
        self.assertIsNotNone(first_ended, "the first teller never ended its service")
        self.assertEqual(first.process.returncode, 0)
        self.assertIn(b"Withdraw Successful", first.screen())
        second_ended = second.wait(10)
        self.assertIsNotNone(second_ended, "the second teller never had the lock")
        self.assertLess(second_ended - first_ended, GRANTED_WITHIN)
        self.assertIn(b"Your account balance is:", second.screen())
        self.assertTrue(any(b"granted after" in line for line in second.lines()),
                        second.lines())
        lock_file = hostile.read(folder.path("zelb.lock"))
        self.assertNotIn(b"teller", lock_file)
        self.assertNotIn(b"waiting", lock_file)
        return folder

    def test_a_full_pipe(self):
        write_end, read_end = full_pipe()
        self.addCleanup(os.close, read_end)
        try:
            self.the_first_ends_and_the_second_goes_on(write_end)
        finally:
            os.close(write_end)

    def test_a_closed_standard_error(self):
        # The lock file's note is written over the line that lands in it;
        # strace, where there is one, sees every write.
        trace = None
        if shutil.which("strace") is not None:
            trace = os.path.join(tempfile.mkdtemp(), "trace")
            self.addCleanup(shutil.rmtree, os.path.dirname(trace))
        folder = self.the_first_ends_and_the_second_goes_on(None, trace)
        if trace is not None:
            with open(trace, "rb") as f:
                written = f.read()
            into_folder = re.findall(re.escape(folder.work.encode()) +
                                     rb"/[^>]*>, \"teller: [^\n]*", written)
            self.assertEqual(into_folder, [])

    def test_a_failure_with_a_full_pipe_is_told_to_the_customer(self):
        # An account file that cannot be replaced: the customer is told,
        # and the program ends, while the pipe takes no line.
        folder = Folder(self)
        hostile.write(folder.path("log.html"), PAGE, 0o644)
        account = folder.path(ACC + ".zb")
        if subprocess.run(["chattr", "+i", account], stderr=subprocess.DEVNULL).returncode != 0:
            self.skipTest("chattr +i is not supported here")
        self.addCleanup(subprocess.run, ["chattr", "-i", account])
        write_end, read_end = full_pipe()
        self.addCleanup(os.close, read_end)
        try:
            run = Run(self, folder, "teller", hostile.WITHDRAWAL, write_end)
        finally:
            os.close(write_end)
        self.assertIsNotNone(run.wait(10), "the teller never ended")
        self.assertIn(hostile.NOT_COMPLETED, run.screen())


def worker_log_name():
    host = re.sub(r"[^A-Za-z0-9.-]", "_", socket.gethostname())
    return "slowpay-%s.log" % host


def without_system_log(command, socket_path=None):
    """|command| in a mount namespace of its own whose /dev holds nothing
    but, given |socket_path|, that socket as /dev/log."""
    script = "mount -t tmpfs tmpfs /dev"
    if socket_path is not None:
        script += " && touch /dev/log && mount --bind \"$1\" /dev/log"
    script += " && shift && exec \"$@\""
    unshare = ["unshare", "-m"] if os.geteuid() == 0 else ["unshare", "-rm"]
    return unshare + ["sh", "-c", script, "sh", socket_path or ""] + command


class WorkerWithoutSystemLogTest(unittest.TestCase):
    """The worker's line of a credit it could not make: the account file's
    temporary name is taken."""

    def setUp(self):
        if shutil.which("unshare") is None or subprocess.run(
                without_system_log(["true"]), stderr=subprocess.DEVNULL).returncode != 0:
            self.skipTest("no mount namespace of the test's own can be had here")
        self.folder = Folder(self)
        os.mkdir(self.folder.path(ACC + ".zb.new"))

    def run_worker(self, socket_path=None):
        command = without_system_log([os.path.join(hostile.BIN, "slowpay"), ACC, PWD, "100",
                                      "0"], socket_path)
        result = subprocess.run(command, cwd=self.folder.work, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=hostile.TIME_LIMIT)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, b"")
        return result

    def test_its_lines_go_to_its_own_file(self):
        self.run_worker()
        log = self.folder.path(worker_log_name())
        self.assertTrue(os.path.exists(log), self.folder.names())
        self.assertEqual(os.stat(log).st_mode & 0o777, 0o600)
        lines = hostile.read(log).splitlines()
        # The failure, then the credit put on file for the next program.
        self.assertEqual(len(lines), 2, lines)
        stamp = rb"^\d\d/\d\d/\d\d \d\d:\d\d:\d\d slowpay\[\d+\]: "
        self.assertRegex(lines[0], stamp + rb"12345\.zb: replace: File exists$")
        self.assertRegex(lines[1], stamp + rb"12345: hand credit of 100 recorded as "
                                           rb"12345\.pending-\d+-\d+$")

    def test_a_symlink_or_fifo_at_its_name_takes_no_line(self):
        name = worker_log_name()
        for kind in ("symlink", "fifo"):
            with self.subTest(kind=kind):
                outside = hostile.plant(self.folder, name, kind)
                self.run_worker()
                self.assertEqual(hostile.kind_of(self.folder.path(name)), kind)
                if outside is not None:
                    self.assertEqual(hostile.read(os.path.join(self.folder.outside, name)),
                                     outside)
                os.remove(self.folder.path(name))

    def test_with_a_system_log_only_the_system_log(self):
        for reads in (True, False):
            with self.subTest(reads=reads):
                path = os.path.join(tempfile.mkdtemp(dir=self.folder.root), "log")
                log = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
                self.addCleanup(log.close)
                log.bind(path)
                if not reads:
                    # A daemon that reads nothing: its queue is full.
                    sender = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
                    sender.setblocking(False)
                    try:
                        while True:
                            sender.sendto(b"filler", path)
                    except BlockingIOError:
                        pass
                    sender.close()
                self.run_worker(path)
                self.assertNotIn(worker_log_name(), self.folder.names())
                if reads:
                    got = log.recv(4096)
                    self.assertRegex(got, rb"^<11>[A-Z][a-z]{2} [ \d]\d \d\d:\d\d:\d\d "
                                          rb"slowpay\[\d+\]: 12345\.zb: replace: File exists$")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    args, rest = parser.parse_known_args()
    hostile.BIN = os.path.abspath(args.bin)
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
