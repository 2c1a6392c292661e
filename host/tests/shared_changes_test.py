"""The shared changes' round trip, to the service: copy A of an account makes
a change and exports a sharing file; copy B, a second download of the same
account, imports it, accepts everything and uploads. The service must end
as A's own upload of the same change leaves it (a second run from the same
seed), B must hold A's rows and have nothing left pending, and the same
file read again must propose nothing. Then an unchanged copy's own archive
and sharing file propose nothing.

    python3 shared_changes_test.py PATH_TO_RYXHOST
"""

import json
import os

import host_test_support as support
from host_test_support import HostCase

LOGIN = "share@example.com"
PASSWORD = "share-pw"
CUSTOMER = 1400
# Two campaigns of two ad groups, each with two keywords, a website and a
# text ad, and a negative keyword per campaign; criterion ids fit 32 bits.
SHAPE = {"customer_id": CUSTOMER, "login": LOGIN, "password": PASSWORD,
         "info": {"descriptiveName": "Shared shop"},
         "campaigns": 2, "ad_groups": 2, "keywords": 2, "websites": 1, "text_ads": 1,
         "negatives": 1, "criterion_id_base": 600000}
LIVE = "state in (1, 3, 5, 7, 9)"
PENDING = "state between 3 and 17"
NOTHING = "nothing to review"
WAITING = "proposals are waiting for review"
# Each table with the column that names its rows and the one that names
# their parent (campaign negatives have no ad group).
TABLES = (("Campaigns", "name", None), ("AdGroups", "name", "localCampaignId"),
          ("Keywords", "text", "localAdGroupId"), ("Websites", "url", "localAdGroupId"),
          ("Creatives", "headline", "localAdGroupId"))


class Copy:
    """One profile holding the account, driven through the host."""

    def __init__(self, case, profile):
        self.case = case
        self.profile = profile

    def ok(self, *args):
        return self.case.ok_in(self.profile, *args)

    def query(self, sql, args=()):
        return self.case.query(sql, args, self.profile)

    def row(self, table, column, value, extra=""):
        rows = self.query("select localId from %s where %s = ? and %s%s" %
                          (table, column, LIVE, extra), (value,))
        self.case.assertEqual(len(rows), 1, (table, value, rows))
        return str(rows[0][0])

    def campaign(self, name):
        return self.row("Campaigns", "name", name)

    def group(self, name, campaign=None):
        extra = "" if campaign is None else \
            " and localCampaignId = %s" % self.campaign(campaign)
        return self.row("AdGroups", "name", name, extra)

    def keyword(self, text):
        return self.row("Keywords", "text", text)

    def website(self, url):
        return self.row("Websites", "url", url)

    def textad(self, headline):
        return self.row("Creatives", "headline", headline)

    def move(self, kind, item, parent):
        words = self.ok("move", kind, item, "--to", parent).split()
        return words[2]

    def edit(self, kind, item, *fields):
        return self.ok("edit", kind, item, *fields)

    def delete_with_comment(self, kind, item, comment):
        # A comment alone does not travel; with the delete it does.
        self.ok("edit", kind, item, "comment=" + comment)
        self.ok("delete", kind, item)


# ---- The changes, each made by copy A from a fresh download ----------------

def new_items(c):
    c.ok("new", "campaign", "name=fresh campaign", "budget=20.00", "start=2030-01-01",
         "languages=en", "countries=US", "search=network", "comment=a new campaign")
    fresh = c.campaign("fresh campaign")
    c.ok("new", "adgroup", "--parent", fresh, "name=fresh group", "cpc=0.75",
         "comment=a new group")
    group = c.group("fresh group")
    c.ok("new", "keyword", "--parent", group, "text=fresh keyword", "cpc=1.10", "match=exact",
         "comment=a new keyword")
    c.ok("new", "textad", "--parent", group, "headline=Fresh ad", "line1=first of it",
         "line2=second of it", "display-url=fresh.example", "url=http://fresh.example/",
         "comment=a new ad")
    c.ok("new", "website", "--parent", c.group("ad group 1-1"), "url=fresh-site.example",
         "cpm=2.50", "comment=a new website")
    c.ok("new", "negative", "--parent", c.campaign("campaign 1"), "text=fresh negative",
         "comment=a new negative")
    c.ok("new", "negative-website", "--parent", c.campaign("campaign 2"),
         "url=fresh-negative.example", "comment=a new negative website")


