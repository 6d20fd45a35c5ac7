#!/usr/bin/env python3
"""The books through a bank's day, at random.

Each round starts from the books' day folder (12345 and 22222, $5000 each,
a page holding an event) with deposits on file that are due, and maybe a
running teller. Then, once or twice, an opening, a withdrawal, an ad
purchase or a deposit of teller is killed at a random call on a file of
the folder (killat), and the day goes on at random before the next kill:
the running teller or a new session makes changes of its own, a hand
credit or a worker settles, the page is moved aside or archived with gzip
(the next event starts a new page), zelb.lock is removed or replaced. One
start of teller ends the round.

The books must then agree with the screens, the pages (all of them, the
moved and archived ones included) and the deposits left on file:

- each change a screen told as made (or to be finished later) has its
  Approved event, a change a screen did not tell as made (its teller
  killed first) at most one, and no other change has one;
- an event stands more than once only where a line said "written again:
  its page was moved before the write was confirmed; look for DATE TIME
  ACC ..." with the row's date, time and account, never twice on one page,
  and only in a round whose page was moved aside;
- each balance is the start balance, plus the deposits credited (those
  accepted and no longer on file), less the withdrawals and ads that have
  their events; an opening's account exists if and only if its event
  does; nothing but the deposits not yet due is left behind.

Every amount is used once in a round, so that each row names its change.
A failing round is told with its seed and number (--seed S, and --rounds
past it). Skipped (77) without strace or gzip.

usage: books_random_round_test.py --bin BIN_DIR [--rounds N] [--seed S]
"""

import argparse
import collections
import concurrent.futures
import glob
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import books_day_test as day  # the day's folder, killat, running tellers, rows of the page
import hostile_folder_test as hostile  # account files
import lock_file_load_test as load  # due deposits on file, the lock file's name taken
import random_input_run as runs  # the account format

ACCOUNTS = {day.ACC: day.PWD, day.OTHER: day.OTHER_PWD}
NEW_ACC = "33333"
AD_PRICE = 1000
ROUNDS = 300
SEED = 33
WORKERS = 6
FINISHED_LATER = b"It will be completed shortly."
WRITTEN_AGAIN = re.compile(r"(\d+): event of change \w+ written again: its page was moved "
                           r"before the write was confirmed; look for (\S+) (\S+) (\d+) ")
PENDING = re.compile(r"^(\d+)\.pending-\d+-\d+$")
# The worker, run by hand; the tellers are run from a folder of their own
# whose worker does nothing, so that a deposit stays pending.
WORKER = None
# Whether the worker's lines reach the folder (slowpay-HOST.log) rather
# than the system log, so that a hand credit's outcome can be read.
WORKER_LOG_IN_FOLDER = not os.path.exists("/dev/log")


# The changes: what each types from the main menu, the Approved row it owes
# (account, action, amount) and what its screen says once it is made.
def opening(acc, amount):
    return day.OPENING, (NEW_ACC, "Open Account", "N/A"), b"Account created successful"


def withdrawal(acc, amount):
    return ("3\n%s\r%s\r%d\rN\n" % (acc, ACCOUNTS[acc], amount),
            (acc, "Withdraw", "$%d" % amount), b"Withdraw Successful")


def ad_purchase(acc, amount):
    return ("5\n%s\r%s\rY\nAD %d OF %s\nof the round\n\n" % (acc, ACCOUNTS[acc], amount, acc),
            (acc, "zAd with us", "N/A"), b"Your ad will show up")


def deposit(acc, amount):
    return ("2\n%s\r%s\r%d\rN\n" % (acc, ACCOUNTS[acc], amount),
            (acc, "Deposit", "$%d" % amount), b"Deposit Successful")


CHANGES = (opening, withdrawal, ad_purchase, deposit)


