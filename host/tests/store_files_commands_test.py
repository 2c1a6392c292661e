"""ryxhost over store files that a kill, damage or a read-only file spoils,
on an account downloaded from the loopback test service: a run killed
while it accepts or imports hundreds of proposals leaves them waiting or
applied, never hidden; a killed export's unfinished file names its process
and goes with a later export.

    python3 store_files_commands_test.py PATH_TO_RYXHOST
"""

import os
import shutil
import sqlite3
import subprocess
import time
import unittest

import host_test_support as support
from host_test_support import HostCase

LOGIN = "files@example.com"
PASSWORD = "files-pw"
CUSTOMER = 1700
# Two ad groups of 150 keywords: an import of changed bids proposes 300
# edits.
SHAPE = {"customer_id": CUSTOMER, "login": LOGIN, "password": PASSWORD,
         "info": {"descriptiveName": "Files shop"},
         "campaigns": 1, "ad_groups": 2, "keywords": 150, "websites": 0, "text_ads": 1,
         "criterion_id_base": 700000}
KEYWORDS = 300
ITEM_TABLES = ("Campaigns", "AdGroups", "Keywords", "Websites", "Creatives")
PROPOSED = "state between 13 and 17"
KILLED = -9


class StoreFilesCase(HostCase):
    LOGIN, PASSWORD, CUSTOMER, SHAPE = LOGIN, PASSWORD, CUSTOMER, SHAPE

    @property
    def main_file(self):
        return os.path.join(self.profile, "127.0.0.1_%d.db" % self.server.port)

    def run_at(self, crash_point, *args):
        return self.run_host(*args, env={"RYX_CRASH_POINT": crash_point})

    def mark(self):
        db = sqlite3.connect(self.main_file)
        try:
            return db.execute("select hasUpdates from Accounts where customerId = ?",
                              (CUSTOMER,)).fetchone()[0]
        finally:
            db.close()

    def proposal_rows(self):
        return sum(self.query("select count(*) from %s where %s" % (table, PROPOSED))[0][0]
                   for table in ITEM_TABLES)

    def set_bids(self, micros):
        """Every keyword's bid as a download of the changed account would
        leave it."""
        db = support.open_account_file(self.account_file())
        with db:
            db.execute("update Keywords set maxCpc = ? where state = 1", (micros,))
        db.close()

    def snapshot(self):
        copy = self.profile + ".snapshot"
        shutil.copytree(self.profile, copy)
        self.addCleanup(shutil.rmtree, copy, True)
        return copy

    def restore(self, snapshot):
        shutil.rmtree(self.profile)
        shutil.copytree(snapshot, self.profile)

    def assertFilesSound(self):
        for path in (self.main_file, self.account_file()):
            db = support.open_account_file(path)
            try:
                self.assertEqual(db.execute("pragma integrity_check").fetchall(), [("ok",)])
            finally:
                db.close()