def campaign_fields(c):
    c.edit("campaign", c.campaign("campaign 1"), "name=campaign one", "budget=31.50",
           "status=paused", "search=own", "languages=de,fr", "countries=DE,FR",
           "end=2031-12-31", "comment=every field")


def ad_group_fields(c):
    # A content bid needs the campaign's separate content bids.
    c.edit("campaign", c.campaign("campaign 1"), "content=yes", "content-bids=yes")
    c.edit("adgroup", c.group("ad group 1-1"), "name=group one", "cpc=0.95",
           "content-cpc=0.45", "comment=every field")
    c.edit("adgroup", c.group("ad group 1-2"), "status=paused")


def keyword_fields(c):
    c.edit("keyword", c.keyword("kw 1-1-1"), "text=kw one", "match=phrase", "cpc=2.25",
           "url=http://shop.example/one", "exemption=our own brand",
           "comment=every field")
    c.edit("keyword", c.keyword("kw 1-2-1"), "paused=yes")


def website_fields(c):
    c.edit("website", c.website("site-1-1-1.example"), "url=site-one.example", "cpm=3.75",
           "destination=http://shop.example/site", "paused=yes", "exemption=our own site",
           "comment=every field")


def text_ad_fields(c):
    c.edit("textad", c.textad("ad 1-1-1"), "headline=Ad one", "line1=new first",
           "line2=new second", "display-url=one.example", "url=http://one.example/",
           "exemption=our own words", "comment=every field")
    c.edit("textad", c.textad("ad 1-2-1"), "status=paused")


def negative_fields(c):
    c.edit("negative", c.keyword("neg 1-1"), "text=neg one", "match=exact",
           "comment=every field")
    c.edit("negative-website", c.website("neg-site-2.example"), "url=neg-site-two.example",
           "comment=every field")


def deletes(c):
    c.delete_with_comment("keyword", c.keyword("kw 1-1-1"), "keyword gone")
    c.delete_with_comment("website", c.website("site-1-2-1.example"), "website gone")
    c.delete_with_comment("textad", c.textad("ad 2-2-1"), "ad gone")
    c.delete_with_comment("negative", c.keyword("neg 1-1"), "negative gone")
    c.delete_with_comment("negative-website", c.website("neg-site-2.example"),
                          "negative website gone")
    c.delete_with_comment("adgroup", c.group("ad group 1-2"), "group gone")


def campaign_delete(c):
    c.delete_with_comment("campaign", c.campaign("campaign 2"), "campaign gone")


def criteria_moves(c):
    # To a later ad group ("movefrom" first in the file) and to an earlier
    # one ("moveto" first).
    c.move("keyword", c.keyword("kw 1-1-1"), c.group("ad group 1-2"))
    c.move("keyword", c.keyword("kw 2-2-1"), c.group("ad group 1-1"))
    c.move("website", c.website("site-1-1-1.example"), c.group("ad group 2-1"))
    moved = c.move("textad", c.textad("ad 2-1-1"), c.group("ad group 1-2"))
    c.edit("textad", moved, "comment=moved here")


def ad_group_moves(c):
    moved = c.move("adgroup", c.group("ad group 2-2"), c.campaign("campaign 1"))
    c.edit("adgroup", moved, "comment=moved with its children")
    c.move("adgroup", c.group("ad group 1-2"), c.campaign("campaign 2"))


def negative_moves(c):
    moved = c.move("negative", c.keyword("neg 2-1"), c.campaign("campaign 1"))
    c.edit("negative", moved, "comment=moved over")
    moved = c.move("negative-website", c.website("neg-site-1.example"), c.campaign("campaign 2"))
    c.edit("negative-website", moved, "comment=moved over too")


