#!/usr/bin/env python3
"""The deposit journal under injected errors and kills.

strace makes one call of a settling program fail (ENOSPC, EIO, EDQUOT) or
kills it there; after that run, and one more clean start, every deposit is
credited once, still pending, or renamed aside and not credited, the balance
is the model's (what was there, plus every credit, less every granted
withdrawal) and no temporary is left.

usage: journal_fault_test.py --bin BIN_DIR --clock-ahead LIBRARY
"""

import concurrent.futures
import errno
import os
import random
import re
import subprocess
import time
import unittest

import deposit_journal_test as journal  # folders with a worker that does nothing
import hostile_folder_test as hostile  # accounts, balances

ACC, PWD = hostile.ACC, hostile.PWD
BALANCE = 1000
MAX_INT32 = 2 ** 31 - 1
LATER = journal.LATER
ERRNOS = ("ENOSPC", "EIO", "EDQUOT")
# The calls of the journal's files, by the names a program may use for them.
FILE_CALLS = {"openat", "open", "creat", "read", "pread64", "write", "pwrite64", "fsync",
              "fdatasync", "rename", "renameat", "renameat2", "unlink", "unlinkat", "link",
              "linkat"}
WITHDRAWAL = "1\n3\n%s\r%s\r300\rN\n" % (ACC, PWD)
START_AND_LEAVE = "2\n\n"
SET_ASIDE = (".refused", ".damaged", ".earlier-account")
WORKERS = os.cpu_count() or 4


def record(amount, due, pwd=PWD, acc=ACC):
    return ("pending\n%s\n%d\n%d\n%d\n" % (acc, amount, due, int(pwd) ^ 0x5A)).encode()


class Folder(journal.JournalFolder):
    """A data folder of account 12345 holding $1000, with deposits written by
    hand, run by programs under strace."""

    def __init__(self, test, balance=BALANCE):
        super().__init__(test, balance)
        self.deposits = {}  # name: amount

    def add_deposit(self, amount, due, n=0, text=None):
        name = "%s.pending-%d-%d" % (ACC, due, n)
        hostile.write(self.path(name), record(amount, due) if text is None else text)
        self.deposits[name] = amount
        return name

    def command(self, program, args=()):
        # teller from the front folder, so that a deposit starts no real worker.
        folder = self.front if program == "teller" else hostile.BIN
        return [os.path.join(folder, program)] + list(args)

    def run_traced(self, program, args=(), session="", strace=(), seconds_ahead=0):
        command = self.command(program, args)
        if strace:
            command = ["strace", "-f", "-qq", "-o", "/dev/null"] + list(strace) + command
        for attempt in range(50):
            try:
                return subprocess.run(command, input=session.encode(), cwd=self.work,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                      env=journal.clock_environment(seconds_ahead),
                                      timeout=hostile.TIME_LIMIT * 3)
            except OSError as error:
                # A program copied into a folder while another thread of the
                # test forks holds its file open for writing a moment.
                if error.errno != errno.ETXTBSY or attempt == 49:
                    raise
                time.sleep(0.05)

    def clean_start(self):
        """teller started once past every deposit's due time, and left."""
        return self.run_traced("teller", session=START_AND_LEAVE, seconds_ahead=LATER)

    def credited(self):
        """The deposits that are gone under every name: credited."""
        names = self.names()
        return [name for name in self.deposits
                if not any(entry == name or entry.startswith(name + ".") for entry in names)]


def traced_calls(folder, program, args=(), session="", wanted=None):
    """The calls of |program|'s own process for which |wanted| holds of the
    line that strace writes for it, as (syscall, N): the Nth call of that
    syscall. By default the calls that touch the account's files, the lock
    or the folder."""
    trace = os.path.join(folder.root, "trace")
    folder.run_traced(program, args, session, strace=("-y", "-o", trace))
    with open(trace, errors="replace") as f:
        lines = f.read().splitlines()
    main_pid = lines[0].split()[0]
    own_dir = "<%s>)" % os.path.realpath(folder.work)
    if wanted is None:
        def wanted(line):
            return ACC + "." in line or "zelb.lock" in line or own_dir in line
    counts, calls = {}, []
    for line in lines:
        call = re.match(r"(\d+) +(\w+)\((.*)", line)
        if not call or call.group(1) != main_pid or call.group(2) not in FILE_CALLS:
            continue
        name, rest = call.group(2), call.group(3)
        counts[name] = counts.get(name, 0) + 1
        if wanted(rest):
            calls.append((name, counts[name]))
    return calls


def injection(syscall, n, errno=None):
    fault = "error=%s" % errno if errno else "signal=SIGKILL"
    return ("-e", "trace=%s" % syscall, "-e", "inject=%s:%s:when=%d" % (syscall, fault, n))


# The programs that settle deposits: what each is given, and whether the
# deposits are due when it starts (a worker by name credits its own early).
def due_now():
    return int(time.time()) - 60


def due_later():
    return int(time.time()) + 600


def setup_due(folder):
    folder.add_deposit(100, 1000)
    folder.add_deposit(200, 1001)


