#!/usr/bin/env python3
"""One data folder shared by two teller machines over a network file system.

A volume mounted by two clients stands for the bank's share and two
machines using it: a GlusterFS volume (shared_volume.py) or a CephFS file
system (ceph_volume.py), as --file-system says; the cases are the same.
Programs run through both clients at once, several rounds: tellers and
hand-run workers on one account, eight openings of one account number, the
settlement of deposits taken on the other machine, two ad purchases and an
opening race with a teller killed on one client, and the Windows build
under Wine, one Wine prefix (one wineserver, as on one machine) per client,
also beside the Linux build on one account; a page cut on one client under
a stamp made to match it; and locked updates in place of one file, from
both clients at once. Nothing may be lost: the balance is
the one the transcripts account for, every event is a whole block of the
log page, one opening wins, every update counts. The cases, and every
program they run, run as the bank's user on a volume set up as the guide
says (TLS, and root squashed where GlusterFS does that).

Where the file system, FUSE or root is missing it says so in one line and
exits with 77 (SKIPPED); where Wine or the Windows build is missing, the
Windows cases say so and are skipped.

usage: shared_volume_test.py --bin BIN_DIR --clock-ahead LIBRARY
                             [--file-system glusterfs|cephfs]
                             [--windows-bin WINDOWS_BIN_DIR --stall-at-name MODULE]
                             [--time-limit SECONDS]
"""

import argparse
import collections
import contextlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import types
import time
import unittest

import deposit_journal_test as journal  # deposits, the clock behind
import lock_file_test as lock_file  # the lock file pulled out
import books_day_test as books  # the killed withdrawal and its rows
import hostile_folder_test as hostile  # accounts, balances, files
import books_entries_test as entries  # kills the books must come through
import receipt_test as receipts  # the stand-in printer and its sessions
import ceph_volume
import shared_volume

FILE_SYSTEMS = {"glusterfs": shared_volume.SharedVolume, "cephfs": ceph_volume.CephVolume}
TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"
RUN_TIME = 120  # seconds for one program, under Wine on a loaded machine
ACC, PWD = hostile.ACC, hostile.PWD
START_BALANCE = 1000
CREDIT = 250  # each hand-run worker's amount
HEADER_LINES = 22  # of the log page, before the first event
FIRST_SCREEN = b"(1) English"

VOLUME = None
WINDOWS_BIN = None
PREFIXES = None

PAID = b"Withdraw Successful"
REFUSED = b"Non-sufficient funds to complete withdraw"
CREATED = b"Account created successful! Thank You"
EXISTS = b"The account alerady exist"
NOT_COMPLETED = hostile.NOT_COMPLETED.strip()  # a line of either build's line ends


# The sessions of the account cases. Each ends where the program asks its
# next question, so that its end of input ends the program there: one
# sign-in and at most one service each. |events| tells from a transcript
# which events it logged, as (account, action, amount, result) rows of the
# page, and by how much it changed the balance.
class Session:
    def __init__(self, keys, events):
        self.keys = keys.encode()
        self.events = events


def withdrawal(amount):
    def events(test, out):
        # A write that fails is refused too ("could not be completed").
        paid, refused = PAID in out, REFUSED in out or NOT_COMPLETED in out
        test.assertTrue(paid != refused, "a withdrawal neither paid nor refused: %r" % out[-300:])
        row = (ACC, "withdraw", "$%d" % amount, "approved" if paid else "rejected")
        return [(ACC, "open", "N/A", "approved"), row], -amount if paid else 0
    return Session("1\n3\n%s\r%s\r%d\r" % (ACC, PWD, amount), events)


def inquiry():
    def events(test, out):
        test.assertIn(b"Your account balance is:", out)
        return [(ACC, "open", "N/A", "approved"), (ACC, "check", "N/A", "approved")], 0
    return Session("1\n4\n%s\r%s\r" % (ACC, PWD), events)


def wrong_password():
    def events(test, out):
        test.assertIn(b"Wrong Password! Try again!", out)
        return [(ACC, "open", "N/A", "rejected")], 0
    return Session("1\n4\n%s\r%s\r" % (ACC, "11111"), events)


