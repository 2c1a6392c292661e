"""ryxhost's move command, and the rule every command that changes the
store follows (the row read back decides; a file another process writes is
named), on an account downloaded from the loopback test service: moves
refused, moves uploaded as their two calls, a move cut off between them and
finished by the next run, and moves in sharing files.

    python3 move_commands_test.py PATH_TO_RYXHOST
"""

import os
import sqlite3

import host_test_support as support
from host_test_support import HostCase

LOGIN = "mover@example.com"
PASSWORD = "mover-pw"
CUSTOMER = 1300
# Two campaigns of two ad groups, each with a keyword, a website and a text
# ad, and a negative per campaign. Criterion ids low enough that an item the
# upload adds gets a 32-bit id of every kind.
SHAPE = {"customer_id": CUSTOMER, "login": LOGIN, "password": PASSWORD,
         "info": {"descriptiveName": "Mover shop"},
         "campaigns": 2, "ad_groups": 2, "keywords": 1, "websites": 1, "text_ads": 1,
         "negatives": 1, "criterion_id_base": 500000}
CHANGED = "state between 3 and 9"
BUSY = "the account is being written by a download; try again when it ends"
DELETED, MOVED_FROM, MOVED_TO, NEW = 4, 6, 7, 5


class MoveFixture(HostCase):
    LOGIN, PASSWORD, CUSTOMER, SHAPE = LOGIN, PASSWORD, CUSTOMER, SHAPE

    def local_id(self, table, column, value):
        rows = self.query("select localId from %s where %s = ? and state = 1" % (table, column),
                          (value,))
        self.assertEqual(len(rows), 1, (table, value, rows))
        return rows[0][0]

    def group(self, name):
        return self.local_id("AdGroups", "name", name)

    def campaign(self, name):
        return self.local_id("Campaigns", "name", name)

    def move(self, kind, item, parent):
        """Moves and returns the moved row's local id, as printed."""
        words = self.ok("move", kind, str(item), "--to", str(parent)).split()
        self.assertEqual(words[:2], ["moved", kind], words)
        self.assertEqual(words[3:], ["to", "campaign" if kind in ("adgroup", "negative", "negative-website")
                                     else "adgroup", str(parent)], words)
        return int(words[2])

    def rows(self, table):
        return self.query("select localId, state from %s order by localId" % table)

    def service_campaign_id(self, name):
        return [c["id"] for c in self.model()["campaigns"] if c["name"] == name][0]

    def service_group_id(self, name):
        groups = [g for g in self.model()["ad_groups"]
                  if g["name"] == name and g.get("status") != "Deleted"]
        self.assertEqual(len(groups), 1, groups)
        return groups[0]["id"]


