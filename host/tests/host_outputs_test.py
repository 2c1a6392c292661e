"""What ryxhost tells the user, against the loopback test service: the
counts of validate and upload beside what the preview says, the changes an
upload leaves behind and why, the last run after it completed, the preview's
columns, the texts of the red items' codes (a text for every code an item
can carry), the download's summary, the options each command's --help and the
reference names, and on a terminal the progress lines of download, history, stats
and accept --all (each line on its own, cleared when redrawn) with Ctrl-C.

    python3 host_outputs_test.py PATH_TO_RYXHOST
"""

import glob
import os
import re
import shutil
import tempfile
import unittest

import host_test_support as support
from host_test_support import HostCase, ROOT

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
                r"criteria and text ads|done)$")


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
        self.assertEqual(rows[0], ["id", "change", "text", "errors"])
        self.assertEqual(rows[1:], [[str(bad), "new", TOO_MANY_WORDS,
                                     "3001 The keyword has too many words."]])
        self.assertNotIn(str(good), [row[0] for row in rows[1:]])

    def test_grid_errors_names_texts_the_service_cannot_carry(self):
        # A row from elsewhere (an older file, an import) holds a control
        # character; the next local check of the row flags it, and the grid
        # tells what the code means.
        group = self.ad_groups()[0]
        site = int(self.ok("new", "website", "--parent", str(group),
                           "url=site.example").split()[-1])
        first = lambda table: self.query("select min(localId) from %s" % table)[0][0]
        cases = [
            # tab, kind, table, column written, the row, an edit, the code's text
            ("keywords", "keyword", "Keywords", "text", first("Keywords"), "cpc=2.00",
             "3020 The keyword's text, destination URL or exemption request holds a "
             "character the service's XML cannot carry."),
            ("websites", "website", "Websites", "destinationUrl", site, "cpm=2.50",
             "5020 The website's URL, destination URL or exemption request holds a "
             "character the service's XML cannot carry."),
            ("textads", "textad", "Creatives", "description1", first("Creatives"),
             "status=paused",
             "4040 The text ad's texts, URLs or exemption request hold a character the "
             "service's XML cannot carry."),
            ("adgroups", "adgroup", "AdGroups", "name", group, "cpc=0.55",
             "2030 The ad group name holds a character the service's XML cannot carry."),
            ("campaigns", "campaign", "Campaigns", "name", first("Campaigns"), "budget=12.00",
             "1030 The campaign's name, languages or countries hold a character the "
             "service's XML cannot carry."),
        ]
        for tab, kind, table, column, local, edit, text in cases:
            with self.subTest(kind=kind):
                db = support.open_account_file(self.account_file())
                try:
                    with db:
                        db.execute("update %s set %s = 'from\x01elsewhere' where localId = ?"
                                   % (table, column), (local,))
                finally:
                    db.close()
                self.ok("edit", kind, str(local), edit)
                rows = tsv_rows(self.ok("grid", tab, "--errors", "--tsv"))
                self.assertEqual(rows[0][-1], "errors")
                shown = [row[-1] for row in rows[1:] if row[0] == str(local)]
                self.assertEqual(len(shown), 1, rows)
                self.assertIn(text, shown[0].split("; "))


class DownloadOutputsTest(OutputsCase):
    DOWNLOAD = False

    def test_download_summary_counts_what_was_stored(self):
        out = self.ok("download", "--login", LOGIN)
        # The ended campaign's ad groups, keywords and text ads are not kept.
        self.assertEqual(out, "downloaded Outputs shop: 2 campaigns, 2 ad groups, 4 keywords, "
                              "0 websites, 2 text ads, 0 negatives\n")
        for tab, count in (("campaigns", 2), ("adgroups", 2), ("keywords", 4),
                           ("textads", 2)):
            with self.subTest(tab=tab):
                rows = tsv_rows(self.ok("grid", tab, "--tsv"))
                self.assertEqual(len(rows) - 1, count)

    def test_each_line_on_the_terminal_stands_on_its_own(self):
        status, drawn = self.on_terminal("download", "--login", LOGIN)
        self.assertEqual(status, 0, drawn)
        lines = support.screen_lines(drawn)
        # Making the store's files is no news to the user.
        self.assertEqual([line for line in lines if "creating tables" in line], [])
        progress = [line for line in lines if line.startswith("campaigns ")]
        self.assertTrue(progress, lines)
        for line in progress:
            self.assertRegex(line, r"^campaigns \d+/\d+  ad groups \d+/\d+  keywords \d+  "
                                   r"websites \d+  text ads \d+$")
        self.assertEqual(lines[-1], "downloaded Outputs shop: 2 campaigns, 2 ad groups, "
                                    "4 keywords, 0 websites, 2 text ads, 0 negatives")


