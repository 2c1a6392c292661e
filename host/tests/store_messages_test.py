"""ryxhost's words for the local store's failures, on an account downloaded
from the loopback test service: two processes editing one account at once,
the lines of store failures (the store's cause, never the service's, and a
download blamed only when its mark shows one), the texts of every export and
import code, and the question a full download asks before it replaces
unsent work.

    python3 store_messages_test.py PATH_TO_RYXHOST
"""

import os
import re
import signal
import sqlite3
import subprocess
import sys
import time

import host_test_support as support
from host_test_support import HostCase

LOGIN = "words@example.com"
PASSWORD = "words-pw"
CUSTOMER = 1700
SHAPE = {"customer_id": CUSTOMER, "login": LOGIN, "password": PASSWORD,
         "info": {"descriptiveName": "Words shop"},
         "campaigns": 1, "ad_groups": 2, "keywords": 2, "websites": 0, "text_ads": 1,
         "negatives": 0}
NORMAL = 1
SERVICE_WORDS = "advertising service"
BARE_CODE = re.compile(r"(failed|refused[^:]*): 0x810D[0-9A-F]{4}$")
MESSAGES = os.path.join(support.ROOT, "host", "resources", "chrome", "ryx", "locale",
                        "errormessages.properties")


def ryx_code(code):
    return "0x%08X" % (0x810D0000 + code)


class StoreFixture(HostCase):
    LOGIN, PASSWORD, CUSTOMER, SHAPE = LOGIN, PASSWORD, CUSTOMER, SHAPE

    def keywords(self):
        """The local ids of the downloaded keywords, in order."""
        return [r[0] for r in self.query(
            "select localId from Keywords where state = ? and localAdGroupId >= 0 "
            "order by localId", (NORMAL,))]

    def cpc_of(self, local_id):
        """The bid the keyword's current row holds: its edit's annex when it
        has one, else the row itself."""
        rows = self.query("select k.maxCpc from Keywords k join KeywordDeltas d on "
                          "k.localId = d.annexId where d.baseId = ?", (local_id,))
        if not rows:
            rows = self.query("select maxCpc from Keywords where localId = ?", (local_id,))
        return rows[0][0]

    def last_line(self, result):
        lines = [l for l in result.stderr.splitlines() if l.startswith("ryxhost: ")]
        self.assertTrue(lines, result.stderr)
        return lines[-1]

    def assertStoreLine(self, result, cause):
        """|result| failed with a last line naming |cause| and neither the
        service nor a download; returns the line."""
        self.assertEqual(result.returncode, 1, result.stderr)
        line = self.last_line(result)
        self.assertIn(cause, line.lower())
        self.assertNotIn(SERVICE_WORDS, line)
        self.assertNotIn("download", line.replace("download failed:", ""))
        self.assertNotRegex(line, BARE_CODE)
        return line

    def hold_lock(self):
        """Another program's write lock on the account file, until closed."""
        writer = sqlite3.connect(self.account_file(), isolation_level=None)
        writer.execute("begin immediate")
        self.addCleanup(writer.close)
        return writer


