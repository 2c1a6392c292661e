"""The main job, scripts/main.sh, run as the README gives it, past its
install and build steps: every step prints its time, the whole road's time
comes last, and the download's summary counts what the store kept.

    python3 main_job_test.py PATH_TO_RYXHOST

The script runs from a copy of the scripts folder whose install and build
steps do nothing, over the tree that holds the host under test.
"""

import os
import re
import shutil
import stat
import subprocess
import tempfile
import unittest

import host_test_support as support
from host_test_support import ROOT


class MainJob(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="ryxhost_main_job_")
        root = os.path.join(cls.work, "root")
        os.makedirs(os.path.join(root, "scripts"))
        shutil.copy(os.path.join(ROOT, "scripts", "main.sh"), os.path.join(root, "scripts"))
        for step in ("install-deps.sh", "build.sh"):
            path = os.path.join(root, "scripts", step)
            with open(path, "w") as f:
                f.write("#!/usr/bin/env bash\nexit 0\n")
            os.chmod(path, stat.S_IRWXU)
        os.symlink(os.path.join(ROOT, "testing"), os.path.join(root, "testing"))
        profile = os.path.join(cls.work, "profile")
        environment = dict(os.environ)
        for name in ("RYX_LOGIN", "RYX_CLIENT", "RYX_PASSWORD", "RYX_CRASH_POINT"):
            environment.pop(name, None)
        environment["BUILD_DIR"] = os.path.dirname(os.path.dirname(support.RYXHOST))
        cls.result = subprocess.run(["bash", os.path.join(root, "scripts", "main.sh"), profile],
                                    env=environment, capture_output=True, text=True,
                                    timeout=300, stdin=subprocess.DEVNULL)
        cls.lines = cls.result.stdout.splitlines()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def test_the_road_runs_through(self):
        self.assertEqual(self.result.returncode, 0, self.result.stdout + self.result.stderr)

    def test_every_step_prints_its_time_and_the_road_its_whole(self):
        steps = [line[3:] for line in self.lines if line.startswith("== ")]
        timed = [line for line in self.lines if line.startswith("-- ")]
        self.assertEqual(steps[-1][:len("the whole road: ")], "the whole road: ")
        self.assertRegex(steps[-1], r"^the whole road: \d+\.\d s$")
        self.assertGreater(len(steps), 10)
        self.assertEqual(len(timed), len(steps) - 1, self.result.stdout)
        for step, line in zip(steps, timed):
            # "-- NAME: N.N s", NAME being the heading of the step.
            match = re.match(r"^-- (.+): (\d+\.\d) s$", line)
            self.assertTrue(match, line)
            self.assertEqual(match.group(1), step)
        # Each step's time comes before the next step's heading.
        heads = [i for i, line in enumerate(self.lines) if line.startswith("== ")]
        times = [i for i, line in enumerate(self.lines) if line.startswith("-- ")]
        for head, time, next_head in zip(heads, times, heads[1:]):
            self.assertLess(head, time)
            self.assertLess(time, next_head)

    def test_the_download_counts_what_was_stored(self):
        # The ended campaign's ad group is not kept: the tree shows three.
        downloaded = [line for line in self.lines if line.startswith("downloaded ")]
        self.assertEqual(len(downloaded), 1, self.result.stdout)
        self.assertIn(" 2 campaigns, 3 ad groups,", downloaded[0])


if __name__ == "__main__":
    support.main()