class TerminalOutputsTest(OutputsCase):
    def test_history_status_line_is_redrawn_clean(self):
        status, drawn = self.on_terminal("history")
        self.assertEqual(status, 0, drawn)
        lines = support.screen_lines(drawn)
        history = [line for line in lines if line.startswith("change history: ")]
        self.assertTrue(history, lines)
        for line in history:
            self.assertRegex(line, HISTORY_LINE)
        self.assertEqual(history[-1], "change history: done")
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


class WordsThatLeadOnTest(OutputsCase):
    """Each line that leaves the user somewhere names the way on."""

    def test_each_line_names_the_way_on(self):
        missing = os.path.join(self.profile, "missing")
        fresh = self.new_profile(download=False)
        cases = (
            (("signin", LOGIN), fresh, 0,
             "not downloaded yet: download it with download --login " + LOGIN),
            (("stats", "20261131-20261201"), None, 2,
             "bad interval 20261131-20261201: 20261131 is no day of the calendar "
             "(YYYYMMDD-YYYYMMDD, two real days)"),
            (("stats", "2026-11-30"), None, 2, "give the first and the last day as "
             "YYYYMMDD-YYYYMMDD"),
            (("stats", "20261201-20261130"), None, 2, "its first day 20261201 comes after its "
             "last 20261130"),
            (("grid", "keywords", "--columns", "bogus"), None, 2,
             "unknown column bogus of the keywords grid; its columns are "),
            (("accounts",), missing, 1, "the profile folder %s is missing" % missing),
        )
        for args, profile, status, text in cases:
            with self.subTest(args=args):
                result = self.run_in(profile or self.profile, *args)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertIn(text, result.stdout + result.stderr)
        columns = self.run_host("grid", "keywords", "--columns", "bogus").stderr
        self.assertIn("text, matchtype", columns)
        # The listing of a store with no account here names where they are.
        listing = support.run_bare(["--profile", self.profile])
        self.assertEqual(listing.returncode, 0, listing.stderr)
        self.assertIn("accounts: 0\nthe profile holds accounts for 127.0.0.1:%d (1 account): "
                      "give --endpoint\n" % self.server.port, listing.stdout)
        alone = support.run_bare(["--profile", missing])
        self.assertEqual(failure_lines(alone.stderr),
                         ["ryxhost: the profile folder %s is missing" % missing])
        usage = support.run_bare(["duplicates", "--help"]).stdout.splitlines()[0]
        self.assertEqual(usage.count("--scope"), 1, usage)

    def interrupt_while_held(self, service, operation, *args):
        """Runs |args| on a terminal while the service holds its call of
        |operation|, sends Ctrl-C once it holds it, and gives (status,
        what was drawn)."""
        self.server.control("POST", "/script", {"service": service, "operation": operation,
                                                "action": "hold"})
        held = lambda drawn: self.server.control("GET", "/held")["held"] > 0
        try:
            return self.on_terminal(*args, interrupt_when=held)
        finally:
            self.server.control("POST", "/release", {})

    def test_a_paused_upload_names_the_way_on(self):
        self.new_keyword("paused shoes")
        status, drawn = self.interrupt_while_held("CriterionService", "addCriteria", "upload")
        self.assertEqual(status, 1, drawn)
        self.assertEqual(support.screen_lines(drawn)[-1],
                         "ryxhost: upload paused: upload resumes it, upload --finish closes it")

    def test_a_suggested_update_says_why_and_what_a_full_download_would_lose(self):
        self.new_keyword("sent shoes")
        # Fails the local checks (too many words): it stays unsent.
        self.new_keyword(TOO_MANY_WORDS)
        # A run cut off with its process, whose service had suggested an
        # update, is resumed and ends.
        self.server.control("POST", "/script", {"service": "CriterionService",
                                                "operation": "addCriteria", "action": "hold"})
        self.kill_while_held("upload")
        self.server.control("POST", "/release", {})
        db = support.open_account_file(self.main_file())
        with db:
            db.execute("update AccountUploadState set updateSuggested = 1")
        db.close()
        result = self.run_host("upload")
        self.assertIn("\nupdate suggested: the service does not hold some items as this copy "
                      "does", result.stdout)
        self.assertIn("download --refresh takes the service's state and keeps the 1 unposted "
                      "change here, which a full download would lose\n", result.stdout)

    # The thread sanitizer runs a signal's handler only once the thread that
    # took it enters a call the sanitizer watches, which a thread waiting on
    # the service may never do; the other trees run it at once.
    @unittest.skipIf(os.environ.get("TSAN_OPTIONS"), "the thread sanitizer defers the handler")
    def test_ctrl_c_in_the_sign_in_step_ends_with_a_line(self):
        for args in (("history",), ("download", "--refresh")):
            with self.subTest(args=args):
                status, drawn = self.interrupt_while_held("AccountService", "getClientAccounts",
                                                          *args)
                self.assertEqual(status, 130, drawn)
                self.assertEqual(support.screen_lines(drawn)[-1],
                                 "ryxhost: cancelled during the sign-in: nothing was stored")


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