class TwoProcessesEditOneAccount(StoreFixture):
    DEADLINE_SECONDS = 150
    ROUNDS = 12

    def edit_in_loop(self, keyword, first_cents):
        """Starts one process that edits |keyword| ROUNDS times in a row; it
        prints one result line per edit."""
        script = (
            "import subprocess, sys\n"
            "keyword, first, rounds = sys.argv[1:4]\n"
            "host = sys.argv[4:]\n"
            "for i in range(int(rounds)):\n"
            "    cpc = '%d.%02d' % divmod(int(first) + i, 100)\n"
            "    r = subprocess.run(host + ['edit', 'keyword', keyword, 'cpc=' + cpc],\n"
            "                       capture_output=True, text=True, timeout=60,\n"
            "                       stdin=subprocess.DEVNULL)\n"
            "    last = (r.stderr.strip().splitlines() or [''])[-1]\n"
            "    print('%s\\t%d\\t%s' % (cpc, r.returncode, last), flush=True)\n")
        # The child runs the host's command line as the support makes it.
        host, env = support.host_command(self.profile, [], self.endpoint, PASSWORD)
        return subprocess.Popen(
            [sys.executable, "-c", script, str(keyword), str(first_cents), str(self.ROUNDS)] +
            host, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env,
            start_new_session=True)

    def test_every_edit_reported_done_is_stored_and_no_refusal_blames_a_download(self):
        first, second = self.keywords()[:2]
        deadline = time.monotonic() + self.DEADLINE_SECONDS
        editors = {first: self.edit_in_loop(first, 101), second: self.edit_in_loop(second, 301)}
        outcomes = {}
        for keyword, editor in editors.items():
            try:
                out, err = editor.communicate(timeout=max(1, deadline - time.monotonic()))
            except subprocess.TimeoutExpired:
                for other in editors.values():
                    os.killpg(other.pid, signal.SIGKILL)
                    other.wait()
                self.fail("the editors did not end before the deadline")
            self.assertEqual(editor.returncode, 0, err)
            outcomes[keyword] = [line.split("\t", 2) for line in out.splitlines()]
        for keyword, results in outcomes.items():
            self.assertEqual(len(results), self.ROUNDS, results)
            done = [cpc for cpc, status, _ in results if status == "0"]
            for cpc, status, line in results:
                if status == "0":
                    continue
                with self.subTest(keyword=keyword, cpc=cpc):
                    self.assertEqual(status, "1", line)
                    self.assertNotIn("download", line)
                    self.assertNotIn(SERVICE_WORDS, line)
                    self.assertIn("busy", line)
            self.assertTrue(done, results)
            # Edits of one keyword run one after the other: the last one
            # reported done is what the keyword holds.
            self.assertEqual(self.cpc_of(keyword), round(float(done[-1]) * 1000000), results)


