#!/usr/bin/env python3
"""An event written through the log's copy survives a power loss: the
writer flushes the copy outfile.txt to disk before it renames it over
log.html, and flushes the folder after the rename. Watched with strace;
exits with 77 (skipped) where strace is missing or cannot trace.

usage: log_copy_flush_test.py --writer LOG_EVENT_WRITER
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

WRITER = None
# A closed page with an end line before its last line, which only the copy
# takes off.
PAGE = b"<html><body>\n<p>a</p>\n</body>\n<p>b</p>\n</body>\n</html>\n"


def traced_calls(folder, args):
    """The flushes and renames of one run of the writer in |folder|, each
    as (call, its text), with the paths of its descriptors."""
    trace = os.path.join(folder, "trace.txt")
    subprocess.run(["strace", "-f", "-y", "-o", trace,
                    "-e", "trace=fsync,fdatasync,rename,renameat,renameat2", WRITER] + args,
                   cwd=folder, check=True, stdout=subprocess.DEVNULL, timeout=60,
                   # The leak checker of a sanitizer build does not run under a tracer.
                   env=dict(os.environ, ASAN_OPTIONS="detect_leaks=0"))
    calls = []
    with open(trace) as lines:
        for line in lines:
            match = re.match(r"(?:\d+ +)?(fsync|fdatasync|renameat2|renameat|rename)\((.*)", line)
            if match and not re.search(r"= -1 ", line):
                calls.append((match.group(1), match.group(2)))
    return calls


def flushed_path(text):
    """The path of the descriptor that a flush's arguments |text| name."""
    match = re.match(r"\d+<(.*)>\)", text)
    return match.group(1) if match else None


class LogCopyFlushTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.folder)

    def test_the_copy_is_flushed_before_its_rename_and_the_folder_after(self):
        with open(os.path.join(self.folder, "log.html"), "wb") as page:
            page.write(PAGE)
        calls = traced_calls(self.folder, ["1", "12345", "2", "20", "1"])
        renames = [i for i, (call, text) in enumerate(calls)
                   if call.startswith("rename") and '"outfile.txt"' in text and
                   '"log.html"' in text]
        self.assertEqual(len(renames), 1, calls)
        rename = renames[0]
        folder = os.path.realpath(self.folder)
        flushed = [(i, flushed_path(text)) for i, (call, text) in enumerate(calls)
                   if call in ("fsync", "fdatasync")]
        self.assertIn(os.path.join(folder, "outfile.txt"),
                      [path for i, path in flushed if i < rename], calls)
        self.assertIn(folder, [path for i, path in flushed if i > rename], calls)
        with open(os.path.join(self.folder, "log.html"), "rb") as page:
            written = page.read()
        self.assertTrue(written.startswith(b"<html><body>\n<p>a</p>\n<p>b</p>\n\t<br />\n"))
        self.assertFalse(os.path.exists(os.path.join(self.folder, "outfile.txt")))


def strace_works():
    if shutil.which("strace") is None:
        return "strace is not installed"
    run = subprocess.run(["strace", "-o", os.devnull, "true"], stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE)
    return None if run.returncode == 0 else "strace cannot trace here: " + run.stderr.decode()


def main():
    global WRITER
    parser = argparse.ArgumentParser()
    parser.add_argument("--writer", required=True)
    args, rest = parser.parse_known_args()
    WRITER = os.path.abspath(args.writer)
    reason = strace_works()
    if reason:
        print("log copy flush test skipped: " + reason, flush=True)
        sys.exit(77)
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
