#!/usr/bin/env python3
"""What the screens said is what the books end with, across kills.

Each case starts from a folder with 12345 (password 54321) and 22222
(password 11111), $5000 each, and a page holding one event; teller is
killed with strace at the Nth call of a syscall on one file (killat), or
made to fail at two calls, other programs carry on, and one start follows.
The balances, the ad file and the page must then agree with what the
customers were told:

- an ad purchase recovered after a later purchase never puts its ad back
  over the later one (its charge stands if its event is on the page, or
  goes back);
- an opening whose number another teller took meanwhile is no second
  Approved opening;
- a crafted entry of 12345.owed moves no money and reaches no page, and
  only that entry is set aside;
- a hand credit of slowpay while an entry is open is not lost;
- an ad purchase whose ad cannot be renamed into place, and whose price
  then cannot be given back at once, is not both refused on the screen
  and charged on the books.

usage: books_entries_test.py --bin BIN_DIR
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import hostile_folder_test as hostile  # folders, account files
import random_input_run as runs  # the account format

ACCOUNTS = {"12345": "54321", "22222": "11111"}
START_BALANCE = 5000
START_AND_LEAVE = "2\n\n"
ID = "0123456789abcdef"
WHEN = "01/02/27 10:00:00"
ROW = re.compile(r'id="cell" >([^<]*)</td>\s*<td[^>]*id="cell" >([^<]*)</td>\s*'
                 r'<td[^>]*id="cell" >([^<]*)</td>\s*<td[^>]*id="[^"]*" >([^<]*)</td>\s*'
                 r'<td[^>]*id="cellTop" >([^<]*)</td>\s*<td[^>]*id="[^"]*" >([^<]*)</td>')


def ad_session(acc, first_line):
    return "1\n5\n%s\r%s\rY\n%s\nsecond line\n\n" % (acc, ACCOUNTS[acc], first_line)


def withdrawal_session(acc, amount):
    return "1\n3\n%s\r%s\r%d\rN\n" % (acc, ACCOUNTS[acc], amount)


def numbers(acc, balance, pwd=None):
    """The stored numbers of an account as an entry writes them."""
    return " ".join(runs.current_account_text(int(acc), int(pwd or ACCOUNTS[acc]),
                                              balance).split())


def killat(name, call, n):
    # The name as the programs give it, and (strace adds it) its whole path.
    return ["strace", "-f", "-qq", "-o", "/dev/null", "-P", name, "-e",
            "trace=" + call, "-e", "inject=%s:error=EPERM:signal=KILL:when=%d" % (call, n)]


class Books:
    """The folder of the cases, seen through one or two machines (the two
    clients of a shared volume, |works|), and what its files say."""

    def __init__(self, test, works=None):
        self.root = tempfile.mkdtemp(prefix="books-")
        test.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        self.stubs = os.path.join(self.root, "stubs")
        os.mkdir(self.stubs)
        for name in ("lp", "slowpay"):
            hostile.write(os.path.join(self.stubs, name), b"#!/bin/sh\nexit 0\n", 0o755)
        if works is None:
            work = os.path.join(self.root, "work")
            os.mkdir(work, 0o700)
            works = (work, work)
        self.works = works
        self.work = works[0]
        for acc, pwd in ACCOUNTS.items():
            hostile.write(self.path(acc + ".zb"), hostile.account_text(acc, pwd, START_BALANCE))
        self.teller("1\n4\n22222\r11111\rN\n")  # the page's one event

    def path(self, name):
        return os.path.join(self.work, name)

    def names(self):
        return sorted(os.listdir(self.work))

    def environment(self):
        return dict(os.environ, PATH=self.stubs + ":/usr/bin:/bin",
                    ASAN_OPTIONS="detect_leaks=0:verify_asan_link_order=0")

    def teller(self, session, prefix=(), machine=0):
        return subprocess.run(list(prefix) + [os.path.join(hostile.BIN, "teller")],
                              input=session.encode(), cwd=self.works[machine],
                              stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, env=self.environment(),
                              timeout=hostile.TIME_LIMIT * 3)

    def running_teller(self, prefix=(), machine=0):
        """A teller started now, its dialogue open on a pipe."""
        process = subprocess.Popen(list(prefix) + [os.path.join(hostile.BIN, "teller")],
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, cwd=self.works[machine],
                                   env=self.environment())
        time.sleep(0.5)  # past its start
        return process

    def start(self):
        return self.teller(START_AND_LEAVE)

    def balance(self, acc):
        data = hostile.read(self.path(acc + ".zb"))
        return runs.balance_on_file(data, int(ACCOUNTS[acc]))

    def ad(self):
        try:
            return hostile.read(self.path("zAd.ad"))
        except (FileNotFoundError, IsADirectoryError):
            return b""

    def page(self):
        try:
            return hostile.read(self.path("log.html")).decode(errors="replace")
        except FileNotFoundError:
            return ""

    def approved(self, acc, action, amount=None):
        """How many Approved rows the page holds for |acc|'s |action|."""
        return sum(1 for _, _, row_acc, row_action, row_amount, result in ROW.findall(self.page())
                   if result == "Approved" and row_acc == acc and row_action == action and
                   (amount is None or row_amount == amount))