def opening(acc, pwd):
    """An account opening; its password's digits taken again as a second
    account number, when the first was refused, open nothing: the input
    ends at that opening's password."""
    def events(test, out):
        refusals = out.count(EXISTS) + out.count(NOT_COMPLETED)
        rows = [(acc, "open", "N/A", "rejected")] * refusals
        return rows + ([(acc, "open", "N/A", "approved")] if CREATED in out else []), 0
    return Session("1\n1\n%s\r%s\r%s\r%s\r" % (acc, acc, pwd, pwd), events)


class Machine:
    """A client of the volume with its view of one data folder, running
    Linux programs, or Windows ones under Wine in |prefix|."""

    def __init__(self, folder, prefix=None):
        self.folder = folder
        self.prefix = prefix

    def command(self, program, args=()):
        if self.prefix is None:
            return [os.path.join(hostile.BIN, program)] + list(args)
        return [WINE, os.path.join(WINDOWS_BIN, program + ".exe")] + list(args)

    def environment(self, extra=None):
        environment = dict(os.environ, PATH="/usr/bin:/bin",
                           ASAN_OPTIONS="detect_leaks=0:verify_asan_link_order=0")
        if self.prefix is not None:
            environment.update(wine_environment(self.prefix))
        environment.update(extra or {})
        return environment


class Job:
    """One program to run on |machine|: |session| on its standard input, or
    nothing."""

    def __init__(self, machine, program, args=(), session=None, env=None):
        self.machine, self.program, self.args = machine, program, args
        self.session, self.env = session, env
        self.status = self.out = None


def run_at_once(test, jobs, screens_first=True):
    """Starts every job and gives each its session at once, and waits for
    all: the jobs with their exit status and standard output. With
    |screens_first| the programs with a session start first and get their
    keys once every one shows its first screen (Wine takes a while to start
    a program), and those without start just before. Every program must end
    with status 0."""
    # In the run's folder, which goes with the volume however the run ends.
    scratch = tempfile.mkdtemp(prefix="run-", dir=VOLUME.root)
    test.addCleanup(shutil.rmtree, scratch, ignore_errors=True)
    out_path = [os.path.join(scratch, "%d.out" % number) for number in range(len(jobs))]
    processes = {}

    def start(numbers):
        for number in numbers:
            job = jobs[number]
            with open(out_path[number], "wb") as out, \
                    open(out_path[number] + ".err", "wb") as err:
                processes[number] = subprocess.Popen(
                    job.machine.command(job.program, job.args), cwd=job.machine.folder,
                    stdin=subprocess.PIPE, stdout=out, stderr=err,
                    env=job.machine.environment(job.env))

    deadline = time.monotonic() + RUN_TIME
    try:
        if screens_first:
            keyed = [number for number, job in enumerate(jobs) if job.session is not None]
            start(keyed)
            shown = shared_volume.wait_for(
                lambda: all(FIRST_SCREEN in hostile.read(out_path[number]) or
                            processes[number].poll() is not None for number in keyed),
                RUN_TIME, 0.05)
            test.assertTrue(shown, "the programs did not show their first screen")
            start(number for number in range(len(jobs)) if number not in processes)
        else:
            start(range(len(jobs)))
        for number, job in enumerate(jobs):
            with contextlib.suppress(BrokenPipeError):
                processes[number].stdin.write(job.session.keys if job.session else b"")
                processes[number].stdin.close()
        for process in processes.values():
            process.wait(max(1, deadline - time.monotonic()))
    finally:
        for process in processes.values():
            if process.poll() is None:
                process.kill()
                process.wait()
    for number, job in enumerate(jobs):
        job.status = processes[number].returncode
        job.out = hostile.read(out_path[number])
        errors = hostile.read(out_path[number] + ".err")
        test.assertEqual(job.status, 0, "%s in %s: %r %r" % (
            job.program, job.machine.folder, job.out[-200:], errors[-300:]))
    return jobs


