"""ryxhost's commands given what they cannot take, on an account downloaded
from the loopback test service: ids of another kind, texts the service's
XML cannot carry, statistics filters before any statistics and a grid
query that fails, sorting by the grid's column names, endpoints that are no
http(s) URL, the download's tuning values, --help, and remove-account.

Each case checks the exit status, that the one failure line names its
cause in words and stands on its own line, and, where the command refused,
that the account file holds what it held before.

    python3 host_commands_test.py PATH_TO_RYXHOST
"""

import os

import host_test_support as support
from host_test_support import HostCase

LOGIN = "checks@example.com"
PASSWORD = "checks-pw"
CUSTOMER = 1400
# Two campaigns of two ad groups, each with two keywords, a website and a
# text ad, and a negative keyword per campaign.
SHAPE = {"customer_id": CUSTOMER, "login": LOGIN, "password": PASSWORD,
         "info": {"descriptiveName": "Checks shop"},
         "campaigns": 2, "ad_groups": 2, "keywords": 2, "websites": 1, "text_ads": 1,
         "negatives": 1, "criterion_id_base": 700000}
TABLES = ("Campaigns", "AdGroups", "Keywords", "Websites", "Creatives", "KeywordErrWarn",
          "WebsiteErrWarn", "CreativeErrWarn")


class CommandCase(HostCase):
    LOGIN, PASSWORD, CUSTOMER, SHAPE = LOGIN, PASSWORD, CUSTOMER, SHAPE

    def snapshot(self):
        """Every row of the item tables, to compare before and after."""
        return {table: self.query("select * from %s order by rowid" % table)
                for table in TABLES}

    def local_id(self, table, column, value):
        rows = self.query("select localId from %s where %s = ? and state = 1" % (table, column),
                          (value,))
        self.assertEqual(len(rows), 1, (table, value, rows))
        return rows[0][0]

    def assertLinesStandAlone(self, result):
        """No line of standard error carries a failure line glued to its
        end."""
        for line in result.stderr.splitlines():
            self.assertFalse("ryxhost: " in line and not line.startswith("ryxhost: "),
                             result.stderr)

    def assertRefused(self, args, status, texts):
        """|args| exit with |status| after one line naming each of |texts|,
        and leave the account file as it was."""
        before = self.snapshot()
        result = self.run_host(*args)
        self.assertEqual(result.returncode, status, "%s: %s" % (args, result.stderr))
        lines = [l for l in result.stderr.splitlines() if l.startswith("ryxhost: ")]
        self.assertEqual(len(lines), 1, "%s: %s" % (args, result.stderr))
        for text in texts:
            self.assertIn(text, lines[0], args)
        self.assertEqual(result.stdout, "", args)
        self.assertLinesStandAlone(result)
        self.assertEqual(self.snapshot(), before, args)
        return lines[0]

    def grid(self, *args):
        """A --tsv grid's rows as dicts by header."""
        lines = self.ok("grid", *(args + ("--tsv",))).splitlines()
        header = lines[0].split("\t")
        return [dict(zip(header, line.split("\t"))) for line in lines[1:]]


