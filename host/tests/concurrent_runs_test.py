"""Two ryxhost processes on one account at once, against a slowed loopback
test service: an upload or validation holds its mark while it runs, so a
second one, or any other command that writes, is refused at once and
changes nothing; two imports end as the two one after the other would.

    python3 concurrent_runs_test.py PATH_TO_RYXHOST
"""

import hashlib
import os
import subprocess
import time

import host_test_support as support
from host_test_support import HostCase

LOGIN = "pair@example.com"
PASSWORD = "pair-pw"
CUSTOMER = 1200
SHAPE = {"customer_id": CUSTOMER, "login": LOGIN, "password": PASSWORD,
         "info": {"descriptiveName": "Pair shop"},
         "campaigns": 1, "ad_groups": 2, "keywords": 2, "websites": 0, "text_ads": 1}
# Each service call of the runs waits this long, so that they overlap.
DELAY_MS = 200


def store_digest(*paths):
    """What the store files hold, row by row (not their bytes, which a
    reader's lock on them may leave alike)."""
    digest = hashlib.sha256()
    for path in paths:
        db = support.open_account_file(path)
        try:
            for line in db.iterdump():
                digest.update(line.encode("utf-8"))
        finally:
            db.close()
    return digest.hexdigest()


class PairCase(HostCase):
    LOGIN, PASSWORD, CUSTOMER, SHAPE = LOGIN, PASSWORD, CUSTOMER, SHAPE

    def setUp(self):
        super().setUp()
        self.addCleanup(self.server.control, "POST", "/options", {"request_delay_ms": 0})

    def slow_service(self):
        self.server.control("POST", "/options", {"request_delay_ms": DELAY_MS})

    def run_pair(self, first, second, gap, profiles=None):
        """Starts |first|, then |second| |gap| seconds later (on |profiles|,
        the test's own by default), and gives (status, stdout, stderr) of
        each once both ended."""
        profiles = profiles or (self.profile, self.profile)
        children = []
        try:
            for n, args in enumerate((first, second)):
                if n and gap:
                    time.sleep(gap)
                children.append(support.start_host(
                    profiles[n], args, self.endpoint, self.PASSWORD, stdout=subprocess.PIPE,
                    stderr=subprocess.PIPE, text=True))
            ended = [c.communicate(timeout=120) for c in children]
            return [(c.returncode,) + e for c, e in zip(children, ended)]
        finally:
            for child in children:
                if child.poll() is None:
                    child.kill()
                    child.wait(timeout=30)

    def texts_on_service(self, text):
        return [c.get("text") for c in self.model().get("criteria", [])].count(text)


