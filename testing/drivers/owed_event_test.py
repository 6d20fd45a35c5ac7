#!/usr/bin/env python3
"""Every change that teller makes has exactly one Approved event.

teller is killed (strace, SIGKILL at the Nth call of a syscall) in the
middle of an opening, a withdrawal, an ad purchase and a deposit, then
started once more, an hour later by its clock. The page then holds one
Approved event for every change on file, dated when the change was made,
and none for a change that is not; also when the later start is killed in
turn, and when two later starts find the same change at once.

usage: owed_event_test.py --bin BIN_DIR --clock-ahead LIBRARY
"""

import os
import random
import re
import subprocess
import time
import unittest

import deposit_journal_test as journal
import hostile_folder_test as hostile
import journal_fault_test as faults  # folders under strace, the call counts

ACC, PWD = hostile.ACC, hostile.PWD
NEW_ACC, NEW_PWD = hostile.NEW_ACC, hostile.NEW_PWD
KILL_CALLS = {"rename", "renameat", "renameat2", "unlink", "unlinkat", "pwrite64", "write"}
HOUR = 3600
PAGE = b"<html>\n<body>\n</body>\n</html>\n"
SESSIONS = {
    "opening": "1\n1\n%s\r%s\r%s\r%s\r" % (NEW_ACC, NEW_ACC, NEW_PWD, NEW_PWD),
    "withdrawal": faults.WITHDRAWAL,
    "ad purchase": "1\n5\n%s\r%s\rY\nFirst line\nSecond line\n\n" % (ACC, PWD),
    "deposit": journal.deposit(100),
}
ROW = re.compile(r'id="cell" >([^<]*)</td>\s*<td[^>]*id="cell" >([^<]*)</td>\s*'
                 r'<td[^>]*id="cell" >([^<]*)</td>\s*<td[^>]*id="[^"]*" >([^<]*)</td>\s*'
                 r'<td[^>]*id="cellTop" >([^<]*)</td>\s*<td[^>]*id="[^"]*" >([^<]*)</td>')


def folder_for(test):
    folder = faults.Folder(test)
    hostile.write(folder.path("log.html"), PAGE, 0o644)
    return folder


def approved_rows(folder):
    """(moment, account, action, amount) of each Approved event on the page."""
    try:
        page = hostile.read(folder.path("log.html")).decode(errors="replace")
    except FileNotFoundError:
        return []
    rows = []
    for date, clock, acc, action, amount, result in ROW.findall(page):
        if result == "Approved":
            moment = time.mktime(time.strptime(date + " " + clock, "%m/%d/%y %H:%M:%S"))
            rows.append((moment, acc, action, amount))
    return rows


def change_made(folder, session):
    """Whether the session's change is on file, or None if the files hold
    neither the change nor its absence."""
    balance = hostile.balance_of(folder.work)
    if session == "opening":
        return os.path.exists(folder.path(NEW_ACC + ".zb"))
    if session == "withdrawal":
        return {1000: False, 700: True}.get(balance)
    if session == "ad purchase":
        ad = os.path.exists(folder.path("zAd.ad")) and b"First line" in hostile.read(
            folder.path("zAd.ad"))
        return {(1000, False): False, (0, True): True}.get((balance, ad))
    pending = [name for name in folder.names() if ".pending-" in name]
    return {(1000, 0): False, (1000, 1): True, (1100, 0): True}.get((balance, len(pending)))


def event_of(session, row):
    _, acc, action, amount = row
    return {"opening": (NEW_ACC, "Open Account", "N/A"),
            "withdrawal": (ACC, "Withdraw", "$300"),
            "ad purchase": (ACC, "zAd with us", "N/A"),
            "deposit": (ACC, "Deposit", "$100")}[session] == (acc, action, amount)


def event_faults(folder, session, window):
    """What is wrong with the page after the killed run (in the wall-clock
    |window|) and the later starts."""
    made = change_made(folder, session)
    if made is None:
        return ["the files hold half a change: %s, balance %d" %
                (folder.names(), hostile.balance_of(folder.work))]
    rows = [row for row in approved_rows(folder) if event_of(session, row)]
    found = []
    if len(rows) != int(made):
        found.append("%d Approved events for %s change" % (len(rows), "a" if made else "no"))
    for row in rows:
        # Whole seconds, from a clock that may lag the test's by a tick.
        if not int(window[0]) - 1 <= row[0] <= window[1] + 1:
            found.append("an event dated %s, not when the change was made" %
                         time.strftime("%H:%M:%S", time.localtime(row[0])))
    left = folder.temporaries()
    if left:
        found.append("left: %s" % left)
    return found


