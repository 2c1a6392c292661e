"""Shared changes meeting a refresh, to the service: a proposal that waits
while the service changes the same item keeps the service's new values in
every field the file did not change; a copy whose own changes another copy
uploaded takes them back from the refresh as the same items, once, with
nothing left to send; and a change download keeps each campaign's kind as
a download has it.

    python3 shared_conflicts_refresh_test.py PATH_TO_RYXHOST
"""

import os
import re

import host_test_support as support
from shared_changes_test import CUSTOMER, NOTHING, PENDING, Copy, SharedChangesFixture, WAITING
from shared_conflicts_archive_test import archive_entry
from shared_conflicts_import_test import posts


def criterion(model, text):
    found = [c for c in model["criteria"] if c.get("text") == text and not c.get("negative")]
    return found


def one_criterion(case, text):
    found = criterion(case.model(), text)
    case.assertEqual(len(found), 1, (text, found))
    return found[0]


def by_name(items, name, key="name"):
    return [i for i in items if i.get(key) == name][0]


class FixtureHelpers(SharedChangesFixture):
    def another_user(self, *changes):
        self.server.control("POST", "/mutate", {"customer_id": CUSTOMER,
                                                "changes": list(changes)})

    def share(self, sender, receiver):
        shared = os.path.join(sender.profile, "changes-%d.zip" % id(receiver))
        sender.ok("export", "sharing", shared)
        self.assertIn(WAITING, receiver.ok("import", shared))
        return shared

    def pending(self, copy):
        return sum(copy.query("select count(*) from %s where %s" % (table, PENDING))[0][0]
                   for table in ("Campaigns", "AdGroups", "Keywords", "Websites", "Creatives"))

    def live_rows(self, copy, table, column, value):
        return copy.query("select localId, state from %s where %s = ? and state in "
                          "(1, 2, 3, 5, 7, 9)" % (table, column), (value,))

    def sent_by_another_copy(self, change):
        """From a fresh seed: copy A makes |change| and shares it, copy B
        accepts it and uploads. Returns A, B and the items |change| names."""
        self.reseed()
        a, b = self.copy(), self.copy()
        items = change(a)
        self.share(a, b)
        self.assertIn("every proposal accepted", b.ok("accept", "--all"))
        self.upload(b)
        return a, b, items

    def settle(self, copy):
        """Uploads what is left and checks that a second upload sends
        nothing."""
        self.upload(copy)
        again = self.run_in(copy.profile, "upload")
        self.assertEqual(again.returncode, 0, again.stdout + again.stderr)
        self.assertEqual(self.server.control("GET", "/duplicates"), {})


class WaitingProposalAcrossARefresh(FixtureHelpers):
    """B waits with A's proposal while another user changes the same item
    on the service; B refreshes, accepts and uploads."""

    def keyword(self, model):
        kw = by_name(model["criteria"], "kw 1-1-1", "text")
        return ({"kind": "criterion", "op": "update", "id": kw["id"],
                 "adGroupId": kw["adGroupId"], "set": {"destinationUrl": "http://other.example/"}},
                lambda m: self.assertEqual(
                    (by_name(m["criteria"], "kw 1-1-1", "text")["maxCpc"],
                     by_name(m["criteria"], "kw 1-1-1", "text").get("destinationUrl")),
                    (2250000, "http://other.example/")),
                lambda a: a.edit("keyword", a.keyword("kw 1-1-1"), "cpc=2.25"))

    def text_ad(self, model):
        ad = by_name(model["creatives"], "ad 1-1-1", "headline")
        return ({"kind": "creative", "op": "update", "id": ad["id"], "adGroupId": ad["adGroupId"],
                 "set": {"description1": "the service's first"}},
                lambda m: self.assertEqual(
                    [(c["description1"], c["description2"]) for c in m["creatives"]
                     if c["headline"] == "ad 1-1-1" and c["status"] == "Enabled"],
                    [("the service's first", "A's second")]),
                lambda a: a.edit("textad", a.textad("ad 1-1-1"), "line2=A's second"))

    def ad_group(self, model):
        group = by_name(model["ad_groups"], "ad group 1-1")
        return ({"kind": "ad_group", "op": "update", "id": group["id"],
                 "set": {"name": "group renamed there"}},
                lambda m: self.assertEqual(
                    by_name(m["ad_groups"], "group renamed there")["maxCpc"], 950000),
                lambda a: a.edit("adgroup", a.group("ad group 1-1"), "cpc=0.95"))

    def campaign(self, model):
        campaign = by_name(model["campaigns"], "campaign 1")
        return ({"kind": "campaign", "op": "update", "id": campaign["id"],
                 "set": {"name": "campaign renamed there"}},
                lambda m: self.assertEqual(
                    by_name(m["campaigns"], "campaign renamed there")["dailyBudget"], 31500000),
                lambda a: a.edit("campaign", a.campaign("campaign 1"), "budget=31.50"))

    @support.table
    def test_accepting_after_the_refresh_sends_only_the_files_change(self):
        for kind in support.shard((self.keyword, self.text_ad, self.ad_group, self.campaign)):
            with self.subTest(kind=kind.__name__):
                self.reseed()
                a, b = self.copy(), self.copy()
                change, expect, edit = kind(self.model())
                edit(a)
                self.share(a, b)
                self.another_user(change)
                b.ok("download", "--refresh")
                self.assertIn("every proposal accepted", b.ok("accept", "--all"))
                self.upload(b)
                expect(self.model())

    def test_the_receivers_own_edit_and_the_proposal_both_survive_the_refresh(self):
        # B re-points K, A's file re-bids it, and another user re-bids it
        # too: the refresh changes neither B's edit nor A's proposal.
        a, b = self.copy(), self.copy()
        a.edit("keyword", a.keyword("kw 1-1-1"), "cpc=2.25")
        b.edit("keyword", b.keyword("kw 1-1-1"), "url=http://b.example/")
        self.share(a, b)
        kw = one_criterion(self, "kw 1-1-1")
        self.another_user({"kind": "criterion", "op": "update", "id": kw["id"],
                           "adGroupId": kw["adGroupId"], "set": {"maxCpc": 3000000}})
        b.ok("download", "--refresh")
        self.assertIn("kw 1-1-1", b.ok("grid", "keywords", "--updates", "--tsv"))
        self.assertIn("every proposal accepted", b.ok("accept", "--all"))
        self.upload(b)
        kw = one_criterion(self, "kw 1-1-1")
        self.assertEqual((kw["maxCpc"], kw.get("destinationUrl")),
                         (2250000, "http://b.example/"))