class RefusalsAndBusyFiles(MoveFixture):
    def test_moves_the_store_refuses(self):
        kw = self.local_id("Keywords", "text", "kw 1-1-1")
        gone = self.local_id("Keywords", "text", "kw 1-2-1")
        negative = self.local_id("Keywords", "text", "neg 1-1")
        g11, g12, g21 = self.group("ad group 1-1"), self.group("ad group 1-2"), \
            self.group("ad group 2-1")
        self.ok("delete", "keyword", str(gone))
        moved = self.move("keyword", kw, g12)
        self.assertEqual(self.query("select state, localAdGroupId from Keywords where "
                                    "localId in (?, ?) order by localId", (kw, moved)),
                         [(MOVED_FROM, g11), (MOVED_TO, g12)])
        before = self.rows("Keywords")
        cases = [
            (("move", "keyword", str(moved), "--to", str(g12)), 1, "under that ad group already"),
            (("move", "keyword", str(gone), "--to", str(g21)), 1, "it is deleted"),
            (("move", "keyword", str(kw), "--to", str(g21)), 1, "old place of a moved item"),
            (("move", "keyword", str(negative), "--to", str(g21)), 1, "is a campaign negative"),
            (("move", "negative", str(moved), "--to", "1"), 1, "is not a campaign negative"),
            (("move", "keyword", str(moved), "--to", "999"), 1, "no ad group has the id 999"),
            (("move", "campaign", "1", "--to", "2"), 2, "has no parent to move to"),
            (("move", "keyword", str(moved)), 2, "needs --to ID of the new ad group"),
            # The edit and the delete the store refuses are failures too.
            (("edit", "keyword", str(gone), "cpc=4.44"), 1, "it is deleted"),
            (("delete", "keyword", str(moved)), 1, "refused to delete the keyword"),
        ]
        for args, status, text in cases:
            with self.subTest(args=args):
                self.assertFails(args, status, text)
                self.assertEqual(self.rows("Keywords"), before)
        # A move of the moved row goes on to a third ad group; one back
        # home undoes it.
        self.assertEqual(self.move("keyword", moved, g21), moved)
        self.assertEqual(self.move("keyword", moved, g11), kw)
        self.assertEqual(self.query("select count(*) from Keywords where " + CHANGED),
                         [(1,)])  # the delete

    def test_every_change_fails_while_another_process_writes_the_account(self):
        kw = self.local_id("Keywords", "text", "kw 1-1-1")
        g12 = self.group("ad group 1-2")
        self.ok("edit", "keyword", str(kw), "cpc=2.00")
        before = self.query("select * from Keywords order by localId")
        changes = (("new", "keyword", "--parent", str(g12), "text=fresh"),
                   ("edit", "keyword", str(kw), "cpc=4.44"),
                   ("move", "keyword", str(kw), "--to", str(g12)),
                   ("delete", "keyword", str(kw)),
                   ("revert", "keyword", str(kw)),
                   ("accept", "keyword", str(kw)),
                   ("reject", "keyword", str(kw)),
                   ("accept", "--all"))
        # A download's mark beside the locked file: every change is refused
        # at once as the download's.
        writer = sqlite3.connect(self.account_file(), isolation_level=None)
        writer.execute("begin immediate")
        try:
            with support.download_mark(self.account_file()):
                for args in changes:
                    with self.subTest(args=args, writer="download"):
                        self.assertFails(args, 1, BUSY)
            # Another program's lock, past the store's busy wait: the store
            # refuses with the busy cause, and no download is blamed. The
            # proposal commands find no proposal before they would write.
            for args in changes[:5]:
                with self.subTest(args=args, writer="other program"):
                    result = self.run_host(*args)
                    self.assertEqual(result.returncode, 1, result.stderr)
                    self.assertIn(support.BUSY_ELSEWHERE, result.stderr.splitlines()[-1])
                    self.assertNotIn("download", result.stderr)
        finally:
            writer.execute("rollback")
            writer.close()
        # A writer far into a large transaction holds the file exclusively:
        # then not even a read gets through (after the store's busy wait).
        writer = sqlite3.connect(self.account_file(), isolation_level=None)
        writer.execute("begin exclusive")
        try:
            with support.download_mark(self.account_file()):
                self.assertFails(("edit", "keyword", str(kw), "cpc=4.44"), 1, BUSY)
            result = self.run_host("edit", "keyword", str(kw), "cpc=4.44")
            self.assertEqual(result.returncode, 1, result.stderr)
            self.assertIn(support.BUSY_ELSEWHERE, result.stderr.splitlines()[-1])
            self.assertNotIn("download", result.stderr)
        finally:
            writer.execute("rollback")
            writer.close()
        self.assertEqual(self.query("select * from Keywords order by localId"), before)
        self.assertEqual(self.ok("edit", "keyword", str(kw), "cpc=4.44"),
                         "changed keyword %d\n" % kw)
        self.assertEqual(self.query("select maxCpc from Keywords where localId = ?", (kw,)),
                         [(4440000,)])


class FirstCampaignEdit(MoveFixture):
    def test_the_first_edit_of_a_running_campaign_uploads(self):
        # The service's campaigns started long ago and carry no network or
        # targets; the edit gives them, so only the start date could stop it.
        campaign = self.campaign("campaign 1")
        self.ok("edit", "campaign", str(campaign), "budget=900.00", "search=own",
                "languages=en", "countries=US")
        self.assertEqual(self.query("select code from CampaignErrWarn where localCampaignId = ?",
                                    (campaign,)), [])
        self.assertIn("upload completed", self.ok("upload"))
        budgets = {c["name"]: c["dailyBudget"] for c in self.model()["campaigns"]}
        self.assertEqual(budgets["campaign 1"], 900000000)
        self.assertEqual(self.query("select count(*) from Campaigns where " + CHANGED), [(0,)])