class IdsOfAnotherKind(CommandCase):
    def test_every_command_checks_the_kind_of_the_id(self):
        keyword = self.local_id("Keywords", "text", "kw 1-1-1")
        negative = self.local_id("Keywords", "text", "neg 1-1")
        website = self.local_id("Websites", "url", "site-1-1-1.example")
        group = self.local_id("AdGroups", "name", "ad group 1-2")
        campaign = self.local_id("Campaigns", "name", "campaign 2")
        added = self.ok("new", "negative-website", "--parent", str(campaign),
                        "url=blocked.example").split()
        negative_site = int(added[2])
        a_negative = "is a campaign negative, not an ad group's keyword"
        not_negative = "is not a campaign negative but an ad group's keyword"
        a_negative_site = "is a campaign negative, not an ad group's website"
        not_negative_site = "is not a campaign negative but an ad group's website"
        cases = [
            (("edit", "keyword", str(negative), "cpc=1.00"), a_negative, "negative"),
            (("edit", "negative", str(keyword), "text=oops"), not_negative, "keyword"),
            (("delete", "keyword", str(negative)), a_negative, "negative"),
            (("delete", "negative", str(keyword)), not_negative, "keyword"),
            (("revert", "keyword", str(negative)), a_negative, "negative"),
            (("move", "keyword", str(negative), "--to", str(group)), a_negative, "negative"),
            (("accept", "keyword", str(negative)), a_negative, "negative"),
            (("reject", "negative", str(keyword)), not_negative, "keyword"),
            (("edit", "website", str(negative_site), "cpm=2.00"), a_negative_site,
             "negative-website"),
            (("edit", "negative-website", str(website), "url=x.example"), not_negative_site,
             "website"),
            (("delete", "website", str(negative_site)), a_negative_site, "negative-website"),
            (("delete", "negative-website", str(website)), not_negative_site, "website"),
            (("accept", "negative-website", str(website)), not_negative_site, "website"),
        ]
        for args, why, kind in cases:
            with self.subTest(args=args):
                id_text = args[2]
                self.assertRefused(args, 1, [why, "name it as %s %s" % (kind, id_text)])
        # Each kind's own command still takes its own id.
        self.assertEqual(self.ok("edit", "negative", str(negative), "text=neg fine"),
                         "changed negative %d\n" % negative)
        self.assertEqual(self.ok("delete", "negative-website", str(negative_site)),
                         "deleted negative-website %d, which is gone\n" % negative_site)
        self.assertIn("changed keyword", self.ok("edit", "keyword", str(keyword), "cpc=1.10"))


class TextsTheServiceCannotCarry(CommandCase):
    def test_control_characters_and_bytes_that_are_not_utf8_are_refused(self):
        keyword = self.local_id("Keywords", "text", "kw 1-1-1")
        group = self.local_id("AdGroups", "name", "ad group 1-1")
        campaign = self.local_id("Campaigns", "name", "campaign 1")
        ad = self.local_id("Creatives", "headline", "ad 1-1-1")
        control = "a control character the service's XML cannot carry"
        cases = [
            (("edit", "keyword", str(keyword), "text=bell\x07"), ["text", "U+0007", control]),
            (("edit", "keyword", str(keyword), "text=\x01start"), ["text", "U+0001", control]),
            (("edit", "keyword", str(keyword), "cpc=2.00", "url=http://a.example/\x1b"),
             ["url", "U+001B", control]),
            (("new", "keyword", "--parent", str(group), "text=new\x02one"),
             ["text", "U+0002", control]),
            (("edit", "textad", str(ad), "headline=Sale\x0b"), ["headline", "U+000B", control]),
            (("edit", "campaign", str(campaign), "name=c\x1f"), ["name", "U+001F", control]),
            (("edit", "adgroup", str(group), "name=g\x7fok", "cpc=-x"), ["cpc"]),
            # A Latin-1 byte, as a terminal in another encoding sends it.
            (("edit", "keyword", str(keyword), "text=caf\udce9"),
             ["text", "not UTF-8 text", "byte 4 (0xE9)"]),
            (("edit", "keyword", str(keyword), "comment=caf\udce9"), ["comment", "not UTF-8"]),
        ]
        for args, texts in cases:
            with self.subTest(args=args):
                self.assertRefused(args, 2, texts)
        # Tabs, line breaks and DEL are XML characters; a comment stays local.
        self.ok("edit", "adgroup", str(group), "name=g\x7fok")
        self.ok("edit", "keyword", str(keyword), "comment=note\x01")
        self.ok("edit", "keyword", str(keyword), "text=caf\u00e9 shoes")
        self.assertEqual(self.query("select text from Keywords where localId = ?",
                                    (keyword,)), [("caf\u00e9 shoes",)])

    def test_the_local_checks_flag_such_text_in_a_row_from_elsewhere(self):
        # An older file, or an import, holds what the host now refuses; the
        # next local check of the row flags it as an error.
        cases = [
            # table, lookup column and value, column written, kind, an edit,
            # its validation table and id column, the code
            ("Keywords", "text", "kw 1-1-1", "text", "keyword", "cpc=2.00",
             "KeywordErrWarn", "localKeywordId", 3020),
            ("Websites", "url", "site-1-1-1.example", "destinationUrl", "website", "cpm=2.50",
             "WebsiteErrWarn", "localWebsiteId", 5020),
            ("Creatives", "headline", "ad 1-1-1", "description1", "textad", "status=paused",
             "CreativeErrWarn", "localCreativeId", 4040),
            ("AdGroups", "name", "ad group 2-1", "name", "adgroup", "cpc=0.55",
             "AdGroupErrWarn", "localAdGroupId", 2030),
            ("Campaigns", "name", "campaign 2", "name", "campaign", "budget=12.00",
             "CampaignErrWarn", "localCampaignId", 1030),
        ]
        for table, column, value, written, kind, edit, errwarn, id_column, code in cases:
            with self.subTest(kind=kind):
                local = self.local_id(table, column, value)
                db = support.open_account_file(self.account_file())
                with db:
                    db.execute("update %s set %s = 'from\x01elsewhere' where localId = ?"
                               % (table, written), (local,))
                db.close()
                self.ok("edit", kind, str(local), edit)
                flagged = self.query("select %s from %s where code = ?" % (id_column, errwarn),
                                     (code,))
                self.assertEqual(len(flagged), 1, (kind, flagged))
                # The same edit on a row without such text flags nothing.
                self.assertEqual(self.query("select count(*) from %s where code = ? and %s != ?"
                                            % (errwarn, id_column), (code, flagged[0][0])),
                                 [(0,)])
        shown = [r for r in self.grid("keywords", "--errors") if "elsewhere" in r["text"]]
        self.assertEqual(len(shown), 1, shown)