def event_block_pattern():
    def cell(width, cell_id=r"([a-z]+)", text=r"([^<]*)"):
        return (r'\t\t\t<td  width="%d" colspan=0 rowspan=0 style="" id="%s" >%s</td>\n'
                % (width, cell_id, text))
    return re.compile(
        r'\t<br />\n\t<table width="910" border="2" style="" id="" >\n\t\t<tr>\n' +
        cell(110, "cell", r"\d\d/\d\d/\d\d") + cell(110, "cell", r"\d\d:\d\d:\d\d") +
        cell(240, "cell") + cell(150) + cell(150, "cellTop") + cell(150) +
        r'\t\t</tr>\n\t</table>\n\t<table width="910" border="0" style="" id="" >\n\t\t<tr>\n' +
        cell(455, "baseL", re.escape(
            "File auto generated by QOBA ATM v2.1 (Varnel version:1.0.1)")) +
        cell(455, "baseR", re.escape('<a href="#top">Back to top ^</a>')) +
        r"\t\t</tr>\n\t</table>\n")


EVENT_BLOCK = event_block_pattern()
PAGE_END = "</body>\n</html>\n"
REFERENCE_HEADER = None  # the text before the first event of a page written alone


def page_events(path):
    """The event rows found whole on the log page at |path|, and what keeps
    it from being the page's header, whole events and the page's end, if
    anything."""
    text = hostile.read(path).decode("latin-1").replace("\r\n", "\n")
    rows = collections.Counter()
    for match in EVENT_BLOCK.finditer(text):
        account, action, action_text, amount, result, result_text = match.groups()
        # An event's colours are its own texts': "Open Account" is "open".
        if (action, result) == (action_text.split()[0].lower(), result_text.lower()):
            rows[(account, action, amount, result)] += 1
    if not text.startswith(REFERENCE_HEADER):
        return rows, "the page does not begin with a whole header"
    position = len(REFERENCE_HEADER)
    while True:
        match = EVENT_BLOCK.match(text, position)
        if not match:
            break
        position = match.end()
    if text[position:] != PAGE_END:
        return rows, "line %d is neither a whole event nor the page's end" % (
            text.count("\n", 0, position) + 1)
    return rows, None


def assert_events(test, path, expected, label):
    """The page at |path| is whole and holds exactly the |expected| rows."""
    found, problem = page_events(path)
    summary = "%s: %d events expected, %d whole on the page" % (
        label, sum(expected.values()), sum(found.values()))
    print(summary + ("; " + problem if problem else ""), file=sys.stderr, flush=True)
    test.assertIsNone(problem, summary)
    test.assertEqual((expected - found, found - expected),
                     (collections.Counter(), collections.Counter()),
                     summary + ": (missing, not expected)")


def temporaries(folder):
    return [name for name in os.listdir(folder) if name.endswith(".new") or name == "outfile.txt"]


