#!/usr/bin/env python3
"""Fault injection for the programs.

Each program runs a scripted session that changes every file it keeps (for
slowpay: one settlement with no delay), in a folder seeded with an account in
the program's store and, for teller, a bought advertisement and a closed log
page. A run without faults gives the reference outcome; every case of the
table below then runs the same session under one fault:

- a file-size limit (SIGXFSZ ignored, so a write past the limit fails with
  EFBIG after writing what fits). Every write that crosses the limit fails as
  a whole: the file it targeted is byte for byte as before and no temporary
  or partial file is left. Every write that fits takes effect completely, as
  in the reference. Each limit lies clear of the sizes of the account files
  and "zAd.ad", so that all writes of one of them fit or none does; the log
  page takes each event that fits under the limit, whole, and no other.
- a full disk: a small file system of its own, filled after the seed files
  to the last byte, or to one page of memory short of it. Every file stays as it was or becomes what the
  reference made of it, whole; the log page gains whole events of the
  reference, in order, or none. Skipped where no file system can be mounted.
- a read-only folder: the program runs as an unprivileged user in a folder of
  its own that it cannot write (mode 0500), whose files it can read but not
  write. Nothing changes; only teller without "log.html" ends, at the first
  logged event, with "Input file failed to open" and status 1. Standard
  error holds only the operator's lines, each "program: name: operation: cause".

Under every fault, each service that writes an account file, a pending
deposit or the ad either says it succeeded and did, or says that the
transaction could not be completed and changed nothing; a refusal is logged
as the service's refused event where the approved one would stand. Every other run ends with
status 0 and no sanitizer report; the reference run writes nothing on standard error.

usage: fault_injection.py BIN_DIR
"""

import concurrent.futures
import os
import pwd
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import random_input_run as runs  # shares the account formats and stubs

TIME_LIMIT = 60
UNPRIVILEGED = "nobody"

ACC, PWD = runs.ACC, runs.PWD
BALANCE = 5000  # enough for the advertisement
AD = ("=" * 40 + "\n" + " " * 12 + "Fresh fish daily\n" + " " * 13 + "at the harbour\n" +
      "=" * 36 + "yAd=\n")
END = b"</body>\n</html>\n"
PAGE = ("<!DOCTYPE html>\n<html>\n<head>\n<title>log</title>\n</head>\n<body>\n" +
        "".join("<p>event %d</p>\n" % i for i in range(200))).encode() + END
EVENT_LINES = 17
# What a program may write on standard error: the operator's lines.
OPERATOR_LINE = re.compile(rb"^[a-z-]+: [^:\n]+: [a-z]+: [^\n]+$")
DISK_SIZE = 64 << 10  # bytes
FILLER = "filler"  # what fills the disk

# What each program is given: its input or arguments, and the files of its
# folder. The sessions open the account 22222 and use every service that
# writes; the end of input ends them.
TELLER_SESSION = ("1\n"
                  "3\n" + ACC + "\r" + PWD + "\r100\rN\n"
                  "2\n" + ACC + "\r" + PWD + "\r50\rN\n"
                  "4\n" + ACC + "\r" + PWD + "\rN\n"
                  "5\n" + ACC + "\r" + PWD + "\rY\nFirst line\nSecond line\n\n"
                  "1\n22222\r22222\r33333\r33333\r").encode()
CLASSIC_SESSION = ("1\n"
                   "1\n22222\n22222\n33333\n33333\n"
                   "2\n" + ACC + "\n" + PWD + "\n100\nN\n"
                   "3\n" + ACC + "\n" + PWD + "\n50\nN\n").encode()
PLAIN_ACCOUNT = ("%d\n%s\n%s\n" % (BALANCE, ACC, PWD)).encode()
PROGRAMS = {
    "teller": {
        "input": TELLER_SESSION,
        "files": {ACC + ".zb": runs.current_account_text(int(ACC), int(PWD), BALANCE).encode(),
                  "zAd.ad": AD.encode(), "log.html": PAGE},
    },
    "slowpay": {
        "args": [ACC, PWD, "100", "0"],
        "files": {ACC + ".zb": runs.current_account_text(int(ACC), int(PWD), BALANCE).encode()},
    },
    "teller-first": {"input": CLASSIC_SESSION, "files": {ACC + ".zb": PLAIN_ACCOUNT}},
    "teller-plain": {"input": CLASSIC_SESSION, "files": {ACC + ".zb": PLAIN_ACCOUNT}},
    "teller-classic": {
        "input": CLASSIC_SESSION,
        "files": {ACC + ".zb": runs.cipher_account_bytes(int(ACC), int(PWD), BALANCE)},
    },
}