class StatisticsFiltersAndFailedQueries(CommandCase):
    def test_a_statistics_filter_before_any_statistics_matches_no_row(self):
        cases = [
            ("keywords", ("--filter", "clicks>=10")),
            ("keywords", ("--top", "3", "clicks")),
            ("keywords", ("--bottom", "10%", "cost")),
            ("websites", ("--filter", "impressions>0")),
            ("textads", ("--top", "1", "ctr")),
            ("adgroups", ("--filter", "conversions<=5")),
            ("campaigns", ("--filter", "cost>0", "--filter", "clicks<100")),
        ]
        for tab, options in cases:
            with self.subTest(tab=tab, options=options):
                result = self.run_host("grid", tab, *options)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertNotIn("Query error", result.stderr)
                self.assertEqual(result.stdout, "no %s\n" % tab)
        # The same grids without the filter have rows.
        self.assertEqual(len(self.grid("keywords")), 8)

    def test_a_failed_grid_query_fails_the_command(self):
        db = support.open_account_file(self.account_file())
        with db:
            db.execute("drop table AdGroups")
        db.close()
        result = self.run_host("grid", "keywords")
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertIn("Query error in MultiColumnStrategyKeyword::RunQuery", result.stderr)
        lines = [l for l in result.stderr.splitlines() if l.startswith("ryxhost: ")]
        self.assertEqual(len(lines), 1, result.stderr)
        self.assertIn("cannot show the grid: The account's store could not be read or written",
                      lines[0])
        self.assertNotIn("no keywords", result.stdout)
        self.assertLinesStandAlone(result)


class SortByColumnNames(CommandCase):
    def test_sort_takes_the_grids_column_names(self):
        cases = [
            ("keywords", "text", "text", False),
            ("keywords", "text:desc", "text", True),
            ("keywords", "k_text:asc", "text", False),
            ("keywords", "adgroupname:desc,text", "adgroupname", True),
            ("websites", "site:desc", "site", True),
            ("textads", "headline:desc", "headline", True),
            ("negatives", "text:desc", "text", True),
            ("adgroups", "name:desc", "name", True),
            ("campaigns", "name:desc", "name", True),
        ]
        for tab, sort, column, descending in cases:
            with self.subTest(tab=tab, sort=sort):
                shown = [r[column] for r in self.grid(tab, "--sort", sort)]
                self.assertGreater(len(shown), 1)
                self.assertEqual(shown, sorted(shown, reverse=descending))
        texts = [(r["adgroupname"], r["text"]) for r in
                 self.grid("keywords", "--sort", "adgroupname:desc,text:desc")]
        self.assertEqual(texts, sorted(texts, reverse=True))

    def test_what_cannot_be_sorted_by_is_refused_with_what_can(self):
        cases = [
            (("grid", "keywords", "--sort", "bogus"),
             ["cannot sort the keywords grid by bogus", "it sorts by: ", " text "]),
            (("grid", "keywords", "--sort", "k.text:desc"),
             ["cannot sort the keywords grid by k.text"]),
            (("grid", "keywords", "--sort", "validation"),
             ["cannot sort the keywords grid by validation"]),
            (("grid", "campaigns", "--sort", "text"), ["cannot sort the campaigns grid by text",
                                                       "dailybudget"]),
            (("grid", "keywords", "--sort", "text:sideways"), ["bad sort direction"]),
            (("grid", "keywords", "--sort", "clicks:desc"),
             ["cannot sort by clicks before any statistics", "run stats first"]),
            (("duplicates", "--sort", "cost"), ["cannot sort by cost before any statistics"]),
        ]
        for args, texts in cases:
            with self.subTest(args=args):
                self.assertRefused(args, 2, texts)


