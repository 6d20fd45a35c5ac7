#!/usr/bin/env python3
"""No program leaves a customer's password in a core file.

Each program is started as an unprivileged user, with an unlimited core
limit, in a data folder that user may write, after a customer's sign-in
where it has one. While it waits, its core limit must be 0 and it must be
marked not dumpable (/proc then shows its files as root's); SIGQUIT, which
dumps a core by default, must then leave no core file. Without root to
start a program as another user the test is skipped; the look for a core
file is skipped where the kernel writes none into the working folder, not
even for a program that may dump one. Ends with 77 where a case was
skipped.

usage: core_dump_test.py --bin BIN_DIR
"""

import argparse
import os
import pwd
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import hostile_folder_test as hostile

BIN = None
UNPRIVILEGED = "nobody"
SIGN_IN = "1\n4\n%s\r%s\r" % (hostile.ACC, hostile.PWD)
CLASSIC_SIGN_IN = "1\n2\n%s\n%s\n" % (hostile.ACC, hostile.PWD)
# What each program is given before it waits: a balance inquiry's sign-in,
# a classic deposit's, or a deposit to settle in a minute.
PROGRAMS = {
    "teller": ((), SIGN_IN),
    "teller-first": ((), CLASSIC_SIGN_IN),
    "teller-plain": ((), CLASSIC_SIGN_IN),
    "teller-classic": ((), CLASSIC_SIGN_IN),
    "slowpay": ((hostile.ACC, "-", "100", "1"), hostile.PWD + "\n"),
}


def unlimited_cores():
    resource.setrlimit(resource.RLIMIT_CORE, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))


def kernel_writes_cores(folder):
    """Whether a program that may dump a core writes one into |folder|."""
    subprocess.run(["sh", "-c", "kill -QUIT $$"], cwd=folder, preexec_fn=unlimited_cores)
    cores = [name for name in os.listdir(folder) if name.startswith("core")]
    for name in cores:
        os.remove(os.path.join(folder, name))
    return bool(cores)


def core_limit(pid):
    with open("/proc/%d/limits" % pid) as f:
        for line in f:
            if line.startswith("Max core file size"):
                return line.split()[4]
    return None


def running(pid, program):
    """Whether |pid| runs |program| (no longer the starter before it)."""
    try:
        with open("/proc/%d/comm" % pid) as f:
            return f.read().strip() == program[:15]
    except FileNotFoundError:
        return False


class CoreDumpTest(unittest.TestCase):
    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to start the programs as " + UNPRIVILEGED)

    def start(self, program):
        """|program| as UNPRIVILEGED with an unlimited core limit in a folder
        of its own, waiting after what it is given: the folder and the
        process."""
        args, given = PROGRAMS[program]
        ids = pwd.getpwnam(UNPRIVILEGED)
        folder = hostile.Folder(self)
        if program.startswith("teller-"):
            hostile.write(folder.path(hostile.ACC + ".zb"),
                          hostile.classic_account(program, hostile.ACC, hostile.PWD,
                                                  hostile.BALANCE))
        for path in (folder.root, folder.work, folder.path(hostile.ACC + ".zb")):
            os.chown(path, ids.pw_uid, ids.pw_gid)
        command = ["setpriv", "--reuid=%d" % ids.pw_uid, "--regid=%d" % ids.pw_gid,
                   "--clear-groups", os.path.join(BIN, program)] + list(args)
        environment = dict(os.environ, PATH=folder.stubs + ":/usr/bin:/bin")
        process = subprocess.Popen(command, cwd=folder.work, env=environment,
                                   stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, preexec_fn=unlimited_cores)
        self.addCleanup(process.stdin.close)
        self.addCleanup(process.wait)
        self.addCleanup(process.kill)
        process.stdin.write(given.encode())
        process.stdin.flush()
        deadline = time.monotonic() + 10
        while not running(process.pid, program) and time.monotonic() < deadline:
            time.sleep(0.02)
        # Past the sign-in: it waits for the next answer.
        time.sleep(0.5)
        return folder, process

    def test_no_program_can_dump_its_memory(self):
        for program in PROGRAMS:
            with self.subTest(program=program):
                _, process = self.start(program)
                self.assertEqual(core_limit(process.pid), "0")
                self.assertEqual(os.stat("/proc/%d/status" % process.pid).st_uid, 0,
                                 "not dumpable: its /proc files are root's")

    def test_a_signal_that_dumps_a_core_leaves_none(self):
        probe = tempfile.mkdtemp(prefix="core-probe-")
        self.addCleanup(shutil.rmtree, probe, ignore_errors=True)
        if not kernel_writes_cores(probe):
            self.skipTest("the kernel writes no core file into the working folder")
        for program in PROGRAMS:
            with self.subTest(program=program):
                folder, process = self.start(program)
                process.send_signal(signal.SIGQUIT)
                self.assertEqual(process.wait(timeout=10), -signal.SIGQUIT)
                self.assertEqual([name for name in folder.names() if name.startswith("core")],
                                 [])


def main():
    global BIN
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    args, rest = parser.parse_known_args()
    BIN = os.path.abspath(args.bin)
    result = unittest.main(argv=[sys.argv[0]] + rest, exit=False).result
    if not result.wasSuccessful():
        sys.exit(1)
    # A case skipped is reported as skipped, never as passed.
    sys.exit(77 if result.skipped else 0)


if __name__ == "__main__":
    main()
