"""What ryxhost reads and writes at its edges, on accounts downloaded from
the loopback test service: service texts holding control characters and
right-to-left text on the terminal's table and in --tsv cells, comments
shown, money finer than the currency's unit and absurd amounts refused
with the store left as it was, the messages of a profile without accounts
for the endpoint, the counts of the change history and the summaries, and
standard output that a reader closed or a full disk refused.

    python3 host_io_test.py PATH_TO_RYXHOST
"""

import os
import re
import sqlite3
import subprocess
import time

import host_test_support as support
from host_test_support import HostCase

LOGIN = "io@example.com"
PASSWORD = "io-pw"
CUSTOMER = 4100
YEN_LOGIN = "yen@example.com"
YEN_CUSTOMER = 4101

# Texts as the service sends them: escapes that would retitle and clear a
# terminal, the characters a --tsv line is made of, right-to-left text.
HOSTILE = "kw\x1b]0;owned\x07\x1b[2J"
LAYOUT = "a\tb\nc\\d"
C1 = "x\u009bq"
HEBREW = "\u05e9\u05dc\u05d5\u05dd"
CAMPAIGN = "Camp\x1b[31m"
NEGATIVE = "repair\x1b"
TEXTS = [HOSTILE, LAYOUT, C1, HEBREW]
RLE, PDF = "\u202b", "\u202c"


def keyword(ad_group, criterion_id, text, cpc=None):
    item = {"xsi:type": "Keyword", "criterionType": "Keyword", "adGroupId": ad_group,
            "id": criterion_id, "status": "Normal", "type": "Broad", "text": text}
    if cpc:
        item["maxCpc"] = cpc
    return item


def account(customer, login, currency, campaign_name, name):
    return {"customer_id": customer, "login": login, "password": PASSWORD,
            "info": {"currencyCode": currency, "descriptiveName": name},
            "campaigns": [{"id": customer * 10, "name": campaign_name, "status": "Active",
                           "dailyBudget": 5000000, "startDay": "2024-01-01",
                           "geoTargeting": {"countries": ["DE"]},
                           "languageTargeting": {"languages": ["de"]},
                           "networkTargeting": {"networkTypes": ["ZorvanSearch"]}}],
            "ad_groups": [{"campaignId": customer * 10, "id": customer * 10 + 1, "name": "AG",
                           "status": "Enabled", "maxCpc": 700000}],
            "criteria": [keyword(customer * 10 + 1, 3000000000 + customer * 10 + n, text)
                         for n, text in enumerate(TEXTS)],
            "creatives": [{"adGroupId": customer * 10 + 1, "id": customer * 10 + 2,
                           "headline": "Shoes", "description1": "Good.",
                           "description2": "Cheap.", "displayUrl": "shop.example",
                           "destinationUrl": "http://shop.example/", "disapproved": False,
                           "status": "Enabled"}],
            "campaign_negatives": [{"campaignId": customer * 10, "criteria": [
                {"xsi:type": "Keyword", "criterionType": "Keyword", "adGroupId": 0,
                 "id": 3000009000 + customer, "negative": True, "type": "Broad",
                 "text": NEGATIVE}]}]}


# The account's name comes from the service too.
YEN_NAME = "Yen\x1b]0;owned\x07"
SEED = {"next_id": 900000,
        "accounts": [account(CUSTOMER, LOGIN, "EUR", CAMPAIGN, "IO EUR"),
                     account(YEN_CUSTOMER, YEN_LOGIN, "JPY", "Yen", YEN_NAME)]}

CONTROL = re.compile("[\x00-\x08\x0b-\x1f\x7f\u0080-\u009f]")
TSV_ESCAPE = re.compile(r"\\(\\|t|n|r|x[0-9A-F]{2}|u00[89][0-9A-F])")


def tsv_text(cell):
    """The stored text a --tsv cell stands for, its escapes read back."""
    def one(match):
        code = match.group(1)
        simple = {"\\": "\\", "t": "\t", "n": "\n", "r": "\r"}
        return simple[code] if code in simple else chr(int(code[1:], 16))
    return TSV_ESCAPE.sub(one, cell)


def dump(path):
    """Every row of the SQLite file at |path|, for comparing before and
    after a refusal; None when there is no such file."""
    if not os.path.exists(path):
        return None
    db = support.open_account_file(path)
    try:
        return list(db.iterdump())
    finally:
        db.close()


