#!/usr/bin/env python3
"""The programs in data folders that fail or fight back.

Planted symlinks, FIFOs and folders in place of the programs' files, a
page that cannot be read, a file-size limit, a disk without hard links, an
open umask, a printer planted in the data folder, and kills at random
moments. Every run must end by itself, never write outside its folder,
never report a write that did not happen, and leave whole files with at
most one temporary file each.

usage: hostile_folder_test.py --bin BIN_DIR --no-hard-links LIBRARY
"""

import argparse
import os
import pwd
import random
import resource
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

import random_input_run as runs  # shares the account formats

BIN = None
NO_HARD_LINKS = None
TIME_LIMIT = 20  # seconds; a run takes a fraction of one
ACC, PWD, BALANCE = "12345", "54321", 5000
NEW_ACC, NEW_PWD = "22222", "33333"
NOT_COMPLETED = b"\nThe transaction could not be completed. Nothing was changed.\n"

BALANCE_INQUIRY = "1\n4\n%s\r%s\rN\n" % (ACC, PWD)
WITHDRAWAL = "1\n3\n%s\r%s\r100\rN\n" % (ACC, PWD)
RECEIPT_WITHDRAWAL = "1\n3\n%s\r%s\r100\rY\n" % (ACC, PWD)
OPENING = "1\n1\n%s\r%s\r%s\r%s\r" % (NEW_ACC, NEW_ACC, NEW_PWD, NEW_PWD)
CLASSIC_OPENING = "1\n1\n%s\n%s\n%s\n%s\n" % (NEW_ACC, NEW_ACC, NEW_PWD, NEW_PWD)
CLASSIC_DEPOSIT = "1\n2\n%s\n%s\n" % (ACC, PWD)


def ad_purchase(first_line="First line"):
    return "1\n5\n%s\r%s\rY\n%s\nSecond line\n\n" % (ACC, PWD, first_line)


def account_text(acc, pwd, balance):
    return runs.current_account_text(int(acc), int(pwd), balance).encode()


def classic_account(program, acc, pwd, balance):
    if program == "teller-classic":
        return runs.cipher_account_bytes(int(acc), int(pwd), balance)
    return ("%d\n%s\n%s\n" % (balance, acc, pwd)).encode()


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data, mode=0o600):
    with open(path, "wb") as f:
        f.write(data)
    os.chmod(path, mode)


def balance_of(work):
    """The balance on file of account 12345: the stored balance unscrambled
    with the stored password."""
    data = read(os.path.join(work, ACC + ".zb"))
    return runs.balance_on_file(data, int(data.split()[2]) ^ 0x5A)


class Folder:
    """A data folder holding account 12345, with a printer and a worker that
    do nothing on the PATH."""

    def __init__(self, test):
        self.root = tempfile.mkdtemp(prefix="hostile-folder-")
        test.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        os.chmod(self.root, 0o755)
        self.work = os.path.join(self.root, "work")
        self.outside = os.path.join(self.root, "outside")
        self.stubs = os.path.join(self.root, "stubs")
        for folder in (self.work, self.outside, self.stubs):
            os.mkdir(folder)
        os.chmod(self.work, 0o700)  # the user's alone, as the programs want it
        for name in ("lp", "slowpay"):
            write(os.path.join(self.stubs, name), b"#!/bin/sh\nexit 0\n", 0o755)
        write(self.path(ACC + ".zb"), account_text(ACC, PWD, BALANCE))

    def path(self, name):
        return os.path.join(self.work, name)

    def names(self):
        return sorted(os.listdir(self.work))

    def temporaries(self):
        return [name for name in self.names() if name.endswith(".new") or name == "outfile.txt"]

    def run(self, program, session="", args=(), env=None, preexec_fn=None, user=None):
        command = [os.path.join(BIN, program)] + list(args)
        if user is not None:
            ids = pwd.getpwnam(user)
            command = ["setpriv", "--reuid=%d" % ids.pw_uid, "--regid=%d" % ids.pw_gid,
                       "--clear-groups"] + command
        environment = dict(os.environ, PATH=self.stubs + ":/usr/bin:/bin")
        environment["ASAN_OPTIONS"] = "detect_leaks=0:verify_asan_link_order=0"
        environment.update(env or {})
        return subprocess.run(command, input=session.encode(), cwd=self.work,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=environment,
                              preexec_fn=preexec_fn, timeout=TIME_LIMIT)