class AccountTest(unittest.TestCase):
    """Tellers and hand-run workers on one account through both clients at
    once: withdrawals paid and refused, balance inquiries, wrong passwords,
    credits, in rounds that start everything at once. Windows machines get
    fewer programs a round: Wine starts them slowly."""

    def sessions(self, machine, index):
        """The sessions and the number of workers of |machine|, the first
        or second client, in one round."""
        if machine.prefix is None:
            amounts = ((300, 500, 700), (200, 400, 900))[index]
            return [withdrawal(amount) for amount in amounts] + [inquiry(), wrong_password()], 2
        amounts = ((300, 700), (400, 900))[index]
        return [withdrawal(amount) for amount in amounts] + [wrong_password()], 1

    def check_one_account(self, label, prefixes, rounds):
        first, second = VOLUME.folder(self.id().rsplit(".", 1)[-1])
        hostile.write(os.path.join(first, ACC + ".zb"),
                      hostile.account_text(ACC, PWD, START_BALANCE))
        machines = [Machine(folder, prefix) for folder, prefix in zip((first, second), prefixes)]
        expected, balance = collections.Counter(), START_BALANCE
        outcomes = collections.Counter()
        messages = (("paid", PAID), ("refused", REFUSED), ("not completed", NOT_COMPLETED))
        for _ in range(rounds):
            tellers, workers = [], []
            for index, machine in enumerate(machines):
                sessions, worker_count = self.sessions(machine, index)
                tellers += [Job(machine, "teller", session=session) for session in sessions]
                workers += [Job(machine, "slowpay", (ACC, PWD, str(CREDIT), "0"))
                            for _ in range(worker_count)]
            run_at_once(self, tellers + workers)
            balance += CREDIT * len(workers)
            for job in tellers:
                rows, change = job.session.events(self, job.out)
                expected.update(rows)
                balance += change
                for outcome, message in messages:
                    outcomes[outcome] += message in job.out
        print("%s: withdrawals %s" % (label, ", ".join(
            "%d %s" % (outcomes[outcome], outcome) for outcome, _ in messages)), file=sys.stderr)
        self.assertTrue(outcomes["paid"] and outcomes["refused"],
                        "the rounds must both pay and refuse withdrawals")
        with self.subTest("balance"):
            on_file = hostile.balance_of(first)
            print("%s: balance %d, transcripts account for %d" % (label, on_file, balance),
                  file=sys.stderr, flush=True)
            self.assertEqual(on_file, balance, "money lost or made")
        with self.subTest("log page"):
            assert_events(self, os.path.join(first, "log.html"), expected, label)
        self.assertEqual(temporaries(first), [])

    def test_linux_tellers_and_workers_on_both_clients(self):
        self.check_one_account("Linux on both clients", (None, None), rounds=8)

    def test_windows_tellers_and_workers_on_both_clients(self):
        self.check_one_account("Windows on both clients", windows_prefixes(self, 2), rounds=3)

    def test_linux_and_windows_on_one_account(self):
        self.check_one_account("Linux beside Windows", (None, windows_prefixes(self, 1)[0]),
                               rounds=3)


class OpeningTest(unittest.TestCase):
    def test_one_of_eight_openings_of_a_number_wins(self):
        # Four openings through each client, each with its own password;
        # one number a round.
        for acc in ("22221", "22222", "22223"):
            with self.subTest(account=acc):
                first, second = VOLUME.folder("opening-" + acc)
                machines = (Machine(first), Machine(second))
                passwords = ["3333%d" % i for i in range(1, 9)]
                jobs = run_at_once(self, [Job(machines[i % 2], "teller",
                                              session=opening(acc, pwd))
                                          for i, pwd in enumerate(passwords)])
                winners = [pwd for pwd, job in zip(passwords, jobs) if CREATED in job.out]
                self.assertEqual(len(winners), 1, "openings reported as made: %s" % winners)
                self.assertEqual(hostile.read(os.path.join(first, acc + ".zb")),
                                 hostile.account_text(acc, winners[0], 0))
                self.assertEqual(temporaries(first), [])
                self.assertEqual(sorted(name for name in os.listdir(first)
                                        if name.endswith(".zb")), [acc + ".zb"])
                expected = collections.Counter()
                for job in jobs:
                    expected.update(job.session.events(self, job.out)[0])
                assert_events(self, os.path.join(first, "log.html"), expected,
                              "openings of " + acc)


class OwedEventTest(unittest.TestCase):
    def test_a_withdrawal_killed_on_one_client_after_64_events_on_the_other(self):
        if shutil.which("strace") is None:
            self.skipTest("needs strace")
        first, second = VOLUME.folder("owed-event")
        for acc, pwd in ((books.ACC, books.PWD), (books.OTHER, books.OTHER_PWD)):
            hostile.write(os.path.join(first, acc + ".zb"),
                          hostile.account_text(acc, pwd, books.START))

        def teller(work, services, strace=()):
            command = [os.path.join(hostile.BIN, "teller")]
            if strace:
                command = ["strace", "-f", "-qq", "-o", "/dev/null"] + list(strace) + command
            return subprocess.run(command, input=books.dialogue(services).encode(), cwd=work,
                                  capture_output=True, env=Machine(work).environment(),
                                  timeout=hostile.TIME_LIMIT * 3)
        teller(first, "4\n%s\r%s\rN\n" % (books.OTHER, books.OTHER_PWD))
        # A teller running on the second client since before the kill.
        running = books.RunningTeller(types.SimpleNamespace(
            work=second, environment=Machine(second).environment))
        # Killed on the first client after its event, before its entry goes.
        teller(first, books.WITHDRAW_10, books.killat(first, books.ACC + ".owed", "unlink", 1))
        self.assertTrue(os.path.exists(os.path.join(second, books.ACC + ".owed")))
        running.finish(books.OTHER_1 * 64)
        told = teller(second, "").stderr.decode(errors="replace")
        page = hostile.read(os.path.join(second, "log.html"))
        self.assertEqual((len(books.rows(page)),
                          len(books.rows(page, books.OTHER, "Withdraw", "$1"))), (1, 64))
        self.assertIn(books.ON_PAGE, told)


