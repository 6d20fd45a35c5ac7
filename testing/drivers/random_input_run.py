#!/usr/bin/env python3
"""Random-input runs of the front ends.

Each run feeds one front end a seeded random byte stream on standard input
(menu choices, keypad entries, answers and raw noise: NUL, 0xFF, escape
sequences, megabyte lines, 100,000-digit entries) in a fresh folder that holds
one known account. A run passes when the program ends by itself with status 0
within the time limit, writes no sanitizer report, and leaves every account
file, "zAd.ad" and "log.html" in a shape that the programs read, no
temporary file behind, and every file with its mode: account files and the
receipt readable by their owner only, no file writable by others.

usage: random_input_run.py BIN_DIR [--runs N] [--seed S]
"""

import argparse
import base64
import concurrent.futures
import errno
import os
import random
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import time

TIME_LIMIT = 30  # seconds; a run normally takes one or two
SANITIZER_REPORT = re.compile(rb"ERROR: (Address|Leak)Sanitizer|runtime error:|SUMMARY: ")
INT32 = (-2**31, 2**31 - 1)

ACC, PWD, BALANCE = "12345", "54321", 1000


def current_account_text(acc, pwd, balance):
    """The current edition's account file of an account."""
    mask = 0x5A

    def s32(v):
        return (v + 2**31) % 2**32 - 2**31
    return "%d\n%d\n%d\n" % (s32(balance ^ pwd), s32(acc ^ pwd), s32(pwd ^ mask))


def balance_on_file(data, pwd):
    """The balance of a current account file, unscrambled with |pwd|."""
    return int(data.split()[0]) ^ pwd


def cipher_account_bytes(acc, pwd, balance):
    """teller-classic's account file of an account: each number's decimal text
    in Base64, scrambled byte by byte with the password's decimal text."""
    key = str(pwd).encode()

    def field(number):
        text = base64.b64encode(str(number).encode())
        return bytes(b ^ key[i % len(key)] for i, b in enumerate(text)) + b"\n"
    return field(balance) + field(acc) + field(pwd)


def reads_as_current_account(data):
    """Three signed 32-bit decimal numbers separated by white space."""
    words = data.split()
    if len(words) < 3:
        return False
    for word in words[:3]:
        if not re.fullmatch(rb"[+-]?[0-9]+", word):
            return False
        if not INT32[0] <= int(word) <= INT32[1]:
            return False
    return True


def reads_as_plain_account(name, data):
    """Three numbers as the current edition's, the second the file's account number."""
    if not reads_as_current_account(data):
        return False
    return int(data.split()[1]) == min(int(name[:-len(".zb")]), INT32[1])


def reads_as_cipher_account(data):
    """Three fields of 4, 8, 12 or 16 bytes, each ended by the first line end at one of those
    lengths, and nothing after them."""
    pos = 0
    for _ in range(3):
        for length in (4, 8, 12, 16):
            end = pos + length
            if data[end:end + 1] == b"\n" or data[end:end + 2] == b"\r\n":
                pos = end + (1 if data[end:end + 1] == b"\n" else 2)
                break
        else:
            return False
    return pos == len(data)


PLAIN = {
    "accounts": re.compile(r"^[0-9]+\.zb$"),
    "reads": None,
    "seed_files": {ACC + ".zb": "%d\n%s\n%s\n" % (BALANCE, ACC, PWD)},
}

# What each front end's account files look like, and how to tell that one
# still reads. The classic stores join here as they are built.
FRONT_ENDS = {
    "teller": {
        "accounts": re.compile(r"^[0-9]+\.zb$"),
        "reads": reads_as_current_account,
        "seed_files": {ACC + ".zb": current_account_text(int(ACC), int(PWD), BALANCE)},
    },
    "teller-first": dict(PLAIN, reads=None),
    "teller-plain": dict(PLAIN, reads=None),
    "teller-classic": {
        "accounts": re.compile(r"^[0-9]+\.zb$"),
        "reads": lambda name, data: reads_as_cipher_account(data),
        "seed_files": {},
    },
}
FRONT_ENDS["teller"]["reads"] = lambda name, data: reads_as_current_account(data)
FRONT_ENDS["teller-first"]["reads"] = reads_as_plain_account
FRONT_ENDS["teller-plain"]["reads"] = reads_as_plain_account


TO_DIGITS = bytes(b"0123456789"[i % 10] for i in range(256))
NO_LINE_END = bytes(b" "[0] if i in (10, 13) else i for i in range(256))


def enter(rng):
    return rng.choice([b"\r", b"\n", b"\r\n"])


def noise(rng):
    pieces = [b"\x00", b"\xff", b"\x1b[A", b"\x1b[2J", b"\x1bOP", b"\xe0H", b"\x08", b"\x7f",
              b"\t", b" ", b"-", b"+", b".", b"%s%n%x", b"\r\n"]
    raw = bytes(rng.randrange(256) for _ in range(rng.randrange(1, 48)))
    return b"".join(rng.choice(pieces) for _ in range(rng.randrange(1, 8))) + raw


def keypad_entry(rng):
    kind = rng.randrange(10)
    if kind == 0:
        digits = rng.randbytes(100000).translate(TO_DIGITS)
    elif kind < 4:
        digits = rng.choice([ACC, PWD, "00000", "54320"]).encode()
    else:
        digits = str(rng.randrange(10 ** rng.randrange(1, 12))).encode()
    keys = bytearray(digits)
    for _ in range(rng.randrange(3)):
        keys.insert(rng.randrange(len(keys) + 1), rng.choice(b"\x08\x7fa-.\x00\xff\x1b"))
    return bytes(keys) + enter(rng)