def plant(folder, name, kind):
    """Puts a |kind| of entry at |name|; a symlink points to a file outside
    the folder whose bytes are returned."""
    path = folder.path(name)
    if kind == "symlink":
        target = os.path.join(folder.outside, name)
        # Content that the programs would take for their own file.
        content = account_text(ACC, PWD, BALANCE) if name.endswith(".zb") else b"outside\n"
        write(target, content, 0o644)
        os.symlink(target, path)
        return content
    if kind == "fifo":
        os.mkfifo(path)
    else:
        os.mkdir(path)
    return None


def kind_of(path):
    mode = os.lstat(path).st_mode
    if stat.S_ISLNK(mode):
        return "symlink"
    if stat.S_ISFIFO(mode):
        return "fifo"
    return "directory" if stat.S_ISDIR(mode) else "file"


class PlantedEntriesTest(unittest.TestCase):
    def test_symlinks_fifos_and_folders_are_unusable_files(self):
        # name, program, session, what is said, exit status; the account
        # files are planted with the account's own name.
        cases = [
            (ACC + ".zb", "teller", BALANCE_INQUIRY, b"Wrong Account Number", 0),
            (ACC + ".zb", "teller-plain", CLASSIC_DEPOSIT, b"Wrong Account Number", 0),
            (NEW_ACC + ".zb", "teller", OPENING, b"The account alerady exist", 0),
            ("zAd.ad", "teller", "", b"Welcome to ZelbBank", 0),
            ("log.html", "teller", BALANCE_INQUIRY, b"Input file failed to open\n", 1),
            ("style.css", "teller", BALANCE_INQUIRY, b"Your account balance is:", 0),
            # Without the folder's locks nothing is written: the first event
            # cannot go on the page, and a classic deposit is not made.
            ("zelb.lock", "teller", BALANCE_INQUIRY, b"Input file failed to open\n", 1),
            ("zelb.lock", "teller-plain", CLASSIC_DEPOSIT + "75\n", NOT_COMPLETED, 0),
        ]
        for name, program, session, said, status in cases:
            for kind in ("symlink", "fifo", "directory"):
                with self.subTest(name=name, program=program, kind=kind):
                    folder = Folder(self)
                    if name == ACC + ".zb":
                        os.remove(folder.path(name))
                    elif program != "teller":
                        write(folder.path(ACC + ".zb"),
                              classic_account(program, ACC, PWD, BALANCE))
                    outside = plant(folder, name, kind)
                    result = folder.run(program, session)
                    self.assertEqual(result.returncode, status, result.stdout[-300:])
                    self.assertIn(said, result.stdout)
                    self.assertEqual(kind_of(folder.path(name)), kind)
                    if outside is not None:
                        self.assertEqual(read(os.path.join(folder.outside, name)), outside)
                    self.assertEqual(folder.temporaries(), [])

    def test_copy_of_the_page_is_made_afresh(self):
        # A page with an end line in the middle is copied to "outfile.txt"
        # and renamed over "log.html": a symlink left at the copy's name is
        # removed, and what it points to is never written.
        folder = Folder(self)
        page = b"<html>\n<body>\n</html>\n<p>earlier event</p>\n</body>\n</html>\n"
        write(folder.path("log.html"), page, 0o644)
        outside = plant(folder, "outfile.txt", "symlink")
        result = folder.run("teller", BALANCE_INQUIRY)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(read(os.path.join(folder.outside, "outfile.txt")), outside)
        self.assertEqual(kind_of(folder.path("log.html")), "file")
        logged = read(folder.path("log.html"))
        self.assertTrue(logged.startswith(b"<html>\n<body>\n<p>earlier event</p>\n"))
        self.assertTrue(logged.endswith(b"</body>\n</html>\n"))
        self.assertEqual(folder.temporaries(), [])


