"""Deletes and moves through ryxhost, on an account downloaded from the
loopback test service: what the preview and the run's table count for each
kind of delete and move, the store after an uploaded move or delete of an
ad group or a campaign beside a fresh download of the same account, the
grids' column of each row's unsent change, and a second delete.

    python3 deletes_moves_test.py PATH_TO_RYXHOST
"""

import os

import host_test_support as support
from host_test_support import HostCase

LOGIN = "deleter@example.com"
PASSWORD = "deleter-pw"
CUSTOMER = 1500
# Two campaigns of two ad groups, each with two keywords, a website and two
# text ads (so that no delete leaves an ad group without one), and a
# negative per campaign. Criterion ids fit 32 bits.
SHAPE = {"customer_id": CUSTOMER, "login": LOGIN, "password": PASSWORD,
         "info": {"descriptiveName": "Deleting shop"},
         "campaigns": 2, "ad_groups": 2, "keywords": 2, "websites": 1, "text_ads": 2,
         "negatives": 1, "criterion_id_base": 700000}
LIVE = "state in (1, 3, 5, 7, 9)"
# Each item table with the columns that tell a row as a download stores
# it: service id, its name or text, the service's status, the change
# state, and the service id of its parent.
STORED = (("Campaigns", "campaignId, name, status, state, 0"),
          ("AdGroups", "adGroupId, name, status, state, campaignId"),
          ("Keywords", "keywordId, text, status, state, "
                       "case when negative and localAdGroupId < 0 then campaignId "
                       "else adGroupId end"),
          ("Websites", "websiteId, url, status, state, "
                       "case when localAdGroupId < 0 then campaignId else adGroupId end"),
          ("Creatives", "creativeId, headline, deleted, state, adGroupId"))


def tsv(text):
    """The tab-separated rows of |text|, header included; other lines
    (a summary) are left out."""
    return [line.split("\t") for line in text.splitlines() if "\t" in line]


class Fixture(HostCase):
    maxDiff = None
    LOGIN, PASSWORD, CUSTOMER, SHAPE = LOGIN, PASSWORD, CUSTOMER, SHAPE

    def fresh(self):
        """A new download of a freshly seeded account, as the test's
        profile."""
        self.server.control("POST", "/reset")
        self.server.control("POST", "/seed_shape", self.SHAPE)
        self.profile = self.new_profile()

    def id_of(self, table, column, value, profile=None):
        rows = self.query("select localId from %s where %s = ? and %s" % (table, column, LIVE),
                          (value,), profile)
        self.assertEqual(len(rows), 1, (table, value, rows))
        return str(rows[0][0])

    def ids(self):
        """Local ids by kind and name of the test's profile."""
        return {
            "campaign": lambda n: self.id_of("Campaigns", "name", n),
            "adgroup": lambda n: self.id_of("AdGroups", "name", n),
            "keyword": lambda n: self.id_of("Keywords", "text", n),
            "negative": lambda n: self.id_of("Keywords", "text", n),
            "website": lambda n: self.id_of("Websites", "url", n),
            "textad": lambda n: self.id_of("Creatives", "headline", n),
        }

    def change(self, command, kind, name, parent_kind=None, parent=None):
        """Runs |command| (delete or move) on the item |name| of |kind|, a
        move to the |parent| named of |parent_kind|; the printed id."""
        ids = self.ids()
        args = [command, kind, ids[kind](name)]
        if parent:
            args += ["--to", ids[parent_kind](parent)]
        return self.ok(*args).split()[2]

    def stored(self, profile=None, records=True):
        """The rows of every item table; without a refresh's |records| of
        earlier versions when false."""
        where = "" if records else " where state not in (10, 11)"
        return {table: sorted(self.query("select %s from %s%s" % (columns, table, where),
                                         profile=profile))
                for table, columns in STORED}

    def grid(self, tab, *args, profile=None):
        rows = tsv(self.ok_in(profile or self.profile, "grid", tab, "--tsv", *args))
        return [dict(zip(rows[0], row)) for row in rows[1:]]


