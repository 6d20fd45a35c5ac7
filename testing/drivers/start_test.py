#!/usr/bin/env python3
"""./start as a new user runs it: the build's progress on the screen, then
teller's welcome screen in the data folder, which ./start makes private,
and says so, when it is missing and leaves as it is otherwise. GoogleTest
and Python are kept out of the build by ./start itself (its finds are
disabled), so a build that came to need them fails here."""
import os
import stat
import subprocess
import tempfile
import unittest

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OPEN_12345 = b'1\n1\n12345\n12345\n54321\n54321\n7\n'


class StartTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory()
        cls.env = dict(os.environ, ZELB_START_BUILD=os.path.join(cls.work.name, 'build'))

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def start(self, folder, keys):
        return subprocess.run([os.path.join(TOP, 'start'), folder], input=keys, env=self.env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)

    def test_a_missing_folder_is_made_private_and_the_build_shows(self):
        folder = os.path.join(self.work.name, 'new', 'bank')
        run = self.start(folder, OPEN_12345)
        out = run.stdout.decode(errors='replace')
        self.assertEqual(run.returncode, 0, out + run.stderr.decode(errors='replace'))
        self.assertIn(b'start: made the new data folder %s; if it should be a shared folder, '
                      b'mount it first\n' % folder.encode(), run.stderr)
        self.assertIn('Built target teller', out)
        self.assertIn('Welcome to ZelbBank - The first bank on Zelb.', out)
        self.assertIn('Account created successful! Thank You', out)
        self.assertEqual(stat.S_IMODE(os.stat(folder).st_mode), 0o700)
        self.assertTrue(os.path.isfile(os.path.join(folder, '12345.zb')))
        # Only the five programs: no test binary was built.
        self.assertFalse(os.path.exists(os.path.join(self.env['ZELB_START_BUILD'], 'tests')))

    def test_an_existing_folder_keeps_its_mode(self):
        folder = os.path.join(self.work.name, 'shared')
        os.mkdir(folder)
        os.chmod(folder, 0o750)
        run = self.start(folder, OPEN_12345)
        self.assertEqual(run.returncode, 0, run.stdout.decode(errors='replace'))
        self.assertNotIn(b'data folder', run.stderr)
        self.assertEqual(stat.S_IMODE(os.stat(folder).st_mode), 0o750)
        self.assertTrue(os.path.isfile(os.path.join(folder, '12345.zb')))


if __name__ == '__main__':

    unittest.main(verbosity=2)