class CodeTextsTest(unittest.TestCase):
    def test_every_code_an_item_can_carry_has_a_text(self):
        # The codes the local checks, the commit-time checks and the upload's
        # translators write, by the names the code gives them.
        sources = (glob.glob(os.path.join(ROOT, "store", "items", "ryx_*_item.h")) +
                   [os.path.join(ROOT, "store", "items", "statements_duplicates.cc")] +
                   glob.glob(os.path.join(ROOT, "upload", "*_violation_line_translator.h")))
        codes = {}
        for source in sources:
            with open(source) as f:
                for name, code in re.findall(r"\b(k[A-Z]\w*|[A-Z][A-Z0-9_]+)\s*=\s*([1-5]\d{3})\b",
                                             f.read()):
                    codes[int(code)] = name
        self.assertGreater(len(codes), 80)
        bundle = os.path.join(ROOT, "host", "resources", "chrome", "ryx", "locale",
                              "validation.properties")
        with open(bundle, encoding="utf-8") as f:
            texts = dict(line.rstrip("\n").split("=", 1) for line in f
                         if line[:1].isdigit())
        missing = sorted("%d %s" % (code, name) for code, name in codes.items()
                         if not texts.get(str(code), "").strip())
        self.assertEqual(missing, [])


class UsageAndReadmeTest(unittest.TestCase):
    COMMANDS = ("signin", "accounts", "remove-account", "forget-all", "download", "history",
                "stats", "tree", "grid", "duplicates", "new", "edit", "move", "delete", "revert",
                "accept", "reject", "validate", "upload", "report", "export", "import",
                "check-update")

    @staticmethod
    def options(text):
        return set(re.findall(r"--[a-z][a-z0-9-]*", text))

    def run_bare(self, *args):
        return support.run_bare(args)

    def test_help_and_readme_name_every_option_a_command_takes(self):
        profile = tempfile.mkdtemp(prefix="ryxhost_usage_")
        self.addCleanup(shutil.rmtree, profile, True)
        with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
            readme = f.read()
        host_section = readme[readme.index("## The host program"):]
        host_section = host_section[:host_section.index("\n## ", 3)]
        # The reference the README points to names every option.
        self.assertIn("COMMANDS.md", host_section)
        with open(os.path.join(ROOT, "COMMANDS.md"), encoding="utf-8") as f:
            reference = f.read()
        helped = {}
        for command in self.COMMANDS:
            result = self.run_bare(command, "--help")
            self.assertEqual(result.returncode, 0, result.stderr)
            helped[command] = self.options(result.stdout.splitlines()[0])
        # The item commands share one usage line among them.
        items = ("new", "edit", "move", "delete", "revert", "accept", "reject")
        for command in self.COMMANDS:
            with self.subTest(command=command):
                # What the command itself prints on bad arguments.
                refused = self.run_bare("--profile", profile, command, "--no-such-option")
                self.assertEqual(refused.returncode, 2, refused.stderr)
                usage = [line for line in refused.stderr.splitlines()
                         if line.startswith("usage: ")]
                self.assertEqual(len(usage), 1, refused.stderr)
                known = (set().union(*(helped[c] for c in items)) if command in items
                         else helped[command])
                self.assertEqual(self.options(usage[0]) - known, set())
                self.assertEqual(sorted(o for o in helped[command] if o not in reference),
                                 [])
        self.assertIn("ryxhost --help", host_section)
        self.assertIn("ryxhost COMMAND --help", host_section)


if __name__ == "__main__":
    support.main()
