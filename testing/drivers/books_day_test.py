#!/usr/bin/env python3
"""The books through a bank's day: a change whose teller was killed gets
exactly one Approved event however the day goes on before the next start,
and the operator's line says which case it was.

Each folder starts with 12345 (password 54321) and 22222 (password 11111),
$5000 each, and a page holding an event. A withdrawal of $10 by 12345 is
killed with strace (SIGKILL instead of the Nth call of a syscall on one
file): after its event is on the page, before its entry goes (unlink of
12345.owed), or after its entry's record, before the event is written (the
withdrawal's pwrite64 of log.html). Other programs then carry on: a running
teller (started before the kill, so that its own start finds nothing)
withdraws from 22222 64 or 65 times, or starts a new page; the page is
moved aside, archived with gzip, the folder copied with cp -a, the lock file
removed or its record room damaged. One start of teller follows. The page
must then hold the row once, or, where the page was moved aside between the
write and its confirmation, once on the page there is now with the line that
says so.

The lock file removed while a program holds it: a page creation, the
in-place event write and a hand credit of the worker, each held still by an
strace delay while the name is taken. Skipped (77) without strace.

usage: books_day_test.py --bin BIN_DIR
"""

import argparse
import concurrent.futures
import gzip
import os
import re
import select
import shutil
import subprocess
import sys
import time
import unittest

import hostile_folder_test as hostile  # folders, accounts

ACC, PWD = "12345", "54321"
OTHER, OTHER_PWD = "22222", "11111"
START = 5000
# The services from the main menu, which each of them returns to.
WITHDRAW_10 = "3\n%s\r%s\r10\rN\n" % (ACC, PWD)
OTHER_1 = "3\n%s\r%s\r1\rN\n" % (OTHER, OTHER_PWD)
OPENING = "1\n33333\r33333\r44444\r44444\r"


def dialogue(services):
    """The language chosen, |services| from the main menu, then leaving."""
    return "1\n" + services + "6\n2\n\n" if services else "2\n\n"


ROW = re.compile(r'id="cell" >([^<]*)</td>\s*<td[^>]*id="cell" >([^<]*)</td>\s*'
                 r'<td[^>]*id="cell" >([^<]*)</td>\s*<td[^>]*id="[^"]*" >([^<]*)</td>\s*'
                 r'<td[^>]*id="cellTop" >([^<]*)</td>\s*<td[^>]*id="[^"]*" >([^<]*)</td>')
AFTER_THE_EVENT = ("12345.owed", "unlink", 1)     # on the page, the entry not dropped
BEFORE_THE_EVENT = ("log.html", "pwrite64", 2)    # the record kept, the page not written
LATE = "written late"
ON_PAGE = "already on the page"
AGAIN = ("written again: its page was moved before the write was confirmed; "
         "look for %s %s 12345 on the page moved aside")


class Day(hostile.Folder):
    """A data folder at the start of the day."""

    def __init__(self, test):
        super().__init__(test)
        hostile.write(self.path(ACC + ".zb"), hostile.account_text(ACC, PWD, START))
        hostile.write(self.path(OTHER + ".zb"), hostile.account_text(OTHER, OTHER_PWD, START))
        # The page's one event, and the lock file.
        self.teller("4\n%s\r%s\rN\n" % (OTHER, OTHER_PWD))

    def teller(self, session, strace=(), work=None):
        command = [os.path.join(hostile.BIN, "teller")]
        if strace:
            command = ["strace", "-f", "-qq", "-o", "/dev/null"] + list(strace) + command
        return subprocess.run(command, input=dialogue(session).encode(), cwd=work or self.work,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              env=self.environment(), timeout=hostile.TIME_LIMIT * 3)

    def environment(self):
        return dict(os.environ, PATH=self.stubs + ":/usr/bin:/bin",
                    ASAN_OPTIONS="detect_leaks=0:verify_asan_link_order=0")

    def killat(self, name, call, n, session=WITHDRAW_10):
        """|session| killed instead of making its |n|th |call| on |name|."""
        return self.teller(session, strace=killat(self.work, name, call, n))

    def start(self, work=None):
        """One start of teller, left at once: its lines to the operator."""
        return self.teller("", work=work).stderr.decode(errors="replace")


def named(work, name):
    """strace's options that pick the calls on |name| in the folder |work|:
    by the name that the program gives, and by the path of an open file."""
    return ("-P", name, "-P", os.path.join(work, name))