def move_and_edit(c):
    moved = c.move("keyword", c.keyword("kw 1-2-2"), c.group("ad group 1-1"))
    c.edit("keyword", moved, "cpc=3.30", "comment=moved and dearer")
    moved = c.move("adgroup", c.group("ad group 1-2"), c.campaign("campaign 2"))
    c.edit("adgroup", moved, "name=group moved", "cpm=1.10")


def moved_group_children_changed(c):
    moved = c.move("adgroup", c.group("ad group 2-1"), c.campaign("campaign 1"))
    # The copies that went along are new rows of A's own.
    c.edit("keyword", c.row("Keywords", "text", "kw 2-1-1", " and localAdGroupId = " + moved),
           "cpc=4.40")
    c.ok("delete", "keyword",
         c.row("Keywords", "text", "kw 2-1-2", " and localAdGroupId = " + moved))
    c.edit("website",
           c.row("Websites", "url", "site-2-1-1.example", " and localAdGroupId = " + moved),
           "cpm=1.25")
    c.edit("textad",
           c.row("Creatives", "headline", "ad 2-1-1", " and localAdGroupId = " + moved),
           "headline=Ad moved along", "comment=edited after the move")
    c.ok("new", "keyword", "--parent", moved, "text=kw after the move", "cpc=1.05")


def criteria_of_the_other_targeting(c):
    # Campaign 1 targets keywords, campaign 2 websites.
    c.edit("website", c.website("site-1-2-1.example"), "cpm=3.75", "comment=in a keyword campaign")
    c.edit("keyword", c.keyword("kw 2-2-1"), "cpc=1.95", "comment=in a site campaign")
    c.ok("new", "keyword", "--parent", c.group("ad group 2-1"), "text=kw for sites", "cpc=0.85")
    c.ok("delete", "negative", c.keyword("neg 2-1"))
    c.ok("new", "negative", "--parent", c.campaign("campaign 2"), "text=neg for sites")


def bids_of_the_other_targeting(c):
    # Ad group 1-2 holds the service's CPM bid, 2-1 its CPC bid beside the
    # CPM bid of its site-targeted campaign.
    c.edit("adgroup", c.group("ad group 1-2"), "name=group with a cpm bid")
    c.edit("adgroup", c.group("ad group 2-1"), "name=group with a cpc bid", "status=paused")


CHANGES = (new_items, campaign_fields, ad_group_fields, keyword_fields, website_fields,
           text_ad_fields, negative_fields, deletes, campaign_delete, criteria_moves,
           ad_group_moves, negative_moves, move_and_edit, moved_group_children_changed,
           criteria_of_the_other_targeting, bids_of_the_other_targeting)