def kill_points(test, change):
    """The calls on the folder's files of |change| by 12345 in a day's
    folder: (name, call, how many)."""
    books = day.Day(test)
    trace = os.path.join(books.root, "trace")
    books.teller(change(day.ACC, 7)[0], strace=("-y", "-o", trace))
    # A name given, or the file of a descriptor; a deposit's pending name
    # changes from run to run.
    named = re.compile(r'"([\w-]+\.[\w.-]+)"|<%s/([^>/]+)>' % re.escape(books.work))
    counts = collections.Counter()
    with open(trace, errors="replace") as f:
        for line in f:
            call = re.match(r"\d+ +(\w+)\(", line)
            names = set(a or b for a, b in named.findall(line))
            counts.update((name, call.group(1)) for name in names
                          if call and "pending" not in name)
    return [(name, call, n) for (name, call), n in sorted(counts.items())]


class Round:
    """One round: its folder, what the screens said and the lines told."""

    def __init__(self, test, seed, n, points):
        self.rng = random.Random("%d/%d" % (seed, n))
        self.name = "round %d of seed %d" % (n, seed)
        self.points = points
        self.books = day.Day(test)
        self.amounts = self.rng.sample(range(2, 500), 40)
        self.made = collections.Counter()   # told as made
        self.maybe = collections.Counter()  # its teller killed before it told
        self.accepted = collections.Counter()  # deposit amounts, by account
        self.told = ""
        self.kills = 0  # the kills that reached their call
        self.moved = []  # the pages moved aside
        self.story = []
        for i in range(self.rng.randint(0, 3)):
            name, text = load.pending(self.amounts.pop(), 1000 + i, i)
            hostile.write(self.books.path(name), text)
            self.accepted[day.ACC] += int(text.split()[2])
        self.running = day.RunningTeller(self.books) if self.rng.random() < 0.7 else None

    def tally(self, run_screen, key, says, killed=False):
        """What a run's screen said of its changes of |key|: one killed
        made a change, at most, that it did not tell."""
        made = run_screen.count(says) + run_screen.count(FINISHED_LATER)
        self.made[key] += made
        if killed and not made and hostile.NOT_COMPLETED not in run_screen:
            self.maybe[key] += 1

    def a_change(self, acc):
        change = self.rng.choice(CHANGES)
        return change(acc, self.amounts.pop())

    def kill(self):
        session, key, says = self.a_change(day.ACC)
        points = self.points[key[1]]
        if self.rng.random() < 0.5:
            # Half the kills fall among the calls on the page and the
            # entries, around the event's write.
            points = [point for point in points if point[0] in ("log.html", "outfile.txt") or
                      ".owed" in point[0]]
        name, call, count = self.rng.choice(points)
        n = self.rng.randint(1, count)
        self.story.append("%s killed at %s %s %d" % (key[1], name, call, n))
        run = self.books.killat(name, call, n, session=session)
        self.told += run.stderr.decode(errors="replace")
        self.kills += run.returncode != 0
        self.tally(run.stdout, key, says, killed=run.returncode != 0)

    # What the day brings between the kills and the start.
    def running_teller(self):
        if self.running is None:
            return
        if self.rng.random() < 0.2:
            # More events than a ring of records of the page would hold.
            session, key, says = withdrawal(day.OTHER, 1)
            session *= 65
        else:
            session, key, says = self.a_change(self.rng.choice(list(ACCOUNTS)))
        self.story.append("the running teller: %s" % key[1])
        self.tally(self.running.finish(session), key, says)
        self.told += self.running.told
        self.running = None

    def a_session(self):
        session, key, says = self.a_change(self.rng.choice(list(ACCOUNTS)))
        self.story.append("a session: %s" % key[1])
        run = self.books.teller(session)
        self.told += run.stderr.decode(errors="replace")
        self.tally(run.stdout, key, says)

    def hand_credit(self):
        amount = self.amounts.pop()
        self.story.append("a hand credit of %d" % amount)
        subprocess.run([WORKER, day.ACC, "-", str(amount), "0"],
                       input=(day.PWD + "\n").encode(), cwd=self.books.work,
                       env=self.books.environment(), capture_output=True,
                       timeout=hostile.TIME_LIMIT)
        if "hand credit of %d not made" % amount not in self.worker_log():
            self.accepted[day.ACC] += amount

    def worker(self):
        self.story.append("a worker")
        subprocess.run([WORKER], cwd=self.books.work,
                       env=self.books.environment(), capture_output=True,
                       timeout=hostile.TIME_LIMIT)

    def page_moved(self):
        if os.path.exists(self.books.path("log.html")):
            name = "log-%d.html" % len(self.moved)
            self.story.append("the page moved to " + name)
            os.rename(self.books.path("log.html"), self.books.path(name))
            self.moved.append(name)

    def page_archived(self):
        pages = [name for name in self.moved if name.endswith(".html")]
        if pages:
            self.story.append("%s archived" % pages[0])
            subprocess.run(["gzip", self.books.path(pages[0])], check=True)
            self.moved[self.moved.index(pages[0])] += ".gz"

    def lock_file_taken(self):
        if os.path.exists(self.books.path("zelb.lock")):
            replaced = self.rng.random() < 0.5
            self.story.append("zelb.lock " + ("replaced" if replaced else "removed"))
            load.take_the_name(self.books.work, replaced)

    def worker_log(self):
        text = ""
        for path in glob.glob(self.books.path("slowpay-*.log")):
            text += hostile.read(path).decode(errors="replace")
        return text

    def play(self):
        events = [Round.running_teller, Round.a_session, Round.worker, Round.page_moved,
                  Round.page_archived, Round.lock_file_taken]
        if WORKER_LOG_IN_FOLDER:
            events.append(Round.hand_credit)
        for _ in range(self.rng.randint(1, 2)):
            self.kill()
            for event in self.rng.sample(events, self.rng.randint(0, 4)):
                event(self)
        if self.running:
            self.running.finish("")
            self.told += self.running.told
        self.told += self.books.start()
        return ["%s (%s): %s" % (self.name, "; ".join(self.story), fault)
                for fault in self.faults()]

    def events(self, found):
        """The Approved rows of the changes on all the pages, by (account,
        action, amount), and how many of them may be copies of another."""
        rows = [(page,) + row for page in ["log.html"] + self.moved for row in day.ROW.findall(
            day.page_of(self.books, page).decode(errors="replace"))]
        # A sign-in of 12345 or 22222 is an "Open Account" row too.
        pages = collections.defaultdict(list)
        for page, date, clock, acc, action, amount, result in rows:
            if result == "Approved" and (action in ("Withdraw", "zAd with us", "Deposit") or
                                         (acc, action) == (NEW_ACC, "Open Account")):
                pages[(acc, action, amount), (acc, date, clock)].append(page)
        again = set((acc, date, clock) for _, date, clock, acc in WRITTEN_AGAIN.findall(self.told))
        if again and not self.moved:
            found.append("written again, with no page moved aside")
        events, copies = collections.Counter(), collections.Counter()
        for (key, moment), on in pages.items():
            events[key] += len(on)
            # An event written again on the page there is now may stand on
            # the pages moved aside too, never twice on one page (a page
            # moved aside again after a write again adds one, told again).
            if moment in again:
                copies[key] += len(on) - max(collections.Counter(on).values())
        return events, copies

    def allowed(self, key):
        """The most events that |key| may have: one opening of the number
        at most, whoever tried."""
        most = self.made[key] + self.maybe[key]
        return min(most, 1) if key[1] == "Open Account" else most

    def faults(self):
        found = []
        events, copies = self.events(found)
        # Each amount names one change: its copies are one event. The ads,
        # whose amount is the same, are settled by the balance.
        for key in copies:
            if key[1] != "zAd with us":
                events[key] -= copies[key]
        found += self.ledger_faults(events, copies)
        for key in set(events) | set(self.made) | set(self.maybe):
            if events[key] < self.made[key]:
                found.append("%s: %d events of %d told" % (key, events[key], self.made[key]))
            if events[key] > self.allowed(key):
                found.append("%s: %d events, told %d, killed before telling %d" %
                             (key, events[key], self.made[key], self.maybe[key]))
        openings = events[(NEW_ACC, "Open Account", "N/A")]
        opened = os.path.exists(self.books.path(NEW_ACC + ".zb"))
        if openings != opened:
            found.append("%s: %d openings, its file %s" % (
                NEW_ACC, openings, "there" if opened else "missing"))
        return found

    def ledger_faults(self, events, copies):
        """What is wrong with the balances and the deposits left; the ads'
        events are counted as their charges tell, where copies leave a
        choice."""
        found = []
        accepted = collections.Counter(self.accepted)
        for (acc, action, amount), count in events.items():
            if action == "Deposit":
                accepted[acc] += int(amount[1:]) * count
        left = collections.Counter()
        for name in self.books.names():
            pending = PENDING.match(name)
            if pending:
                left[pending.group(1)] += int(hostile.read(self.books.path(name)).split()[2])
            elif name.endswith((".owed", ".new", ".credit", ".damaged", ".refused")) or \
                    name == "outfile.txt" or ".damaged-" in name:
                found.append("left: " + name)
        for acc, pwd in ACCOUNTS.items():
            paid = sum(int(amount[1:]) * count
                       for (acc_, action, amount), count in events.items()
                       if acc_ == acc and action == "Withdraw")
            balance = runs.balance_on_file(hostile.read(self.books.path(acc + ".zb")), int(pwd))
            ads = (acc, "zAd with us", "N/A")
            charged, rest = divmod(day.START + accepted[acc] - left[acc] - paid - balance,
                                   AD_PRICE)
            if rest == 0 and events[ads] - copies[ads] <= charged <= events[ads]:
                events[ads] = charged
            else:
                found.append("%s holds %d: not its deposits (%d accepted, %d left on file), "
                             "less %d paid out and %d ads" % (
                                 acc, balance, accepted[acc], left[acc], paid, events[ads]))
        return found