class IoCase(HostCase):
    LOGIN, PASSWORD, CUSTOMER, SEED = LOGIN, PASSWORD, CUSTOMER, SEED

    def ids_of(self, table, where="1"):
        return [r[0] for r in self.query("select localId from %s where state = 1 and %s "
                                         "order by localId" % (table, where))]

    def keyword_id(self, text):
        return self.query("select localId from keywords where text = ? and negative = 0",
                          (text,))[0][0]

    def snapshot(self, profile):
        """The names of |profile|'s files and every row of its store files."""
        names = sorted(os.listdir(profile))
        return names, [dump(os.path.join(profile, name)) for name in names
                       if name.endswith(".db")]


class TextOutputTest(IoCase):
    def test_service_texts_never_reach_the_terminal_or_a_cell_raw(self):
        comment = "note\x1b[2J\tend\\"
        self.ok("edit", "keyword", str(self.keyword_id(HOSTILE)), "comment=" + comment)
        stored = {r[0] for r in self.query("select text from keywords")}
        self.assertTrue(set(TEXTS) <= stored, stored)
        cases = [
            (("grid", "keywords", "--columns", "text,comment"), TEXTS + [comment]),
            (("grid", "keywords", "--comments"), [comment]),
            (("grid", "campaigns", "--columns", "name"), [CAMPAIGN]),
            (("grid", "negatives", "--columns", "text"), [NEGATIVE]),
            (("tree",), [CAMPAIGN]),
        ]
        for args, texts in cases:
            for tsv in (False, True):
                with self.subTest(args=args, tsv=tsv):
                    out = self.ok(*(args + (("--tsv",) if tsv else ())))
                    lines = out.split("\n")
                    self.assertEqual(lines[-1], "")
                    for line in lines[:-1]:
                        self.assertNotRegex(line, CONTROL)
                    if not tsv:
                        self.assertNotIn("\t", out)
                        # The table keeps the grid's display text.
                        if HEBREW in texts:
                            self.assertIn(RLE + HEBREW + PDF, out)
                        continue
                    rows = [line.split("\t") for line in lines[:-1]]
                    self.assertEqual({len(row) for row in rows}, {len(rows[0])}, out)
                    cells = {tsv_text(cell) for row in rows for cell in row}
                    for text in texts:
                        self.assertIn(text, cells)
                    self.assertNotIn(RLE, out)
                    self.assertNotIn(PDF, out)

    def test_terminal_escapes(self):
        out = self.ok("grid", "keywords", "--columns", "text")
        for shown in ("kw\\x1B]0;owned\\x07\\x1B[2J", "a\\tb\\nc\\d", "x\\u009Bq"):
            self.assertIn(shown, out)


class MoneyAndRefusalsTest(IoCase):
    def test_refusals_leave_the_store_as_it_was(self):
        keyword_id = str(self.keyword_id(HOSTILE))
        campaign = str(self.ids_of("campaigns")[0])
        ad_group = str(self.ids_of("adgroups")[0])
        yen = self.new_profile(download=False)
        self.assertEqual(self.ok_in(yen, "download", "--login", YEN_LOGIN),
                         "downloaded Yen\\x1B]0;owned\\x07: 1 campaign, 1 ad group, 4 keywords, "
                         "0 websites, 1 text ad, 1 negative\n")
        self.assertIn("Yen\\x1B]0;owned\\x07", self.ok_in(yen, "accounts"))
        yen_file = os.path.join(yen, "%s_%d.db" % (self.store_stem(), YEN_CUSTOMER))
        db = support.open_account_file(yen_file)
        yen_keyword = str(db.execute("select localId from keywords where text = ?",
                                     (HOSTILE,)).fetchone()[0])
        db.close()
        cases = [
            (("edit", "keyword", keyword_id, "cpc=1.255"), "cpc=1.255 is finer than the "
             "smallest unit of the account's currency EUR, 0.01: give at most 2 decimals"),
            (("edit", "keyword", keyword_id, "cpc=0.001"), "cpc=0.001 is finer"),
            (("new", "keyword", "--parent", ad_group, "text=new", "cpc=0.005"),
             "cpc=0.005 is finer"),
            (("edit", "adgroup", ad_group, "content-cpc=0.101"), "content-cpc=0.101 is finer"),
            (("edit", "campaign", campaign, "budget=12.3456"), "budget=12.3456 is finer"),
            (("edit", "keyword", keyword_id, "cpc=99999999"),
             "cpc=99999999 is more than a bid can be"),
            (("edit", "keyword", keyword_id, "cpc=1000000.01"), "is more than a bid can be"),
            (("edit", "campaign", campaign, "budget=1000000001"),
             "is more than a budget can be"),
            (("--resources", os.path.join(self.profile, "missing"), "grid", "keywords"),
             "is not a folder"),
            (("--resources", self.account_file(), "grid", "keywords"), "is not a folder"),
            (("upload", "--updatebatchsize", "many"), "--updatebatchsize takes a whole number"),
        ]
        yen_cases = [
            (("edit", "keyword", yen_keyword, "cpc=1.5"),
             "smallest unit of the account's currency JPY, 1: give a whole amount"),
            (("edit", "keyword", yen_keyword, "cpc=0.01"), "give a whole amount"),
        ]
        for profile, table in ((self.profile, cases), (yen, yen_cases)):
            for args, text in table:
                with self.subTest(args=args):
                    before = self.snapshot(profile)
                    self.assertFailedWith(self.run_in(profile, *args), text, status=2)
                    self.assertEqual(self.snapshot(profile), before)
        # The amounts at the unit and at the bounds are taken.
        for profile, args in ((self.profile, ("edit", "keyword", keyword_id, "cpc=1.25")),
                              (yen, ("edit", "keyword", yen_keyword, "cpc=150")),
                              (self.profile, ("edit", "campaign", campaign, "budget=1000000000")),
                              (self.profile, ("edit", "adgroup", ad_group, "cpc=1000000"))):
            self.ok_in(profile, *args)
        self.assertIn("1.25", self.ok("grid", "keywords", "--columns", "text,maxcpc"))
        self.assertIn("150", self.ok_in(yen, "grid", "keywords", "--columns", "text,maxcpc"))

    def test_update_batch_size_zero_is_the_default(self):
        self.assertIn("a value below 1 (0) means the default, 2500",
                      self.ok("upload", "--help"))
        for text in (LAYOUT, HEBREW):
            self.ok("edit", "keyword", str(self.keyword_id(text)), "cpc=2.00")
        self.server.control("POST", "/requests/clear", {})
        self.ok("upload", "--updatebatchsize", "0")
        updates = [r for r in self.server.control("GET", "/requests")
                   if r.get("operation") == "updateCriteria"]
        self.assertEqual(len(updates), 1, updates)