class KilledProposalRunsTest(StoreFilesCase):
    """Kills spread over a run that accepts or imports hundreds of
    proposals, and at the point between the main file's write and the
    account file's commit."""

    def setUp(self):
        super().setUp()
        # a.zip proposes bids of 0.11, b.zip of 0.22; the account holds 0.33.
        for micros, name in ((110000, "a.zip"), (220000, "b.zip")):
            self.set_bids(micros)
            self.ok("export", "archive", self.path(name))
        self.set_bids(330000)
        self.ok("import", self.path("a.zip"))
        self.assertEqual(self.proposal_rows(), KEYWORDS)
        self.assertEqual(self.mark(), 2)

    def path(self, name):
        return os.path.join(self.profile, name)

    def sweep(self, args, points, check):
        """Runs |args| killed at each (point, pass) of |points| from the
        state of setUp, and calls |check| after each kill, before any other
        run reads the files. A point stops its sweep at the first run that
        ends without being killed: the run never passes it again."""
        snapshot = self.snapshot()
        kills = 0
        for point, passes in points:
            for k in passes:
                with self.subTest(point=point, k=k):
                    result = self.run_at("%s:%d" % (point, k), *args)
                    if result.returncode != KILLED:
                        self.assertEqual(result.returncode, 0, result.stderr)
                        self.restore(snapshot)
                        break
                    kills += 1
                    self.assertFilesSound()
                    check()
                    self.restore(snapshot)
        return kills

    def bids(self):
        return sorted({row[0] for row in self.query(
            "select maxCpc from Keywords where state in (1, 3)")})

    def assertWaitingOrApplied(self, waiting_bids, applied_bids):
        """The proposals all wait, with the mark that shows them, or none is
        left and the keywords hold what they proposed."""
        rows = self.proposal_rows()
        if rows:
            self.assertEqual(rows, KEYWORDS)
            self.assertEqual(self.mark(), 2, "%d proposals hidden" % rows)
            self.assertIn(sorted({r[0] for r in self.query(
                "select maxCpc from Keywords where %s" % PROPOSED)}), waiting_bids)
        else:
            self.assertIn(self.bids(), applied_bids)

    def test_a_killed_accept_all_leaves_every_proposal_waiting_or_applied(self):
        def check():
            self.assertWaitingOrApplied([[110000]], [[110000]])
            # The next run finishes the work.
            accepted = self.run_host("accept", "--all")
            self.assertEqual(accepted.returncode, 0, accepted.stderr)
            self.assertEqual(self.proposal_rows(), 0)
            self.assertEqual(self.bids(), [110000])
            self.assertEqual(self.mark(), 0)

        kills = self.sweep(("accept", "--all"),
                           (("proposal-accepted", range(1, 10 * KEYWORDS, 60)),
                            ("level-commit", range(1, 20)),
                            ("level-committed", range(1, 20))), check)
        self.assertGreater(kills, 6)

    def test_a_killed_import_onto_waiting_proposals_keeps_them_or_the_new_ones(self):
        def check():
            self.assertWaitingOrApplied([[110000], [220000]], [])
            self.assertEqual(self.bids(), [330000])
            shown = self.run_host("grid", "keywords", "--updates", "--tsv")
            self.assertEqual(shown.returncode, 0, shown.stderr)
            self.assertGreaterEqual(len(shown.stdout.splitlines()), KEYWORDS)

        kills = self.sweep(("import", self.path("b.zip")),
                           (("item-imported", range(1, 2 * KEYWORDS, 45)),
                            ("level-commit", range(1, 20)),
                            ("level-committed", range(1, 20))), check)
        self.assertGreater(kills, 6)


class KilledExportTest(StoreFilesCase):
    def parts(self, target):
        prefix = "." + os.path.basename(target) + "."
        return sorted(n for n in os.listdir(os.path.dirname(target))
                      if n.startswith(prefix) and n.endswith(".part"))

    def age(self, path, seconds):
        then = time.time() - seconds
        os.utime(path, (then, then))

    def test_a_killed_exports_file_names_its_process_and_a_later_export_clears_it(self):
        target = os.path.join(self.profile, "all.zip")
        env = dict(os.environ, RYX_PASSWORD=PASSWORD, RYX_CRASH_POINT="item-exported:40")
        host = subprocess.Popen([support.RYXHOST, "--profile", self.profile, "--endpoint",
                                 self.endpoint, "export", "archive", target], env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, start_new_session=True)
        self.assertEqual(host.wait(timeout=120), KILLED)
        self.assertFalse(os.path.exists(target))
        parts = self.parts(target)
        self.assertEqual(len(parts), 1, parts)
        self.assertTrue(parts[0].startswith(".all.zip.%d-" % host.pid), parts)
        left = os.path.join(self.profile, parts[0])

        # Young, it may be another machine's export still at work; one of a
        # live process stays too.
        live = os.path.join(self.profile, ".all.zip.%d-0badcafe.part" % os.getpid())
        with open(live, "w") as out:
            out.write("being written")
        self.age(live, 3600)
        other = os.path.join(self.profile, ".other.zip.%d-0badcafe.part" % host.pid)
        shutil.copy(left, other)
        self.age(other, 3600)
        self.ok("export", "archive", target)
        self.assertEqual(self.parts(target), sorted([parts[0], os.path.basename(live)]))

        self.age(left, 120)
        self.ok("export", "archive", target)
        self.assertEqual(self.parts(target), [os.path.basename(live)])
        # Another target's leftovers wait for an export to that target.
        self.assertTrue(os.path.exists(other))
        with open(target, "rb") as archive:
            self.assertEqual(archive.read(2), b"PK")


if __name__ == "__main__":
    support.main()