def killat(work, name, call, n):
    """strace's options that kill a program run in |work| instead of its
    |n|th |call| on |name|."""
    return named(work, name) + (
        "-e", "trace=" + call, "-e", "inject=%s:error=EPERM:signal=KILL:when=%d" % (call, n))


class RunningTeller:
    """A teller started earlier that keeps its dialogue open; its lines to
    the operator are in |told| once it has finished."""

    def __init__(self, day, strace=()):
        command = [os.path.join(hostile.BIN, "teller")]
        if strace:
            command = ["strace", "-f", "-qq", "-o", "/dev/null"] + list(strace) + command
        self.process = subprocess.Popen(command, cwd=day.work,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, env=day.environment())
        self.told = ""
        # Its start is over once it shows the language screen.
        seen, deadline = b"", time.time() + hostile.TIME_LIMIT
        while b"language" not in seen and time.time() < deadline:
            ready, _, _ = select.select([self.process.stdout], [], [], 0.1)
            if ready:
                seen += os.read(self.process.stdout.fileno(), 4096)

    def finish(self, session):
        """|session|, then the teller leaves; its screen."""
        out, err = self.process.communicate(dialogue(session).encode(),
                                            timeout=hostile.TIME_LIMIT * 3)
        self.told = err.decode(errors="replace")
        return out


def rows(page_bytes, acc=ACC, action="Withdraw", amount="$10"):
    """The (date, time) of each Approved row of |acc|'s |action| of |amount|."""
    page = page_bytes.decode(errors="replace")
    return [(date, clock) for date, clock, row_acc, row_action, row_amount, result
            in ROW.findall(page)
            if (row_acc, row_action, row_amount, result) == (acc, action, amount, "Approved")]


def page_of(day, name="log.html", work=None):
    path = os.path.join(work or day.work, name)
    if not os.path.exists(path):
        return b""
    if name.endswith(".gz"):
        with gzip.open(path) as f:
            return f.read()
    return hostile.read(path)


def balance(day, acc=ACC, work=None):
    text = hostile.read(os.path.join(work or day.work, acc + ".zb")).replace(b"\r\n", b"\n")
    pwd = {ACC: PWD, OTHER: OTHER_PWD}.get(acc, PWD)
    for amount in range(START + 1000, -1, -1):
        if text == hostile.account_text(acc, pwd, amount):
            return amount
    return None


def check(test, found, expected):
    if found != expected:
        test.fail("%s, not %s" % (found, expected))


# The cases of a change killed and the day going on: the kill point, what
# happens before the start (given the folder and a running teller), the
# pages that must hold the row and how often, and the operator's line.
def other_events(count):
    return lambda day, running: running.finish(OTHER_1 * count)


def moved_aside(day, running):
    os.rename(day.path("log.html"), day.path("log-old.html"))
    running.finish("")


def moved_then_new_page(day, running):
    os.rename(day.path("log.html"), day.path("log-old.html"))
    running.finish(OTHER_1)


def archived_then_new_page(day, running):
    os.rename(day.path("log.html"), day.path("log-old.html"))
    subprocess.run(["gzip", day.path("log-old.html")], check=True)
    running.finish(OTHER_1)


def lock_file_removed(day, running):
    running.finish("")
    os.remove(day.path("zelb.lock"))


def lock_file_replaced(day, running):
    running.finish("")
    shutil.copy(day.path("zelb.lock"), day.path("copy"))
    os.rename(day.path("copy"), day.path("zelb.lock"))


def old_record(sequence, change_id):
    """A slot of the record room that earlier versions kept in the lock file."""
    text = "owed %d %s 1 1 0" % (sequence, change_id)
    digest = 14695981039346656037
    for byte in text.encode():
        digest = ((digest ^ byte) * 1099511628211) % 2 ** 64
    return ("%s %d" % (text, digest)).ljust(127).encode() + b"\n"


def damaged_record_room(day, running):
    # A record with the highest sequence number: a ring of slots kept by it
    # would have room for one record only.
    with open(day.path("zelb.lock"), "r+b") as lock_file:
        lock_file.seek(161)
        lock_file.write(old_record(2 ** 64 - 1, "00000000000000aa"))
    running.finish(OTHER_1)