class StoreFailureLines(StoreFixture):
    def test_each_store_failure_names_the_stores_cause(self):
        keyword = self.keywords()[0]
        # Each case: what holds the file, the command, the words of the
        # line. Another program's lock is waited for (five seconds), then
        # the store refuses with the busy cause.
        cases = (
            ("lock", ("edit", "keyword", str(keyword), "cpc=7.77"), "account file is busy"),
            ("lock", ("new", "keyword", "--parent", "1", "text=fresh words"),
             "account file is busy"),
            ("lock", ("delete", "keyword", str(keyword)), "account file is busy"),
            ("lock", ("download", "--refresh"), "account file is busy"),
            ("lock", ("download",), "account file is busy"),
        )
        before = self.query("select * from Keywords order by localId")
        for holder, args, words in cases:
            with self.subTest(holder=holder, args=args):
                writer = self.hold_lock()
                try:
                    result = self.run_host(*args)
                finally:
                    writer.close()
                line = self.assertStoreLine(result, words)
                self.assertIn(ryx_code(213), line)
                self.assertEqual(self.query("select * from Keywords order by localId"), before)
        # The same lock with a download's mark beside the file is the
        # download's: refused at once, before anything is tried.
        writer = self.hold_lock()
        try:
            with support.download_mark(self.account_file()):
                for args in (("edit", "keyword", str(keyword), "cpc=7.77"),
                             ("delete", "keyword", str(keyword))):
                    with self.subTest(args=args, holder="download"):
                        self.assertFails(args, 1, support.BEING_WRITTEN)
        finally:
            writer.close()
        # A stale mark (its download killed) blames nobody.
        with open(self.account_file() + "-download", "w"):
            pass
        self.assertEqual(self.ok("edit", "keyword", str(keyword), "cpc=7.77"),
                         "changed keyword %d\n" % keyword)

    def operations(self):
        return [r["operation"] for r in self.server.control("GET", "/requests")
                if r.get("operation") not in (None, "GET")]

    def test_writers_stop_at_the_busy_file_before_the_service_is_asked(self):
        keyword = self.keywords()[0]
        archive = os.path.join(self.profile, "account.zip")
        self.ok("export", "archive", archive)
        self.ok("edit", "keyword", str(keyword), "cpc=7.77")
        # Something for the change history to fetch.
        [(group,)] = self.query("select adGroupId from AdGroups where state = ? "
                                "order by localId limit 1", (NORMAL,))
        self.server.control("POST", "/mutate", {"customer_id": CUSTOMER, "changes": [
            {"kind": "ad_group", "op": "update", "id": group, "set": {"name": "Renamed"}}]})
        # Each case: the command, the service calls it must not make while
        # the file is busy (they fetch or send what could not be stored).
        cases = ((("download", "--discard-changes"), ("getAllBrovantCampaigns", "getAllAdGroups")),
                 (("download", "--refresh"), ("getAllBrovantCampaigns", "getAllAdGroups")),
                 (("history",), ("getAdGroupList", "getAllCriteriaList")),
                 (("import", archive), ()),
                 (("upload",), ("updateCriteria", "addCriteria", "setCriteria")))
        before = self.query("select * from Keywords order by localId")
        for args, calls in cases:
            with self.subTest(args=args):
                self.server.control("POST", "/requests/clear", {})
                writer = self.hold_lock()
                try:
                    result = self.run_host(*args)
                finally:
                    writer.close()
                line = self.assertStoreLine(result, "account file is busy")
                self.assertIn(ryx_code(213), line)
                asked = self.operations()
                for call in calls:
                    self.assertNotIn(call, asked, line)
                self.assertEqual(self.query("select * from Keywords order by localId"), before)
        self.assertNotIn(7770000, [c.get("maxCpc") for c in self.model()["criteria"]],
                         "nothing was posted")
        # Once the file is free the change goes up, once.
        self.ok("upload")
        self.assertEqual([c.get("maxCpc") for c in self.model()["criteria"]].count(7770000), 1)
        self.assertEqual(self.ok("history"), "change history of Words shop: 1 update: see them "
                                             "with grid adgroups --updates\n")

    def test_proposal_commands_beside_a_lock_name_the_busy_file(self):
        keyword = self.keywords()[0]
        self.ok("edit", "keyword", str(keyword), "cpc=9.99")
        archive = os.path.join(self.profile, "edited.zip")
        self.ok("export", "archive", archive)
        self.ok("revert", "keyword", str(keyword))
        self.assertIn("proposals are waiting", self.ok("import", archive))
        before = self.query("select * from Keywords order by localId")
        for args in (("accept", "keyword", str(keyword)), ("reject", "keyword", str(keyword)),
                     ("accept", "--all")):
            with self.subTest(args=args):
                writer = self.hold_lock()
                try:
                    result = self.run_host(*args)
                finally:
                    writer.close()
                self.assertIn(ryx_code(213), self.assertStoreLine(result, "account file is busy"))
                self.assertEqual(self.query("select * from Keywords order by localId"), before)
        # The proposal row still waits, and the account still says so: the
        # refused accept of every proposal left no mark that hides it.
        self.assertEqual(self.query("select count(*) from Keywords where state between 13 and 17")
                         [0][0], 1)
        self.assertEqual(self.ok("accept", "--all"), "every proposal accepted\n")
        self.assertEqual(self.cpc_of(keyword), 9990000)

    def test_reads_go_on_beside_another_programs_lock(self):
        texts = [r[0] for r in self.query("select text from Keywords where state = ? "
                                          "order by localId", (NORMAL,))]
        listed = os.path.join(self.profile, "listed.txt")
        with open(listed, "w") as f:
            f.write(texts[0] + "\n")
        free = {args: self.ok(*args) for args in
                (("tree",), ("grid", "keywords"), ("grid", "keywords", "--search", texts[1]),
                 ("grid", "keywords", "--list", listed, "text", "equals"))}
        self.assertIn(texts[0], free[("grid", "keywords", "--list", listed, "text", "equals")])
        writer = self.hold_lock()
        try:
            for args, shown in free.items():
                with self.subTest(args=args):
                    self.assertEqual(self.ok(*args), shown)
        finally:
            writer.close()

    def test_every_export_and_import_code_the_host_prints_has_words(self):
        texts = {}
        with open(MESSAGES, encoding="utf-8") as bundle:
            for line in bundle:
                if "=" in line and not line.startswith("#"):
                    key, value = line.rstrip("\n").split("=", 1)
                    texts[int(key)] = value
        for code in [302] + list(range(400, 407)) + list(range(500, 507)):
            with self.subTest(code=code):
                self.assertTrue(texts.get(code, "").strip(), code)
        # As the host prints them: the words, then the code.
        folder = os.path.join(self.profile, "a-folder")
        os.mkdir(folder)
        plain = os.path.join(self.profile, "plain.txt")
        with open(plain, "w") as f:
            f.write("not a file of ours\n")
        newer = os.path.join(self.profile, "newer.xml")
        with open(newer, "w") as f:
            f.write('<?xml version="1.0"?><xv-data type="data" version="2.0" '
                    'xmlns="https://brovant.example/ryx/xv-data/"/>')
        bad = os.path.join(self.profile, "bad.xml")
        with open(bad, "w") as f:
            f.write('<?xml version="1.0"?><xv-data type="nonsense" version="1.3" '
                    'xmlns="https://brovant.example/ryx/xv-data/"/>')
        # A folder where the file should go is named as such, before any work.
        refused = self.run_host("export", "archive", folder)
        self.assertEqual(refused.returncode, 2, refused.stderr)
        self.assertIn("cannot export to %s: it is a folder" % folder, self.last_line(refused))
        cases = ((("import", plain), 501),
                 (("import", newer), 502),
                 (("import", bad), 503))
        for args, code in cases:
            with self.subTest(args=args):
                result = self.run_host(*args)
                self.assertEqual(result.returncode, 1, result.stderr)
                line = self.last_line(result)
                self.assertIn(texts[code] + " (" + ryx_code(code) + ")", line)
                self.assertNotRegex(line, BARE_CODE)


