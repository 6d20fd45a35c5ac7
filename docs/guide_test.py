#!/usr/bin/env python3
"""docs/guide.py keeps the shared volume's commands the same in their one
source, teller(1) and the README, and the manual page shows each as one
line that pastes into a shell as it stands."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

import shared_volume_commands

DOCS = Path(__file__).resolve().parent

MOUNT = shared_volume_commands.BLOCKS['mount'][0]


class CopiesTest(unittest.TestCase):
    """guide.py run on a copy of the pages and the README."""

    def setUp(self):
        work = tempfile.TemporaryDirectory()
        self.addCleanup(work.cleanup)
        self.docs = Path(work.name) / 'docs'
        self.docs.mkdir()
        for name in ('guide.py', 'shared_volume_commands.py', 'teller.1', 'slowpay.1'):
            shutil.copy(DOCS / name, self.docs)
        self.readme = Path(work.name) / 'README.md'
        shutil.copy(DOCS.parent / 'README.md', self.readme)

    def guide(self, *args):
        return subprocess.run([sys.executable, str(self.docs / 'guide.py'), *args,
                               str(self.readme)], capture_output=True, text=True)

    def test_a_copy_that_differs_fails_the_check_until_the_guide_is_made(self):
        page_mount = MOUNT.replace('-', '\\-')
        edits = [
            ('teller.1', page_mount, page_mount.replace(',direct\\-io\\-mode=enable', '')),
            ('teller.1', page_mount, page_mount.replace(',', ',\\e\n', 1)),
            ('README.md', MOUNT, MOUNT.replace('entry-timeout=0', 'entry-timeout=1')),
        ]
        for name, old, new in edits:
            with self.subTest(name=name, new=new):
                path = self.readme if name == 'README.md' else self.docs / name
                text = path.read_text()
                self.assertEqual(text.count(old), 1)
                path.write_text(text.replace(old, new))
                check = self.guide('--check')
                self.assertNotEqual(check.returncode, 0)
                self.assertIn(name, check.stderr)
                self.assertEqual(self.guide().returncode, 0)
                self.assertEqual(path.read_text(), text)
                self.assertEqual(self.guide('--check').returncode, 0)


@unittest.skipUnless(shutil.which('man'), 'no man here')
class ManualPageTest(unittest.TestCase):
    def test_every_command_shows_as_one_line_as_it_stands(self):
        env = dict(os.environ, MANWIDTH='80', LC_ALL='C.UTF-8')
        env.pop('MAN_KEEP_FORMATTING', None)  # no bold made of backspaces
        shown = subprocess.run(['man', '-l', str(DOCS / 'teller.1')], capture_output=True,
                               text=True, check=True, env=env)
        lines = {line.strip() for line in shown.stdout.splitlines()}
        for block, commands in shared_volume_commands.BLOCKS.items():
            for command in commands:
                with self.subTest(block=block):
                    self.assertIn(command, lines)


if __name__ == '__main__':
    unittest.main(verbosity=2)