# ---- What the service holds -------------------------------------------------

def service_group(model, name, live=True):
    groups = [g for g in model["ad_groups"] if g["name"] == name and
              (g.get("status") != "Deleted") == live]
    return groups


def live_under(model, group_name):
    """The texts, urls and headlines the service holds live under the live
    ad group |group_name|."""
    groups = service_group(model, group_name)
    ids = {g["id"] for g in groups}
    found = set()
    for c in model.get("criteria", []):
        if c.get("adGroupId") in ids and c.get("status") != "Deleted":
            found.add(c.get("text") or c.get("url"))
    for c in model.get("creatives", []):
        if c.get("adGroupId") in ids and c.get("status") != "Disabled":
            found.add(c.get("headline"))
    return found


def campaign_of(model, name):
    return [c for c in model["campaigns"] if c["name"] == name][0]


def negatives_of(model, campaign_name):
    cid = campaign_of(model, campaign_name)["id"]
    return {c["text"] for n in model.get("campaign_negatives", []) if n["campaignId"] == cid
            for c in n["criteria"] if c.get("status") != "Deleted"}


def group_campaign(model, group_name):
    groups = service_group(model, group_name)
    return {c["name"] for c in model["campaigns"] for g in groups if g["campaignId"] == c["id"]}


class PreviewAndRun(Fixture):
    def test_every_delete_and_move_on_the_preview_and_the_run(self):
        # Each change from a fresh download: the preview's lines, which the
        # run must count alike, and what the service holds after it.
        cases = [
            ("delete campaign", ("delete", "campaign", "campaign 2"),
             [("(account)", "campaign deleted", 1)],
             lambda m: campaign_of(m, "campaign 2")["status"] == "Deleted"),
            ("delete ad group", ("delete", "adgroup", "ad group 1-2"),
             [("campaign 1", "ad group deleted", 1)],
             lambda m: service_group(m, "ad group 1-2", live=True) == []),
            ("delete text ad", ("delete", "textad", "ad 1-1-1"),
             [("campaign 1", "text ad deleted", 1)],
             lambda m: "ad 1-1-1" not in live_under(m, "ad group 1-1")),
            ("delete keyword", ("delete", "keyword", "kw 1-1-1"),
             [("campaign 1", "keyword deleted", 1)],
             lambda m: "kw 1-1-1" not in live_under(m, "ad group 1-1")),
            ("delete website", ("delete", "website", "site-1-1-1.example"),
             [("campaign 1", "website deleted", 1)],
             lambda m: "site-1-1-1.example" not in live_under(m, "ad group 1-1")),
            ("delete negative", ("delete", "negative", "neg 1-1"),
             [("campaign 1", "keyword deleted", 1)],
             lambda m: negatives_of(m, "campaign 1") == set()),
            ("move keyword", ("move", "keyword", "kw 1-1-1", "adgroup", "ad group 2-1"),
             [("campaign 2", "keyword added", 1)],
             lambda m: "kw 1-1-1" in live_under(m, "ad group 2-1") and
             "kw 1-1-1" not in live_under(m, "ad group 1-1")),
            ("move text ad", ("move", "textad", "ad 1-1-1", "adgroup", "ad group 2-1"),
             [("campaign 2", "text ad added", 1)],
             lambda m: "ad 1-1-1" in live_under(m, "ad group 2-1") and
             "ad 1-1-1" not in live_under(m, "ad group 1-1")),
            ("move website", ("move", "website", "site-1-1-1.example", "adgroup",
                              "ad group 2-1"),
             [("campaign 2", "website added", 1)],
             lambda m: "site-1-1-1.example" in live_under(m, "ad group 2-1") and
             "site-1-1-1.example" not in live_under(m, "ad group 1-1")),
            ("move negative", ("move", "negative", "neg 1-1", "campaign", "campaign 2"),
             [("campaign 2", "keyword added", 1)],
             lambda m: negatives_of(m, "campaign 1") == set() and
             negatives_of(m, "campaign 2") == {"neg 1-1", "neg 2-1"}),
            # An ad group's move counts the copies of its children too.
            ("move ad group", ("move", "adgroup", "ad group 1-2", "campaign", "campaign 2"),
             [("campaign 2", "ad group added", 1), ("campaign 2", "keyword added", 2),
              ("campaign 2", "text ad added", 2), ("campaign 2", "website added", 1)],
             lambda m: group_campaign(m, "ad group 1-2") == {"campaign 2"} and
             live_under(m, "ad group 1-2") == {"kw 1-2-1", "kw 1-2-2", "ad 1-2-1", "ad 1-2-2",
                                              "site-1-2-1.example"} and
             len(service_group(m, "ad group 1-2", live=False)) == 1),
        ]
        for name, change, lines, holds in cases:
            with self.subTest(change=name):
                self.fresh()
                self.change(*change)
                expected = [[campaign, what, str(count), "0"] for campaign, what, count in lines]
                preview = tsv(self.ok("report", "--tsv"))
                self.assertEqual(preview[0], ["campaign", "change", "will be sent",
                                              "cannot be sent"])
                self.assertEqual(preview[1:], expected)
                result = self.run_host("upload", "--tsv")
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                run = tsv(result.stdout)
                self.assertEqual(run[0], ["campaign", "change", "done", "failed"])
                self.assertEqual(run[1:], expected)
                self.assertIn("upload completed", result.stdout)
                self.assertTrue(holds(self.model()), self.model())
                self.assertEqual(self.ok("report"), "nothing to report\n")
                self.assertEqual(self.query("select count(*) from Keywords where state between "
                                            "3 and 9"), [(0,)])