class Endpoints(CommandCase):
    DOWNLOAD = False

    def test_an_endpoint_that_is_no_http_url_is_refused_before_any_store_is_made(self):
        for endpoint in ("ftp://x", "http://", "https://:443", "http://a b", "file:///etc",
                         "http://host:0", "http://host:99999", "mailto:x@example.com"):
            with self.subTest(endpoint=endpoint):
                result = support.run_host(self.profile, ["accounts"], endpoint=endpoint)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertTrue(result.stderr.startswith(
                    "ryxhost: the endpoint %s is not an http:// or https:// URL\n" % endpoint),
                    result.stderr)
                self.assertEqual(os.listdir(self.profile), [])
        # A bare name is a host for http://, as the component takes it.
        for endpoint in ("notaurl", "http://[::1]:8080/api", "https://ads.example:8443"):
            with self.subTest(endpoint=endpoint):
                result = support.run_host(self.profile, ["accounts"], endpoint=endpoint)
                self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("notaurl.db", os.listdir(self.profile))

    def test_a_main_file_made_for_a_failed_first_sign_in_is_removed(self):
        port_file = "127.0.0.1_%d.db" % self.server.port
        wrong = self.run_host("signin", LOGIN, password="wrong")
        self.assertEqual(wrong.returncode, 1, wrong.stderr)
        self.assertIn("sign-in failed", wrong.stderr)
        self.assertNotIn(port_file, os.listdir(self.profile))
        # Nothing listens there.
        nobody = support.run_host(self.profile, ["download", "--login", LOGIN],
                                  endpoint="http://127.0.0.1:9", password=PASSWORD)
        self.assertEqual(nobody.returncode, 1, nobody.stderr)
        self.assertNotIn("127.0.0.1_9.db", os.listdir(self.profile))
        # A sign-in that works keeps it, and a later failure leaves it alone.
        self.ok("signin", LOGIN)
        self.assertIn(port_file, os.listdir(self.profile))
        self.assertEqual(self.run_host("signin", LOGIN, password="wrong").returncode, 1)
        self.assertIn(port_file, os.listdir(self.profile))


class DownloadTuning(CommandCase):
    DOWNLOAD = False

    def test_thread_and_ad_group_counts(self):
        cases = [
            (("--dlthreads", "abc"), "--dlthreads takes a whole number, not abc"),
            (("--dlthreads", "2x"), "--dlthreads takes a whole number, not 2x"),
            (("--dladgroups", ""), "--dladgroups takes a whole number, not "),
            (("--dladgroups", "1.5"), "--dladgroups takes a whole number, not 1.5"),
            (("--dlthreads", "33"), "--dlthreads takes at most 32 threads, not 33"),
            (("--dlthreads", "99999999999"), "--dlthreads takes a whole number"),
        ]
        for options, text in cases:
            with self.subTest(options=options):
                result = self.run_host("download", "--login", LOGIN, *options)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertTrue(result.stderr.startswith("ryxhost: %s" % text), result.stderr)
                self.assertEqual(os.listdir(self.profile), [])
        # Below 1: the defaults.
        self.ok("download", "--login", LOGIN, "--dlthreads", "0", "--dladgroups", "-3")
        self.assertEqual(len(self.query("select * from Keywords where state = 1")), 8 + 2)
        self.ok("download", "--refresh", "--dlthreads", "32", "--dladgroups", "1")