# The faults: a file-size limit in bytes, a full disk with a margin of free
# bytes, or a read-only folder with or without the log page.
BELOW_EVERY_FILE = 8
ABOVE_THE_PAGE = len(PAGE) + 100
CASES = [(program, ("limit", BELOW_EVERY_FILE)) for program in PROGRAMS] + [
    (program, ("limit", ABOVE_THE_PAGE)) for program in PROGRAMS] + [
    ("teller", ("limit", len(PAGE) + 2000)),  # room for two events and a half
] + [(program, ("full-disk", 0)) for program in PROGRAMS] + [
    ("teller", ("full-disk", 4096)),  # room for a few events, the last cut short
] + [(program, ("read-only", True)) for program in PROGRAMS] + [
    ("teller", ("read-only", False)),
]


def read(path):
    with open(path, "rb") as f:
        return f.read()


# A pending deposit's file, named and dated by the moment it falls due.
PENDING = re.compile(r"^(\d+\.pending)-\d+-\d+$")
DUE_LINE = re.compile(rb"^(pending\n[^\n]*\n[^\n]*\n)\d+\n", re.M)


def folder_files(work):
    """The files of |work| by name; a pending deposit under a name and with
    a content that do not depend on its due moment. The lock file, which a
    program makes on first use and whose note is the log's stamp of the
    moment, is no file of the session's."""
    files = {}
    for name in os.listdir(work):
        if name == "zelb.lock" or not os.path.isfile(os.path.join(work, name)):
            continue
        data = read(os.path.join(work, name))
        pending = PENDING.match(name)
        if pending:
            name, data = pending.group(1), DUE_LINE.sub(rb"\1", data)
        files[name] = data
    return files


def seed_folder(work, files, disk_margin=None):
    """Writes |files| to the new folder |work|; with a margin, on a disk of its
    own that is then filled but that many bytes."""
    os.mkdir(work, 0o700)
    if disk_margin is not None:
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d,mode=0700" % DISK_SIZE, "tmpfs",
                        work], check=True)
    for name, data in files.items():
        with open(os.path.join(work, name), "wb") as f:
            f.write(data)
    if disk_margin is not None:
        fill(os.path.join(work, FILLER), disk_margin)


def fill(path, margin):
    """Fills the disk of |path| but |margin| bytes."""
    fd = os.open(path, os.O_WRONLY | os.O_CREAT, 0o600)
    try:
        for size in (1 << 16, 1 << 12, 1):
            try:
                while os.write(fd, b"\0" * size):
                    pass
            except OSError:
                pass
        os.ftruncate(fd, max(0, os.fstat(fd).st_size - margin))
    finally:
        os.close(fd)


def unmount(path):
    """Unmounts |path|, waiting a moment for a program that still works in
    it (a worker that the session started, on a loaded machine)."""
    for _ in range(50):
        if subprocess.run(["umount", path], stderr=subprocess.DEVNULL).returncode == 0:
            return
        time.sleep(0.1)
    subprocess.run(["umount", "-l", path], check=True)


def can_mount(folder):
    probe = os.path.join(folder, "probe")
    os.mkdir(probe)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d" % DISK_SIZE, "tmpfs", probe],
                             stderr=subprocess.DEVNULL).returncode == 0
    if mounted:
        unmount(probe)
    return mounted


def run(program, given, work, limit=None, user=None):
    def prepare():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        if limit is not None:
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    command = [program] + given.get("args", [])
    if user is not None:
        ids = pwd.getpwnam(user)
        command = ["setpriv", "--reuid=%d" % ids.pw_uid, "--regid=%d" % ids.pw_gid,
                   "--clear-groups"] + command
    env = runs.environment(os.path.dirname(program))
    env["ASAN_OPTIONS"] += ":detect_leaks=0"  # no ptrace for the leak checker as another user
    return subprocess.run(command, input=given.get("input", b""), cwd=work,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                          preexec_fn=prepare, timeout=TIME_LIMIT)


NOT_COMPLETED = b"\nThe transaction could not be completed. Nothing was changed.\n"
# What each program says when a service that writes succeeds, and the file
# that the service writes.
SUCCESSES = {
    "teller": [(b"Deposit Successful", ACC + ".pending"),
               (b"Withdraw Successful", ACC + ".zb"),
               (b"Thank you! Your ad will show up", "zAd.ad"),
               (b"Account created successful", "22222.zb")],
    "classic": [(b"Deposit Successful", ACC + ".zb"), (b"Withdraw Successful", ACC + ".zb"),
                (b"Account created successful", "22222.zb")],
}