class StoreAfterUpload(Fixture):
    def test_an_uploaded_move_or_delete_leaves_what_a_fresh_download_holds(self):
        cases = [
            ("move ad group", ("move", "adgroup", "ad group 1-2", "campaign", "campaign 2")),
            ("delete ad group", ("delete", "adgroup", "ad group 1-2")),
            ("delete campaign", ("delete", "campaign", "campaign 2")),
        ]
        for name, change in cases:
            with self.subTest(change=name):
                self.fresh()
                self.change(*change)
                self.ok("upload")
                uploaded = self.stored()
                fresh = self.new_profile()
                self.assertEqual(uploaded, self.stored(fresh))
                # Every count sees each item once: the duplicate search,
                # the archive's counts and the grids agree with the fresh
                # copy's.
                for profile in (self.profile, fresh):
                    duplicates = tsv(self.ok_in(profile, "duplicates", "--tsv"))
                    self.assertEqual(duplicates[1:], [], profile)
                archive = os.path.join(self.profile, "account.xml")
                fresh_archive = os.path.join(fresh, "account.xml")
                counts = self.ok("export", "archive", archive).splitlines()[-1]
                self.assertEqual(counts,
                                 self.ok_in(fresh, "export", "archive",
                                            fresh_archive).splitlines()[-1])
                self.assertIn("keywords %d," % len(self.grid("keywords")), counts)
                self.assertIn("text ads %d," % len(self.grid("textads")), counts)
                # A refresh keeps it so.
                self.ok("download", "--refresh")
                self.assertEqual(self.stored(), self.stored(fresh))

    def test_a_refresh_after_another_copy_deleted_leaves_what_a_fresh_download_holds(self):
        # Another copy deletes an ad group and a campaign and uploads; this
        # copy's refresh drops what lay under them, keeping its own unsent
        # edit there.
        self.fresh()
        other = self.new_profile()
        edited = self.ids()["keyword"]("kw 1-2-1")
        self.ok("edit", "keyword", edited, "cpc=2.25")
        for kind, name in (("adgroup", "ad group 1-2"), ("campaign", "campaign 2")):
            table, column = ("AdGroups", "name") if kind == "adgroup" else ("Campaigns", "name")
            self.ok_in(other, "delete", kind, self.id_of(table, column, name, other))
        self.ok_in(other, "upload")
        self.ok("download", "--refresh")
        kept = self.query("select keywordId, text, state from Keywords where state in (2, 3)")
        self.assertEqual(sorted((r[1], r[2]) for r in kept), [("kw 1-2-1", 2), ("kw 1-2-1", 3)])
        # Apart from that work, the file holds what a new download does.
        stored = self.stored(records=False)
        stored["Keywords"] = [k for k in stored["Keywords"] if k[3] not in (2, 3)]
        self.assertEqual(stored, self.stored(self.new_profile()))

    def test_an_uploaded_move_leaves_no_duplicate_of_its_keywords(self):
        # The moved ad group's keywords are also keywords of a live ad group
        # of the campaign: a duplicate search over the account finds the
        # pair once, in the live places only.
        self.fresh()
        self.ok("new", "keyword", "--parent", self.ids()["adgroup"]("ad group 2-1"),
                "text=kw 1-2-1")
        self.change("move", "adgroup", "ad group 1-2", "campaign", "campaign 2")
        self.ok("upload")
        found = self.grid_duplicates()
        self.assertEqual(sorted((r["adgroupname"], r["text"]) for r in found),
                         [("ad group 1-2", "kw 1-2-1"), ("ad group 2-1", "kw 1-2-1")])
        self.assertEqual(found, self.grid_duplicates(self.new_profile()))

    def grid_duplicates(self, profile=None):
        rows = tsv(self.ok_in(profile or self.profile, "duplicates", "--tsv", "--columns",
                              "adgroupname,text"))
        return [dict(zip(rows[0][2:], row[2:])) for row in rows[1:]]