def start_later(folder, strace=()):
    return folder.run_traced("teller", session=faults.START_AND_LEAVE, strace=strace,
                             seconds_ahead=HOUR)


def killed_run(folder, session, syscall, n):
    begun = time.time()
    folder.run_traced("teller", session=SESSIONS[session], strace=faults.injection(syscall, n))
    return begun, time.time()


def kill_points(test, session, calls=KILL_CALLS):
    probe = folder_for(test)
    points = faults.traced_calls(probe, "teller", session=SESSIONS[session],
                                 wanted=lambda line: True)
    return [(syscall, n) for syscall, n in points if syscall in calls]


class KilledChangeTest(unittest.TestCase):
    def test_each_change_has_one_event_after_the_next_start(self):
        cases = [(session, point) for session in SESSIONS for point in kill_points(self, session)]

        def one(case):
            session, (syscall, n) = case
            folder = folder_for(self)
            window = killed_run(folder, session, syscall, n)
            start_later(folder)
            return ["%s killed at %s #%d: %s" % (session, syscall, n, f)
                    for f in event_faults(folder, session, window)]
        faults.assert_no_faults(self, faults.pooled(cases, one))

    def test_a_killed_recovery_and_one_more_start(self):
        rng = random.Random(31)
        points = {session: kill_points(self, session) for session in SESSIONS}
        cases = []
        for _ in range(80):
            session = rng.choice(sorted(SESSIONS))
            cases.append((session, rng.choice(points[session]), rng.choice(sorted(KILL_CALLS)),
                          rng.randint(1, 12)))

        def one(case):
            session, (syscall, n), second_call, m = case
            folder = folder_for(self)
            window = killed_run(folder, session, syscall, n)
            start_later(folder, strace=faults.injection(second_call, m))
            start_later(folder)
            return ["%s: %s" % (case, f) for f in event_faults(folder, session, window)]
        faults.assert_no_faults(self, faults.pooled(cases, one))

    def test_two_starts_at_once_write_one_event(self):
        # Killed at the writes, which come after the change.
        cases = [(session, point) for session in SESSIONS
                 for point in kill_points(self, session, {"pwrite64", "write"})]

        def one(case):
            session, (syscall, n) = case
            folder = folder_for(self)
            window = killed_run(folder, session, syscall, n)
            starts = [subprocess.Popen(folder.command("teller"), cwd=folder.work,
                                       stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL,
                                       env=journal.clock_environment(HOUR)) for _ in range(2)]
            for start in starts:
                start.stdin.write(faults.START_AND_LEAVE.encode())
                start.stdin.close()
            for start in starts:
                start.wait(timeout=hostile.TIME_LIMIT)
            return ["%s killed at %s #%d, two starts: %s" % (session, syscall, n, f)
                    for f in event_faults(folder, session, window)]
        faults.assert_no_faults(self, faults.pooled(cases, one))


class PageCopyTest(unittest.TestCase):
    def test_a_copy_left_by_a_killed_event_goes_at_the_next_start(self):
        # A page with an end line in its middle is rewritten through the copy.
        page = b"<html>\n<body>\n</html>\n<p>earlier event</p>\n</body>\n</html>\n"
        session = "1\n4\n%s\r%s\rN\n" % (ACC, PWD)
        probe = faults.Folder(self)
        hostile.write(probe.path("log.html"), page, 0o644)
        points = faults.traced_calls(probe, "teller", session=session,
                                     wanted=lambda line: "outfile.txt" in line)
        self.assertTrue(points, "the page was not rewritten through outfile.txt")
        found = []
        for syscall, n in points:
            folder = faults.Folder(self)
            hostile.write(folder.path("log.html"), page, 0o644)
            folder.run_traced("teller", session=session, strace=faults.injection(syscall, n))
            folder.run_traced("teller", session=faults.START_AND_LEAVE)
            if "outfile.txt" in folder.names():
                found.append("killed at %s #%d: outfile.txt left" % (syscall, n))
        faults.assert_no_faults(self, found)


if __name__ == "__main__":
    journal.main(tools=("strace",))
