"""What ryxhost tells the user, against the loopback test service: the
counts of validate and upload beside what the preview says, the changes an
upload leaves behind and why, the last run after it completed, the preview's
columns, the texts of the red items' codes, the download's summary, and on a
terminal the progress lines of download, history, stats and accept --all
(each line on its own, cleared when redrawn) with Ctrl-C.

    python3 host_outputs_test.py PATH_TO_RYXHOST
"""

import os

import host_test_support as support
from host_test_support import HostCase

LOGIN = "outputs@example.com"
PASSWORD = "outputs-pw"
CUSTOMER = 1000
# Two campaigns, the second ended: the service sends its ad groups, the
# store keeps the campaign but not them.
SHAPE = {"customer_id": CUSTOMER, "login": LOGIN, "password": PASSWORD,
         "info": {"descriptiveName": "Outputs shop"},
         "campaigns": 2, "ended_campaigns": 1, "ad_groups": 2, "keywords": 2, "websites": 0,
         "text_ads": 1}
# Eleven words: more than a keyword may have (a local check, code 3001).
TOO_MANY_WORDS = "one two three four five six seven eight nine ten eleven"
# A status line of the change history as it stands once redrawn.
HISTORY_LINE = (r"^change history: (starting|started|changed campaigns|changed ad groups|"
                r"criteria and text ads|done) \(status \d\)$")


def failure_lines(text):
    return [line for line in text.splitlines() if line.startswith("ryxhost: ")]


def tsv_rows(text):
    return [line.split("\t") for line in text.splitlines()]


class OutputsCase(HostCase):
    LOGIN, PASSWORD, CUSTOMER, SHAPE = LOGIN, PASSWORD, CUSTOMER, SHAPE

    def on_terminal(self, *args, **options):
        options.setdefault("password", self.PASSWORD)
        return support.run_on_terminal(self.profile, args, endpoint=self.endpoint, **options)

    def ad_groups(self):
        return [row[0] for row in self.query("select localId from AdGroups order by 1")]

    def new_keyword(self, text):
        out = self.ok("new", "keyword", "--parent", str(self.ad_groups()[0]), "text=" + text,
                      "match=exact", "cpc=0.50")
        return int(out.split()[-1])

    def raise_a_bid(self):
        first = tsv_rows(self.ok("grid", "keywords", "--tsv", "--columns", "text"))[1][0]
        self.ok("edit", "keyword", first, "cpc=1.35")

    def counts(self, out, change="keyword added"):
        """The two counts of the |change| line of a --tsv table."""
        rows = [row for row in tsv_rows(out) if len(row) == 4 and row[1] == change]
        self.assertEqual(len(rows), 1, out)
        return int(rows[0][2]), int(rows[0][3])

    def main_file(self):
        return os.path.join(self.profile, "127.0.0.1_%d.db" % self.server.port)

    def upload_state(self):
        db = support.open_account_file(self.main_file())
        try:
            return db.execute("select operation, status, error from AccountUploadState").fetchall()
        finally:
            db.close()