class ChangeColumn(Fixture):
    def changes(self, tab, profile=None):
        """(id, change) of each row of |tab|'s grid."""
        return {r["id"]: r["change"] for r in self.grid(tab, profile=profile)}

    def test_each_row_shows_its_unsent_change(self):
        self.fresh()
        ids = self.ids()
        deleted = ids["keyword"]("kw 1-1-1")
        edited = ids["keyword"]("kw 1-1-2")
        self.ok("delete", "keyword", deleted)
        self.ok("edit", "keyword", edited, "cpc=2.50")
        fresh = self.ok("new", "keyword", "--parent", ids["adgroup"]("ad group 1-1"),
                        "text=fresh").split()[2]
        moved_keyword = ids["keyword"]("kw 2-1-1")
        keyword_here = self.change("move", "keyword", "kw 2-1-1", "adgroup", "ad group 1-1")
        group = ids["adgroup"]("ad group 1-2")
        left_behind = ids["keyword"]("kw 1-2-1")
        group_here = self.change("move", "adgroup", "ad group 1-2", "campaign", "campaign 2")
        copy = self.query("select localId from Keywords where text = 'kw 1-2-1' and state = 5")
        gone_group = ids["adgroup"]("ad group 2-2")
        gone_keyword = ids["keyword"]("kw 2-2-1")
        gone_ad = ids["textad"]("ad 2-2-1")
        self.ok("delete", "adgroup", gone_group)
        paused_ad = ids["textad"]("ad 1-1-1")
        deleted_ad = ids["textad"]("ad 1-1-2")
        self.ok("edit", "textad", paused_ad, "status=paused")
        self.ok("delete", "textad", deleted_ad)
        untouched = ids["keyword"]("kw 2-1-2")

        keywords = self.changes("keywords")
        expected_keywords = {
            deleted: "deleted", edited: "edited", fresh: "new",
            moved_keyword: "moved away", keyword_here: "moved here",
            left_behind: "moved away with ad group", str(copy[0][0]): "new",
            gone_keyword: "deleted with ad group", untouched: "",
        }
        self.assertEqual({k: keywords.get(k) for k in expected_keywords}, expected_keywords)
        groups = self.changes("adgroups")
        self.assertEqual((groups[group], groups[group_here], groups[gone_group]),
                         ("moved away", "moved here", "deleted"))
        ads = self.changes("textads")
        self.assertEqual((ads[paused_ad], ads[deleted_ad], ads[gone_ad]),
                         ("edited", "deleted", "deleted with ad group"))
        # The status column keeps the service's status beside it.
        self.assertEqual({r["status"] for r in self.grid("keywords")}, {"Active"})
        # Once uploaded, nothing is pending.
        self.ok("upload")
        self.assertEqual(set(self.changes("keywords").values()), {""})
        self.assertEqual(set(self.changes("textads").values()), {""})

    def test_a_deleted_campaign_takes_its_rows_along(self):
        self.fresh()
        ids = self.ids()
        campaign = ids["campaign"]("campaign 2")
        group = ids["adgroup"]("ad group 2-1")
        keyword = ids["keyword"]("kw 2-1-1")
        negative = ids["negative"]("neg 2-1")
        self.ok("delete", "campaign", campaign)
        self.assertEqual(self.changes("campaigns")[campaign], "deleted")
        self.assertEqual(self.changes("adgroups")[group], "deleted with campaign")
        self.assertEqual(self.changes("keywords")[keyword], "deleted with campaign")
        self.assertEqual(self.changes("negatives")[negative], "deleted with campaign")
        self.assertEqual(self.changes("keywords")[ids["keyword"]("kw 1-1-1")], "")

    def test_proposals_waiting_show_beside_the_local_change(self):
        self.fresh()
        sender = self.profile
        ids = self.ids()
        shared_file = os.path.join(sender, "changes.sharing")
        self.ok("edit", "keyword", ids["keyword"]("kw 1-1-1"), "cpc=3.00")
        self.ok("edit", "keyword", ids["keyword"]("kw 1-1-2"), "cpc=3.00")
        self.ok("new", "keyword", "--parent", ids["adgroup"]("ad group 1-1"), "text=shared")
        self.ok("export", "sharing", shared_file)
        receiver = self.new_profile()
        own_edit = self.id_of("Keywords", "text", "kw 1-1-2", receiver)
        self.ok_in(receiver, "edit", "keyword", own_edit, "url=http://own.example/")
        self.ok_in(receiver, "import", shared_file)
        rows = {r["text"]: r["change"] for r in self.grid("keywords", profile=receiver)}
        self.assertEqual((rows["kw 1-1-1"], rows["kw 1-1-2"], rows["shared"], rows["kw 2-1-1"]),
                         ("proposed", "edited, proposed", "proposed", ""))