def setup_by_name(folder):
    named = folder.add_deposit(100, due_later())
    folder.add_deposit(200, due_later(), n=1)
    return named


SETTLING = {
    "worker's start": lambda folder: ("slowpay", (), ""),
    "teller's start": lambda folder: ("teller", (), START_AND_LEAVE),
    "withdrawal's hold": lambda folder: ("teller", (), WITHDRAWAL),
    "worker by name": lambda folder: ("slowpay", (ACC, "-", "0", "0"), setup_by_name(folder) + "\n"),
}


def prepared(test, path):
    """A folder with $1000 and deposits of 100 and 200, and what |path| runs."""
    folder = Folder(test)
    if path != "worker by name":
        setup_due(folder)
    return folder, SETTLING[path](folder)


def ledger_faults(folder, granted, all_credited=True):
    """What is wrong with the folder after its clean start, against the model."""
    faults = []
    names = folder.names()
    left = [name for name in names if name.endswith(".new") or name == ACC + ".credit"]
    if left:
        faults.append("left: %s" % left)
    credited = folder.credited()
    model = BALANCE + sum(folder.deposits[name] for name in credited) - 300 * granted
    balance = hostile.balance_of(folder.work)
    if balance != model:
        faults.append("balance %d, not %d (credited %s)" % (balance, model, credited))
    if all_credited and len(credited) != len(folder.deposits):
        faults.append("not credited: %s" % sorted(set(folder.deposits) - set(credited)))
    return faults


def granted_in(*results):
    return sum(result.stdout.count(b"Withdraw Successful") for result in results)


def pooled(cases, one):
    with concurrent.futures.ThreadPoolExecutor(max_workers=WORKERS) as pool:
        return [fault for faults in pool.map(one, cases) for fault in faults]


def assert_no_faults(test, faults):
    if faults:
        test.fail("%d faults:\n%s" % (len(faults), "\n".join(faults)))


class InjectedErrorTest(unittest.TestCase):
    def sweep(self, path, errnos, syscalls, withdraw_after):
        folder, (program, args, session) = prepared(self, path)
        calls = [(s, n) for s, n in traced_calls(folder, program, args, session)
                 if s in syscalls]
        self.assertTrue(calls, "no call of %s in a clean run" % syscalls)

        def one(case):
            syscall, n, errno = case
            folder, (program, args, session) = prepared(self, path)
            results = [folder.run_traced(program, args, session,
                                         strace=injection(syscall, n, errno))]
            if withdraw_after:
                results.append(folder.run_traced("teller", session=WITHDRAWAL))
            folder.clean_start()
            label = "%s, %s on %s #%d" % (path, errno, syscall, n)
            return ["%s: %s" % (label, f) for f in ledger_faults(folder, granted_in(*results))]
        return pooled([(s, n, e) for s, n in calls for e in errnos], one)

    def test_a_failed_call_strands_no_deposit(self):
        # Every journal call of every settling program, failing with each
        # error in turn: after one more start both deposits are credited once.
        faults = []
        for path in SETTLING:
            faults += self.sweep(path, ERRNOS, FILE_CALLS, withdraw_after=False)
        assert_no_faults(self, faults)

    def test_a_failed_unlink_then_a_withdrawal_credits_nothing_twice(self):
        # A record left by a failed unlink must not be applied again after a
        # withdrawal brought the balance back to its "before".
        faults = []
        for path in SETTLING:
            faults += self.sweep(path, ("EIO",), {"unlink", "unlinkat"}, withdraw_after=True)
        assert_no_faults(self, faults)


class PendingSumTest(unittest.TestCase):
    def test_a_hand_run_counts_the_deposits_pending(self):
        folder = Folder(self, balance=0)
        name = folder.add_deposit(2000000000, due_later())
        folder.run_traced("slowpay", (ACC, "-", "200000000", "0"), PWD + "\n")
        self.assertEqual(hostile.balance_of(folder.work), 0)
        # Once due, the pending deposit still fits and is credited.
        os.remove(folder.path(name))
        folder.add_deposit(2000000000, due_now())
        folder.run_traced("slowpay")
        self.assertEqual(hostile.balance_of(folder.work), 2000000000)

    def test_a_deposit_through_teller_counts_every_pending_file(self):
        # With 2,000,000,000 pending, 1,000,000,000 more passes the 32-bit
        # range: a pending file that cannot be read, or one that the worker
        # would refuse, must not let it through.
        # One due moment for every record and name: a second between two
        # would make the crafted record one of another due time.
        due = due_later()
        cases = [
            ("pending file unreadable", None),
            ("negative amount", record(-2000000000, due)),
            ("another password", record(5, due, pwd="11111")),
        ]
        for label, crafted in cases:
            with self.subTest(label):
                folder = Folder(self)
                name = folder.add_deposit(2000000000, due)
                strace = ()
                if crafted is None:
                    # The first open of the pending file, as a run of the
                    # same session in a folder alike counts them.
                    probe = Folder(self)
                    probe.add_deposit(2000000000, due)
                    opens = traced_calls(probe, "teller", session=journal.deposit(1000000000),
                                         wanted=lambda line: name in line)
                    opens = [(s, n) for s, n in opens if s in ("openat", "open")]
                    self.assertTrue(opens, "the pending file is never opened")
                    strace = injection(*opens[0], "EIO")
                else:
                    folder.add_deposit(0, due, n=1, text=crafted)
                before = set(folder.names())
                result = folder.run_traced("teller", session=journal.deposit(1000000000),
                                           strace=strace)
                self.assertIn(hostile.NOT_COMPLETED, result.stdout)
                self.assertNotIn(b"Deposit Successful", result.stdout)
                added = [n for n in set(folder.names()) - before if n.startswith(ACC + ".pending-")]
                # No deposit is recorded; a crafted record is kept aside,
                # never to be credited.
                self.assertEqual([n for n in added if journal.PENDING_NAME.match(n)], [])
                self.assertEqual(len(added), 0 if crafted is None else 1)
                self.assertTrue(all(n.endswith(".refused") for n in added), added)