# ---- Changes that copy A makes, copy B accepts and uploads ----------------

def new_keyword(a):
    a.ok("new", "keyword", "--parent", a.group("ad group 1-1"), "text=kw shared new",
         "cpc=1.10")
    return [("keywords", "kw shared new")]


def new_ad_group(a):
    a.ok("new", "adgroup", "--parent", a.campaign("campaign 1"), "name=group shared new",
         "cpc=0.70")
    group = a.group("group shared new")
    a.ok("new", "keyword", "--parent", group, "text=kw in the new group", "cpc=0.90")
    a.ok("new", "textad", "--parent", group, "headline=Shared new ad", "line1=first of it",
         "line2=second of it", "display-url=new.example", "url=http://new.example/")
    return [("adgroups", "group shared new"), ("keywords", "kw in the new group"),
            ("textads", "Shared new ad")]


def keyword_move(a):
    a.move("keyword", a.keyword("kw 1-2-1"), a.group("ad group 1-1"))
    return [("keywords", "kw 1-2-1")]


def website_move(a):
    a.move("website", a.website("site-1-1-1.example"), a.group("ad group 1-2"))
    return [("websites", "site-1-1-1.example")]


def text_ad_move(a):
    a.move("textad", a.textad("ad 1-2-1"), a.group("ad group 1-1"))
    return [("textads", "ad 1-2-1")]


def ad_group_move(a):
    a.move("adgroup", a.group("ad group 2-2"), a.campaign("campaign 1"))
    return [("adgroups", "ad group 2-2"), ("keywords", "kw 2-2-1"), ("textads", "ad 2-2-1")]


def campaign_negative_move(a):
    a.move("negative", a.keyword("neg 2-1"), a.campaign("campaign 1"))
    return [("negatives", "neg 2-1")]


def campaign_negative_new(a):
    a.ok("new", "negative", "--parent", a.campaign("campaign 1"), "text=neg shared new")
    return [("negatives", "neg shared new")]


UPLOADED_ELSEWHERE = (new_keyword, new_ad_group, keyword_move, website_move, text_ad_move,
                      ad_group_move, campaign_negative_new, campaign_negative_move)