def one_round(test, points, n):
    books = Round(test, SEED, n, points)
    return books, books.play()


class RandomRoundTest(unittest.TestCase):
    def test_the_books_agree_with_the_screens_after_each_round(self):
        points = {change(day.ACC, 7)[1][1]: kill_points(self, change) for change in CHANGES}
        begun = time.time()
        with concurrent.futures.ThreadPoolExecutor(max_workers=WORKERS) as pool:
            played = list(pool.map(lambda n: one_round(self, points, n), range(ROUNDS)))
        found = [fault for _, faults in played for fault in faults]
        print("%d rounds of seed %d in %.0f s: %d kills, %d pages moved aside, "
              "%d events written again: %d faults" % (
                  ROUNDS, SEED, time.time() - begun, sum(r.kills for r, _ in played),
                  sum(len(r.moved) for r, _ in played),
                  sum(len(WRITTEN_AGAIN.findall(r.told)) for r, _ in played), len(found)))
        if found:
            self.fail("\n".join(found))


def front_end(bin_folder):
    """A folder holding teller, and a worker there that does nothing."""
    front = tempfile.mkdtemp(prefix="books-front-")
    # A link, not a copy: a copy open for writing while another thread
    # forks cannot be run for a moment (ETXTBSY).
    try:
        os.link(os.path.join(bin_folder, "teller"), os.path.join(front, "teller"))
    except OSError:
        shutil.copy2(os.path.join(bin_folder, "teller"), front)
    hostile.write(os.path.join(front, "slowpay"), b"#!/bin/sh\nexit 0\n", 0o755)
    return front


def main():
    global ROUNDS, SEED, WORKER
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--rounds", type=int, default=ROUNDS)
    parser.add_argument("--seed", type=int, default=SEED)
    args, rest = parser.parse_known_args()
    ROUNDS, SEED = args.rounds, args.seed
    missing = [tool for tool in ("strace", "gzip") if shutil.which(tool) is None]
    if missing:
        print("skipped: needs " + ", ".join(missing))
        sys.exit(77)
    WORKER = os.path.join(os.path.abspath(args.bin), "slowpay")
    hostile.BIN = front_end(os.path.abspath(args.bin))
    try:
        unittest.main(argv=[sys.argv[0]] + rest)
    finally:
        shutil.rmtree(hostile.BIN)


if __name__ == "__main__":
    main()