def expect(found, what, holds):
    if not holds:
        found.append(what)


def killed(found, run):
    # A run that was not killed never reached the kill point: the case
    # tells nothing then.
    expect(found, "the kill point was not reached (status %d)" % run.returncode,
           run.returncode in (-9, 137))


# Case 4: 12345's purchase dies before its entry is dropped, with its event
# on the page; 22222 buys the banner in a running teller; then a start.
def two_ads_the_first_on_the_page(test, works=None):
    books, found = Books(test, works), []
    running = books.running_teller(machine=1)
    killed(found, books.teller(ad_session("12345", "OLD AD OF 12345"),
                               killat("12345.owed", "unlink", 1)))
    running.communicate(ad_session("22222", "NEW AD OF 22222").encode(),
                        timeout=hostile.TIME_LIMIT)
    books.start()
    expect(found, "zAd.ad holds %r, not the later ad" % books.ad()[:80],
           b"NEW AD OF 22222" in books.ad())
    expect(found, "12345 holds %d, not 4000" % books.balance("12345"),
           books.balance("12345") == 4000)
    expect(found, "12345 has %d Approved ads" % books.approved("12345", "zAd with us"),
           books.approved("12345", "zAd with us") == 1)
    expect(found, "22222 holds %d" % books.balance("22222"), books.balance("22222") == 4000)
    return found


# The third ad: 12345's ad is in place but its event is not written when
# 22222 buys; the start gives 12345's price back and leaves 22222's ad.
def two_ads_the_first_without_its_event(test, works=None):
    books, found = Books(test, works), []
    running = books.running_teller(machine=1)
    killed(found, books.teller(ad_session("12345", "OLD AD OF 12345"),
                               killat("log.html", "pwrite64", 2)))
    expect(found, "the kill left no charged ad in place without its event",
           b"OLD AD OF 12345" in books.ad() and books.balance("12345") == 4000 and
           books.approved("12345", "zAd with us") == 0)
    running.communicate(ad_session("22222", "NEW AD OF 22222").encode(),
                        timeout=hostile.TIME_LIMIT)
    started = books.start()
    expect(found, "zAd.ad holds %r, not the later ad" % books.ad()[:80],
           b"NEW AD OF 22222" in books.ad())
    expect(found, "12345 holds %d, not its price back" % books.balance("12345"),
           books.balance("12345") == 5000)
    expect(found, "an Approved ad of 12345", books.approved("12345", "zAd with us") == 0)
    expect(found, "no line says the price was given back",
           b"given back" in started.stderr)
    return found


# Case 6: the first teller chose the free 33333 and waits for its
# passwords; a second teller opens 33333; the first goes on and would be
# killed before its entry is dropped; then a start.
def an_opening_race(test, works=None):
    books, found = Books(test, works), []
    first = books.running_teller(killat("33333.owed", "unlink", 1))
    first.stdin.write(b"1\n1\n33333\r33333\r")
    first.stdin.flush()
    time.sleep(0.5)
    books.teller("1\n1\n33333\r33333\r11111\r11111\r", machine=1)
    first.communicate(b"44444\r44444\r", timeout=hostile.TIME_LIMIT * 3)
    books.start()
    opened = books.approved("33333", "Open Account")
    expect(found, "%d Approved openings of 33333" % opened, opened == 1)
    return found