class OwnChangesUploadedByAnotherCopy(FixtureHelpers):
    """A's changes travel to B, B uploads them, A refreshes: A holds each
    item once, as the service has it, and has nothing left to send."""

    def listed(self, copy, tab, name):
        out = copy.ok("grid", tab, "--tsv")
        return [line for line in out.splitlines() if name in line.split("\t")]

    def grids(self, copy):
        """Every tab's rows as the grids list them, without the local ids
        that differ from copy to copy."""
        tabs = {}
        for tab in ("campaigns", "adgroups", "keywords", "websites", "textads", "negatives"):
            lines = copy.ok("grid", tab, "--tsv").splitlines()
            tabs[tab] = sorted(line.split("\t", 1)[1] for line in lines[1:])
        return tabs

    def check_once_and_settled(self, copy, items):
        for tab, name in items:
            self.assertEqual(len([line for line in self.listed(copy, tab, name)
                                  if "Disabled" not in line]), 1,
                             (tab, name, copy.ok("grid", tab, "--tsv")))
        self.assertEqual(self.pending(copy), 0, [copy.query(
            "select '%s', localId, state, %s from %s where %s" % (t, c, t, PENDING))
            for t, c in (("Keywords", "text"), ("Websites", "url"), ("Creatives", "headline"),
                         ("AdGroups", "name"), ("Campaigns", "name"))])
        # As a fresh download of the account holds it.
        self.assertEqual(self.grids(copy), self.grids(self.copy()))
        out = copy.ok("upload")
        self.assertIn("upload completed", out)
        self.assertEqual(self.server.control("GET", "/duplicates"), {})

    @support.table
    def test_the_refresh_takes_them_as_the_same_items(self):
        for change in support.shard(UPLOADED_ELSEWHERE):
            with self.subTest(change=change.__name__):
                a, _, items = self.sent_by_another_copy(change)
                service = self.service()
                a.ok("download", "--refresh")
                self.check_once_and_settled(a, items)
                self.assertEqual(self.service(), service)

    def test_a_middle_copy_whose_accepted_changes_a_third_copy_uploaded(self):
        a, b, c = self.copy(), self.copy(), self.copy()
        items = new_keyword(a) + keyword_move(a)
        self.share(a, b)
        self.assertIn("every proposal accepted", b.ok("accept", "--all"))
        self.share(b, c)
        self.assertIn("every proposal accepted", c.ok("accept", "--all"))
        self.upload(c)
        service = self.service()
        for copy in (b, a):
            copy.ok("download", "--refresh")
            self.check_once_and_settled(copy, items)
        self.assertEqual(self.service(), service)

    def test_a_later_own_edit_stays_the_pending_edit(self):
        a, b = self.copy(), self.copy()
        new_keyword(a)
        self.share(a, b)
        a.edit("keyword", a.keyword("kw shared new"), "cpc=2.00")
        self.assertIn("every proposal accepted", b.ok("accept", "--all"))
        self.upload(b)
        a.ok("download", "--refresh")
        self.assertEqual(len(self.listed(a, "keywords", "kw shared new")), 1)
        self.assertEqual(a.query("select state from Keywords where text = 'kw shared new' "
                                 "and state in (1, 3, 5, 7, 9)"), [(3,)])
        self.upload(a)
        self.assertEqual(one_criterion(self, "kw shared new")["maxCpc"], 2000000)


# ---- A campaign's kind across a change download -----------------------------

# (why, the ad group another user gives a new CPM bid, the bid, the kinds of
# campaigns 1 and 2 then: 0 keyword-targeted, 1 site-targeted)
KIND_CHANGES = (
    ("a CPM bid on a keyword campaign's second ad group", "ad group 1-2", 900000, [0, 1]),
    ("a CPM bid on a keyword campaign's first ad group", "ad group 1-1", 900000, [1, 1]),
    ("a site campaign's first ad group without its CPM bid", "ad group 2-1", 0, [0, 0]),
)


class CampaignKindsAcrossAChangeDownload(FixtureHelpers):
    def seen(self, copy):
        """The tree's names, and the criteria an archive of |copy| writes:
        a keyword campaign's keywords, a site campaign's websites."""
        tree = [line.split("\t")[3] for line in copy.ok("tree", "--tsv").splitlines()[1:]]
        path = os.path.join(copy.profile, "kinds.zip")
        copy.ok("export", "archive", path)
        return tree, sorted(re.findall(r"<(?:text|url)>([^<]*)<", archive_entry(path)))

    def test_history_gives_each_campaign_the_kind_a_download_gives_it(self):
        # Only a campaign's first ad group decides its kind; the change
        # download lists every ad group changed since a minute before the
        # last download, the seed's CPM bid on ad group 1-2 among them.
        for why, group, bid, kinds in KIND_CHANGES:
            with self.subTest(why=why):
                self.reseed()
                a = self.copy()
                ids = {g["name"]: g["id"] for g in self.model()["ad_groups"]}
                self.another_user({"kind": "ad_group", "op": "update", "id": ids[group],
                                   "set": {"maxCpm": bid}})
                a.ok("history")
                self.assertEqual(a.query("select targeting from Campaigns order by name"),
                                 [(k,) for k in kinds])
                downloaded = Copy(self, self.new_profile())
                self.assertEqual(self.seen(a), self.seen(downloaded))
                service = self.service()
                self.server.control("POST", "/requests/clear", {})
                a.ok("upload")
                self.assertEqual(posts(self.server), [])
                self.assertEqual(self.service(), service)


if __name__ == "__main__":
    support.main()
