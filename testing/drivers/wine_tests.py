#!/usr/bin/env python3
"""The Windows builds under Wine.

Builds the Windows programs (build-win/) and the POSIX ones (build/), then
under Wine runs the Windows unit tests and scripted sessions with piped
standard input: transcripts equal to the POSIX build's, CR LF files on disk,
and account files and activity logs that each build reads from the other.
Installs nothing: where the cross compiler or Wine is missing, it says so in
one line and ends with status 0 (.ci/run installs both).

usage: wine_tests.py
"""

import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

import hostile_folder_test as hostile  # reading files
import random_input_run as runs  # the account formats

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WINE = "/usr/lib/wine/wine64"
CROSS_COMPILER = "x86_64-w64-mingw32-g++-posix"
JOBS = str(os.cpu_count() or 1)
# Banners are drawn at random, differently by each C library.
BANNER = re.compile(r"(?m)(^|\x1b\[H\x1b\[2J)={39,40}\n(?:.*\n)*?={35,36}yAD=\n")

OPEN_42 = b"1\n1\n00042\r00042\r54321\r54321\r7\n"
OPEN_43 = b"1\n1\n00043\r00043\r11111\r11111\r7\n"
CLASSIC_OPEN = b"1\n1\n12345\n12345\n54321\n54321\n2\n12345\n54321\n75\nn\n"

failures = []


def fail(message):
    print("FAIL: " + message, flush=True)
    failures.append(message)


def missing_tools():
    """What of the cross compiler and Wine is not installed."""
    missing = [] if shutil.which(CROSS_COMPILER) else [CROSS_COMPILER]
    return missing + ([] if os.access(WINE, os.X_OK) else [WINE])