class BooksTest(unittest.TestCase):
    def test_two_ads_and_an_opening_race_across_the_clients(self):
        # The killed teller and the start on one client, the teller that
        # carries on on the other.
        if not shutil.which("strace"):
            self.skipTest("strace is not installed")
        found = []
        for number, (name, case) in enumerate(entries.TWO_MACHINE_CASES):
            first, second = VOLUME.folder("books-%d" % number)
            found += ["%s: %s" % (name, fault) for fault in case(self, (first, second))]
        self.assertEqual(found, [])


class ReceiptTest(unittest.TestCase):
    def test_each_clients_prints_hold_its_own_receipts(self):
        # One teller on each client prints balance receipts at once through
        # the one recipt.txt: the receipt lock is the share's.
        first, second = VOLUME.folder("receipts")
        stubs = tempfile.mkdtemp(prefix="printer-")
        self.addCleanup(shutil.rmtree, stubs, ignore_errors=True)
        # A printer that reads the receipt later than the one beside it,
        # since a client's round to the server leaves the other the time.
        printer = receipts.PRINTER.replace(b"sleep 0.002", b"sleep 0.05")
        hostile.write(os.path.join(stubs, "lp"), printer, 0o700)
        prints = os.path.join(stubs, "prints")
        for acc, pwd in receipts.ACCOUNTS:
            hostile.write(os.path.join(first, acc + ".zb"), hostile.account_text(acc, pwd, 700))
        each = 50
        tellers = []
        for work, (acc, pwd) in zip((first, second), receipts.ACCOUNTS):
            machine = Machine(work)
            environment = machine.environment({"PATH": stubs + ":/usr/bin:/bin",
                                               "ZELB_PRINTS": prints})
            teller = subprocess.Popen(machine.command("teller"), cwd=work, env=environment,
                                      stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.PIPE)
            tellers.append((teller, acc, receipts.balance_receipts(acc, pwd, each)))
        for teller, _, session in tellers:
            teller.stdin.write(session)
            teller.stdin.close()
        owners = {}
        for teller, acc, _ in tellers:
            told = teller.stderr.read()
            teller.stderr.close()
            self.assertEqual(teller.wait(timeout=hostile.TIME_LIMIT * 10), 0, told)
            owners[str(teller.pid)] = acc
        with open(prints) as f:
            lines = f.read().splitlines()
        self.assertEqual(len(lines), each * len(tellers))
        crossed = [line for line in lines
                   if line != "%s Account Number: %s" % (line.split()[0],
                                                         owners.get(line.split()[0]))]
        self.assertEqual(crossed, [])


class LockFileTest(unittest.TestCase):
    def test_a_lock_file_taken_from_its_name_through_the_other_client_stops_the_holder(self):
        if shutil.which("strace") is None:
            self.skipTest("needs strace")
        first, second = VOLUME.folder("lock-file")
        lock_file.check_pulled_out(self, first, second, lock_file.LinuxTeller,
                                   (lock_file.remove, lock_file.replace))

    def test_under_wine_too(self):
        # One Wine prefix on both clients: its wineserver sees the two
        # clients' files as two files, so only the share's locks exclude.
        if lock_file.STALL_AT_NAME is None:
            self.skipTest("no module to hold a program still given (--stall-at-name)")
        (prefix,) = windows_prefixes(self, 1)
        lock_file.WINDOWS_BIN = WINDOWS_BIN
        first, second = VOLUME.folder("lock-file-wine")
        teller = lock_file.WindowsTeller(dict(os.environ, **wine_environment(prefix)))
        lock_file.check_pulled_out(self, first, second, teller,
                                   (lock_file.remove, lock_file.replace))