class CampaignChecksTest(IoCase):
    def test_new_campaign_names_the_fields_that_clear_its_codes(self):
        out = self.ok("new", "campaign", "name=Fresh", "budget=5", "start=today")
        campaign = re.match(r"added campaign (\d+)\n", out).group(1)
        self.assertIn("the local checks flag campaign %s: " % campaign, out)
        self.assertIn("1016 The campaign runs on no network. [set search=own or "
                      "search=network, or content=yes]", out)
        self.assertIn("1017 The campaign targets China. [set countries=", out)

        def errors():
            # The grid lists only the rows that the checks flag.
            rows = self.ok("grid", "campaigns", "--columns", "name", "--errors",
                           "--tsv").splitlines()
            name = rows[0].split("\t").index("name")
            return {r.split("\t")[name]: r.split("\t")[-1] for r in rows[1:]}
        self.assertIn("[set search=own or search=network, or content=yes]", errors()["Fresh"])
        self.assertIn("[set countries=", errors()["Fresh"])
        # The fields named do clear them.
        self.ok("edit", "campaign", campaign, "search=own")
        self.assertNotIn("1016", errors()["Fresh"])
        self.assertIn("1017", errors()["Fresh"])
        self.ok("edit", "campaign", campaign, "countries=DE")
        self.assertNotIn("Fresh", errors())
        self.assertIn("Fresh", self.ok("grid", "campaigns", "--columns", "name"))