KILLED_WITHDRAWAL_CASES = [
    # name, kill point, between, {page: rows}, line, other withdrawals
    ("64 other events", AFTER_THE_EVENT, other_events(64), {"log.html": 1}, ON_PAGE, 64),
    ("65 other events", AFTER_THE_EVENT, other_events(65), {"log.html": 1}, ON_PAGE, 65),
    ("a damaged record in the lock file", AFTER_THE_EVENT, damaged_record_room,
     {"log.html": 1}, ON_PAGE, 1),
    ("the lock file removed", AFTER_THE_EVENT, lock_file_removed, {"log.html": 1}, ON_PAGE, 0),
    ("the lock file replaced", BEFORE_THE_EVENT, lock_file_replaced, {"log.html": 1}, LATE, 0),
    ("nothing but the start", BEFORE_THE_EVENT, lambda day, running: running.finish(""),
     {"log.html": 1}, LATE, 0),
    ("the page moved aside before the write", BEFORE_THE_EVENT, moved_aside,
     {"log.html": 1, "log-old.html": 0}, AGAIN, 0),
    ("a new page before the recovery", BEFORE_THE_EVENT, moved_then_new_page,
     {"log.html": 1, "log-old.html": 0}, AGAIN, 1),
    ("the page moved aside after the write", AFTER_THE_EVENT, moved_aside,
     {"log.html": 1, "log-old.html": 1}, AGAIN, 0),
    ("the page archived and a new one started", AFTER_THE_EVENT, archived_then_new_page,
     {"log.html": 1, "log-old.html.gz": 1}, AGAIN, 1),
]


class KilledWithdrawalTest(unittest.TestCase):
    def run_case(self, case):
        name, (file_name, call, n), between, pages, line, expected_others = case
        day = Day(self)
        running = RunningTeller(day)
        day.killat(file_name, call, n)
        between(day, running)
        told = day.start()
        found = []
        if balance(day) != START - 10:
            found.append("balance %s" % balance(day))
        # The running teller's withdrawals of $1, which the case counts on.
        others = sum(len(rows(page_of(day, page), OTHER, "Withdraw", "$1")) for page in pages)
        if START - balance(day, OTHER) != others:
            found.append("22222 holds %s after %d withdrawals" % (balance(day, OTHER), others))
        if others != expected_others:
            found.append("%d other withdrawals on the pages, not %d" % (others, expected_others))
        for page, count in pages.items():
            on_page = rows(page_of(day, page))
            if len(on_page) != count:
                found.append("%d rows on %s" % (len(on_page), page))
        if line == AGAIN:
            moment = rows(page_of(day))[:1] or [("?", "?")]
            line = AGAIN % moment[0]
        if line not in told:
            found.append("the line %r missing from %r" % (line, told))
        return ["%s: %s" % (name, f) for f in found]

    def test_a_killed_withdrawal_gets_its_event_once_and_is_told(self):
        with concurrent.futures.ThreadPoolExecutor(max_workers=6) as pool:
            found = [f for faults in pool.map(self.run_case, KILLED_WITHDRAWAL_CASES)
                     for f in faults]
        if found:
            self.fail("\n".join(found))

    def test_one_start_decides_65_entries(self):
        day = Day(self)
        accounts = ["3%04d" % i for i in range(65)]
        for acc in accounts:
            hostile.write(day.path(acc + ".zb"), hostile.account_text(acc, PWD, START))

        # All started before the first is killed, so that no start of
        # theirs finds another's entry.
        running = [RunningTeller(day, killat(day.work, acc + ".owed", "unlink", 1))
                   for acc in accounts]
        for acc, teller in zip(accounts, running):
            teller.finish("3\n%s\r%s\r10\rN\n" % (acc, PWD))
        self.assertEqual(len([name for name in day.names() if name.endswith(".owed")]), 65)
        told = day.start()
        page = page_of(day)
        found = ["%s: %d rows" % (acc, len(rows(page, acc))) for acc in accounts
                 if len(rows(page, acc)) != 1]
        check(self, (found, told.count(ON_PAGE)), ([], 65))

    def test_a_folder_copied_and_recovered_in_the_copy(self):
        for name, point, events, line in (("after the write", AFTER_THE_EVENT, 1, ON_PAGE),
                                          ("before the write", BEFORE_THE_EVENT, 1, None)):
            with self.subTest(name):
                day = Day(self)
                # A page longer than the bytes that the record knows.
                day.teller(OTHER_1 * 4)
                day.killat(*point)
                copy = os.path.join(day.root, "copy")
                subprocess.run(["cp", "-a", day.work, copy], check=True)
                told = day.start(work=copy)
                check(self, (len(rows(page_of(day, work=copy))), balance(day, work=copy)),
                      (events, START - 10))
                self.assertIn(line or LATE, told)

    def test_the_pages_copy_moved_aside_before_its_rename(self):
        # A page with an end line in its middle takes the opening's event
        # through the copy.
        day = Day(self)
        page = page_of(day)
        hostile.write(day.path("log.html"),
                      page.replace(b"\t<br />", b"</body>\n\t<br />", 1), 0o644)
        day.killat("outfile.txt", "rename", 1, session=OPENING)
        self.assertTrue(os.path.exists(day.path("outfile.txt")))
        os.rename(day.path("outfile.txt"), day.path("outfile-aside.txt"))
        told = day.start()
        check(self, len(rows(page_of(day), "33333", "Open Account", "N/A")), 1)
        self.assertIn(LATE, told)