class FullDownloadPrompt(StoreFixture):
    """The question a full download asks over unsent work, off a terminal
    and on one."""

    def edit_one(self):
        keyword = self.keywords()[0]
        self.ok("edit", "keyword", str(keyword), "cpc=9.99")
        return keyword

    def pending(self):
        return self.query("select count(*) from Keywords where state between 3 and 9")[0][0]

    def test_without_unsent_work_the_download_asks_nothing(self):
        result = self.run_host("download")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("downloaded", result.stdout)

    def test_off_a_terminal_it_refuses_naming_the_loss_and_the_ways_out(self):
        first = self.edit_one()
        # A waiting proposal too: the archive of the edit, imported over
        # the edit's revert.
        archive = os.path.join(self.profile, "edited.zip")
        self.ok("export", "archive", archive)
        second = self.keywords()[1]
        self.ok("edit", "keyword", str(second), "cpc=8.88")
        self.ok("revert", "keyword", str(first))
        self.assertIn("proposals are waiting", self.ok("import", archive))
        proposals = self.query("select count(*) from Keywords where state between 13 and 17")
        self.assertGreater(proposals[0][0], 0)
        before = self.query("select * from Keywords order by localId")
        result = self.run_host("download")
        self.assertEqual(result.returncode, 1, result.stderr)
        line = self.last_line(result)
        changes = self.pending()
        self.assertIn("%d unposted change" % changes, line)
        self.assertIn("%d waiting proposal" % proposals[0][0], line)
        self.assertIn("--discard-changes", line)
        self.assertIn("--refresh", line)
        self.assertEqual(self.query("select * from Keywords order by localId"), before)
        self.assertEqual(result.stdout, "")

    def test_answers_and_options(self):
        # Each case: the command, the answer on the terminal (None: off a
        # terminal), whether it downloads, whether the edit stays.
        cases = ((("download",), "n", False, True),
                 (("download",), "y", True, False),
                 (("download", "--discard-changes"), None, True, False),
                 (("download", "--refresh"), None, True, True))
        for args, answer, downloads, edit_stays in cases:
            with self.subTest(args=args, answer=answer):
                self.server.control("POST", "/reset")
                self.server.control("POST", "/seed_shape", self.SHAPE)
                self.profile = self.new_profile()
                keyword = self.edit_one()
                if answer is None:
                    result = self.run_host(*args)
                    status, shown, out = result.returncode, "", result.stdout
                else:
                    result, shown = support.run_host_on_terminal(
                        self.profile, args, answer, endpoint=self.endpoint, password=PASSWORD)
                    status, out = result.returncode, result.stdout
                    self.assertIn("1 unposted change would be lost", shown)
                    self.assertIn("[y/N]", shown)
                self.assertEqual(status, 0 if downloads else 1, (shown, out))
                self.assertEqual(self.pending() > 0, edit_stays)
                self.assertEqual(self.cpc_of(keyword) == 9990000, edit_stays)


if __name__ == "__main__":
    support.main()