def line(rng):
    kind = rng.randrange(8)
    if kind == 0:
        text = rng.randbytes(1 << 20).translate(NO_LINE_END)
    elif kind == 1:
        text = rng.choice([b"Y", b"y", b"N", b"n", b" Y", b"yes"])
    else:
        text = rng.choice([b"1", b"2", b"3", b"4", b"5", b"6", b"7", b"0", b"-1", b"8",
                           b"99999999999", b"x", b"", b"  3  extra", b"1 2"])
    return text + enter(rng)


def random_stream(rng):
    parts = [b"1\n"] if rng.random() < 0.9 else []
    size = 0
    for _ in range(rng.randrange(20, 200)):
        choice = rng.random()
        part = line(rng) if choice < 0.35 else keypad_entry(rng) if choice < 0.85 else noise(rng)
        parts.append(part)
        size += len(part)
        if size > 8 << 20:
            break
    return b"".join(parts)


def stub_bin(folder, program):
    """A private program folder: the front end, a worker and a printer that do nothing."""
    bin_dir = os.path.join(folder, "bin")
    os.mkdir(bin_dir)
    shutil.copy2(program, bin_dir)
    for name in ("slowpay", "lp"):
        path = os.path.join(bin_dir, name)
        with open(path, "w") as script:
            script.write("#!/bin/sh\nexit 0\n")
        os.chmod(path, stat.S_IRWXU | stat.S_IRGRP | stat.S_IXGRP | stat.S_IROTH | stat.S_IXOTH)
    return os.path.join(bin_dir, os.path.basename(program))


def environment(bin_dir):
    env = dict(os.environ)
    env["PATH"] = bin_dir + ":/usr/bin:/bin"
    env["ASAN_OPTIONS"] = "detect_leaks=1:abort_on_error=0"
    env["UBSAN_OPTIONS"] = "print_stacktrace=1"
    return env


def check_files(work, spec):
    """Faults in the files the run left, as texts."""
    faults = []
    for name in sorted(os.listdir(work)):
        path = os.path.join(work, name)
        if not os.path.isfile(path):
            continue
        with open(path, "rb") as f:
            data = f.read()
        if name.endswith(".new") or name == "outfile.txt":
            faults.append("temporary file %s left behind" % name)
        mode = stat.S_IMODE(os.stat(path).st_mode)
        private = spec["accounts"].match(name) or name == "recipt.txt"
        if (private and mode != 0o600) or mode & 0o022:
            faults.append("%s has mode %o" % (name, mode))
        if spec["accounts"].match(name) and not spec["reads"](name, data):
            faults.append("account file %s no longer reads: %r" % (name, data[:80]))
        if name == "log.html" and not data.endswith(b"</body>\n</html>\n"):
            faults.append("log.html is not closed")
        if name == "zAd.ad":
            lines = data.split(b"\n")
            if len(lines) != 5 or lines[4] != b"" or lines[0] != b"=" * 40:
                faults.append("zAd.ad is not a whole advertisement: %r" % data[:120])
    return faults


def run_copied_program(args, **kwargs):
    """subprocess.run for a program copied a moment ago. While another thread
    forks, its child briefly holds the copy's descriptor open, and starting
    the copy then fails with "text file busy": try again."""
    for attempt in range(50):
        try:
            return subprocess.run(args, **kwargs)
        except OSError as error:
            if error.errno != errno.ETXTBSY or attempt == 49:
                raise
            time.sleep(0.05)


def one_run(program, seed):
    name = os.path.basename(program)
    spec = FRONT_ENDS[name]
    rng = random.Random("%s:%d" % (name, seed))
    stream = random_stream(rng)
    with tempfile.TemporaryDirectory(prefix="random-input-") as folder:
        work = os.path.join(folder, "work")
        os.mkdir(work, 0o700)
        for file_name, text in spec["seed_files"].items():
            with open(os.path.join(work, file_name), "w") as f:
                f.write(text)
            os.chmod(os.path.join(work, file_name), 0o600)
        private = stub_bin(folder, program)
        try:
            # With no umask, only the programs' own modes keep files private.
            run = run_copied_program([private], input=stream, cwd=work, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE, preexec_fn=lambda: os.umask(0),
                                     env=environment(os.path.dirname(private)), timeout=TIME_LIMIT)
        except subprocess.TimeoutExpired:
            return ["%s seed %d: still running after %d s" % (name, seed, TIME_LIMIT)]
        faults = []
        if run.returncode != 0:
            faults.append("exit status %d" % run.returncode)
        if SANITIZER_REPORT.search(run.stderr):
            faults.append("sanitizer report:\n" + run.stderr.decode(errors="replace")[-4000:])
        faults += check_files(work, spec)
        return ["%s seed %d (%d bytes): %s" % (name, seed, len(stream), f) for f in faults]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bin_dir")
    parser.add_argument("--runs", type=int, default=12)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    programs = [os.path.join(args.bin_dir, name) for name in FRONT_ENDS
                if os.path.exists(os.path.join(args.bin_dir, name))]
    if not programs:
        print("no front end in %s" % args.bin_dir)
        return 1
    jobs = [(p, args.seed + i) for p in programs for i in range(args.runs)]
    faults = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count()) as pool:
        for result in pool.map(lambda job: one_run(*job), jobs):
            faults += result
    for fault in faults:
        print(fault)
    print("random input: %d runs of %s, %d faults" %
          (len(jobs), ", ".join(os.path.basename(p) for p in programs), len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