def held_at(day, path, call, when=1, seconds=1.5):
    """strace's options that hold a program still before its |when|th
    |call| on |path|."""
    return named(day.work, path) + (
        "-e", "trace=" + call,
        "-e", "inject=%s:delay_enter=%d:when=%d" % (call, int(seconds * 1e6), when))


def remove_lock_file_when(day, started, seen):
    """Removes zelb.lock once |seen| holds, while |started| runs."""
    deadline = time.time() + hostile.TIME_LIMIT
    while not seen() and time.time() < deadline:
        time.sleep(0.01)
    time.sleep(0.2)
    os.remove(day.path("zelb.lock"))
    return started.result(timeout=hostile.TIME_LIMIT * 3)


class LockFileRemovedTest(unittest.TestCase):
    def test_a_page_creation_refused_by_the_check_ends_no_teller(self):
        day = Day(self)
        os.remove(day.path("log.html"))
        with concurrent.futures.ThreadPoolExecutor(max_workers=1) as pool:
            started = pool.submit(day.teller, WITHDRAW_10,
                                  held_at(day, "log.html.new", "fsync"))
            run = remove_lock_file_when(day, started,
                                        lambda: os.path.exists(day.path("log.html.new")))
        self.assertEqual(run.returncode, 0, run.stdout[-300:])
        self.assertIn(b"Withdraw Successful", run.stdout)
        check(self, (len(rows(page_of(day))), balance(day)), (1, START - 10))

    def test_a_removal_between_the_check_and_the_write(self):
        # Held at the withdrawal's write of its event, after the check.
        day = Day(self)
        with concurrent.futures.ThreadPoolExecutor(max_workers=1) as pool:
            started = pool.submit(day.teller, WITHDRAW_10,
                                  held_at(day, "log.html", "pwrite64", when=2))
            run = remove_lock_file_when(day, started,
                                        lambda: os.path.exists(day.path(ACC + ".owed")))
        self.assertIn(b"Withdraw Successful", run.stdout)
        # The write's confirmation failed: its entry stays for the next start.
        self.assertTrue(os.path.exists(day.path(ACC + ".owed")))
        told = day.start()
        check(self, (len(rows(page_of(day))), balance(day)), (1, START - 10))
        self.assertIn(ON_PAGE, told)

    def test_a_hand_credit_refused_by_the_check_is_made_again(self):
        day = Day(self)
        with concurrent.futures.ThreadPoolExecutor(max_workers=1) as pool:
            command = (["strace", "-f", "-qq", "-o", "/dev/null"] +
                       list(held_at(day, ACC + ".zb.new", "fsync")) +
                       [os.path.join(hostile.BIN, "slowpay"), ACC, "-", "5", "0"])
            started = pool.submit(subprocess.run, command, input=(PWD + "\n").encode(),
                                  cwd=day.work, capture_output=True,
                                  timeout=hostile.TIME_LIMIT * 3)
            remove_lock_file_when(day, started,
                                  lambda: os.path.exists(day.path(ACC + ".zb.new")))
        check(self, balance(day), START + 5)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    args, rest = parser.parse_known_args()
    hostile.BIN = os.path.abspath(args.bin)
    missing = [tool for tool in ("strace", "gzip") if shutil.which(tool) is None]
    if missing:
        print("skipped: needs " + ", ".join(missing))
        sys.exit(77)
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