class Help(CommandCase):
    DOWNLOAD = False
    COMMANDS = ("signin", "accounts", "remove-account", "forget-all", "download", "history",
                "stats", "tree", "grid", "duplicates", "new", "edit", "move", "delete", "revert",
                "accept", "reject", "validate", "upload", "report", "export", "import",
                "check-update")

    def run_bare(self, *args):
        return support.run_bare(args)

    def test_help_of_the_program_and_of_each_command(self):
        whole = self.run_bare("--help")
        self.assertEqual((whole.returncode, whole.stderr), (0, ""))
        self.assertTrue(whole.stdout.startswith("usage: ryxhost --profile DIR\n"))
        for command in self.COMMANDS:
            self.assertIn("\n  %s" % command, whole.stdout)
        for options in (("--profile", self.profile, "--help"),
                        ("--profile", self.profile, "--endpoint", self.endpoint, "--help")):
            result = self.run_bare(*options)
            self.assertEqual((result.returncode, result.stdout), (0, whole.stdout))
        for command in self.COMMANDS:
            for args in ((command, "--help"),
                         ("--profile", self.profile, "--endpoint", self.endpoint, command,
                          "--help")):
                with self.subTest(args=args):
                    result = self.run_bare(*args)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(result.stderr, "")
                    self.assertTrue(result.stdout.startswith("usage: ryxhost --profile DIR"),
                                    result.stdout)
                    self.assertIn(" %s" % command, result.stdout.splitlines()[0])
        self.assertIn("--sort COLUMN", self.run_bare("grid", "--help").stdout)
        self.assertIn("--yes", self.run_bare("remove-account", "--help").stdout)
        self.assertIn("5 threads and 20 ad groups", self.run_bare("download", "--help").stdout)
        unknown = self.run_bare("bogus", "--help")
        self.assertEqual(unknown.returncode, 2)
        self.assertTrue(unknown.stderr.startswith("ryxhost: unknown command bogus\n"))
        # Nothing ran: no store was made.
        self.assertEqual(os.listdir(self.profile), [])


class RemoveAccount(CommandCase):
    def test_remove_account_asks_as_forget_all_does(self):
        keyword = self.local_id("Keywords", "text", "kw 1-1-1")
        self.ok("edit", "keyword", str(keyword), "cpc=3.00")  # an unposted change
        login_id = self.ok("accounts", "--tsv").splitlines()[1].split("\t")[0]
        cases = [
            (("remove-account", login_id), 1, "remove-account asks for confirmation: give --yes"),
            (("remove-account", LOGIN.upper()), 1, "asks for confirmation"),
            (("remove-account", "--account", LOGIN), 1, "asks for confirmation"),
            (("remove-account", "nobody@example.com", "--yes"), 1,
             "no stored account is nobody@example.com"),
            (("remove-account",), 2, "needs one account"),
            (("remove-account", login_id, LOGIN, "--yes"), 2, "needs one account"),
        ]
        for args, status, text in cases:
            with self.subTest(args=args):
                self.assertRefused(args, status, [text])
        self.assertEqual(len(self.ok("accounts", "--tsv").splitlines()), 2)
        # On a terminal it asks, naming the account; only y removes it.
        for answer in ("n", "", "no", " y"):
            with self.subTest(answer=answer):
                before = self.snapshot()
                result, shown = support.run_host_on_terminal(
                    self.profile, ["remove-account", LOGIN], answer, endpoint=self.endpoint)
                # The unsent work is counted, as a full download counts it.
                self.assertIn("Forget the account Checks shop (%s) and its file, with 1 "
                              "unposted change that would be lost? [y/N] " % LOGIN, shown)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertEqual(result.stderr, "ryxhost: nothing removed\n")
                self.assertEqual(self.snapshot(), before)
        result, shown = support.run_host_on_terminal(
            self.profile, ["forget-all"], "n", endpoint=self.endpoint)
        self.assertIn("Forget every account and its files? [y/N] ", shown)
        self.assertEqual((result.returncode, result.stderr), (1, "ryxhost: nothing forgotten\n"))
        self.assertEqual(len(self.ok("accounts", "--tsv").splitlines()), 2)
        result, shown = support.run_host_on_terminal(
            self.profile, ["remove-account", LOGIN], "y", endpoint=self.endpoint)
        self.assertEqual((result.returncode, result.stdout), (0, "removed: Checks shop\n"),
                         result.stderr)
        self.assertEqual(self.ok("accounts"), "no accounts\n")
        # --yes asks nothing.
        self.ok_in(self.profile, "download", "--login", LOGIN)
        self.assertEqual(self.ok("remove-account", LOGIN, "--yes"), "removed: Checks shop\n")
        self.assertEqual(self.ok("accounts"), "no accounts\n")


if __name__ == "__main__":
    support.main()