def build(preset):
    print("== " + preset, flush=True)
    subprocess.run(["cmake", "--preset", preset], cwd=TOP, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", "--preset", preset, "-j", JOBS], cwd=TOP, check=True)


def program_path(build_kind, program):
    if build_kind == "win":
        return os.path.join(TOP, "build-win", "bin", program + ".exe")
    return os.path.join(TOP, "build", "bin", program)


def run_program(folder, command, session):
    """Runs |command| in |folder| with |session| on a pipe; the exit status,
    124 when it ran out of time. Its output goes to FOLDER/out, its errors
    to FOLDER/err."""
    with open(os.path.join(folder, "out"), "wb") as out, \
            open(os.path.join(folder, "err"), "wb") as err:
        try:
            return subprocess.run(command, input=session, stdout=out, stderr=err, cwd=folder,
                                  timeout=60).returncode
        except subprocess.TimeoutExpired:
            return 124


def run_in(folder, build_kind, program, session, *args):
    """Runs |program| of |build_kind| ("win" or "posix") in |folder|, made
    the user's alone where it is missing."""
    os.makedirs(folder, 0o700, exist_ok=True)
    command = [program_path(build_kind, program)] + list(args)
    if build_kind == "win":
        command = [WINE] + command
    status = run_program(folder, command, session)
    if status != 0:
        fail("%s (%s) ended with status %d" % (program, build_kind, status))
    errors = hostile.read(os.path.join(folder, "err"))
    if errors:
        fail("%s (%s) wrote to standard error: %s" % (program, build_kind, errors.decode("latin-1")))


def normalized(path):
    """The transcript with CR LF as LF and every banner as "[banner]"."""
    text = hostile.read(path).decode("latin-1").replace("\r\n", "\n")
    return BANNER.sub(r"\1[banner]", text)


def same_session(work, name, program, session):
    """Both builds, each in a fresh folder, give the same transcript; the
    Windows folder stays as WORK/NAME-win."""
    run_in(os.path.join(work, name + "-win"), "win", program, session)
    run_in(os.path.join(work, name + "-posix"), "posix", program, session)
    posix = normalized(os.path.join(work, name + "-posix", "out")).splitlines()
    win = normalized(os.path.join(work, name + "-win", "out")).splitlines()
    if posix != win:
        fail(name + ": the Windows transcript differs from the POSIX one")
        for number, (a, b) in enumerate(zip(posix, win)):
            if a != b:
                print("line %d\n< %r\n> %r" % (number + 1, a, b))
                break


def expect_crlf(path):
    data = hostile.read(path)
    if not (data and data.count(b"\n") == data.count(b"\r\n") and data.endswith(b"\r\n")):
        fail(path + " does not have CR LF line ends throughout")


def expect_in(path, text):
    if text.encode() not in hostile.read(path):
        fail("%s lacks: %s" % (path, text))


def expect_both_events(path):
    """The log page holds the event rows of both accounts and is closed
    once, at its end."""
    page = hostile.read(path).decode("latin-1")
    if not (">42</td>" in page and ">43</td>" in page and page.count("</html>") == 1
            and page.rstrip().endswith("</html>")):
        fail(path + ": not one closed page with the events of 00042 and 00043")


def expect_balance(path, balance):
    """|balance| is the balance on file for an account with password 54321."""
    data = hostile.read(path)
    if not runs.reads_as_current_account(data) or runs.balance_on_file(data, 54321) != balance:
        fail("%s does not hold the balance %d" % (path, balance))


def line_count(path):
    data = hostile.read(path)
    return data.count(b"\n") + (1 if data and not data.endswith(b"\n") else 0)


def fast_cut(work):
    """A Windows event on a page of CR LF lines cuts the end lines off in
    place: the page keeps its file, where a copy renamed over it would be a
    file of its own."""
    fast = os.path.join(work, "fast-cut-win")
    page = os.path.join(fast, "log.html")
    run_in(fast, "win", "teller", OPEN_42)
    number = os.stat(page).st_ino
    run_in(fast, "win", "teller", OPEN_43)
    if os.stat(page).st_ino != number:
        fail("fast cut: the Windows event copied the CR LF page instead of cutting it")
    expect_crlf(page)
    if line_count(page) != 58:
        fail("fast cut: the page does not hold 41 + 17 lines")
    expect_both_events(page)
    # Another name linked to the page keeps its bytes: the event's page is
    # written anew.
    linked = os.path.join(fast, "linked.html")
    os.link(page, linked)
    before = hostile.read(page)
    run_in(fast, "win", "teller", b"1\n4\n99999\r1\r")
    if hostile.read(linked) != before or os.stat(page).st_nlink != 1:
        fail("hard link: the Windows event wrote through another name of the page")


def cipher_store(work):
    """The classic text-cipher store: opened and credited by one build, then
    credited, debited and checked by the other and back."""
    for first, second in (("win", "posix"), ("posix", "win")):
        folder = os.path.join(work, "cipher-" + first)
        out = os.path.join(folder, "out")
        run_in(folder, first, "teller-classic", CLASSIC_OPEN)
        if first == "win":
            expect_crlf(os.path.join(folder, "12345.zb"))
        run_in(folder, second, "teller-classic", b"1\n2\n12345\n54321\n5\nn\n")
        expect_in(out, "Deposit Successful")
        run_in(folder, first, "teller-classic", b"1\n3\n12345\n54321\n20\nn\n")
        expect_in(out, "Withdraw Successful")
        # 75 + 5 - 20 leaves 60: 61 is refused, 60 is paid.
        run_in(folder, second, "teller-classic", b"1\n3\n12345\n54321\n61\n")
        expect_in(out, "Non-sufficient funds to complete withdraw")
        run_in(folder, second, "teller-classic", b"1\n3\n12345\n54321\n60\nn\n")
        expect_in(out, "Withdraw Successful")


def deposit_hands_deposit_to_worker(work):
    """A deposit hands the worker beside teller.exe (here a stand-in that
    records how it was started) the account, "-" for the password, the
    amount and a delay, and the name of the deposit's file on standard
    input; slowpay.exe then credits that file by its name."""
    deposit = os.path.join(work, "deposit-win")
    os.makedirs(os.path.join(deposit, "bin"))
    shutil.copy(program_path("win", "teller"), os.path.join(deposit, "bin"))
    shutil.copy(os.path.join(TOP, "build-win", "tests", "stand_in_worker.exe"),
                os.path.join(deposit, "bin", "slowpay.exe"))
    shutil.copy(os.path.join(work, "opening-win", "00042.zb"), deposit)
    status = run_program(deposit, [WINE, os.path.join(deposit, "bin", "teller.exe")],
                         b"1\n2\n00042\r54321\r00250\rn\n7\n")
    if status != 0:
        fail("deposit: teller.exe ended with status %d" % status)
    expect_in(os.path.join(deposit, "out"), "Deposit Successful")
    records = []
    for _ in range(50):
        records = glob.glob(os.path.join(deposit, "worker-*.txt"))
        if records:
            break
        time.sleep(0.1)
    lines = hostile.read(records[0]).decode().splitlines() if records else []
    args = [line[len("arg "):] for line in lines if line.startswith("arg ")]
    given = [line[len("input "):] for line in lines if line.startswith("input ")]
    pending = [name for name in os.listdir(deposit) if ".pending-" in name]
    if not (args[:3] == ["00042", "-", "00250"] and len(args) == 4 and 1 <= int(args[3]) <= 10):
        fail("deposit: the worker did not get 00042 - 00250 and a delay of 1 to 10: %r" % args)
    if len(pending) != 1 or given != pending:
        fail("deposit: the worker did not get the name of the deposit's file: %r" % given)
        return
    expect_crlf(os.path.join(deposit, pending[0]))
    expect_balance(os.path.join(deposit, "00042.zb"), 22)
    run_in(deposit, "win", "slowpay", (pending[0] + "\n").encode(), "00042", "-", "250", "0")
    expect_balance(os.path.join(deposit, "00042.zb"), 272)
    if any(".pending-" in name for name in os.listdir(deposit)):
        fail("deposit: the credited deposit's file stayed")


def due_deposits_land_at_the_next_start(work):
    """A Windows deposit whose worker never ran lands when either build next
    starts after its due time, and in either build's folder: both read the
    CR LF records."""
    record = ("pending\r\n00042\r\n8\r\n100\r\n%d\r\n" % (54321 ^ 0x5A)).encode()
    for folder, build_kind, program, balance in (("opening-win", "win", "teller", 30),
                                                 ("opening-posix", "posix", "slowpay", 30),
                                                 ("opening-posix", "win", "slowpay", 38)):
        path = os.path.join(work, folder)
        hostile.write(os.path.join(path, "00042.pending-100-0"), record)
        run_in(path, build_kind, program, b"7\n" if program == "teller" else b"")
        expect_balance(os.path.join(path, "00042.zb"), balance)
        if os.path.exists(os.path.join(path, "00042.pending-100-0")):
            fail("%s (%s) did not settle the due deposit" % (program, build_kind))


def ad_held_open_while_recovered(work):
    """An ad purchase killed after its ad is in place but before its event
    (its entry open, the price charged), recovered by teller.exe while
    another Windows program holds zAd.ad open for reading, sharing reading
    and writing: zAd.ad is the purchase's own ad, so the charge stands and
    its event is written once; the open file is never taken for a failed
    purchase whose price goes back."""
    folder = os.path.join(work, "held-ad-win")
    os.makedirs(folder)
    ad = "=" * 40 + "\n" + " " * 13 + "HELD AD\n" + " " * 14 + "second\n" + "=" * 36 + "yAd=\n"
    hostile.write(os.path.join(folder, "zAd.ad"), ad.replace("\n", "\r\n").encode(), 0o644)
    hostile.write(os.path.join(folder, "00042.zb"), hostile.account_text("00042", "54321", 4000))

    def numbers(balance):
        return " ".join(hostile.account_text("00042", "54321", balance).decode().split())
    # As an entry is written with no digest of the ad it replaced: which
    # does not count here, since zAd.ad holds the entry's own ad.
    entry = "open 0123456789abcdef 42 5 0 01/02/27 10:00:00 ad %s %s %s\r\n" % (
        numbers(5000), numbers(4000), ad.encode().hex())
    hostile.write(os.path.join(folder, "00042.owed"), entry.encode())
    marker = os.path.join(folder, "held")
    helper_path = os.path.join(TOP, "build-win", "tests", "win32_test_helper.exe")
    helper = subprocess.Popen([WINE, helper_path, "hold", "zAd.ad", "held"], cwd=folder)
    try:
        for _ in range(200):
            if os.path.exists(marker):
                break
            time.sleep(0.05)
        else:
            fail("held ad: the helper did not open zAd.ad")
            return
        run_program(folder, [WINE, program_path("win", "teller")], b"2\n\n")
    finally:
        helper.kill()
        helper.wait()
    expect_balance(os.path.join(folder, "00042.zb"), 4000)
    page_path = os.path.join(folder, "log.html")
    page = hostile.read(page_path).decode("latin-1") if os.path.exists(page_path) else ""
    rows = re.findall(r">42</td>.*?>zAd with us</td>.*?>(Approved|Rejected)<", page, re.S)
    if rows != ["Approved"]:
        fail("held ad: the page holds %s for the purchase, not one Approved" % rows)
    expect_in(os.path.join(folder, "zAd.ad"), "HELD AD")
    if os.path.exists(os.path.join(folder, "00042.owed")):
        fail("held ad: the entry is still open")


def modes_and_access(work):
    """What the Windows build writes is its user's alone, seen from Linux;
    and a folder that others may write is refused, as the Linux build
    refuses it."""
    for name in sorted(os.listdir(os.path.join(work, "opening-win"))):
        mode = os.stat(os.path.join(work, "opening-win", name)).st_mode & 0o777
        if name not in ("out", "err") and mode & 0o077:
            fail("opening-win/%s has mode %o under Wine" % (name, mode))
    folder = os.path.join(work, "open-folder-win")
    os.mkdir(folder)
    os.chmod(folder, 0o777)
    command = [WINE, program_path("win", "teller")]
    status = run_program(folder, command, b"1\n4\n")
    out = hostile.read(os.path.join(folder, "out"))
    if status != 1 or b"out of service" not in out:
        fail("teller.exe in a folder of mode 0777: status %d, %r" % (status, out))
    if sorted(os.listdir(folder)) != ["err", "out"]:
        fail("teller.exe wrote in a folder of mode 0777: %s" % os.listdir(folder))


def sessions(work):
    print("== Sessions", flush=True)

    same_session(work, "menu", "teller", b"1\n9 7\n")
    same_session(work, "pause", "teller", b"2\nk")
    same_session(work, "opening", "teller", OPEN_42)
    for name in ("00042.zb", "log.html", "style.css"):
        expect_crlf(os.path.join(work, "opening-win", name))
    modes_and_access(work)

    fast_cut(work)

    # Each build opens a second account in the other's folder: it sees the
    # first account as existing and adds its event to the other's log page.
    for folder, build_kind in (("opening-win", "posix"), ("opening-posix", "win")):
        path = os.path.join(work, folder)
        run_in(path, build_kind, "teller", OPEN_42)
        expect_in(os.path.join(path, "out"), "The account alerady exist")
        run_in(path, build_kind, "teller", OPEN_43)
        expect_both_events(os.path.join(path, "log.html"))

    # The worker, with no delay, credits the account that the other build
    # opened, and then one of its own build.
    for folder, other, own in (("opening-win", "posix", "win"), ("opening-posix", "win", "posix")):
        path = os.path.join(work, folder)
        run_in(path, other, "slowpay", b"", "00042", "54321", "30", "0")
        expect_balance(os.path.join(path, "00042.zb"), 30)
        run_in(path, own, "slowpay", b"", "00042", "54321", "12", "0")
        expect_balance(os.path.join(path, "00042.zb"), 42)
    expect_crlf(os.path.join(work, "opening-win", "00042.zb"))

    cipher_store(work)

    # A withdrawal by each build from the account that both builds credited.
    for folder, build_kind in (("opening-win", "posix"), ("opening-posix", "win")):
        path = os.path.join(work, folder)
        run_in(path, build_kind, "teller", b"1\n3\n00042\r54321\r20\rn\n7\n")
        expect_in(os.path.join(path, "out"), "Withdraw Successful")
        expect_balance(os.path.join(path, "00042.zb"), 22)

    deposit_hands_deposit_to_worker(work)
    due_deposits_land_at_the_next_start(work)
    ad_held_open_while_recovered(work)

    same_session(work, "classic-menu", "teller-classic", b"1\n9\n7\n")
    same_session(work, "first-opening", "teller-first", CLASSIC_OPEN)
    same_session(work, "plain-opening", "teller-plain", CLASSIC_OPEN)
    expect_crlf(os.path.join(work, "plain-opening-win", "12345.zb"))


def main():
    missing = missing_tools()
    if missing:
        print("== Windows checks skipped: %s not installed" % " and ".join(missing))
        return 0
    build("windows")
    build("default")
    work = tempfile.mkdtemp()
    # The wineserver, started by the first program, makes every file with
    # its umask: the bank's files are the user's alone.
    os.umask(0o077)
    os.environ.update(WINEDEBUG="-all", WINEPREFIX=os.path.join(work, "prefix"))
    try:
        start = time.time()
        subprocess.run([WINE, "wineboot", "--init"], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        print("== Wine prefix made in %d s" % (time.time() - start), flush=True)
        print("== Windows unit tests", flush=True)
        subprocess.run(["ctest", "--preset", "windows", "-j", JOBS], cwd=TOP, check=True)
        sessions(work)
        print("== Wine part took %d s" % (time.time() - start))
    finally:
        subprocess.run(["/usr/lib/wine/wineserver", "-k"], stderr=subprocess.DEVNULL)
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print("%d Windows check(s) failed" % len(failures))
        return 1
    print("All Windows checks passed")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except subprocess.CalledProcessError as error:
        sys.exit(error.returncode or 1)