def said_faults(program, result, before, after):
    """Faults of what a program with screens said of its writes: as many
    successes and refusals as services that write, and no success claimed
    for a file that did not change."""
    name = os.path.basename(program)
    successes = SUCCESSES.get("classic" if name.startswith("teller-") else name)
    if successes is None:
        return []
    faults = []
    said = sum(result.stdout.count(text) for text, _ in successes)
    refused = result.stdout.count(NOT_COMPLETED)
    if said + refused != len(successes):
        faults.append("%d successes and %d refusals said for %d services" %
                      (said, refused, len(successes)))
    for text, file in successes:
        if text in result.stdout and after.get(file) == before.get(file):
            faults.append("%r said, but %s did not change" % (text, file))
    return faults


def status_faults(result, status):
    faults = []
    if result.returncode != status:
        faults.append("exit status %d, not %d" % (result.returncode, status))
    if runs.SANITIZER_REPORT.search(result.stderr):
        faults.append("sanitizer report:\n" + result.stderr.decode(errors="replace")[-4000:])
    return faults


# The date and time cells, the only bytes of an event that differ between runs.
CLOCK_CELL = re.compile(rb">\d\d/\d\d/\d\d<|>\d\d:\d\d:\d\d<")


def events_added(before, after):
    """The events that |after| holds beyond the closed page |before|, each with
    its clock cells blanked, or None if |after| is not |before| with events."""
    head = before[:-len(END)]
    if not after.startswith(head) or not after.endswith(END):
        return None
    lines = after[len(head):-len(END)].splitlines(keepends=True)
    if len(lines) % EVENT_LINES:
        return None
    return [CLOCK_CELL.sub(b"><", b"".join(lines[i:i + EVENT_LINES]))
            for i in range(0, len(lines), EVENT_LINES)]


def expected_page(before, reference_events, limit):
    """The page after the reference's events, each added only if it fits."""
    page = before
    for event in reference_events:
        if len(page) + len(event) <= limit:
            page = page[:-len(END)] + event + END
    return page


def owed_entries(data):
    """How many events an account's .owed file holds owed for changes that
    were made, or None if it holds anything else."""
    lines = data.splitlines()
    return len(lines) if all(line.startswith(b"made ") for line in lines) else None


def limit_faults(before, reference, after, limit):
    faults = []
    owed = 0
    for name in sorted(set(before) | set(reference) | set(after)):
        if name == "log.html":
            continue
        # An event that the page cannot take stays owed for its change.
        entries = owed_entries(after[name]) if name.endswith(".owed") and name in after else None
        if entries is not None and name not in before and name not in reference:
            owed += entries
            continue
        fits = name in reference and len(reference[name]) <= limit
        expected = reference[name] if fits else before.get(name)
        if after.get(name) == expected:
            continue
        if expected is None:
            faults.append("left-over file %s: %r" % (name, after[name][:200]))
        elif name not in after:
            faults.append("%s is gone" % name)
        else:
            faults.append("%s is %r, not %r" % (name, after[name][:200], expected[:200]))
    if "log.html" in before:
        events = events_added(before["log.html"], reference["log.html"])
        page = after.get("log.html", b"")
        want = expected_page(before["log.html"], events, limit)
        if CLOCK_CELL.sub(b"><", page) != CLOCK_CELL.sub(b"><", want):
            faults.append("log.html holds %d bytes, not %d: ...%r" %
                          (len(page), len(want), page[-300:]))
        left_out = len(events) - len(events_added(before["log.html"], want))
        if owed > left_out:
            faults.append("%d events owed, but only %d did not fit" % (owed, left_out))
    elif owed:
        faults.append("%d events owed without a page" % owed)
    return faults


def refused(event):
    return event.replace(b'id="approved" >Approved<', b'id="rejected" >Rejected<')


def whole_faults(before, reference, after):
    """Faults of a run whose writes may each have failed: every file as
    before or as in the reference, the page with some of its events or
    their refused forms."""
    faults = []
    for name in sorted((set(before) | set(reference) | set(after)) - {"log.html", FILLER}):
        # An event that the page could not take stays owed for its change.
        if name.endswith(".owed") and name not in before and owed_entries(after[name]):
            continue
        if after.get(name) not in (before.get(name), reference.get(name)):
            faults.append("%s is %r" % (name, after.get(name, b"gone")[:200]))
    if "log.html" in before:
        added = events_added(before["log.html"], after.get("log.html", b""))
        wanted = iter(events_added(before["log.html"], reference["log.html"]))
        if added is None or not all(any(event in (w, refused(w)) for w in wanted)
                                    for event in added):
            faults.append("log.html is not the page with whole events: ...%r" %
                          after.get("log.html", b"")[-300:])
    return faults