class SecondDelete(Fixture):
    def test_a_second_delete_says_the_item_is_already_deleted(self):
        self.fresh()
        ids = self.ids()
        items = [("keyword", "kw 1-1-1"), ("website", "site-1-1-1.example"),
                 ("textad", "ad 1-1-1"), ("negative", "neg 1-1"), ("adgroup", "ad group 2-1"),
                 ("campaign", "campaign 1")]
        for kind, name in items:
            with self.subTest(kind=kind):
                item = ids[kind](name)
                self.assertEqual(self.ok("delete", kind, item).split()[:2], ["deleted", kind])
                before = self.stored()
                label = {"adgroup": "ad group", "textad": "text ad", "negative": "campaign negative"
                         }.get(kind, kind)
                self.assertFails(("delete", kind, item), 1,
                                 "the %s %s is already deleted" % (label, item))
                self.assertEqual(self.stored(), before)

    def test_an_item_the_service_holds_deleted_is_already_deleted(self):
        self.fresh()
        ids = self.ids()
        group = ids["adgroup"]("ad group 2-1")
        ad = ids["textad"]("ad 1-1-1")
        self.ok("delete", "adgroup", group)
        self.ok("delete", "textad", ad)
        self.ok("upload")
        for kind, label, item in (("adgroup", "ad group", group), ("textad", "text ad", ad)):
            with self.subTest(kind=kind):
                before = self.stored()
                self.assertFails(("delete", kind, item), 1,
                                 "the %s %s is already deleted" % (label, item))
                self.assertEqual(self.stored(), before)


if __name__ == "__main__":
    support.main()
