#!/usr/bin/env python3
"""The lock file removed or replaced under load: in each round, tellers
withdraw and buy ads and workers settle deposits on file, all on one
account, while zelb.lock is removed (rm) or replaced (cp -p, then mv) once,
at a random moment; one start of teller follows. The balance must then be
the model's (the start balance, plus every deposit credited, less what the
screens said was paid out or charged), every deposit credited, and the page
must hold one Approved event for each change that a screen granted, and no
other: none lost, none twice. A purchase that a screen told neither as
granted nor as leaving nothing changed may stand, finished by the
recovery, with its event.

usage: lock_file_load_test.py --bin BIN_DIR [--rounds N] [--seed S]
                              [--tellers T] [--workers W]
"""

import argparse
import collections
import os
import random
import re
import subprocess
import sys
import time
import unittest

import hostile_folder_test as hostile  # folders, accounts

ACC, PWD = "12345", "54321"
START = 1000000
AD_PRICE = 1000
ROUNDS = 300
SEED = 9
TELLERS = 8
WORKERS = 50
ROW = re.compile(r'id="cell" >[^<]*</td>\s*<td[^>]*id="cell" >[^<]*</td>\s*'
                 r'<td[^>]*id="cell" >([^<]*)</td>\s*<td[^>]*id="[^"]*" >([^<]*)</td>\s*'
                 r'<td[^>]*id="cellTop" >([^<]*)</td>\s*<td[^>]*id="[^"]*" >([^<]*)</td>')


def withdrawal(amount):
    return "3\n%s\r%s\r%d\rN\n" % (ACC, PWD, amount)


def ad_purchase(n):
    return "5\n%s\r%s\rY\nAD %d\nof the round\n\n" % (ACC, PWD, n)


def dialogue(services):
    return "1\n" + services + "6\n2\n\n" if services else "2\n\n"


def pending(amount, due, n):
    name = "%s.pending-%d-%d" % (ACC, due, n)
    text = "pending\n%s\n%d\n%d\n%d\n" % (ACC, amount, due, int(PWD) ^ 0x5A)
    return name, text.encode()


def take_the_name(work, replace):
    lock_file = os.path.join(work, "zelb.lock")
    if replace:
        subprocess.run(["cp", "-p", lock_file, lock_file + ".copy"], check=True)
        os.rename(lock_file + ".copy", lock_file)
    else:
        os.remove(lock_file)


def one_round(test, rng, n):
    """The faults of round |n|."""
    folder = hostile.Folder(test)
    work = folder.work
    hostile.write(folder.path(ACC + ".zb"), hostile.account_text(ACC, PWD, START))
    # The lock file and the page, as an earlier day left them.
    folder.run("teller", dialogue("4\n%s\r%s\rN\n" % (ACC, PWD)))
    deposits = {}
    for i in range(WORKERS):
        name, text = pending(rng.randint(1, 500), 1000 + i, i)
        hostile.write(folder.path(name), text)
        deposits[name] = int(text.split()[2])
    environment = dict(os.environ, PATH=folder.stubs + ":/usr/bin:/bin",
                       ASAN_OPTIONS="detect_leaks=0:verify_asan_link_order=0")
    sessions = []
    for i in range(TELLERS):
        services = [withdrawal(rng.randint(1, 50)) if rng.random() < 0.7 else ad_purchase(i)
                    for _ in range(rng.randint(1, 3))]
        sessions.append(("".join(services), services))
    programs = []
    for session, _ in sessions:
        programs.append(subprocess.Popen([os.path.join(hostile.BIN, "teller")], cwd=work,
                                         stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                         stderr=subprocess.DEVNULL, env=environment))
    workers = [subprocess.Popen([os.path.join(hostile.BIN, "slowpay"), ACC, "-", "0", "0"],
                                cwd=work, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, env=environment)
               for _ in deposits]
    for worker, name in zip(workers, deposits):
        worker.stdin.write((name + "\n").encode())
        worker.stdin.close()
    for program, (session, _) in zip(programs, sessions):
        program.stdin.write(dialogue(session).encode())
        program.stdin.close()
    time.sleep(rng.uniform(0, 0.2))
    replaced = rng.random() < 0.5
    busy = sum(program.poll() is None for program in programs + workers)
    take_the_name(work, replaced)
    screens = []
    for program in programs:
        with program.stdout:
            screens.append(program.stdout.read())
        program.wait(timeout=hostile.TIME_LIMIT * 3)
    for worker in workers:
        worker.wait(timeout=hostile.TIME_LIMIT * 3)
    folder.run("teller", dialogue(""))
    return busy, round_faults(folder, n, replaced, sessions, screens, deposits)