def crafted(test, lines, balance_after=START_BALANCE, ad_folder=False):
    """A start over |lines| put in 12345.owed: the balance must stay, the
    lines be set aside, and the operator told."""
    books, found = Books(test), []
    if ad_folder:
        os.mkdir(books.path("zAd.ad"))
    hostile.write(books.path("12345.owed"), "".join(line + "\n" for line in lines).encode())
    started = books.start()
    expect(found, "12345 holds %d, not %d" % (books.balance("12345"), balance_after),
           books.balance("12345") == balance_after)
    expect(found, "nothing set aside: %s" % books.names(), os.path.exists(
        books.path("12345.owed.damaged")))
    expect(found, "the operator is not told", b"set aside" in started.stderr)
    return books, found


# Case 7: each crafted entry.
def an_ad_entry_that_would_create_money(test):
    # As the entries were written before they kept a digest.
    _, found = crafted(test, ["open %s 12345 5 0 %s ad %s %s %s" % (
        ID, WHEN, numbers("12345", 1000500), numbers("12345", START_BALANCE),
        b"an ad\n".hex())], ad_folder=True)
    return found


def an_entry_of_another_account(test):
    books, found = crafted(test, ["open %s 22222 2 77 %s numbers %s %s" % (
        ID, WHEN, numbers("12345", 5077), numbers("12345", START_BALANCE))])
    expect(found, "22222 Withdraw $77 Approved", books.approved("22222", "Withdraw") == 0)
    return found


def a_withdrawal_that_moves_nothing(test):
    books, found = crafted(test, ["open %s 12345 2 77 %s numbers %s %s" % (
        ID, WHEN, numbers("12345", START_BALANCE), numbers("12345", START_BALANCE))])
    expect(found, "a $77 event", books.approved("12345", "Withdraw", "$77") == 0)
    return found


def a_negative_amount(test):
    books, found = crafted(test, ["open %s 12345 2 -5 %s numbers %s %s" % (
        ID, WHEN, numbers("12345", 4995), numbers("12345", START_BALANCE))])
    expect(found, "a $-5 event", "$-5" not in books.page())
    return found


def a_date_of_markup(test):
    books, found = crafted(test, ["open %s 12345 2 77 <b>x</b> 10:00:00 numbers %s %s" % (
        ID, numbers("12345", 5077), numbers("12345", START_BALANCE))])
    expect(found, "<b>x</b> on the page", "<b>x</b>" not in books.page())
    return found


def only_the_failing_entry_is_set_aside(test):
    good = "open %s 12345 2 77 %s numbers %s %s" % (
        ID, WHEN, numbers("12345", 5077), numbers("12345", START_BALANCE))
    books, found = crafted(test, [good, "open fedcba9876543210 12345 2 77 garbage"])
    expect(found, "the believed entry's event is not written once",
           books.approved("12345", "Withdraw", "$77") == 1)
    aside = hostile.read(books.path("12345.owed.damaged")) if os.path.exists(
        books.path("12345.owed.damaged")) else b""
    expect(found, "the set-aside file holds %r" % aside,
           aside == b"open fedcba9876543210 12345 2 77 garbage\n")
    return found


# Case 8: a $10 withdrawal killed between its change and its event, then a
# hand credit of $5, then a start.
def a_hand_credit_while_an_entry_is_open(test):
    books, found = Books(test), []
    killed(found, books.teller(withdrawal_session("12345", 10),
                               killat("zelb.lock", "fcntl", 3)))
    expect(found, "the kill left no open entry", os.path.exists(books.path("12345.owed")))
    credit = subprocess.run([os.path.join(hostile.BIN, "slowpay"), "12345", "-", "5", "0"],
                            input=b"54321\n", cwd=books.work, env=books.environment(),
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            timeout=hostile.TIME_LIMIT)
    expect(found, "slowpay ended with %d" % credit.returncode, credit.returncode == 0)
    books.start()
    expect(found, "12345 holds %d, not 4995" % books.balance("12345"),
           books.balance("12345") == 4995)
    expect(found, "the $10 withdrawal has %d events" % books.approved("12345", "Withdraw", "$10"),
           books.approved("12345", "Withdraw", "$10") == 1)
    return found


