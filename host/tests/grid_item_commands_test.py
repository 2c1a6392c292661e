"""ryxhost's tree, grid, duplicates and item commands on a real profile.

    python3 grid_item_commands_test.py PATH_TO_RYXHOST

The account is stored as a download would have stored it; its items are
made with the host's own `new` commands, so every case goes through the
component the way the user interface does.
"""

import os
import re
import zipfile

import host_test_support as support
from host_test_support import HostCase


class HostFixture(HostCase):
    # No call reaches the network here; the endpoint only names the store file.
    ENDPOINT = "http://127.0.0.1:9"
    DOWNLOAD = False

    def table(self, *args):
        """A --tsv command's rows as dicts by header."""
        lines = self.ok(*(args + ("--tsv",))).splitlines()
        header = lines[0].split("\t")
        return [dict(zip(header, line.split("\t"))) for line in lines[1:]]

    def new(self, *args):
        """Runs `new` and returns the local id it printed."""
        words = self.ok("new", *args).split()
        self.assertEqual(words[0], "added", words)
        return int(words[2])


class ItemsAndGrids(HostFixture):
    def setUp(self):
        super().setUp()
        self.store_account(2001, "shoes@demo.example", description="Demo shoes")
        self.running = self.new("campaign", "name=Running", "budget=25.00", "start=2024-01-01")
        self.hiking = self.new("campaign", "name=Hiking", "budget=10")
        self.road = self.new("adgroup", "--parent", str(self.running), "name=Road", "cpc=0.90")
        self.trail = self.new("adgroup", "--parent", str(self.running), "name=Trail",
                              "cpc=0.75")
        self.kw = [self.new("keyword", "--parent", str(self.road), "text=running shoes",
                            "match=broad", "cpc=1.20"),
                   self.new("keyword", "--parent", str(self.road), "text=shoes running",
                            "match=exact"),
                   self.new("keyword", "--parent", str(self.trail), "text=running shoes",
                            "match=phrase", "cpc=0.30")]

    def test_tree_rows_by_level(self):
        rows = self.table("tree")
        self.assertEqual([(r["level"], r["type"], r["name"]) for r in rows], [
            ("0", "account", "Demo shoes"), ("1", "campaign", "Hiking"),
            ("1", "campaign", "Running"), ("2", "adgroup", "Road"), ("2", "adgroup", "Trail")])
        self.assertEqual(rows[3]["id"], str(self.road))
        self.assertEqual(rows[0]["properties"], "folder")
        # New rows are local changes.
        self.assertTrue(rows[3]["properties"].startswith("adgroupfolder changed"), rows[3])
        closed = self.table("tree", "--closed")
        self.assertEqual([r["name"] for r in closed], ["Demo shoes", "Hiking", "Running"])
        aligned = self.ok("tree").splitlines()
        self.assertIn("    Road", aligned[4])

    def test_grid_cells_columns_and_properties(self):
        rows = self.table("grid", "keywords")
        self.assertEqual([(r["id"], r["adgroupname"], r["text"], r["matchtype"], r["maxcpc"])
                          for r in rows],
                         [(str(self.kw[0]), "Road", "running shoes", "Broad", "1.20"),
                          (str(self.kw[1]), "Road", "shoes running", "Exact", "0.90"),
                          (str(self.kw[2]), "Trail", "running shoes", "Phrase", "0.30")])
        picked = self.table("grid", "keywords", "--columns", "text,k_maxcpc", "--properties")
        self.assertEqual(list(picked[0].keys()),
                         ["id", "change", "text", "text properties", "maxcpc",
                          "maxcpc properties"])
        # A keyword without its own bid shows its ad group's, as a default.
        self.assertIn("default", picked[1]["maxcpc properties"].split())
        self.assertNotIn("default", picked[0]["maxcpc properties"].split())
        self.assertEqual([r["name"] for r in self.table("grid", "campaigns", "--columns", "name")],
                         ["Running", "Hiking"])

    def test_grid_filters_fill_the_request(self):
        def texts(*options):
            return [(r["adgroupname"], r["text"]) for r in self.table("grid", "keywords",
                                                                      *options)]
        cases = [
            (("--context", "adgroup:%d" % self.trail), [("Trail", "running shoes")]),
            (("--context", "campaign:%d" % self.hiking), []),
            (("--search", "shoes running"), [("Road", "shoes running")]),
            (("--filter", "cpc>=1"), [("Road", "running shoes")]),
            (("--filter", "cpc<1", "--filter", "cpc>0.5"), [("Road", "shoes running")]),
            (("--exclude", "broad,exact"), [("Trail", "running shoes")]),
            (("--top", "1", "cpc"), [("Road", "running shoes")]),
            (("--bottom", "1", "cpc"), [("Trail", "running shoes")]),
            (("--sort", "text:desc", "--context", "adgroup:%d" % self.road),
             [("Road", "shoes running"), ("Road", "running shoes")]),
            (("--changes",), [("Road", "running shoes"), ("Road", "shoes running"),
                              ("Trail", "running shoes")]),
            (("--comments",), []),
            (("--scope", "text", "shoes r"), [("Road", "shoes running")]),
            (("--search-cpc", "1.2%"), [("Road", "running shoes")]),
        ]
        for options, expected in cases:
            with self.subTest(options=options):
                self.assertEqual(texts(*options), expected)
        # An ad group without a text ad is an error the upload would refuse.
        self.new("textad", "--parent", str(self.trail), "headline=Trail shoes",
                 "line1=Grip on every path.", "line2=Free returns.",
                 "display-url=shop.demo.example", "url=http://shop.demo.example/trail")
        self.assertEqual([r["name"] for r in self.table("grid", "adgroups", "--errors")],
                         ["Road"])
        listed = os.path.join(self.profile, "list.txt")
        with open(listed, "w") as f:
            f.write("Shoes Running\nnothing\n")
        self.assertEqual(texts("--list", listed, "text", "equals"), [("Road", "shoes running")])
        groups = os.path.join(self.profile, "groups.txt")
        with open(groups, "w") as f:
            f.write("Trail\n")
        self.assertEqual(texts("--list", listed, "text", "not-contains", "--list2", groups,
                               "adgroup", "equals"), [("Trail", "running shoes")])

    def test_edit_delete_revert(self):
        self.assertEqual(self.ok("edit", "keyword", str(self.kw[1]), "cpc=1.05", "match=phrase"),
                         "changed keyword %d\n" % self.kw[1])
        row = [r for r in self.table("grid", "keywords") if r["id"] == str(self.kw[1])][0]
        self.assertEqual((row["maxcpc"], row["matchtype"]), ("1.05", "Phrase"))
        self.ok("edit", "campaign", str(self.hiking), "end=2030-12-31", "status=paused",
                "comment=winter")
        campaign = self.table("grid", "campaigns", "--comments")
        self.assertEqual([(r["name"], r["status"]) for r in campaign], [("Hiking", "Paused")])
        self.assertEqual(campaign[0]["enddate"], "12/31/30")

        self.assertIn("deleted keyword", self.ok("delete", "keyword", str(self.kw[2])))
        # A new item deleted is gone from the grid.
        self.assertEqual(len(self.table("grid", "keywords")), 2)
        reverted = self.ok("revert", "keyword", str(self.kw[0]))
        self.assertIn("which is gone", reverted)
        self.assertEqual([r["id"] for r in self.table("grid", "keywords")], [str(self.kw[1])])

    def test_refused_setter_writes_nothing(self):
        # The name setter runs first; the targeting of a saved campaign is
        # refused, so Change never runs and the name stays.
        self.assertFails(("edit", "campaign", str(self.running), "name=Renamed",
                          "targeting=cpm"), 1, "refused targeting=cpm")
        self.assertEqual([r["name"] for r in self.table("grid", "campaigns")],
                         ["Running", "Hiking"])
        self.assertFails(("edit", "keyword", str(self.kw[0]), "cpc=2", "match=fuzzy"), 2,
                         "bad value for match: fuzzy")
        self.assertEqual(self.table("grid", "keywords")[0]["maxcpc"], "1.20")

    def test_duplicates(self):
        found = self.table("duplicates")
        self.assertEqual(sorted(r["id"] for r in found), sorted(str(i) for i in self.kw))
        ordered = self.table("duplicates", "--word-order")
        self.assertEqual(sorted(r["id"] for r in ordered), sorted(str(self.kw[i]) for i in (0, 2)))
        self.assertEqual(self.table("duplicates", "--scope", "adgroup", "--match-type"), [])

    def test_accept_and_reject_without_proposals(self):
        self.assertFails(("reject", "keyword", str(self.kw[0])), 1, "has no proposal")
        self.assertFails(("accept", "keyword", str(self.kw[0])), 1, "has no proposal")
        self.assertEqual(self.ok("accept", "--all"), "nothing to accept: no proposal waits\n")

    def proposed(self):
        """The keyword rows the grid shows as proposals, by id."""
        return [r["id"] for r in self.table("grid", "keywords", "--columns", "text",
                                            "--properties")
                if "proposed" in r["text properties"].split()]

    def test_imported_proposals_accepted_and_rejected(self):
        # A sharing file of the account read back in, its new keywords
        # renamed: new items the copy lacks, so proposed. (Unrenamed they
        # would be the copy's own new rows again, and nothing is proposed.)
        shared = os.path.join(self.profile, "shared.zip")
        self.ok("export", "sharing", shared)
        with zipfile.ZipFile(shared) as archive:
            xml = archive.read("data.xml").decode("utf-8")
        renamed = os.path.join(self.profile, "renamed.xml")
        with open(renamed, "w", encoding="utf-8") as data:
            data.write(re.sub(r"<text>([^<]*)</text>", r"<text>\1 again</text>", xml))
        self.ok("import", renamed, "--accept-other-account")
        proposed = self.proposed()
        self.assertEqual(len(proposed), 3, proposed)
        # Proposed new rows: nothing of them is this copy's to set beside.
        self.assertEqual(self.table("grid", "keywords", "--updates", "--columns", "text"),
                         [dict(r, **{"other side": ""})
                          for r in self.table("grid", "keywords", "--columns", "text")
                          if r["id"] in proposed])
        self.assertEqual(self.ok("reject", "keyword", proposed[0]),
                         "rejected keyword %s\n" % proposed[0])
        self.assertEqual(self.ok("accept", "keyword", proposed[1]),
                         "accepted keyword %s\n" % proposed[1])
        self.assertEqual(self.proposed(), [proposed[2]])
        rows = {r["id"] for r in self.table("grid", "keywords")}
        self.assertNotIn(proposed[0], rows)
        self.assertIn(proposed[1], rows)
        self.ok("accept", "--all")
        self.assertEqual(self.proposed(), [])

    def test_revert_creations_only(self):
        self.assertIn("which is gone",
                      self.ok("revert", "keyword", str(self.kw[1]), "--creations-only"))
        self.assertEqual(len(self.table("grid", "keywords")), 2)

    def test_new_parent_deleted_or_reverted_tells_the_new_items_that_went_with_it(self):
        # A new campaign or ad group has nothing on the service: it goes
        # with the new rows under it, and the words count them by kind.
        def under_running():
            self.new("website", "--parent", str(self.trail), "url=trail.example", "cpm=2.50")
            self.new("textad", "--parent", str(self.trail), "headline=Trail ad",
                     "line1=first of it", "line2=second of it", "display-url=trail.example",
                     "url=http://trail.example/")
            self.new("negative", "--parent", str(self.running), "text=free", "match=exact")
            self.new("negative-website", "--parent", str(self.running), "url=free.example")
        cases = [
            ("delete", "adgroup", lambda: self.road, None,
             "with it went 2 new items under it, never sent: 2 keywords\n"),
            ("revert", "adgroup", lambda: self.trail, None,
             "with it went 1 new item under it, never sent: 1 keyword\n"),
            ("delete", "campaign", lambda: self.running, under_running,
             "with it went 9 new items under it, never sent: 2 ad groups, 3 keywords, "
             "1 website, 1 text ad, 1 negative keyword, 1 negative website\n"),
            ("delete", "campaign", lambda: self.hiking, None, ""),
        ]
        tabs = ("campaigns", "adgroups", "keywords", "websites", "textads", "negatives")
        for n, (command, kind, item, more, note) in enumerate(cases):
            with self.subTest(command=command, kind=kind, note=note):
                if n:
                    self.setUp()
                if more:
                    more()
                before = {tab: len(self.table("grid", tab)) for tab in tabs}
                out = self.ok(command, kind, str(item()))
                self.assertEqual(out, "%s %s %d, which is gone\n%s" % (
                    "deleted" if command == "delete" else "reverted", kind, item(), note))
                # What the words count is what the grids lost.
                after = {tab: len(self.table("grid", tab)) for tab in tabs}
                lost = sum(before.values()) - sum(after.values())
                self.assertEqual(lost, 1 + (int(note.split()[3]) if note else 0), after)
                self.doCleanups()

    def test_campaign_negatives(self):
        negative = self.new("negative", "--parent", str(self.running), "text=free",
                            "match=exact")
        rows = self.table("grid", "negatives", "--columns", "campaignname,text,matchtype")
        self.assertIn({"id": str(negative), "change": "new", "campaignname": "Running",
                       "text": "free", "matchtype": "Exact"}, rows)