class RunOutputsTest(OutputsCase):
    def test_validate_counts_what_its_preview_counts(self):
        # (new keyword texts, what validate counts on "keyword added",
        #  the line about what it could not check)
        cases = [
            (["blue shoes", TOO_MANY_WORDS], (1, 1), "1 change stayed unchecked"),
            ([TOO_MANY_WORDS], (0, 1), "1 change stayed unchecked"),
            (["blue shoes", "red shoes"], (2, 0), None),
        ]
        for n, (texts, counted, behind) in enumerate(cases):
            with self.subTest(texts=texts):
                if n:
                    self.setUp()
                for text in texts:
                    self.new_keyword(text)
                self.raise_a_bid()
                preview = self.ok("report", "--validate", "--tsv")
                self.assertEqual(self.counts(preview), (counted[0], counted[1]))
                result = self.run_host("validate", "--tsv")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(self.counts(result.stdout), counted)
                self.assertIn("validation completed", result.stdout)
                if behind:
                    self.assertIn(behind + ": it, or the item it belongs to, fails the local "
                                  "checks (grid --errors lists it)", result.stdout)
                else:
                    self.assertNotIn("stayed", result.stdout)
                self.assertEqual(failure_lines(result.stderr), [])
                self.doCleanups()

    def test_upload_tells_what_stayed_unsent_and_why(self):
        # (new keyword texts, exit status, counts on "keyword added", the
        #  failure line)
        cases = [
            (["blue shoes", TOO_MANY_WORDS], 1, (1, 0),
             "ryxhost: 1 change stayed unsent: it, or the item it belongs to, fails the local "
             "checks (grid --errors lists it)"),
            (["blue shoes", TOO_MANY_WORDS, TOO_MANY_WORDS + " twelve"], 1, (1, 0),
             "ryxhost: 2 changes stayed unsent: they, or the items they belong to, fail the "
             "local checks (grid --errors lists them)"),
            (["blue shoes"], 0, (1, 0), None),
        ]
        for n, (texts, status, counted, line) in enumerate(cases):
            with self.subTest(texts=texts):
                if n:
                    self.setUp()
                for text in texts:
                    self.new_keyword(text)
                self.raise_a_bid()
                result = self.run_host("upload", "--tsv")
                self.assertEqual(result.returncode, status, result.stdout + result.stderr)
                self.assertEqual(self.counts(result.stdout), counted)
                self.assertEqual(self.counts(result.stdout, "keyword bid changed"), (1, 0))
                self.assertIn("upload completed", result.stdout)
                self.assertEqual(failure_lines(result.stderr), [line] if line else [])
                # The library's run completed all the same, and stays stored.
                self.assertEqual(self.upload_state(), [(1, 3, -1)])
                # What stayed behind is still changed, still unsent.
                self.assertEqual(self.query("select count(*) from Keywords where state = 5"),
                                 [(len(texts) - 1,)])
                self.doCleanups()

    def test_runs_on_the_terminal_keep_their_lines_apart(self):
        # (command, its progress line, the last lines)
        cases = [
            ("validate", "validating", ["validation completed",
                                        "1 change stayed unchecked: it, or the item it belongs "
                                        "to, fails the local checks (grid --errors lists it)"]),
            ("upload", "uploading", ["upload completed",
                                     "ryxhost: 1 change stayed unsent: it, or the item it "
                                     "belongs to, fails the local checks (grid --errors lists "
                                     "it)"]),
        ]
        for n, (command, progress, last) in enumerate(cases):
            with self.subTest(command=command):
                if n:
                    self.setUp()
                self.new_keyword("blue shoes")
                self.new_keyword(TOO_MANY_WORDS)
                status, drawn = self.on_terminal(command)
                self.assertEqual(status, 1 if command == "upload" else 0, drawn)
                lines = support.screen_lines(drawn)
                for line in lines:
                    if progress in line:
                        self.assertRegex(line, "^%s: \\d+ of \\d+$" % progress)
                self.assertEqual(lines[-2:], last)
                self.doCleanups()

    def test_last_report_shows_the_completed_run_until_the_next(self):
        self.new_keyword("blue shoes")
        for command, kind in (("validate", "validation"), ("upload", "upload")):
            with self.subTest(command=command):
                self.ok(command)
                last = self.ok("report", "--last", "--tsv")
                self.assertEqual(tsv_rows(last)[0], ["campaign", "change", "done", "failed"])
                self.assertEqual(self.counts(last), (1, 0))
                self.assertEqual(last.splitlines()[-1], kind + " completed")
        # The next run, of either kind, closes the completed one first.
        self.new_keyword("green shoes")
        self.assertIn("validation completed", self.ok("validate"))
        self.assertEqual(self.upload_state(), [(2, 3, -1)])
        self.assertIn("validation closed", self.ok("upload", "--finish"))
        self.assertIn("no run is stored", self.ok("report", "--last"))

    def test_the_preview_names_its_columns_for_a_preview(self):
        self.new_keyword("blue shoes")
        self.new_keyword(TOO_MANY_WORDS)
        for args in (("report", "--tsv"), ("report", "--validate", "--tsv")):
            with self.subTest(args=args):
                out = self.ok(*args)
                self.assertEqual(tsv_rows(out)[0],
                                 ["campaign", "change", "will be sent", "cannot be sent"])
                self.assertEqual(self.counts(out), (1, 1))
        people = self.ok("report")
        self.assertIn("will be sent", people.splitlines()[0])
        self.assertIn("cannot be sent", people.splitlines()[0])

    def test_grid_errors_gives_the_texts_of_the_codes(self):
        bad = self.new_keyword(TOO_MANY_WORDS)
        good = self.new_keyword("blue shoes")
        out = self.ok("grid", "keywords", "--errors", "--tsv", "--columns", "text")
        rows = tsv_rows(out)
        self.assertEqual(rows[0], ["id", "text", "errors"])
        self.assertEqual(rows[1:], [[str(bad), TOO_MANY_WORDS,
                                     "3001 The keyword has too many words."]])
        self.assertNotIn(str(good), [row[0] for row in rows[1:]])