def prepare_read_only(work, files):
    user = pwd.getpwnam(UNPRIVILEGED)
    for name in files:
        path = os.path.join(work, name)
        os.chown(path, user.pw_uid, user.pw_gid)
        os.chmod(path, 0o400)
    # The running user's folder, which it may read but not write.
    os.chown(work, user.pw_uid, user.pw_gid)
    os.chmod(work, 0o500)


def read_only_faults(program, before, after, result, with_log):
    faults = []
    if after != before:
        changed = sorted(name for name in after if after[name] != before.get(name))
        faults.append("files now: %s" % changed)
    if with_log:
        faults += said_faults(program, result, before, after)
    elif not result.stdout.endswith(b"Input file failed to open\n"):
        faults.append("no complaint about the log: %r" % result.stdout[-200:])
    name = os.path.basename(program).encode()
    strays = [line for line in result.stderr.splitlines()
              if not (line.startswith(name + b": ") and OPERATOR_LINE.match(line))]
    if strays:
        faults.append("not quiet: %r" % strays[-5:])
    return faults


def one_case(program, given, reference, fault, folder, number):
    kind, value = fault
    work = os.path.join(folder, "case-%d" % number)
    files = dict(given["files"])
    if kind == "read-only" and not value:
        del files["log.html"]
    seed_folder(work, files, disk_margin=value if kind == "full-disk" else None)
    if kind == "full-disk":
        try:
            result = run(program, given, work)
            after = folder_files(work)
            faults = (status_faults(result, 0) + whole_faults(files, reference, after) +
                      said_faults(program, result, files, after))
        finally:
            unmount(work)
        label = "full disk" + (" but %d bytes" % value if value else "")
    elif kind == "limit":
        result = run(program, given, work, limit=value)
        after = folder_files(work)
        faults = (status_faults(result, 0) + limit_faults(files, reference, after, value) +
                  said_faults(program, result, files, after))
        label = "file-size limit %d" % value
    else:
        prepare_read_only(work, files)
        result = run(program, given, work, user=UNPRIVILEGED)
        status = 0 if value else 1
        faults = status_faults(result, status)
        faults += read_only_faults(program, files, folder_files(work), result, value)
        label = "read-only folder" + ("" if value else " without log.html")
    name = os.path.basename(program)
    return ["%s, %s: %s" % (name, label, fault) for fault in faults]


def reference_run(program, given, folder):
    work = os.path.join(folder, "reference-" + os.path.basename(program))
    seed_folder(work, given["files"])
    result = run(program, given, work)
    faults = status_faults(result, 0)
    if result.stderr.strip():
        faults.append("not quiet: %r" % result.stderr[-400:])
    reference = folder_files(work)
    if reference == given["files"]:
        faults.append("the session changed no file")
    if "log.html" in given["files"] and events_added(given["files"]["log.html"],
                                                     reference.get("log.html", b"")) is None:
        faults.append("the session's log page is not the seed with whole events")
    return reference, ["%s, reference run: %s" % (os.path.basename(program), f) for f in faults]


def main():
    bin_dir = sys.argv[1]
    present = [name for name in PROGRAMS if os.path.exists(os.path.join(bin_dir, name))]
    faults = []
    with tempfile.TemporaryDirectory(prefix="fault-injection-") as folder:
        os.chmod(folder, 0o755)  # the unprivileged user must reach the programs
        private = {}
        for name in present:
            # Each program in a folder of its own, with a worker and a printer
            # that do nothing: teller's deposit must not start the real worker.
            own = os.path.join(folder, name)
            os.mkdir(own, 0o700)
            private[name] = runs.stub_bin(own, os.path.join(bin_dir, name))
            if name == "slowpay":
                shutil.copy2(os.path.join(bin_dir, name), private[name])
            os.chmod(own, 0o755)
        references = {}
        for name in present:
            references[name], found = reference_run(private[name], PROGRAMS[name], folder)
            faults += found
        mountable = can_mount(folder)
        if not mountable:
            print("fault injection: no file system can be mounted; the full-disk cases are skipped")
        cases = [(name, fault) for name, fault in CASES
                 if name in present and (mountable or fault[0] != "full-disk")]
        with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count()) as pool:
            jobs = [pool.submit(one_case, private[name], PROGRAMS[name], references[name], fault,
                                folder, number) for number, (name, fault) in enumerate(cases)]
            for job in jobs:
                faults += job.result()
    for fault in faults:
        print(fault)
    print("fault injection: %d cases of %s, %d faults" %
          (len(cases), ", ".join(present), len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