class BadInput(HostFixture):
    def setUp(self):
        super().setUp()
        self.shoes = self.store_account(2001, "shoes@demo.example", description="Demo shoes")[0]
        self.campaign = self.new("campaign", "name=Running")

    def test_one_line_errors(self):
        cases = [
            (("frobnicate",), 2, "unknown command frobnicate"),
            (("grid", "gadgets"), 2, "unknown tab gadgets"),
            (("grid",), 2, "grid needs a tab"),
            (("grid", "keywords", "--columns", "text,colour"), 2, "unknown column colour"),
            (("grid", "keywords", "--filter", "clicks~3"), 2, "bad filter clicks~3"),
            (("grid", "keywords", "--filter", "likes>3"), 2, "unknown filter field likes"),
            (("grid", "keywords", "--filter", "cpc>1.2345678"), 2, "bad value in the filter"),
            (("grid", "keywords", "--top", "ten", "clicks"), 2, "bad count ten"),
            (("grid", "keywords", "--list", "/no/such/list", "text", "equals"), 2,
             "cannot read the list"),
            (("grid", "keywords", "--context", "group:1"), 2, "bad context group:1"),
            (("grid", "keywords", "--context", "campaign:999"), 1, "the tree shows no campaign 999"),
            (("grid", "keywords", "--exclude", "shiny"), 2, "unknown exclusion shiny"),
            (("grid", "keywords", "--colour"), 2, "unknown option --colour"),
            (("tree", "extra"), 2, "tree takes no extra"),
            (("new", "gadget", "name=x"), 2, "unknown kind gadget"),
            (("new", "keyword", "text=x"), 2, "needs --parent ID of its ad group"),
            (("new", "campaign", "--parent", "1", "name=x"), 2, "takes no --parent"),
            (("new", "campaign", "colour=red"), 2, "unknown field colour"),
            (("new", "campaign", "budget=12.5.0"), 2, "bad value for budget"),
            (("new", "campaign", "start=2023-02-29"), 2, "bad value for start"),
            (("new", "campaign", "name"), 2, "expected FIELD=VALUE"),
            (("new", "adgroup", "--parent", "999", "name=x"), 1, "no campaign has the id 999"),
            (("edit", "keyword", "999", "text=x"), 1, "no keyword has the id 999"),
            (("edit", "keyword", "x1", "text=x"), 2, "bad id x1"),
            (("delete", "campaign"), 2, "needs a kind and an id"),
            (("duplicates", "--scope", "planet"), 2, "unknown scope planet"),
            (("tree", "--account", "nobody@demo.example"), 1, "no stored account is nobody"),
        ]
        for args, status, text in cases:
            with self.subTest(args=args):
                self.assertFails(args, status, text)

    def test_several_accounts_need_one_named(self):
        garden = self.store_account(2002, "garden@demo.example", description="Demo garden")[0]
        self.assertFails(("tree",), 2, "holds 2 accounts: give --account")
        by_mail = self.table("tree", "--account", "GARDEN@demo.example")
        self.assertEqual(by_mail[0]["name"], "Demo garden")
        by_id = self.table("tree", "--account", str(self.shoes))
        self.assertEqual([r["name"] for r in by_id], ["Demo shoes", "Running"])
        # Before the command too.
        before = self.run_host("--account", str(garden), "tree", "--tsv")
        self.assertEqual(before.returncode, 0, before.stderr)


if __name__ == "__main__":
    support.main()