def traced_calls(books, session, strace=()):
    """The syscalls of a run of |session|, in order, as strace -f writes
    them with file descriptors' paths: (name, Nth of its name, line)."""
    trace = os.path.join(books.root, "trace")
    books.teller(session, ["strace", "-f", "-qq", "-y", "-o", trace] + list(strace))
    with open(trace, errors="replace") as f:
        lines = f.read().splitlines()
    counts, calls = {}, []
    for line in lines:
        call = re.match(r"\d+ +(\w+)\(", line)
        if call:
            counts[call.group(1)] = counts.get(call.group(1), 0) + 1
            calls.append((call.group(1), counts[call.group(1)], line))
    return calls


# Case 10: the ad's rename fails (ENOSPC), then the lock file's check
# before the price is given back. The call numbers are counted on a run
# with the first failure alone.
def a_refused_ad_whose_refund_fails(test):
    session = ad_session("12345", "REFUSED AD")
    renames = [n for name, n, line in traced_calls(Books(test), session)
               if name == "rename" and '"zAd.ad.new"' in line]
    if not renames:
        return ["no rename of zAd.ad.new"]
    rename_fails = "inject=rename:error=ENOSPC:when=%d" % renames[0]
    calls = traced_calls(Books(test), session, ["-e", rename_fails])
    failed = next(i for i, (name, n, _) in enumerate(calls) if name == "rename" and
                  n == renames[0])
    checks = [n for name, n, line in calls[failed:]
              if name == "newfstatat" and '"zelb.lock"' in line]
    if not checks:
        return ["no check of zelb.lock after the failed rename"]
    books, found = Books(test), []
    run = books.teller(session, [
        "strace", "-f", "-qq", "-o", "/dev/null", "-e", rename_fails,
        "-e", "inject=newfstatat:error=ENOSPC:when=%d" % checks[0]])
    books.start()
    charged = books.balance("12345") == 4000
    approved = books.approved("12345", "zAd with us")
    if hostile.NOT_COMPLETED in run.stdout:
        expect(found, "told that nothing was changed, and charged: %d" %
               books.balance("12345"), not charged)
        expect(found, "told that nothing was changed, and an Approved ad", approved == 0)
    else:
        expect(found, "the charge and the ad's events disagree: %d, %d Approved" %
               (books.balance("12345"), approved), charged and approved == 1)
    return found


# The cases that two machines sharing the folder play as well: the later
# teller on the second machine.
TWO_MACHINE_CASES = [
    ("4: two ads, the first's event on the page", two_ads_the_first_on_the_page),
    ("4: two ads, the first without its event", two_ads_the_first_without_its_event),
    ("6: an opening race", an_opening_race),
]

CASES = [
    ("4: two ads, the first's event on the page", two_ads_the_first_on_the_page),
    ("4: two ads, the first without its event", two_ads_the_first_without_its_event),
    ("6: an opening race", an_opening_race),
    ("7: an ad entry that would create money", an_ad_entry_that_would_create_money),
    ("7: an entry of another account", an_entry_of_another_account),
    ("7: a withdrawal that moves nothing", a_withdrawal_that_moves_nothing),
    ("7: a negative amount", a_negative_amount),
    ("7: a date of markup", a_date_of_markup),
    ("7: only the failing entry is set aside", only_the_failing_entry_is_set_aside),
    ("8: a hand credit while an entry is open", a_hand_credit_while_an_entry_is_open),
    ("10: a refused ad whose refund fails", a_refused_ad_whose_refund_fails),
]


class BooksEntriesTest(unittest.TestCase):
    maxDiff = None

    def test_each_case_ends_with_the_books_as_the_screens_said(self):
        found = []
        for name, case in CASES:
            found += ["%s: %s" % (name, fault) for fault in case(self)]
        self.assertEqual(found, [])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    args, rest = parser.parse_known_args()
    hostile.BIN = os.path.abspath(args.bin)
    if not shutil.which("strace"):
        print("strace is not installed: skipped")
        sys.exit(77)
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
