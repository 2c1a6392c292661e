"""ryxhost's export and import commands on a stored account.

    python3 exchange_commands_test.py PATH_TO_RYXHOST

The account's rows are written straight into its file, as a download
would have left them; the files the commands write are read back with
unzip, xmllint and iconv.
"""

import os
import shutil
import sqlite3
import subprocess
import zipfile

import host_test_support as support
from host_test_support import HostCase

NORMAL = 1
PROPOSAL_STATES = (13, 14, 15, 16, 17)

# What the fixture's whole account counts, and what its campaign 2 does.
ALL_ITEMS = ("campaigns 2, ad groups 3, text ads 0, keywords 4, negative keywords 0, "
             "websites 0, negative websites 0")
CAMPAIGN_2_ITEMS = ("campaigns 1, ad groups 1, text ads 0, keywords 1, negative keywords 0, "
                    "websites 0, negative websites 0")


class ExchangeCommandsTest(HostCase):
    # The account is stored straight into the profile, never downloaded.
    CUSTOMER = 1000
    DOWNLOAD = False

    def setUp(self):
        super().setUp()
        self.login_id, self.account_id = self.store_account(self.CUSTOMER, "shop@example.com",
                                                            last_download=1718452800)
        self.fill_account()

    def run_host_on_terminal(self, *args):
        """Runs the host with standard error on a terminal of its own; gives
        the exit status, standard output and the lines drawn on the terminal
        as they stand once redrawn."""
        status, out, drawn = support.run_with_errors_on_terminal(self.profile, args,
                                                                 endpoint=self.endpoint)
        text = drawn.replace("\r\n", "\n")
        lines = [line.split("\r")[-1] for line in text.split("\n") if line]
        return status, out, lines

    def path(self, name):
        return os.path.join(self.profile, name)

    def copy_profile(self):
        """A second copy of the whole profile, as another user of the account
        would hold it; removed with the first."""
        copy = os.path.join(self.profile, "copy")
        shutil.copytree(self.profile, copy)
        return copy

    def add_text_ads(self):
        db = support.open_account_file(self.account_file())
        with db:
            for local_id, ad_group, headline, status in ((201, 11, "Red shoes on sale", 0),
                                                         (202, 11, "Old red shoes", 1),
                                                         (203, 21, "Tall boots", 0)):
                db.execute("insert into Creatives (localId, creativeId, localAdGroupId, "
                           "adGroupId, deleted, disapproved, headline, description1, "
                           "description2, displayUrl, destinationUrl, state, exemptionRequest) "
                           "values (?, ?, ?, ?, ?, 0, ?, 'One', 'Two', 'shop.example', "
                           "'https://shop.example/', ?, '')",
                           (local_id, 7000 + local_id, ad_group, 1000 + ad_group, status,
                            headline, NORMAL))
        db.close()

    def rows(self, profile=None):
        """The item rows of a copy by their service ids, without the local
        ids, which two copies may number apart."""
        db = support.open_account_file(self.account_file(profile))
        queries = {
            "campaigns": "select campaignId, name, dailyBudget, status, state from Campaigns",
            "ad groups": "select adGroupId, campaignId, name, maxCpc, status, state from AdGroups",
            "text ads": "select creativeId, adGroupId, headline, deleted, state from Creatives",
            "keywords": "select keywordId, adGroupId, text, state from Keywords",
        }
        rows = {kind: sorted(db.execute(sql).fetchall()) for kind, sql in queries.items()}
        db.close()
        return rows

    def write_preferences(self, profile, **values):
        with open(os.path.join(profile, "prefs.txt"), "w") as prefs:
            for name, value in values.items():
                prefs.write("application.settings.%s=%s\n" % (name, value))

    def fill_account(self):
        # Opening the account makes its file; an export of the empty account
        # does that.
        first = self.run_host("export", "archive", self.path("empty.zip"))
        self.assertEqual(first.returncode, 0, first.stderr)
        db = support.open_account_file(self.account_file())
        with db:
            for local_id, name in ((1, "Shoes"), (2, "Boots")):
                db.execute("insert into Campaigns (localId, campaignId, name, dailyBudget, "
                           "startDate, endDate, optInContent, optInSearch, status, state, "
                           "languages, countries, complexGeoTarget, enableContentBids, "
                           "targeting) values (?, ?, ?, 5000000, 20240101, 20371231, 1, 1, 0, ?, "
                           "'', '', 0, 0, 0)", (local_id, 100 + local_id, name, NORMAL))
            for local_id, campaign, name in ((11, 1, "Red"), (12, 1, "Blue"), (21, 2, "Tall")):
                db.execute("insert into AdGroups (localId, adGroupId, localCampaignId, "
                           "campaignId, maxCpc, maxCpm, name, status, state, maxContentCpc) "
                           "values (?, ?, ?, ?, 1230000, 0, ?, 0, ?, 0)",
                           (local_id, 1000 + local_id, campaign, 100 + campaign, name, NORMAL))
            keywords = ((101, 11, "red shoes"), (102, 11, "crimson, shoes"),
                        (103, 12, "blue shoes"), (104, 21, "tall boots"))
            # An ad group's keyword has no campaign of its own.
            for local_id, ad_group, text in keywords:
                db.execute("insert into Keywords (localId, keywordId, localAdGroupId, adGroupId, "
                           "localCampaignId, campaignId, destinationUrl, maxCpc, matchType, "
                           "negative, paused, status, text, state, exemptionRequest, minCpc) "
                           "values (?, ?, ?, ?, -1, -1, '', 0, 0, 0, 0, 0, ?, ?, '', 0)",
                           (local_id, 5000 + local_id, ad_group, 1000 + ad_group, text, NORMAL))
        db.close()

    def proposals_by_state(self):
        db = support.open_account_file(self.account_file())
        counts = dict.fromkeys(PROPOSAL_STATES, 0)
        for table in ("Campaigns", "AdGroups", "Keywords", "Websites", "Creatives"):
            for state, count in db.execute("select state, count(*) from %s group by state"
                                           % table):
                if state in counts:
                    counts[state] += count
        db.close()
        return counts

    def proposals(self):
        db = support.open_account_file(self.account_file())
        count = sum(db.execute("select count(*) from %s where state >= 10" % table).fetchone()[0]
                    for table in ("Campaigns", "AdGroups", "Keywords", "Websites", "Creatives"))
        db.close()
        return count

    def data_xml(self, zip_path):
        self.assertEqual(subprocess.run(["unzip", "-tq", zip_path], capture_output=True)
                         .returncode, 0)
        xml = self.path("data.xml")
        with zipfile.ZipFile(zip_path) as archive:
            self.assertIsNone(archive.testzip())
            self.assertEqual(archive.namelist(), ["data.xml"])
            with open(xml, "wb") as out:
                out.write(archive.read("data.xml"))
        lint = subprocess.run(["xmllint", "--noout", xml], capture_output=True, text=True)
        self.assertEqual(lint.returncode, 0, lint.stderr)
        with open(xml, encoding="utf-8") as data:
            return data.read()

    def test_exports_read_back_by_other_tools(self):
        archive = self.run_host("export", "archive", self.path("all.zip"))
        self.assertEqual(archive.returncode, 0, archive.stderr)
        self.assertRegex(archive.stdout, r"^exported archive to .*all\.zip \(\d+ bytes\)\n"
                         r"items written: %s\n$" % ALL_ITEMS)
        # Off a terminal nothing is drawn.
        self.assertEqual(archive.stderr, "")
        xml = self.data_xml(self.path("all.zip"))
        for name in ("Shoes", "Boots", "Red", "Blue", "Tall", "red shoes", "tall boots"):
            self.assertIn(">%s<" % name, xml)

        # One campaign, then one ad group of it.
        cases = ((["--campaign", "2"], ["Boots", "Tall"], ["Shoes", "Red"], CAMPAIGN_2_ITEMS),
                 (["--campaign", "1", "--adgroup", "12"], ["Shoes", "Blue", "blue shoes"],
                  ["Red", "red shoes", "Boots"],
                  "campaigns 1, ad groups 1, text ads 0, keywords 1, negative keywords 0, "
                  "websites 0, negative websites 0"))
        for options, present, absent, items in cases:
            with self.subTest(options=options):
                result = self.run_host("export", "archive", self.path("part.zip"), *options)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout.splitlines()[1], "items written: " + items)
                xml = self.data_xml(self.path("part.zip"))
                for name in present:
                    self.assertIn(">%s<" % name, xml)
                for name in absent:
                    self.assertNotIn(">%s<" % name, xml)

        sheet = self.run_host("export", "bulksheet", self.path("sheet.txt"))
        self.assertEqual(sheet.returncode, 0, sheet.stderr)
        self.assertEqual(sheet.stdout.splitlines()[1], "items written: " + ALL_ITEMS)
        with open(self.path("sheet.txt"), "rb") as data:
            raw = data.read()
        self.assertEqual(raw[:2], b"\xff\xfe")
        text = subprocess.run(["iconv", "-f", "UTF-16", "-t", "UTF-8", self.path("sheet.txt")],
                              capture_output=True, check=True).stdout.decode("utf-8")
        lines = text.split("\n")
        self.assertTrue(lines[0].startswith("Campaign\tCampaign Daily Budget\tAd Group"))
        self.assertIn("Shoes\t\tRed\t\t\t\t\"crimson, shoes\"\t\tBroad" + "\t" * 10 + "Active",
                      lines)

        sharing = self.run_host("export", "sharing", self.path("changes.zip"))
        self.assertEqual(sharing.returncode, 0, sharing.stderr)
        self.assertIn('type="changes"', self.data_xml(self.path("changes.zip")))

    def test_refused_exports_leave_no_file(self):
        cases = ((["export", "zip", self.path("x")], 2, "unknown format"),
                 (["export", "archive"], 2, "give a format and a file"),
                 (["export", "archive", self.path("x"), "--adgroup", "11"], 2, "--campaign"),
                 (["export", "archive", self.path("x"), "--campaign", "-1"], 2, "campaign id"),
                 (["export", "archive", self.path("x"), "--campaign", "2", "--adgroup", "11"], 1,
                  "not in the campaign 2"),
                 (["export", "archive", self.path("x"), "--campaign", "1", "--adgroup", "99"], 1,
                  "no ad group has the id 99"),
                 (["export", "archive", self.path("missing/x.zip")], 1,
                  "there is no folder " + self.path("missing")))
        for args, status, text in cases:
            with self.subTest(args=args):
                result = self.run_host(*args)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertIn(text, result.stderr)
                self.assertEqual(result.stdout, "")
                self.assertFalse(os.path.exists(self.path("x")))

    def test_import_of_its_own_archive_proposes_nothing(self):
        self.assertEqual(self.run_host("export", "archive", self.path("all.zip")).returncode, 0)
        result = self.run_host("import", self.path("all.zip"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, "imported %s: nothing to review\n" % self.path("all.zip"))
        self.assertEqual(self.proposals(), 0)

    def change_copy(self):
        """After the archive was made: one keyword edited, one gone and one
        that the archive lacks, each as a download of the changed account
        would leave it."""
        db = support.open_account_file(self.account_file())
        with db:
            db.execute("update Keywords set text = 'scarlet shoes' where localId = 101")
            db.execute("delete from Keywords where localId = 104")
            db.execute("insert into Keywords (localId, keywordId, localAdGroupId, adGroupId, "
                       "localCampaignId, campaignId, destinationUrl, maxCpc, matchType, "
                       "negative, paused, status, text, state, exemptionRequest, minCpc) "
                       "values (105, 5105, 12, 1012, -1, -1, '', 0, 0, 0, 0, 0, 'navy shoes', "
                       "?, '', 0)", (NORMAL,))
        db.close()

    def test_import_of_a_changed_archive_proposes_the_difference(self):
        self.assertEqual(self.run_host("export", "archive", self.path("all.zip")).returncode, 0)
        self.change_copy()
        result = self.run_host("import", self.path("all.zip"))
        self.assertEqual(result.returncode, 0, result.stderr)
        # The archive's text is an edit, its keyword the copy lost is new,
        # and the copy's own new keyword is proposed for deletion.
        self.assertEqual(result.stdout,
                         "imported %s: proposals are waiting for review\n"
                         "proposals: edited 1, deleted 1, new 1, moved 0, moved and edited 0\n"
                         % self.path("all.zip"))
        self.assertEqual(self.proposals_by_state(), {13: 1, 14: 1, 15: 1, 16: 0, 17: 0})
        self.assertEqual(result.stderr, "")

    def test_progress_line_ends_with_the_items_handled(self):
        status, out, drawn = self.run_host_on_terminal("export", "archive", self.path("all.zip"))
        self.assertEqual(status, 0, drawn)
        self.assertEqual(drawn, [ALL_ITEMS.replace(", ", "  ")])
        self.assertIn("items written: " + ALL_ITEMS, out)

        # The reader counts what the archive holds, not what the copy does.
        self.change_copy()
        status, out, drawn = self.run_host_on_terminal("import", self.path("all.zip"))
        self.assertEqual(status, 0, drawn)
        self.assertEqual(drawn, [ALL_ITEMS.replace(", ", "  ")])
        self.assertIn("proposals: edited 1, deleted 1, new 1", out)

        # A refused file: the line shows what was read before the fault, then
        # the failure; no summary.
        with open(self.path("plain.txt"), "w") as plain:
            plain.write("not a snapshot\n")
        status, out, drawn = self.run_host_on_terminal("import", self.path("plain.txt"))
        self.assertEqual(status, 1)
        self.assertEqual(out, "")
        self.assertEqual(len(drawn), 2, drawn)
        self.assertTrue(drawn[0].startswith("campaigns 0  ad groups 0"), drawn)
        self.assertIn("0x810D01F5", drawn[1])

    def has_updates(self):
        db = sqlite3.connect(self.main_store())
        value = db.execute("select hasUpdates from Accounts where localId = ?",
                           (self.account_id,)).fetchone()[0]
        db.close()
        return value

    def test_refused_and_empty_imports_leave_earlier_proposals_waiting(self):
        self.assertEqual(self.run_host("export", "archive", self.path("all.zip")).returncode, 0)
        self.change_copy()
        self.assertEqual(self.run_host("export", "archive", self.path("own.zip")).returncode, 0)
        self.assertEqual(self.run_host("import", self.path("all.zip")).returncode, 0)
        self.assertEqual(self.has_updates(), 2)
        # The same campaign twice: refused once the account is accepted.
        campaign = ('<campaign id="101" targeting="keywords"><campaign-data><name>Shoes</name>'
                    '</campaign-data></campaign>')
        with open(self.path("twice.xml"), "w") as twice:
            twice.write('<?xml version="1.0"?><xv-data type="data" version="1.3" '
                        'xmlns="https://brovant.example/ryx/xv-data/"><accounts><account '
                        'customerid="1000" name="shop@example.com" '
                        'lastupdate="2024-06-15T12:00:00Z"><campaigns>%s%s</campaigns>'
                        '</account></accounts></xv-data>' % (campaign, campaign))
        refused = self.run_host("import", self.path("twice.xml"))
        self.assertFailedWith(refused, "0x810D01F7")
        self.assertEqual(self.has_updates(), 2)
        # The copy's own archive proposes nothing; the earlier proposals
        # are still what waits.
        empty = self.run_host("import", self.path("own.zip"))
        self.assertEqual(empty.stdout,
                         "imported %s: proposals are waiting for review\n"
                         "proposals: edited 1, deleted 1, new 1, moved 0, moved and edited 0\n"
                         % self.path("own.zip"))
        self.assertEqual(self.has_updates(), 2)
        self.assertEqual(self.proposals_by_state(), {13: 1, 14: 1, 15: 1, 16: 0, 17: 0})
        # Accepting them all applies them.
        accepted = self.run_host("accept", "--all")
        self.assertEqual(accepted.stdout, "every proposal accepted\n", accepted.stderr)
        self.assertEqual(self.proposals(), 0)
        db = support.open_account_file(self.account_file())
        texts = sorted(row[0] for row in db.execute("select text from Keywords where state in "
                                                    "(3, 4, 5) order by text"))
        db.close()
        self.assertEqual(texts, ["navy shoes", "red shoes", "tall boots"])

    def test_bad_files_are_refused_with_their_code_and_change_nothing(self):
        self.assertEqual(self.run_host("export", "archive", self.path("all.zip")).returncode, 0)
        with open(self.path("all.zip"), "rb") as whole:
            data = whole.read()
        with open(self.path("cut.zip"), "wb") as cut:
            cut.write(data[:len(data) // 2])
        with open(self.path("empty.txt"), "wb"):
            pass
        with open(self.path("plain.txt"), "w") as plain:
            plain.write("not a snapshot\n")
        cases = (("cut.zip", "0x810D01F5"), ("empty.txt", "0x810D01F5"),
                 ("plain.txt", "0x810D01F5"), ("missing.zip", "import failed"))
        for name, text in cases:
            with self.subTest(name=name):
                result = self.run_host("import", self.path(name))
                self.assertFailedWith(result, text)
                self.assertEqual(result.stdout, "")
                self.assertEqual(self.proposals(), 0)
        self.assertEqual(self.run_host("import").returncode, 2)

    def share(self, copy, *options):
        """Exports this copy's changes and imports them into |copy|; gives
        the export's and the import's results."""
        changes = self.path("changes.zip")
        exported = self.run_host("export", "sharing", changes, *options)
        self.assertEqual(exported.returncode, 0, exported.stderr)
        return exported, self.run_in(copy, "import", changes)

    def test_deletes_of_every_kind_reach_an_identical_copy(self):
        self.add_text_ads()
        copy = self.copy_profile()
        for kind, item in (("campaign", "2"), ("adgroup", "12"), ("textad", "201")):
            result = self.run_host("delete", kind, item)
            self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.run_host("edit", "keyword", "101", "text=scarlet shoes")
                         .returncode, 0)
        exported, imported = self.share(copy)
        # The summary counts what the file holds: the deleted text ad is in it.
        self.assertIn("items written: campaigns 2, ad groups 2, text ads 1, keywords 2,",
                      exported.stdout)
        self.assertEqual(imported.returncode, 0, imported.stderr)
        self.assertEqual(imported.stdout.splitlines()[1],
                         "proposals: edited 1, deleted 3, new 0, moved 0, moved and edited 0")
        accepted = self.run_in(copy, "accept", "--all")
        self.assertEqual(accepted.returncode, 0, accepted.stderr)
        self.assertEqual(self.rows(copy), self.rows())
        self.assertEqual(self.rows()["text ads"][0], (7201, 1011, "Red shoes on sale", 0, 4))

    def test_rows_hidden_by_the_preferences_are_not_taken_as_gone(self):
        self.add_text_ads()
        db = support.open_account_file(self.account_file())
        with db:
            # Campaign 2 ended, ad group 12 deleted; text ad 202 is disabled.
            db.execute("update Campaigns set status = 2, endDate = 20240131 where localId = 2")
            db.execute("update AdGroups set status = 2 where localId = 12")
        db.close()
        copy = self.copy_profile()
        hide = dict(hideDeletedCampaigns="true", hideDeletedAdGroups="true",
                    hideDeletedCreatives="true")
        self.write_preferences(self.profile, **hide)
        self.write_preferences(copy, **hide)

        self.assertEqual(self.run_host("export", "archive", self.path("own.zip"), "--honor-prefs")
                         .returncode, 0)
        xml = self.data_xml(self.path("own.zip"))
        self.assertNotIn(">Boots<", xml)
        self.assertNotIn(">Old red shoes<", xml)
        own = self.run_host("import", self.path("own.zip"))
        self.assertEqual(own.returncode, 0, own.stderr)
        self.assertEqual(own.stdout, "imported %s: nothing to review\n" % self.path("own.zip"))

        for kind, item, field in (("campaign", "1", "budget=6"), ("adgroup", "11", "cpc=2"),
                                  ("textad", "201", "headline=Red shoes for less")):
            result = self.run_host("edit", kind, item, field)
            self.assertEqual(result.returncode, 0, result.stderr)
        _, imported = self.share(copy, "--honor-prefs")
        self.assertEqual(imported.returncode, 0, imported.stderr)
        self.assertIn("proposals: edited 3, deleted 0, new 0", imported.stdout)

    def test_export_of_a_row_the_account_does_not_show_is_refused(self):
        for kind, item, field in (("campaign", "1", "budget=6"), ("adgroup", "11", "name=Crimson")):
            result = self.run_host("edit", kind, item, field)
            self.assertEqual(result.returncode, 0, result.stderr)
        db = support.open_account_file(self.account_file())
        campaign_copy = db.execute("select localId from Campaigns where state = 2").fetchone()[0]
        group_copy = db.execute("select localId from AdGroups where state = 2").fetchone()[0]
        db.close()
        for options, what in ((["--campaign", str(campaign_copy)], "campaign %d" % campaign_copy),
                              (["--campaign", "1", "--adgroup", str(group_copy)],
                               "ad group %d" % group_copy)):
            with self.subTest(options=options):
                result = self.run_host("export", "archive", self.path("x.zip"), *options)
                self.assertFailedWith(result, "the account shows no %s (0x80070057)" % what)
                self.assertEqual(result.stdout, "")
                self.assertFalse(os.path.exists(self.path("x.zip")))
        shown = self.run_host("export", "archive", self.path("x.zip"), "--campaign", "1",
                              "--adgroup", "11")
        self.assertEqual(shown.returncode, 0, shown.stderr)
        self.assertIn(">Crimson<", self.data_xml(self.path("x.zip")))

    def test_a_text_too_long_to_read_back_is_not_exported(self):
        db = support.open_account_file(self.account_file())
        with db:
            db.execute("update Keywords set comment = ? where localId = 103",
                       ("\u00e9" * (1 << 19) + "!",))
        db.close()
        result = self.run_host("export", "archive", self.path("x.zip"))
        self.assertFailedWith(result, "0x810D0190")
        self.assertIn("keyword 103: its comment is longer", result.stderr)
        self.assertFalse(os.path.exists(self.path("x.zip")))

    def test_a_file_of_another_account_needs_consent(self):
        self.assertEqual(self.run_host("export", "archive", self.path("all.zip")).returncode, 0)
        db = sqlite3.connect(self.main_store())
        with db:
            db.execute("update Accounts set customerId = 2000 where localId = ?",
                       (self.account_id,))
            db.execute("update AccountLogins set accountEmail = 'other@example.com'")
        db.close()
        shutil.copy(self.account_file(), self.account_file().replace("_1000.db", "_2000.db"))
        self.CUSTOMER = 2000
        self.assertFailedWith(self.run_host("import", self.path("all.zip")),
                              "it belongs to another account. (0x810D01F8); the file is of "
                              "another account")
        accepted = self.run_host("import", self.path("all.zip"), "--accept-other-account")
        self.assertEqual(accepted.returncode, 0, accepted.stderr)


if __name__ == "__main__":
    support.main()