class UnreadablePageTest(unittest.TestCase):
    def test_page_that_cannot_be_read_is_kept(self):
        cases = [("folder", None)]
        if os.geteuid() == 0:
            cases.append(("mode 0200, another user", "nobody"))
        for label, user in cases:
            with self.subTest(page=label):
                folder = Folder(self)
                if user is None:
                    os.mkdir(folder.path("log.html"))
                else:
                    page = b"<html>\n<body>\n<p>earlier event</p>\n</body>\n</html>\n"
                    write(folder.path("log.html"), page, 0o200)
                    ids = pwd.getpwnam(user)
                    for name in [""] + folder.names():
                        os.chown(folder.path(name), ids.pw_uid, ids.pw_gid)
                result = folder.run("teller", BALANCE_INQUIRY, user=user)
                self.assertEqual(result.returncode, 1)
                self.assertTrue(result.stdout.endswith(b"Input file failed to open\n"))
                if user is not None:
                    self.assertEqual(read(folder.path("log.html")), page)


def file_size_limit(size):
    def limit():
        resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))
    return limit


class FileSizeLimitTest(unittest.TestCase):
    def test_a_new_page_that_cannot_be_written_whole_is_not_started(self):
        # Below the 600 bytes of a new page's head: nothing appears under
        # its name, and teller ends as for a page it cannot open.
        folder = Folder(self)
        result = folder.run("teller", BALANCE_INQUIRY, preexec_fn=file_size_limit(400))
        self.assertEqual(result.returncode, 1, "ended by signal %d" % -result.returncode)
        self.assertTrue(result.stdout.endswith(b"Input file failed to open\n"))
        self.assertNotIn("log.html", folder.names())
        self.assertEqual(folder.temporaries(), [])

    def test_a_write_past_the_limit_fails_and_kills_nothing(self):
        # Four blocks of 512 bytes: a new page fits, a 10 KiB ad does not.
        limit = file_size_limit(4 * 512)
        folder = Folder(self)
        result = folder.run("teller", BALANCE_INQUIRY, preexec_fn=limit)
        self.assertEqual(result.returncode, 0, "ended by signal %d" % -result.returncode)
        result = folder.run("teller", ad_purchase("x" * 10240), preexec_fn=limit)
        self.assertEqual(result.returncode, 0, "ended by signal %d" % -result.returncode)
        self.assertIn(NOT_COMPLETED, result.stdout)
        self.assertNotIn(b"Your ad will show up", result.stdout)
        self.assertEqual(balance_of(folder.work), BALANCE)
        self.assertNotIn("zAd.ad", folder.names())
        self.assertEqual(folder.temporaries(), [])