END_LINES = b"</body>\n</html>\n"
NOTE_SIZE = 160  # the lock file's note: the stamp, padded with spaces, then a line end
SIGN_IN = b"1\n4\n99999\r1\r"  # a refused sign-in: one event


def page_stamp(page):
    """The stamp of the log page |page| as an event makes it, from the
    page's state as this client sees it: its number, size and times in
    100 ns ticks, and the FNV-1a hash of its last 4 KiB."""
    state = os.stat(page)
    with open(page, "rb") as f:
        f.seek(max(0, state.st_size - 4096))
        tail = f.read()
    digest = 14695981039346656037
    for byte in tail:
        digest = ((digest ^ byte) * 1099511628211) % 2 ** 64
    return "log %d %d %d %d %d" % (state.st_ino, state.st_size, state.st_mtime_ns // 100,
                                   state.st_ctime_ns // 100, digest)


class StampTest(unittest.TestCase):
    def test_a_stamp_over_a_page_cut_on_the_other_client_is_not_believed(self):
        # The page cut of its end lines through the second client, and a
        # stamp that matches the cut page as the first sees it: the first's
        # event must not overwrite the last event's bytes as end lines.
        first, second = VOLUME.folder("stamp")
        machine = Machine(first)

        def sign_in():
            subprocess.run(machine.command("teller"), input=SIGN_IN, cwd=first,
                           env=machine.environment(), stdout=subprocess.DEVNULL,
                           check=True, timeout=RUN_TIME)
        for _ in range(3):
            sign_in()
        closed = hostile.read(os.path.join(second, "log.html"))
        self.assertTrue(closed.endswith(END_LINES))
        cut = closed[:-len(END_LINES)]
        os.truncate(os.path.join(second, "log.html"), len(cut))
        with open(os.path.join(first, "zelb.lock"), "r+b") as lock:
            lock.write(page_stamp(os.path.join(first, "log.html")).ljust(NOTE_SIZE).encode())
        sign_in()
        logged = hostile.read(os.path.join(second, "log.html"))
        self.assertEqual(logged[:len(cut)], cut, "the last event before it was overwritten")
        rows, fault = page_events(os.path.join(second, "log.html"))
        self.assertIsNone(fault)
        self.assertEqual(sum(rows.values()), 4)


# Adds one to the eight digits at the start of the file argv[1], argv[2]
# times, each time opened anew and under a lock of the whole file.
COUNTER = """
import fcntl, sys
for _ in range(int(sys.argv[2])):
    with open(sys.argv[1], "r+b") as f:
        fcntl.lockf(f, fcntl.LOCK_EX)
        value = int(f.read(8))
        f.seek(0)
        f.write(b"%08d" % (value + 1))
        f.flush()
"""


class InPlaceUpdateTest(unittest.TestCase):
    """The lock file's records and the end of the log page are written over
    in place, often with as many bytes as they replace: a client must then
    read what the other client wrote, not what it had read before (with
    ceph-fuse's page cache on, about half of these updates were lost)."""

    def test_locked_updates_in_place_from_both_clients_are_all_kept(self):
        first, second = VOLUME.folder("in-place")
        hostile.write(os.path.join(first, "counter"), b"%08d" % 0)
        updates = 300
        counters = [subprocess.Popen([sys.executable, "-c", COUNTER,
                                      os.path.join(folder, "counter"), str(updates)])
                    for folder in (first, second)]
        for counter in counters:
            self.assertEqual(counter.wait(RUN_TIME), 0)
        self.assertEqual(int(hostile.read(os.path.join(second, "counter"))), 2 * updates,
                         "updates lost")


class SettlementTest(unittest.TestCase):
    def test_deposits_taken_on_one_client_are_settled_once_on_the_other(self):
        first, second = VOLUME.folder("settlement")
        hostile.write(os.path.join(first, ACC + ".zb"), hostile.account_text(ACC, PWD, 5000))
        # A front end whose worker does nothing, its clock behind: each
        # deposit is due by the time it is taken.
        front = tempfile.mkdtemp(prefix="front-", dir=VOLUME.root)
        self.addCleanup(shutil.rmtree, front, ignore_errors=True)
        shutil.copy2(os.path.join(hostile.BIN, "teller"), front)
        hostile.write(os.path.join(front, "slowpay"), b"#!/bin/sh\nexit 0\n", 0o755)
        amounts = (100, 20, 3)
        for amount in amounts:
            taken = subprocess.run([os.path.join(front, "teller")],
                                   input=journal.deposit(amount).encode(), cwd=first,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   env=journal.clock_environment(-journal.LATER),
                                   timeout=RUN_TIME)
            self.assertIn(b"Deposit Successful", taken.stdout)
        self.assertEqual(len(pending(second)), len(amounts))
        self.assertEqual(hostile.balance_of(second), 5000)
        machine = Machine(second)
        run_at_once(self, [Job(machine, "slowpay") for _ in range(4)] +
                    [Job(machine, "teller", session=Session("", None)) for _ in range(4)],
                    screens_first=False)
        self.assertEqual(hostile.balance_of(first), 5000 + sum(amounts))
        self.assertEqual(pending(first), [])


def pending(folder):
    return [name for name in os.listdir(folder) if journal.PENDING_NAME.match(name)]


def wine_environment(prefix):
    # Wine's own errors kept, so that a program that Wine could not run
    # tells why in its standard error, which a failed case shows.
    return {"WINEPREFIX": prefix, "WINEDEBUG": "-all,err+all",
            "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d"}


class WinePrefixes:
    """Two Wine prefixes, each with a wineserver of its own kept running, as
    two Windows machines; made in the background while the other cases
    run."""

    def __init__(self, root):
        self.prefixes = [os.path.join(root, "wine-" + label) for label in ("a", "b")]
        self.errors = []
        self.threads = [threading.Thread(target=self._make, args=(prefix,), daemon=True)
                        for prefix in self.prefixes]
        for thread in self.threads:
            thread.start()

    def _make(self, prefix):
        environment = dict(os.environ, **wine_environment(prefix))
        try:
            # The server first, kept between the rounds and gone by itself
            # after a run that was killed: a server that runs already (as
            # wineboot's would) is not made to stay, and then the programs
            # of every round would start one anew at once.
            os.mkdir(prefix)
            subprocess.run([WINESERVER, "-p30"], env=environment, timeout=60,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, check=True)
            subprocess.run([WINE, "wineboot", "--init"], env=environment, timeout=300,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, check=True)
        except (OSError, subprocess.SubprocessError) as error:
            self.errors.append("%s: %s" % (prefix, error))

    def ready(self):
        for thread in self.threads:
            thread.join()
        if self.errors:
            raise RuntimeError("Wine prefixes not made: " + "; ".join(self.errors))
        return self.prefixes

    def close(self):
        for thread in self.threads:
            thread.join()
        for prefix in self.prefixes:
            subprocess.run([WINESERVER, "-k"], env=dict(os.environ, **wine_environment(prefix)),
                           stderr=subprocess.DEVNULL, timeout=60)


def windows_missing():
    """Why the Windows cases cannot run, or None."""
    if not os.access(WINE, os.X_OK) or not os.access(WINESERVER, os.X_OK):
        return "Wine (%s) not installed" % WINE
    if WINDOWS_BIN is None:
        return "no Windows build given (--windows-bin)"
    programs = [os.path.join(WINDOWS_BIN, name + ".exe") for name in ("teller", "slowpay")]
    if not all(os.path.isfile(program) for program in programs):
        return "no Windows build in %s (cmake --preset windows && cmake --build --preset " \
               "windows)" % WINDOWS_BIN
    built = min(os.path.getmtime(program) for program in programs)
    for folder in ("platform", "account", "htmllog", "teller", "slowpay"):
        for path, _, names in os.walk(os.path.join(TOP, folder)):
            # Only the C++ sources count, and of them neither the POSIX ones
            # nor the tests, which the Windows programs do not hold.
            names = [name for name in names if name.endswith((".cc", ".h")) and
                     "-posix" not in name and "_test" not in name]
            if any(os.path.getmtime(os.path.join(path, name)) > built for name in names):
                return "the Windows build in %s is older than the sources (cmake --build " \
                       "--preset windows)" % WINDOWS_BIN
    return None


def windows_prefixes(test, count):
    reason = windows_missing()
    if reason:
        test.skipTest(reason)
    return PREFIXES.ready()[:count]


def reference_header():
    """The text before the first event of a page that one teller writes
    alone, in a local folder."""
    folder = tempfile.mkdtemp(prefix="shared-volume-page-")
    try:
        subprocess.run([os.path.join(hostile.BIN, "teller")], input=b"1\n4\n99999\r11111\r",
                       cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       env=Machine(folder).environment(), timeout=RUN_TIME, check=True)
        page = hostile.read(os.path.join(folder, "log.html")).decode("latin-1")
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    match = EVENT_BLOCK.search(page)
    if not match or page[match.end():] != PAGE_END or \
            page.count("\n", 0, match.start()) != HEADER_LINES:
        sys.exit("a page of one event is not %d lines of header, one event and the end"
                 % HEADER_LINES)
    return page[:match.start()]


def main():
    global VOLUME, WINDOWS_BIN, PREFIXES, REFERENCE_HEADER
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--clock-ahead", required=True)
    parser.add_argument("--file-system", choices=sorted(FILE_SYSTEMS), default="glusterfs")
    parser.add_argument("--windows-bin")
    parser.add_argument("--stall-at-name")
    parser.add_argument("--time-limit", type=int, default=540)
    args, rest = parser.parse_known_args()
    hostile.BIN = os.path.abspath(args.bin)
    journal.CLOCK_AHEAD = os.path.abspath(args.clock_ahead)
    if not os.path.isfile(journal.CLOCK_AHEAD):
        sys.exit("no library " + journal.CLOCK_AHEAD)
    WINDOWS_BIN = os.path.abspath(args.windows_bin) if args.windows_bin else None
    lock_file.STALL_AT_NAME = args.stall_at_name and os.path.abspath(args.stall_at_name)
    volume_kind = FILE_SYSTEMS[args.file_system]
    reason = volume_kind.missing()
    if reason:
        print("shared volume test skipped: " + reason, flush=True)
        return shared_volume.SKIPPED
    REFERENCE_HEADER = reference_header()
    start = time.monotonic()

    def cases():
        global PREFIXES
        with contextlib.ExitStack() as stack:
            if windows_missing() is None:
                PREFIXES = WinePrefixes(VOLUME.root)
                stack.callback(PREFIXES.close)
            program = unittest.main(argv=[sys.argv[0]] + rest, exit=False)
        return 0 if program.result.wasSuccessful() else 1
    try:
        with volume_kind(time_limit=args.time_limit) as VOLUME:
            print("%s %s mounted at %s and %s in %.1f s" % (
                args.file_system, VOLUME.name, VOLUME.clients[0], VOLUME.clients[1],
                time.monotonic() - start), flush=True)
            if VOLUME.started:
                print("%s: %s" % (args.file_system, VOLUME.started), flush=True)
            status = VOLUME.as_user(cases)
    except shared_volume.Unavailable as reason:
        print("shared volume test skipped: %s" % reason, flush=True)
        return shared_volume.SKIPPED
    except shared_volume.Interrupted as interruption:
        print("shared volume test stopped: %s; everything removed" % interruption, flush=True)
        return 1
    except KeyboardInterrupt:
        print("shared volume test interrupted; everything removed", flush=True)
        return 130
    print("shared volume test took %.1f s" % (time.monotonic() - start), flush=True)
    return status


if __name__ == "__main__":
    sys.exit(main())