class SetAsideTest(unittest.TestCase):
    def test_a_reopened_account_gets_no_deposit_of_the_earlier_one(self):
        for password in ("11111", PWD):
            with self.subTest(password=password):
                folder = Folder(self)
                due = due_later()
                name = folder.add_deposit(100, due)
                kept = hostile.read(folder.path(name))
                os.remove(folder.path(ACC + ".zb"))
                opening = "1\n1\n%s\r%s\r%s\r%s\r" % (ACC, ACC, password, password)
                result = folder.run_traced("teller", session=opening)
                self.assertIn(b"Account created successful", result.stdout)
                folder.clean_start()
                self.assertEqual(hostile.balance_of(folder.work), 0)
                self.assertNotIn(name, folder.names())
                self.assertIn(name + ".earlier-account", folder.names())
                self.assertEqual(hostile.read(folder.path(name + ".earlier-account")), kept)

    def test_a_second_damaged_file_keeps_the_first(self):
        folder = Folder(self)
        name = "%s.pending-%d-0" % (ACC, due_now())
        for garbage in (b"first garbage\n", b"second garbage\n"):
            hostile.write(folder.path(name), garbage)
            folder.run_traced("slowpay")
        self.assertEqual(hostile.read(folder.path(name + ".damaged")), b"first garbage\n")
        self.assertEqual(hostile.read(folder.path(name + ".damaged-1")), b"second garbage\n")
        self.assertNotIn(name, folder.names())
        self.assertEqual(hostile.balance_of(folder.work), BALANCE)

    def test_a_due_time_before_1970_is_refused(self):
        folder = Folder(self)
        back = -(int(time.time()) + 30 * 86400)  # a month before 1970
        result = folder.run_traced("teller", session=journal.deposit(100), seconds_ahead=back)
        self.assertIn(hostile.NOT_COMPLETED, result.stdout)
        self.assertNotIn(b"Deposit Successful", result.stdout)
        self.assertEqual([n for n in folder.names() if ".pending" in n], [])


class RandomRoundTest(unittest.TestCase):
    ROUNDS = 100

    def test_random_errors_then_a_withdrawal(self):
        rng = random.Random(25)
        cases = [(rng.choice(sorted(SETTLING)), rng.choice(sorted(FILE_CALLS - {"open", "creat"})),
                  rng.randint(1, 40), rng.choice(ERRNOS)) for _ in range(self.ROUNDS)]

        def one(case):
            path, syscall, n, errno = case
            folder, (program, args, session) = prepared(self, path)
            results = [folder.run_traced(program, args, session,
                                         strace=injection(syscall, n, errno)),
                       folder.run_traced("teller", session=WITHDRAWAL)]
            folder.clean_start()
            return ["%s: %s" % (case, f) for f in ledger_faults(folder, granted_in(*results))]
        assert_no_faults(self, pooled(cases, one))

    def test_kills_of_the_recovery(self):
        # A worker killed, or failing, at one of its journal calls leaves a
        # credit cut short; the program that finishes it is killed in turn.
        probe, (program, args, session) = prepared(self, "worker's start")
        first = traced_calls(probe, program, args, session)
        recoveries = ["worker's start", "teller's start", "worker by name"]
        rng = random.Random(26)
        cases = [(rng.choice(first), rng.choice((None, "EIO")), rng.choice(recoveries),
                  rng.choice(sorted(FILE_CALLS)), rng.randint(1, 30)) for _ in range(self.ROUNDS)]

        def one(case):
            (syscall, n), errno, recovery, second_call, m = case
            folder, (program, args, session) = prepared(self, "worker's start")
            folder.run_traced(program, args, session, strace=injection(syscall, n, errno))
            # The recovery's own deposits are due later: they join the model.
            program, args, session = SETTLING[recovery](folder)
            folder.run_traced(program, args, session, strace=injection(second_call, m))
            results = [folder.run_traced("teller", session=WITHDRAWAL)]
            folder.clean_start()
            return ["%s: %s" % (case, f) for f in ledger_faults(folder, granted_in(*results))]
        assert_no_faults(self, pooled(cases, one))


if __name__ == "__main__":
    journal.main(tools=("strace",))