class SharedChangesFixture(HostCase):
    LOGIN, PASSWORD, CUSTOMER, SHAPE = LOGIN, PASSWORD, CUSTOMER, SHAPE
    DOWNLOAD = False

    def setUp(self):
        super().setUp()
        self.seed_targetings()

    def seed_targetings(self):
        """On top of SHAPE, as only the service sets them: campaign 2 site-
        targeted (its first ad group has a CPM bid beside its CPC one), a
        CPM bid on ad group 1-2 of keyword-targeted campaign 1, and a
        negative website per campaign."""
        model = self.model()
        campaigns = {c["name"]: c["id"] for c in model["campaigns"]}
        groups = {g["name"]: g["id"] for g in model["ad_groups"]}
        changes = [{"kind": "ad_group", "op": "update", "id": groups["ad group 2-1"],
                    "set": {"maxCpm": 2500000}},
                   {"kind": "ad_group", "op": "update", "id": groups["ad group 1-2"],
                    "set": {"maxCpm": 700000}}]
        for n, entry in enumerate(model["campaign_negatives"], 1):
            criteria = entry["criteria"] + [
                {"xsi:type": "Website", "criterionType": "Website", "adGroupId": 0,
                 "id": 610000 + n, "negative": True, "url": "neg-site-%d.example" % n}]
            self.assertEqual(entry["campaignId"], campaigns["campaign %d" % n])
            changes.append({"kind": "negatives", "op": "set", "campaignId": entry["campaignId"],
                            "criteria": criteria})
        self.server.control("POST", "/mutate", {"customer_id": CUSTOMER, "changes": changes})

    def reseed(self):
        self.server.control("POST", "/reset")
        self.server.control("POST", "/seed_shape", SHAPE)
        self.seed_targetings()

    def copy(self):
        copy = Copy(self, self.downloaded_profile())
        self.assertEqual(copy.query("select targeting from Campaigns order by name"),
                         [(0,), (1,)])
        return copy

    def rows(self, copy):
        """Every row of the copy's account file as (table, name, parent,
        state, comment), a parent by its name, state and own parent."""
        names = {}
        rows = []
        for table, column, parent in TABLES:
            criteria = table in ("Keywords", "Websites")
            for local_id, name, parent_id, campaign_id, state, comment in copy.query(
                    "select localId, %s, %s, %s, state, comment from %s" %
                    (column, parent or "-1", "localCampaignId" if criteria else "-1", table)):
                if criteria and parent_id < 0:  # a campaign negative
                    owner = names.get(("Campaigns", campaign_id))
                elif table == "AdGroups":
                    owner = names.get(("Campaigns", parent_id))
                else:
                    owner = names.get(("AdGroups", parent_id))
                names[(table, local_id)] = (name, state, owner)
                rows.append((table, name, owner, state, comment))
        return sorted(rows, key=repr)

    def service(self):
        """The service's account with every id the service assigns left out
        and parents named: what two uploads of the same change agree on."""
        model = self.model()
        campaigns = {c["id"]: c["name"] for c in model["campaigns"]}
        groups = {g["id"]: (campaigns[g["campaignId"]], g["name"], g.get("status"))
                  for g in model["ad_groups"]}

        def named(value):
            if isinstance(value, dict):
                out = {}
                for key, item in value.items():
                    if key == "id":
                        continue
                    if key == "campaignId":
                        item = campaigns.get(item, item)
                    elif key == "adGroupId":
                        item = groups.get(item, item)
                    out[key] = named(item)
                return out
            if isinstance(value, list):
                return sorted((named(v) for v in value), key=json.dumps)
            return value
        return named(model)

    def upload(self, copy):
        out = copy.ok("upload")
        self.assertIn("upload completed", out)
        self.assertEqual(copy.query("select count(*) from Campaigns where " + PENDING) +
                         copy.query("select count(*) from AdGroups where " + PENDING) +
                         copy.query("select count(*) from Keywords where " + PENDING) +
                         copy.query("select count(*) from Websites where " + PENDING) +
                         copy.query("select count(*) from Creatives where " + PENDING),
                         [(0,)] * 5, "left pending")
        self.assertEqual(self.server.control("GET", "/duplicates"), {})
        return sorted(out.splitlines())


class RoundTripToTheService(SharedChangesFixture):
    @support.table
    def test_the_other_copys_upload_leaves_the_service_as_the_senders_would(self):
        for change in support.shard(CHANGES):
            with self.subTest(change=change.__name__):
                self.reseed()
                a, b = self.copy(), self.copy()
                change(a)
                shared = os.path.join(a.profile, "changes.zip")
                a.ok("export", "sharing", shared)
                self.assertIn(WAITING, b.ok("import", shared))
                self.assertIn("every proposal accepted", b.ok("accept", "--all"))
                self.assertEqual(self.rows(b), self.rows(a), "B's rows after accept")
                # What the file carries is B's own by now, whichever half of
                # a move came first.
                self.assertIn(NOTHING, b.ok("import", shared))
                b_report = self.upload(b)
                b_service = self.service()

                self.reseed()
                a_report = self.upload(a)
                self.assertEqual(b_service, self.service())
                self.assertEqual(b_report, a_report)


class OwnFilesProposeNothing(SharedChangesFixture):
    def test_an_unchanged_copys_own_archive_and_sharing_file(self):
        a, b = self.copy(), self.copy()
        for kind in ("archive", "sharing"):
            with self.subTest(kind=kind):
                path = os.path.join(a.profile, "own-%s.zip" % kind)
                a.ok("export", kind, path)
                for copy in (a, b):
                    self.assertIn(NOTHING, copy.ok("import", path))
                    self.assertEqual(copy.query("select count(*) from Keywords where " +
                                                PENDING), [(0,)])


if __name__ == "__main__":
    support.main()