class MovesUploaded(MoveFixture):
    def setUp(self):
        super().setUp()
        self.g11, self.g12 = self.group("ad group 1-1"), self.group("ad group 1-2")
        self.c1, self.c2 = self.campaign("campaign 1"), self.campaign("campaign 2")

    def move_one_of_each(self, negative=True):
        """Moves a keyword, a website and a text ad of ad group 1-1 to 1-2,
        ad group 2-2 and (with |negative|) the negative of campaign 2 to
        campaign 1."""
        for kind, table, column, value in (("keyword", "Keywords", "text", "kw 1-1-1"),
                                           ("website", "Websites", "url", "site-1-1-1.example"),
                                           ("textad", "Creatives", "headline", "ad 1-1-1")):
            self.move(kind, self.local_id(table, column, value), self.g12)
        self.move("adgroup", self.group("ad group 2-2"), self.c1)
        if negative:
            self.move("negative", self.local_id("Keywords", "text", "neg 2-1"), self.c1)

    def assertServiceHoldsTheMoves(self):
        model = self.model()
        new_group = self.service_group_id("ad group 2-2")
        old_groups = [g for g in model["ad_groups"] if g["name"] == "ad group 2-2"]
        live = [g for g in old_groups if g.get("status") != "Deleted"]
        self.assertEqual([g["campaignId"] for g in live],
                         [c["id"] for c in model["campaigns"] if c["name"] == "campaign 1"])
        self.assertEqual(len(old_groups), 2, old_groups)
        g12 = self.service_group_id("ad group 1-2")
        # Each moved criterion once, under its new parent only.
        live_groups = {g["id"] for g in model["ad_groups"] if g.get("status") != "Deleted"}
        texts = [(c["adGroupId"], c.get("text") or c.get("url")) for c in model["criteria"]
                 if c["adGroupId"] in live_groups and
                 (c.get("text") in ("kw 1-1-1", "kw 2-2-1") or
                  c.get("url") in ("site-1-1-1.example", "site-2-2-1.example"))]
        self.assertEqual(sorted(texts), sorted([(g12, "kw 1-1-1"), (g12, "site-1-1-1.example"),
                                                (new_group, "kw 2-2-1"),
                                                (new_group, "site-2-2-1.example")]))
        ads = [(a["adGroupId"], a.get("status")) for a in model["creatives"]
               if a.get("headline") == "ad 1-1-1"]
        self.assertIn((g12, "Enabled"), ads)
        self.assertEqual([s for g, s in ads if g != g12], ["Disabled"] * (len(ads) - 1))
        self.assertEqual(self.server.control("GET", "/duplicates"), {})
        for table in ("Campaigns", "AdGroups", "Keywords", "Websites", "Creatives"):
            self.assertEqual(self.query("select count(*) from %s where %s" % (table, CHANGED)),
                             [(0,)], table)
        self.assertEqual(self.query("pragma integrity_check"), [("ok",)])

    def test_moves_upload_as_an_add_under_the_new_parent_then_a_removal(self):
        self.move_one_of_each(negative=False)
        first = len(self.server.control("GET", "/requests"))
        out = self.ok("upload")
        self.assertIn("upload completed", out)
        self.assertServiceHoldsTheMoves()
        calls = [(r["service"], r["operation"]) for r in
                 self.server.control("GET", "/requests")[first:] if r.get("validated")]
        for add, remove in ((("CriterionService", "addCriteria"),
                             ("CriterionService", "removeCriteria")),
                            (("CreativeService", "addCreativeList"),
                             ("CreativeService", "updateCreatives"))):
            self.assertIn(add, calls)
            self.assertIn(remove, calls)
            self.assertLess(calls.index(add), len(calls) - 1 - calls[::-1].index(remove),
                            calls)

    def test_campaign_negative_moves_finish_in_one_upload(self):
        # A negative website of campaign 1 on the service to move.
        self.ok("new", "negative-website", "--parent", str(self.c1), "url=moved.example")
        self.assertIn("upload completed", self.ok("upload"))
        # The negative keyword to the campaign posted first, the website to
        # the one posted after its own.
        self.move("negative", self.local_id("Keywords", "text", "neg 2-1"), self.c1)
        self.move("negative-website", self.local_id("Websites", "url", "moved.example"), self.c2)
        first = len(self.server.control("GET", "/requests"))
        self.assertIn("upload completed", self.ok("upload"))
        ids = {c["name"]: c["id"] for c in self.model()["campaigns"]}
        lists = {e["campaignId"]: sorted(c.get("text") or c.get("url") for c in e["criteria"])
                 for e in self.model()["campaign_negatives"]}
        self.assertEqual(lists[ids["campaign 1"]], ["neg 1-1", "neg 2-1"])
        self.assertEqual(lists[ids["campaign 2"]], ["moved.example"])
        # Each copy went to its new campaign before the old one let it go.
        sets = [r["params"]["campaignId"] for r in self.server.control("GET", "/requests")[first:]
                if r.get("operation") == "setCampaignNegativeCriteria"]
        self.assertEqual(sets, [ids["campaign 1"], ids["campaign 2"], ids["campaign 1"]])
        for table in ("Keywords", "Websites"):
            self.assertEqual(self.query("select count(*) from %s where %s" % (table, CHANGED)),
                             [(0,)], table)
        self.assertEqual(self.query("pragma integrity_check"), [("ok",)])

    def test_a_move_cut_off_between_its_halves_is_finished_by_the_next_run(self):
        cases = (("keyword", "Keywords", "text", "kw 1-1-1", "CriterionService",
                  "removeCriteria"),
                 ("textad", "Creatives", "headline", "ad 1-1-1", "CreativeService",
                  "updateCreatives"),
                 ("negative", "Keywords", "text", "neg 2-1", "CriterionService",
                  "setCampaignNegativeCriteria"))
        for kind, table, column, value, service, operation in cases:
            with self.subTest(kind=kind):
                self.setUp()
                negative = kind == "negative"
                self.move(kind, self.local_id(table, column, value),
                          self.c1 if negative else self.g12)
                # The copy is added; the removal of the old one is held, then
                # the process dies.
                script = {"service": service, "operation": operation, "action": "hold"}
                if negative:
                    script["match"] = {"campaignId": self.service_campaign_id("campaign 2")}
                self.server.control("POST", "/script", script)
                self.kill_while_held("upload")
                self.server.control("POST", "/release", {})
                # The preview counts the half-done move as the run does:
                # once, as added at its new place.
                preview = [l for l in self.ok("report", "--tsv").splitlines()[1:]]
                run = self.ok("upload", "--tsv").splitlines()
                self.assertIn("upload completed", run)
                self.assertEqual([l for l in run[1:] if "\t" in l], preview)
                self.assertEqual([l.split("\t")[1].split()[-1] for l in preview], ["added"])
                model = self.model()
                g12 = self.service_group_id("ad group 1-2")
                if kind == "keyword":
                    held = [c["adGroupId"] for c in model["criteria"] if c.get("text") == value]
                    self.assertEqual(held, [g12])
                elif negative:
                    held = [e["campaignId"] for e in model["campaign_negatives"]
                            for c in e["criteria"] if c.get("text") == value]
                    self.assertEqual(held, [self.service_campaign_id("campaign 1")])
                else:
                    held = sorted((a["adGroupId"] == g12, a.get("status"))
                                  for a in model["creatives"] if a.get("headline") == value)
                    self.assertEqual(held, [(False, "Disabled"), (True, "Enabled")])
                self.assertEqual(self.server.control("GET", "/duplicates"), {})
                self.assertEqual(self.query("select count(*) from %s where %s" %
                                            (table, CHANGED)), [(0,)])
                self.assertEqual(self.query("pragma integrity_check"), [("ok",)])


    def test_a_sharing_file_carries_moves(self):
        self.move_one_of_each()
        shared = os.path.join(self.profile, "moves.zip")
        self.ok("export", "sharing", shared)
        # Another copy of the account, as downloaded, reads them as proposed
        # moves (16) under the new parents.
        other = self.new_profile()
        self.assertIn("proposals are waiting for review", self.ok_in(other, "import", shared))

        def proposed(table, column, value):
            return self.query("select %s from %s where %s = ? and state = 16" %
                              ("localCampaignId" if table == "AdGroups" or value.startswith("neg")
                               else "localAdGroupId", table, column), (value,), other)
        self.assertEqual(proposed("Keywords", "text", "kw 1-1-1"), [(self.g12,)])
        self.assertEqual(proposed("Creatives", "headline", "ad 1-1-1"), [(self.g12,)])
        self.assertEqual(proposed("AdGroups", "name", "ad group 2-2"), [(self.c1,)])
        self.assertEqual(proposed("Keywords", "text", "neg 2-1"), [(self.c1,)])

    def test_a_sharing_export_of_one_side_of_a_move_stops(self):
        def scope(campaign, ad_group=None):
            return ["--campaign", str(self.campaign(campaign))] + \
                ([] if ad_group is None else ["--adgroup", str(self.group(ad_group))])
        # What moves, where to, the scope exported and the code it stops with
        # (0x810D0000 + 401-406: the kind whose partner lies outside).
        cases = (("adgroup", "AdGroups", "name", "ad group 2-2", "campaign 1", ("campaign 2",),
                  "0x810D0191"),
                 ("negative", "Keywords", "text", "neg 2-1", "campaign 1", ("campaign 1",),
                  "0x810D0192"),
                 ("keyword", "Keywords", "text", "kw 1-1-1", "ad group 1-2",
                  ("campaign 1", "ad group 1-2"), "0x810D0193"),
                 ("textad", "Creatives", "headline", "ad 1-1-1", "ad group 1-2",
                  ("campaign 1", "ad group 1-1"), "0x810D0194"),
                 ("negative-website", "Websites", "url", "moved.example", "campaign 1",
                  ("campaign 2",), "0x810D0195"))
        for kind, table, column, value, to, where, code in cases:
            with self.subTest(kind=kind):
                self.setUp()
                if kind == "negative-website":
                    self.ok("new", "negative-website", "--parent", str(self.c2),
                            "url=moved.example")
                    self.assertIn("upload completed", self.ok("upload"))
                parent = self.campaign(to) if to.startswith("campaign") else self.group(to)
                self.move(kind, self.local_id(table, column, value), parent)
                path = os.path.join(self.profile, "part.zip")
                result = self.run_host("export", "sharing", path, *scope(*where))
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertIn(code, result.stderr)
                self.assertFalse(os.path.exists(path))
                # The whole account holds both sides.
                self.ok("export", "sharing", path)


if __name__ == "__main__":
    support.main()