class MessagesTest(IoCase):
    DOWNLOAD = False

    def test_summaries_count_every_kind_stored(self):
        result = self.run_host("download", "--login", LOGIN)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, "downloaded IO EUR: 1 campaign, 1 ad group, 4 keywords, "
                                        "0 websites, 1 text ad, 1 negative\n")
        # No line of the library's own on a first download.
        self.assertEqual(result.stderr, "")
        self.assertEqual(self.ok("download", "--refresh"),
                         "refreshed IO EUR: 1 campaign, 1 ad group, 4 keywords, 0 websites, "
                         "1 text ad, 1 negative; no updates\n")

    def test_a_profile_without_accounts_for_the_endpoint_says_where_they_are(self):
        way_out = "no account is stored: download one with download --login LOGIN"
        for args in (("download",), ("grid", "keywords"), ("history",),
                     ("tree", "--account", LOGIN)):
            with self.subTest(args=args):
                self.assertFailedWith(self.run_host(*args), way_out, status=1)
        self.assertEqual(self.ok("accounts"), "no accounts\n")
        self.ok("signin", LOGIN)
        self.assertFailedWith(self.run_host("download"), way_out, status=1)
        self.ok("download", "--login", LOGIN)
        elsewhere = ("the profile holds accounts for 127.0.0.1:%d (1 account): give --endpoint"
                     % self.server.port)
        # The default endpoint's store, and one of another address, hold none.
        for endpoint in (None, "http://127.0.0.1:9"):
            with self.subTest(endpoint=endpoint):
                self.assertFailedWith(self.run_host("grid", "keywords", endpoint=endpoint),
                                      elsewhere, status=1)
                self.assertEqual(self.ok("accounts", endpoint=endpoint),
                                 "no accounts for this endpoint; " + elsewhere + "\n")

    def test_history_counts_updates_and_conflicts(self):
        self.ok("download", "--login", LOGIN)
        first, second = (3000000000 + CUSTOMER * 10, 3000000000 + CUSTOMER * 10 + 1)
        ad_group = CUSTOMER * 10 + 1
        self.ok("edit", "keyword", str(self.keyword_id(LAYOUT)), "cpc=1.50")
        self.server.control("POST", "/mutate", {"customer_id": CUSTOMER, "changes": [
            {"kind": "criterion", "op": "update", "adGroupId": ad_group, "id": first,
             "set": {"maxCpc": 3000000}},
            {"kind": "criterion", "op": "update", "adGroupId": ad_group, "id": second,
             "set": {"maxCpc": 4000000}},
            {"kind": "ad_group", "op": "update", "id": ad_group, "set": {"name": "Renamed"}}]})
        self.assertEqual(self.ok("history"),
                         "change history of IO EUR: 3 updates (1 conflict with a local change): "
                         "see them with grid keywords --updates, grid adgroups --updates\n")
        updates = self.ok("grid", "keywords", "--updates", "--tsv").splitlines()
        self.assertEqual(len(updates), 3, updates)
        self.assertEqual(self.ok("history"), "change history of IO EUR: no updates\n")


class ClosedOutputTest(HostCase):
    LOGIN, PASSWORD = "pipes@example.com", "pipes-pw"
    CUSTOMER = 4102
    # A listing well beyond a pipe's buffer.
    SHAPE = {"customer_id": 4102, "login": "pipes@example.com", "password": "pipes-pw",
             "campaigns": 1, "ad_groups": 4, "keywords": 1000, "websites": 0, "text_ads": 1,
             "negatives": 0}
    COMMANDS = (("grid", "keywords", "--tsv"), ("grid", "keywords"), ("tree",),
                ("report",), ("accounts", "--tsv"))

    def run_into(self, args, stdout, deadline=120):
        command, environment = support.host_command(self.profile, args, self.endpoint,
                                                    self.PASSWORD)
        host = subprocess.Popen(command, env=environment, stdin=subprocess.DEVNULL,
                                stdout=stdout, stderr=subprocess.PIPE, start_new_session=True)
        try:
            _, err = host.communicate(timeout=deadline)
        finally:
            if host.poll() is None:
                host.kill()
                host.wait()
        return host.returncode, err.decode()

    def test_a_closed_pipe_ends_the_command_quietly(self):
        for args in self.COMMANDS:
            with self.subTest(args=args):
                read_end, write_end = os.pipe()
                os.close(read_end)
                try:
                    status, err = self.run_into(args, write_end)
                finally:
                    os.close(write_end)
                self.assertEqual((status, err), (141, ""))

    def test_a_reader_that_has_seen_enough_ends_the_listing(self):
        command, environment = support.host_command(
            self.profile, ("grid", "keywords", "--tsv"), self.endpoint, self.PASSWORD)
        host = subprocess.Popen(command, env=environment, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                start_new_session=True)
        try:
            header = host.stdout.readline()
            host.stdout.close()
            status = host.wait(timeout=120)
            err = host.stderr.read().decode()
        finally:
            if host.poll() is None:
                host.kill()
                host.wait()
            host.stderr.close()
        self.assertTrue(header.startswith(b"id\t"), header)
        self.assertEqual((status, err), (141, ""))

    def test_a_full_disk_fails_with_its_cause(self):
        if not os.path.exists("/dev/full"):
            self.skipTest("this machine has no /dev/full")
        for args in self.COMMANDS + (("history",),):
            with self.subTest(args=args):
                with open("/dev/full", "wb") as full:
                    status, err = self.run_into(args, full)
                self.assertEqual(status, 1, err)
                self.assertEqual(err, "ryxhost: write error: No space left on device\n")


if __name__ == "__main__":
    support.main()
