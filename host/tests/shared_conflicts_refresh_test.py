"""Shared changes meeting a refresh, to the service: a proposal that waits
while the service changes the same item keeps the service's new values in
every field the file did not change; and a copy whose own changes another
copy uploaded takes them back from the refresh as the same items, once,
with nothing left to send.

    python3 shared_conflicts_refresh_test.py PATH_TO_RYXHOST
"""

import os

import host_test_support as support
from shared_changes_test import CUSTOMER, NOTHING, PENDING, SharedChangesFixture, WAITING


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

    def test_accepting_after_the_refresh_sends_only_the_files_change(self):
        for kind in (self.keyword, self.text_ad, self.ad_group, self.campaign):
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


if __name__ == "__main__":
    support.main()
