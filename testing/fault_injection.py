#!/usr/bin/env python3
"""Fault injection for the front ends.

Each case runs a front end over a scripted session that uses every service,
in a folder holding an account, a bought advertisement and a closed log page:

- writes that fail half way: a file-size limit (SIGXFSZ ignored, so a write
  past the limit fails with EFBIG after writing what fits), once below the
  size of every file and once just above the log page, so that the page's
  copy succeeds and the event after it fails. The account file, "zAd.ad" and
  every line of "log.html" stay as they were; the program ends with status 0.
- a read-only folder: the program runs as an unprivileged user in a folder it
  cannot write, whose files it can read but not write. Every service fails
  quietly and nothing changes; only when "log.html" is missing does the first
  logged event end the program with "Input file failed to open" and status 1.

usage: fault_injection.py BIN_DIR
"""

import os
import pwd
import resource
import shutil
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import random_input_run as runs  # noqa: E402  (shares the account format and stubs)

TIME_LIMIT = 60
UNPRIVILEGED = "nobody"

AD = ("=" * 40 + "\n" + " " * 12 + "Fresh fish daily\n" + " " * 13 + "at the harbour\n" +
      "=" * 36 + "yAd=\n")
PAGE = ("<!DOCTYPE html>\n<html>\n<head>\n<title>log</title>\n</head>\n<body>\n" +
        "".join("<p>event %d</p>\n" % i for i in range(200)) + "</body>\n</html>\n")

# Every service with the known account, then a new account; the end of
# input ends the session.
ACC, PWD = runs.ACC, runs.PWD
SESSION = ("1\n"
           "3\n" + ACC + "\r" + PWD + "\r100\rN\n"
           "2\n" + ACC + "\r" + PWD + "\r50\rN\n"
           "4\n" + ACC + "\r" + PWD + "\rN\n"
           "5\n" + ACC + "\r" + PWD + "\rY\nFirst line\nSecond line\n"
           "1\n22222\r22222\r33333\r33333\r").encode()


def seed_folder(work, with_log=True):
    files = {ACC + ".zb": runs.current_account_text(int(ACC), int(PWD), runs.BALANCE),
             "zAd.ad": AD}
    if with_log:
        files["log.html"] = PAGE
    for name, text in files.items():
        with open(os.path.join(work, name), "w") as f:
            f.write(text)
    return {name: text.encode() for name, text in files.items()}


def read(path):
    with open(path, "rb") as f:
        return f.read()


def lines_kept(before, after):
    """Every line of |before| but its end lines starts |after|, in order."""
    kept = [l for l in before.split(b"\n") if l not in (b"</body>", b"</html>")]
    return after.split(b"\n")[:len(kept) - 1] == kept[:-1]


def run(program, work, limit=None, user=None):
    def prepare():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        if limit is not None:
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    command = [program]
    if user is not None:
        ids = pwd.getpwnam(user)
        command = ["setpriv", "--reuid=%d" % ids.pw_uid, "--regid=%d" % ids.pw_gid,
                   "--clear-groups"] + command
    env = runs.environment(os.path.dirname(program))
    env["ASAN_OPTIONS"] += ":detect_leaks=0"  # no ptrace for the leak checker as another user
    return subprocess.run(command, input=SESSION, cwd=work, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, env=env, preexec_fn=prepare, timeout=TIME_LIMIT)


def common_faults(result, status):
    faults = []
    if result.returncode != status:
        faults.append("exit status %d, not %d" % (result.returncode, status))
    if runs.SANITIZER_REPORT.search(result.stderr):
        faults.append("sanitizer report:\n" + result.stderr.decode(errors="replace")[-4000:])
    return faults


def size_limit_case(program, folder, limit):
    work = os.path.join(folder, "limit-%d" % limit)
    os.mkdir(work)
    before = seed_folder(work)
    result = run(program, work, limit=limit)
    faults = common_faults(result, 0)
    for name in (ACC + ".zb", "zAd.ad"):
        if read(os.path.join(work, name)) != before[name]:
            faults.append("%s changed: %r" % (name, read(os.path.join(work, name))[:200]))
    page = read(os.path.join(work, "log.html"))
    if limit > len(before["log.html"]) and page != before["log.html"]:
        faults.append("log.html changed: ...%r" % page[-200:])
    if not lines_kept(before["log.html"], page):
        faults.append("log.html lost lines")
    for name in os.listdir(work):
        path = os.path.join(work, name)
        if name.endswith(".zb") and not runs.reads_as_current_account(read(path)):
            faults.append("half-written account file %s: %r" % (name, read(path)))
        if name not in before and not name.endswith(".zb") and name not in ("style.css",
                                                                            "recipt.txt"):
            faults.append("left-over file %s" % name)
    return ["file-size limit %d: %s" % (limit, f) for f in faults]


def read_only_case(program, folder, with_log):
    work = os.path.join(folder, "read-only-%s" % ("log" if with_log else "nolog"))
    os.mkdir(work)
    before = seed_folder(work, with_log)
    user = pwd.getpwnam(UNPRIVILEGED)
    for name in before:
        path = os.path.join(work, name)
        os.chown(path, user.pw_uid, user.pw_gid)
        os.chmod(path, 0o400)
    os.chmod(work, 0o555)
    result = run(program, work, user=UNPRIVILEGED)
    faults = common_faults(result, 0 if with_log else 1)
    if not with_log and not result.stdout.endswith(b"Input file failed to open\n"):
        faults.append("no complaint about the log: %r" % result.stdout[-200:])
    if sorted(os.listdir(work)) != sorted(before):
        faults.append("files now: %s" % sorted(os.listdir(work)))
    for name, data in before.items():
        if read(os.path.join(work, name)) != data:
            faults.append("%s changed" % name)
    if result.stderr.strip():
        faults.append("not quiet: %r" % result.stderr[-400:])
    label = "read-only folder %s log.html" % ("with" if with_log else "without")
    return ["%s: %s" % (label, f) for f in faults]


def main():
    bin_dir = sys.argv[1]
    programs = [os.path.join(bin_dir, name) for name in ("teller",)
                if os.path.exists(os.path.join(bin_dir, name))]
    faults = []
    with tempfile.TemporaryDirectory(prefix="fault-injection-") as folder:
        os.chmod(folder, 0o755)  # the unprivileged user must reach the program
        for program in programs:
            private = runs.stub_bin(folder, program)
            faults += size_limit_case(private, folder, 8)
            faults += size_limit_case(private, folder, len(PAGE) + 100)
            faults += read_only_case(private, folder, True)
            faults += read_only_case(private, folder, False)
            shutil.rmtree(os.path.dirname(private))
    for fault in faults:
        print(fault)
    print("fault injection: %s, %d faults" %
          (", ".join(os.path.basename(p) for p in programs), len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