def exfat_folder(test, folder):
    """Mounts a small exFAT disk over |folder|.work, or skips the test."""
    tools = ("losetup", "mkfs.exfat", "mount.exfat-fuse")
    if os.geteuid() != 0 or not all(shutil.which(tool) for tool in tools):
        test.skipTest("needs root, losetup, mkfs.exfat and mount.exfat-fuse")
    image = os.path.join(folder.root, "exfat.img")
    with open(image, "wb") as f:
        f.truncate(8 << 20)
    subprocess.run(["mkfs.exfat", image], check=True, stdout=subprocess.DEVNULL)
    device = subprocess.run(["losetup", "-f", "--show", image], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL)
    if device.returncode != 0:
        test.skipTest("no loop device")
    device = device.stdout.decode().strip()
    test.addCleanup(subprocess.run, ["losetup", "-d", device])
    shutil.rmtree(folder.work)
    os.mkdir(folder.work)
    # Mounted as the README says: the user's, and no one else's.
    options = "uid=%d,gid=%d,umask=077" % (os.getuid(), os.getgid())
    if subprocess.run(["mount.exfat-fuse", "-o", options, device, folder.work],
                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
        test.skipTest("exFAT cannot be mounted here")
    test.addCleanup(subprocess.run, ["umount", folder.work])
    write(folder.path(ACC + ".zb"), account_text(ACC, PWD, BALANCE))


class NoHardLinksTest(unittest.TestCase):
    def check_opening(self, folder, program, env=None):
        session = OPENING if program == "teller" else CLASSIC_OPENING
        expected = (account_text(NEW_ACC, NEW_PWD, 0) if program == "teller"
                    else classic_account(program, NEW_ACC, NEW_PWD, 0))
        result = folder.run(program, session, env=env)
        self.assertEqual(result.returncode, 0)
        self.assertNotIn(b"cannot be preloaded", result.stderr)
        self.assertIn(b"Account created successful! Thank You", result.stdout)
        self.assertEqual(read(folder.path(NEW_ACC + ".zb")), expected)
        again = folder.run(program, session, env=env)
        self.assertIn(b"The account alerady exist", again.stdout)
        self.assertNotIn(b"Account created successful", again.stdout)
        self.assertEqual(read(folder.path(NEW_ACC + ".zb")), expected)
        self.assertEqual(folder.temporaries(), [])

    def test_accounts_open_where_links_and_exclusive_renames_fail(self):
        for program in ("teller", "teller-first", "teller-classic"):
            with self.subTest(program=program):
                folder = Folder(self)
                if program != "teller":
                    write(folder.path(ACC + ".zb"), classic_account(program, ACC, PWD, BALANCE))
                self.check_opening(folder, program, env={"LD_PRELOAD": NO_HARD_LINKS})
                mode = stat.S_IMODE(os.stat(folder.path(NEW_ACC + ".zb")).st_mode)
                self.assertEqual(mode, 0o600)

    def test_accounts_open_on_exfat(self):
        folder = Folder(self)
        exfat_folder(self, folder)
        self.check_opening(folder, "teller")


class ModesTest(unittest.TestCase):
    def test_modes_do_not_follow_the_umask(self):
        folder = Folder(self)

        def open_umask():
            os.umask(0)

        for session in (RECEIPT_WITHDRAWAL, ad_purchase(), OPENING):
            self.assertEqual(folder.run("teller", session, preexec_fn=open_umask).returncode, 0)
        modes = {name: stat.S_IMODE(os.stat(folder.path(name)).st_mode) for name in folder.names()}
        self.assertEqual(modes, {ACC + ".zb": 0o600, NEW_ACC + ".zb": 0o600, "recipt.txt": 0o600,
                                 "log.html": 0o644, "style.css": 0o644, "zAd.ad": 0o644,
                                 "background.jpg": 0o644, "zelb.lock": 0o600})

    def test_printer_is_never_taken_from_the_data_folder(self):
        for path in (".", "", ":/nonexistent"):
            with self.subTest(PATH=path):
                folder = Folder(self)
                write(folder.path("lp"), b"#!/bin/sh\ntouch planted-printer-ran\n", 0o755)
                result = folder.run("teller", RECEIPT_WITHDRAWAL, env={"PATH": path})
                self.assertEqual(result.returncode, 0)
                self.assertNotIn("planted-printer-ran", folder.names())
                self.assertIn(b"The print program lp could not be started.", result.stderr)


OUT_OF_SERVICE = b"This teller is out of service: its data folder is not safe.\n"
BALANCE_SHOWN = b"\tYour account balance is:%d\n" % BALANCE


def foreign(path, mode=0o644):
    """Gives |path| to another user, readable by all: only its owner tells
    it from the bank's own."""
    ids = pwd.getpwnam("nobody")
    os.chown(path, ids.pw_uid, ids.pw_gid)
    os.chmod(path, mode)


class TrustTest(unittest.TestCase):
    """Whoever else may write the data folder or owns a file in it could put
    any account, ad, page or lock there: the folder is refused at the start,
    and such a file at its open."""

    def test_a_folder_others_may_write_or_own_is_refused(self):
        refused = b"teller: .: open: writable by group or others"
        readable = b"teller: .: open: readable by group or others, who see the account numbers"
        cases = [("0700", 0o700, False, [], True), ("0755", 0o755, False, [readable], True),
                 ("0750", 0o750, False, [readable], True), ("0770", 0o770, False, [refused], False),
                 ("0777", 0o777, False, [refused], False),
                 ("1777, the sticky bit", 0o1777, False, [refused], False)]
        if os.geteuid() == 0:
            cases.append(("another user's, 0700", 0o700, True,
                          [b"teller: .: open: owned by another user"], False))
        for label, mode, others, lines, used in cases:
            with self.subTest(folder=label):
                folder = Folder(self)
                os.chmod(folder.work, mode)
                if others:
                    foreign(folder.work, mode)
                result = folder.run("teller", BALANCE_INQUIRY)
                self.assertEqual(result.stderr.splitlines(), lines)
                self.assertEqual(BALANCE_SHOWN in result.stdout, used)
                self.assertEqual(result.stdout == OUT_OF_SERVICE, not used, result.stdout)
                self.assertEqual(result.returncode, 0 if used else 1)
                if not used:
                    self.assertEqual(folder.names(), [ACC + ".zb"])

    def test_every_program_refuses_a_folder_others_may_write(self):
        for program in ("teller", "teller-first", "teller-plain", "teller-classic"):
            with self.subTest(program=program):
                folder = Folder(self)
                os.chmod(folder.work, 0o777)
                result = folder.run(program, "1\n")
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout, OUT_OF_SERVICE)
                self.assertEqual(result.stderr, program.encode() + b": .: open: writable by group "
                                                                   b"or others\n")
        # The worker shows nothing: a hand credit is not made.
        for mode, balance in ((0o777, BALANCE), (0o700, BALANCE + 100)):
            folder = Folder(self)
            os.chmod(folder.work, mode)
            self.assertEqual(folder.run("slowpay", args=(ACC, PWD, "100", "0")).returncode, 0)
            self.assertEqual(balance_of(folder.work), balance)

    def test_a_file_another_user_owns_or_may_write_is_refused(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to give files to another user")
        page = b"<html>\n<body>\n<script>steal()</script>\n</body>\n</html>\n"
        ad = b"\x1b]0;planted\x07\x1b[2J planted ad\n"
        rich = account_text(ACC, "22222", 1000000)
        rich_withdrawal = "1\n3\n%s\r22222\r999999\rN\n" % ACC
        cases = [  # name, contents, owner's or others', mode, session, what the screen must lack
            (ACC + ".zb", rich, True, 0o644, rich_withdrawal, b"Withdraw Successful"),
            (ACC + ".zb", rich, False, 0o620, rich_withdrawal, b"Withdraw Successful"),
            ("zAd.ad", ad, True, 0o644, BALANCE_INQUIRY, b"planted"),
            ("zAd.ad", ad, False, 0o646, BALANCE_INQUIRY, b"planted"),
            ("log.html", page, True, 0o644, WITHDRAWAL, b"Withdraw Successful"),
            ("zelb.lock", b"", True, 0o644, WITHDRAWAL, b"Withdraw Successful"),
        ]
        for name, contents, others, mode, session, lacked in cases:
            cause = b"owned by another user" if others else b"writable by group or others"
            with self.subTest(name=name, cause=cause):
                folder = Folder(self)
                write(folder.path(name), contents, mode)
                if others:
                    foreign(folder.path(name), mode)
                result = folder.run("teller", session)
                self.assertNotIn(lacked, result.stdout)
                self.assertIn(b"teller: %s: open: %s" % (name.encode(), cause),
                              result.stderr.splitlines())
                self.assertEqual(read(folder.path(name)), contents)
                if name != ACC + ".zb":
                    self.assertEqual(balance_of(folder.work), BALANCE)

    def test_a_page_with_another_name_is_written_anew(self):
        folder = Folder(self)
        page = b"<html>\n<body>\n</body>\n</html>\n"
        write(os.path.join(folder.outside, "page"), page, 0o644)
        os.link(os.path.join(folder.outside, "page"), folder.path("log.html"))
        result = folder.run("teller", WITHDRAWAL)
        self.assertIn(b"Withdraw Successful", result.stdout)
        self.assertEqual(result.stderr.splitlines(),
                         [b"teller: log.html: open: has other hard links: written anew"])
        self.assertEqual(read(os.path.join(folder.outside, "page")), page)
        self.assertEqual(os.stat(folder.path("log.html")).st_nlink, 1)
        self.assertIn(b"Withdraw", read(folder.path("log.html")))


class KillTest(unittest.TestCase):
    """Kills during each service that writes, at random moments: no file torn,
    no update lost or made twice, at most one temporary file per file."""

    KILLS = 150

    def torture(self, program, session, args, change, check_folder):
        folder = Folder(self)
        write(folder.path(ACC + ".zb"), account_text(ACC, PWD, 10 ** 8))
        rng = random.Random(program + session)
        start = time.monotonic()
        folder.run(program, session, args)
        duration = time.monotonic() - start
        balance = balance_of(folder.work)
        for _ in range(self.KILLS):
            process = subprocess.Popen(
                [os.path.join(BIN, program)] + list(args), cwd=folder.work,
                stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                env=dict(os.environ, PATH=folder.stubs + ":/usr/bin:/bin",
                         ASAN_OPTIONS="detect_leaks=0"))
            try:
                process.stdin.write(session.encode())
                process.stdin.close()
            except BrokenPipeError:
                pass
            time.sleep(rng.uniform(0, duration))
            process.send_signal(signal.SIGKILL)
            process.wait()
            now = balance_of(folder.work)
            self.assertIn(now, (balance, balance + change), "a torn or lost update")
            balance = now
            check_folder(folder)
            names = folder.names()
            bases = [name[:-len(".new")] for name in names if name.endswith(".new")]
            # A new account file, or a new record of an account's journal,
            # is written under its temporary name before it has its own.
            new_files = (NEW_ACC + ".zb", ACC + ".owed", NEW_ACC + ".owed", ACC + ".credit")
            self.assertTrue(all(base in names or base in new_files for base in bases), names)
            self.assertLessEqual(len(names), 10, names)
        # One start removes what the killed programs left half made.
        folder.run(program)
        self.assertEqual([name for name in folder.names() if name.endswith(".new")], [])

    def test_opening(self):
        def check(folder):
            path = folder.path(NEW_ACC + ".zb")
            if os.path.exists(path):
                self.assertEqual(read(path), account_text(NEW_ACC, NEW_PWD, 0))
                os.remove(path)
        self.torture("teller", OPENING, (), 0, check)

    def test_withdrawal(self):
        self.torture("teller", WITHDRAWAL, (), -100, lambda folder: None)

    def test_ad_purchase(self):
        def check(folder):
            if os.path.exists(folder.path("zAd.ad")):
                lines = read(folder.path("zAd.ad")).split(b"\n")
                self.assertEqual((len(lines), lines[0]), (5, b"=" * 40))
        self.torture("teller", ad_purchase(), (), -1000, check)

    def test_settlement(self):
        self.torture("slowpay", "", (ACC, PWD, "100", "0"), 100, lambda folder: None)


def main():
    global BIN, NO_HARD_LINKS
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--no-hard-links", required=True)
    args, rest = parser.parse_known_args()
    BIN = os.path.abspath(args.bin)
    NO_HARD_LINKS = os.path.abspath(args.no_hard_links)
    if not os.path.isfile(NO_HARD_LINKS):
        sys.exit("no library " + NO_HARD_LINKS)
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