class DownloadOutputsTest(OutputsCase):
    DOWNLOAD = False

    def test_download_summary_counts_what_was_stored(self):
        out = self.ok("download", "--login", LOGIN)
        # The ended campaign's ad groups, keywords and text ads are not kept.
        self.assertEqual(out, "downloaded Outputs shop: 2 campaigns, 2 ad groups, 4 keywords, "
                              "0 websites, 2 text ads\n")
        for tab, count in (("campaigns", 2), ("adgroups", 2), ("keywords", 4),
                           ("textads", 2)):
            with self.subTest(tab=tab):
                rows = tsv_rows(self.ok("grid", tab, "--tsv"))
                self.assertEqual(len(rows) - 1, count)

    def test_each_line_on_the_terminal_stands_on_its_own(self):
        status, drawn = self.on_terminal("download", "--login", LOGIN)
        self.assertEqual(status, 0, drawn)
        lines = support.screen_lines(drawn)
        # The store's lines that it made its files (the account's while the
        # progress shows), each on its own.
        made = [line for line in lines if "creating tables" in line]
        self.assertEqual(len(made), 3, lines)
        for line in made:
            self.assertRegex(line, r"^creating tables for \S+\.db$")
        self.assertTrue(made[-1].endswith("_%d.db" % CUSTOMER), made)
        progress = [line for line in lines if line.startswith("campaigns ")]
        self.assertTrue(progress, lines)
        for line in progress:
            self.assertRegex(line, r"^campaigns \d+/\d+  ad groups \d+/\d+  keywords \d+  "
                                   r"websites \d+  text ads \d+$")
        self.assertEqual(lines[-1], "downloaded Outputs shop: 2 campaigns, 2 ad groups, "
                                    "4 keywords, 0 websites, 2 text ads")