class TwoUploadsTest(PairCase):

    def setUp(self):
        super().setUp()
        self.add_keyword()

    def add_keyword(self):
        [(self.group,)] = self.query("select localId from AdGroups order by 1 limit 1")
        self.ok("new", "keyword", "--parent", str(self.group), "text=kw new a", "match=exact",
                "cpc=0.50")

    def test_one_of_two_runs_started_together_or_apart_runs(self):
        cases = ((("upload",), ("upload",), 0.0), (("upload",), ("upload",), 0.3),
                 (("upload",), ("validate",), 0.3), (("validate",), ("upload",), 0.0))
        for first, second, gap in cases:
            with self.subTest(first=first, second=second, gap=gap):
                self.server.control("POST", "/reset")
                self.server.control("POST", "/seed_shape", SHAPE)
                self.profile = self.new_profile()
                self.add_keyword()
                self.slow_service()
                results = self.run_pair(first, second, gap)
                self.server.control("POST", "/options", {"request_delay_ms": 0})
                ran = [r for r in results if r[0] == 0]
                refused = [r for r in results if r[0] != 0]
                self.assertEqual(len(ran), 1, results)
                self.assertIn("completed", ran[0][1])
                status, out, err = refused[0]
                self.assertEqual(status, 1, err)
                self.assertEqual(out, "")
                lines = [l for l in err.splitlines() if l.startswith("ryxhost: ")]
                self.assertEqual(lines, ["ryxhost: " + support.BEING_UPLOADED])
                # Whichever ran, one more upload leaves the add once on the
                # service and once in the file, with the service's id.
                if "upload completed" not in ran[0][1]:
                    self.assertIn("upload completed", self.ok("upload"))
                self.assertEqual(self.texts_on_service("kw new a"), 1)
                [service_id] = [c["id"] for c in self.model()["criteria"]
                                if c.get("text") == "kw new a"]
                self.assertEqual(self.query("select keywordId, state from Keywords "
                                            "where text = 'kw new a'"), [(service_id, 1)])
                self.assertIn("nothing to report", self.ok("upload"))

    def test_every_writing_command_beside_a_running_upload_is_refused(self):
        [(keyword,)] = self.query("select localId from Keywords where state = 1 limit 1")
        archive = os.path.join(self.profile, "a.zip")
        self.ok("export", "archive", archive)
        self.server.control("POST", "/script", {"service": "CriterionService",
                                                "operation": "addCriteria", "action": "hold"})
        upload = self.start("upload", stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            held = self.server.control("POST", "/wait_held", {"count": 1, "timeout_ms": 30000})
            self.assertTrue(held["ok"], held)
            files = (self.main_store(), self.account_file())
            before = store_digest(*files)
            model = self.model()
            commands = (("upload",), ("validate",), ("upload", "--finish"),
                        ("edit", "keyword", str(keyword), "cpc=2.00"),
                        ("new", "keyword", "--parent", str(self.group), "text=kw new b"),
                        ("delete", "keyword", str(keyword)),
                        ("download", "--refresh"), ("download", "--discard-changes"),
                        ("stats", "20240101-20240102"), ("import", archive),
                        ("remove-account", LOGIN, "--yes"), ("forget-all", "--yes"))
            for args in commands:
                with self.subTest(args=args):
                    started = time.monotonic()
                    self.assertFails(args, 1, support.BEING_UPLOADED)
                    # At once: not after the store's busy wait of 5 s.
                    self.assertLess(time.monotonic() - started, 4.5)
                    self.assertEqual(store_digest(*files), before)
            self.assertEqual(self.model(), model)
        finally:
            self.server.control("POST", "/release", {})
            out, err = upload.communicate(timeout=120)
        self.assertEqual(upload.returncode, 0, err)
        self.assertIn("upload completed", out)
        self.assertEqual(self.texts_on_service("kw new a"), 1)
        # The mark went with the run: the next command writes.
        self.ok("edit", "keyword", str(keyword), "cpc=2.00")

    def test_a_paused_run_whose_process_is_gone_is_resumed(self):
        self.server.control("POST", "/script", {"service": "CriterionService",
                                                "operation": "addCriteria", "action": "hold"})
        self.kill_while_held("upload")
        self.server.control("POST", "/release", {})
        self.assertIn("upload completed", self.ok("upload"))
        self.assertEqual(self.texts_on_service("kw new a"), 1)


# A proposal's states (PROPOSED_IS_EDIT to PROPOSED_MOVED_TO_IS_EDIT).
PROPOSED = "state between 13 and 17"
EARLIER_FILE = "proposals of an earlier file wait for review"


class TwoImportsTest(PairCase):

    def proposals(self, profile):
        return self.query("select text, maxCpc, state from Keywords where %s order by 1"
                          % PROPOSED, profile=profile)

    def test_two_imports_at_once_end_as_one_after_the_other(self):
        [(keyword,)] = self.query("select localId from Keywords where state = 1 "
                                  "order by 1 limit 1")
        files = []
        for cpc in ("2.00", "3.00"):
            other = self.new_profile()
            self.ok_in(other, "edit", "keyword", str(keyword), "cpc=" + cpc)
            files.append(os.path.join(other, "bid %s.zip" % cpc))
            self.ok_in(other, "export", "sharing", files[-1])
        # One after the other, in either order: the first file's proposal
        # waits and the second is refused.
        alone = {}
        for first, second in ((0, 1), (1, 0)):
            copy = self.new_profile()
            self.ok_in(copy, "import", files[first])
            refused = self.run_in(copy, "import", files[second])
            self.assertFailedWith(refused, EARLIER_FILE, status=1)
            alone[first] = self.proposals(copy)
        self.assertNotEqual(alone[0], alone[1])
        for gap in (0.0, 0.0, 0.0, 0.1, 0.3):
            with self.subTest(gap=gap):
                copy = self.new_profile()
                results = self.run_pair(("import", files[0]), ("import", files[1]), gap,
                                        profiles=(copy, copy))
                [won] = [n for n, r in enumerate(results) if r[0] == 0]
                status, out, err = results[1 - won]
                self.assertEqual(status, 1, err)
                lines = [l for l in err.splitlines() if l.startswith("ryxhost: ")]
                self.assertEqual(len(lines), 1, err)
                self.assertIn(EARLIER_FILE, lines[0])
                self.assertEqual(self.proposals(copy), alone[won])


if __name__ == "__main__":
    support.main()