def granted(sessions, screens):
    """What the screens said was paid out, the events they owe, and how
    many ad purchases they told neither as granted nor as leaving nothing
    changed: those may stand, finished by the recovery, or not."""
    paid, events, untold = 0, collections.Counter(), 0
    for (_, services), screen in zip(sessions, screens):
        # Each service's part of the screen, in turn.
        parts = re.split(rb"Please input your Account number", screen)[1:]
        for service, part in zip(services, parts):
            if service.startswith("3\n") and b"Withdraw Successful" in part:
                amount = int(service.split("\r")[2])
                paid += amount
                events[("Withdraw", "$%d" % amount)] += 1
            elif service.startswith("5\n") and b"Your ad will show up" in part:
                paid += AD_PRICE
                events[("zAd with us", "N/A")] += 1
            elif service.startswith("5\n") and b"Nothing was changed" not in part:
                untold += 1
    return paid, events, untold


def round_faults(folder, n, replaced, sessions, screens, deposits):
    found = []
    names = folder.names()
    left = [name for name in names if ".pending-" in name or name.endswith((".owed", ".new"))]
    if left:
        found.append("left: %s" % left)
    credited = sum(amount for name, amount in deposits.items() if name not in names)
    paid, events, untold = granted(sessions, screens)
    balance = hostile.balance_of(folder.work)
    finished = (START + credited - paid - balance) // AD_PRICE
    if not 0 <= finished <= untold or balance != START + credited - paid - finished * AD_PRICE:
        found.append("balance %d, not %d" % (balance, START + credited - paid))
    events[("zAd with us", "N/A")] += max(0, min(finished, untold))
    page = hostile.read(folder.path("log.html")).decode(errors="replace")
    on_page = collections.Counter((action, amount) for acc, action, amount, result
                                  in ROW.findall(page)
                                  if acc == ACC and result == "Approved" and
                                  action in ("Withdraw", "zAd with us"))
    if on_page != events:
        lost = events - on_page
        twice = on_page - events
        found.append("events lost %s, more than granted %s" % (dict(lost), dict(twice)))
    how = "replaced" if replaced else "removed"
    return ["round %d (lock file %s): %s" % (n, how, f) for f in found]


class LockFileLoadTest(unittest.TestCase):
    def test_one_removal_or_replacement_a_round(self):
        rng = random.Random(SEED)
        begun = time.time()
        found, under_load = [], 0
        for n in range(ROUNDS):
            busy, faults = one_round(self, rng, n)
            under_load += busy > 0
            found += faults
        print("%d rounds in %.0f s, %d with programs running at the removal: %d faults" %
              (ROUNDS, time.time() - begun, under_load, len(found)))
        if found:
            self.fail("\n".join(found))


def main():
    global ROUNDS, SEED, TELLERS, WORKERS
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--rounds", type=int, default=ROUNDS)
    parser.add_argument("--seed", type=int, default=SEED)
    parser.add_argument("--tellers", type=int, default=TELLERS)
    parser.add_argument("--workers", type=int, default=WORKERS)
    args, rest = parser.parse_known_args()
    hostile.BIN = os.path.abspath(args.bin)
    ROUNDS, SEED, TELLERS, WORKERS = args.rounds, args.seed, args.tellers, args.workers
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