class TerminalOutputsTest(OutputsCase):
    def test_history_status_line_is_redrawn_clean(self):
        status, drawn = self.on_terminal("history")
        self.assertEqual(status, 0, drawn)
        lines = support.screen_lines(drawn)
        history = [line for line in lines if line.startswith("change history: ")]
        self.assertTrue(history, lines)
        for line in history:
            self.assertRegex(line, HISTORY_LINE)
        self.assertEqual(history[-1], "change history: done (status 5)")
        self.assertEqual(lines[-1], "change history of Outputs shop: no updates")

    def test_history_cancelled_on_the_terminal(self):
        self.server.control("POST", "/script", {
            "service": "CampaignService", "operation": "getAllChangedBrovantCampaigns",
            "action": "hold"})
        held = lambda drawn: self.server.control("GET", "/held")["held"] > 0
        try:
            status, drawn = self.on_terminal("history", interrupt_when=held)
        finally:
            self.server.control("POST", "/release", {})
        lines = support.screen_lines(drawn)
        self.assertEqual(status, 1, drawn)
        history = [line for line in lines if line.startswith("change history: ")]
        self.assertRegex(history[-1], HISTORY_LINE[:-1] + "  cancelling$")
        self.assertEqual(lines[-1], "ryxhost: change history cancelled: nothing of it was stored")

    def test_stats_shows_its_progress_and_the_grid_id(self):
        status, drawn = self.on_terminal("stats", "20240101-20240131", "--tab", "keywords",
                                         "--tsv")
        self.assertEqual(status, 0, drawn)
        lines = support.screen_lines(drawn)
        shown = [line for line in lines if line.startswith("statistics: ")]
        self.assertTrue(shown, lines)
        header = lines.index("id\tcampaignname\tadgroupname\ttext\tmatchtype\tmaxcpc\tstatus\t"
                             "clicks\timpressions\tctr\tcost\tconversions")
        self.assertLess(lines.index(shown[-1]), header)
        ids = [row.split("\t")[0] for row in lines[header + 1:]]
        grid = [row[0] for row in tsv_rows(self.ok("grid", "keywords", "--tsv"))[1:]]
        self.assertEqual(sorted(ids), sorted(grid))

    def test_stats_stops_on_ctrl_c(self):
        self.server.control("POST", "/script", {
            "service": "CriterionService", "operation": "getCriterionStats", "action": "hold"})
        held = lambda drawn: self.server.control("GET", "/held")["held"] > 0
        try:
            status, drawn = self.on_terminal("stats", "20240101-20240131", "--tab", "keywords",
                                             interrupt_when=held)
        finally:
            self.server.control("POST", "/release", {})
        lines = support.screen_lines(drawn)
        self.assertEqual(status, 1, drawn)
        self.assertEqual(lines[-1], "ryxhost: statistics stopped: what was written before "
                                    "Ctrl-C is kept", repr(drawn))
        self.assertIn("statistics: waiting for the service", lines)

    def test_off_a_terminal_stats_prints_only_the_table(self):
        out = self.ok("stats", "20240101-20240131", "--tab", "keywords", "--tsv")
        rows = tsv_rows(out)
        self.assertEqual(rows[0][0], "id")
        self.assertEqual(len(rows), 5)


class AcceptAllOutputsTest(OutputsCase):
    def setUp(self):
        super().setUp()
        # Proposals to review: the account's own archive, imported after the
        # copy's keywords were renamed as a download would leave them.
        archive = os.path.join(self.profile, "all.zip")
        self.ok("export", "archive", archive)
        db = support.open_account_file(self.account_file())
        try:
            with db:
                db.execute("update Keywords set text = text || ' old' where state = 1")
        finally:
            db.close()
        self.ok("import", archive)
        self.assertEqual(self.proposals(), 4)

    def proposals(self):
        return self.query("select count(*) from Keywords where state = 13")[0][0]

    def keyword_rows(self):
        return self.query("select * from Keywords order by localId")

    def test_accept_all_on_the_terminal(self):
        # (environment, exit status, the last line, proposals left)
        cases = [
            ({}, 0, "every proposal accepted", 0),
            ({"RYX_INTERRUPT_POINT": "accept-proposal:2"}, 1,
             "ryxhost: accept cancelled: no proposal was accepted", 4),
        ]
        for n, (env, status, last, left) in enumerate(cases):
            with self.subTest(env=env):
                if n:
                    self.setUp()
                before = self.keyword_rows()
                code, drawn = self.on_terminal("accept", "--all", env=env)
                self.assertEqual(code, status, drawn)
                lines = support.screen_lines(drawn)
                progress = [line for line in lines if line.startswith("accepting ")]
                self.assertTrue(progress, lines)
                for line in progress:
                    self.assertRegex(line, r"^accepting every proposal: \d+ s"
                                           r"(  cancelling: nothing will be kept)?$")
                self.assertEqual(lines[-1], last)
                self.assertEqual(self.proposals(), left)
                if left:
                    self.assertEqual(self.keyword_rows(), before)
                self.doCleanups()

if __name__ == "__main__":
    support.main()
