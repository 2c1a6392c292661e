"""Uploads where the copies' changes meet, through the host against the
loopback test service: work under a campaign or ad group that is deleted
(by the other copy's file, or in this copy alone) is held back, told and
kept, and is sent once the delete is undone; an upload after the other
copy uploaded the same changes finds them on the service and adds nothing
twice. Every row checks the exit codes and summary lines, the service's
account read back, what stays pending, and that a second upload sends
nothing.

    python3 shared_conflicts_upload_test.py PATH_TO_RYXHOST
"""

import os

import host_test_support as support
from shared_changes_test import PENDING, WAITING, SharedChangesFixture

ACCEPTED = "every proposal accepted"
COMPLETED = "upload completed"
# The end date a campaign without one is sent with: it runs on.
NO_END_DAY = "2037-12-31"


def held_line(count, delete_sent=False):
    # Once the service holds the delete, only the work's own revert is left.
    way_out = " (the service holds the delete already, which can no longer be reverted)" \
        if delete_sent else " or the delete"
    if count == 1:
        return ("1 change held back: it is an add or edit under a deleted campaign or ad "
                "group and stays unsent until you revert it" + way_out)
    return ("%d changes held back: they are adds or edits under a deleted campaign or ad "
            "group and stay unsent until you revert them" % count + way_out)


def delete_note(count):
    if count == 1:
        return ("1 unsent change under it will not be sent while it is deleted (it stays; "
                "revert the delete to send it)")
    return ("%d unsent changes under it will not be sent while it is deleted (they stay; "
            "revert the delete to send them)" % count)


def accept_note(count):
    return ("%d unsent %s under deleted campaigns or ad groups will not be sent while those "
            "stay deleted (revert the deletes to send them)" %
            (count, "change" if count == 1 else "changes"))


# ---- Work of copy B under a parent, and its delete --------------------------
# Each work function makes B's unsent changes and returns how many; each
# check reads the service after them.

def work_in_ad_group(c):
    c.edit("keyword", c.keyword("kw 1-1-1"), "cpc=4.44")
    c.ok("new", "keyword", "--parent", c.group("ad group 1-1"), "text=kw of b", "cpc=1.23")
    return 2


def work_in_campaign(c):
    campaign = c.campaign("campaign 1")
    c.ok("new", "adgroup", "--parent", campaign, "name=group of b", "cpc=0.66")
    group = c.group("group of b")
    c.ok("new", "keyword", "--parent", group, "text=kw under b", "cpc=0.77")
    c.ok("new", "textad", "--parent", group, "headline=Ad of b", "line1=first",
         "line2=second", "display-url=b.example", "url=http://b.example/")
    c.edit("keyword", c.keyword("kw 1-2-1"), "cpc=5.55")
    c.ok("new", "negative", "--parent", campaign, "text=neg of b")
    return 5


def delete_ad_group(c):
    return c.ok("delete", "adgroup", c.group("ad group 1-1"))


def delete_campaign(c):
    return c.ok("delete", "campaign", c.campaign("campaign 1"))


class HeldBackUnderADeletedParent(SharedChangesFixture):
    def pending(self, copy):
        return sum(copy.query("select count(*) from %s where %s" % (table, PENDING))[0][0]
                   for table in ("Campaigns", "AdGroups", "Keywords", "Websites", "Creatives"))

    def keyword_texts(self, group_name):
        model = self.model()
        groups = [g["id"] for g in model["ad_groups"] if g["name"] == group_name]
        return sorted(k.get("text") for k in model["criteria"]
                      if k.get("adGroupId") in groups and k.get("text"))

    def assert_held_upload(self, copy, held):
        """An upload that sends only what is not under a deleted parent:
        completed, then the held-back line, exit 1, which names no revert
        of the delete the upload sent."""
        result = self.run_in(copy.profile, "upload")
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertIn(COMPLETED, result.stdout)
        self.assertFailedWith(result, held_line(held, delete_sent=True), 1)
        return result

    def share_delete(self, a, b, delete):
        """A deletes the parent and shares it; B imports the file."""
        delete(a)
        shared = os.path.join(a.profile, "changes.zip")
        a.ok("export", "sharing", shared)
        self.assertIn(WAITING, b.ok("import", shared))

    def test_work_under_a_deleted_parent_is_held_back_and_kept(self):
        rows = (
            # (name, parent deleted, B's work, its delete, how: by A's file
            # accepted with the rest or alone, or by B itself)
            ("ad group by file", "ad group 1-1", work_in_ad_group, delete_ad_group, "all"),
            ("campaign by file", "campaign 1", work_in_campaign, delete_campaign, "all"),
            ("ad group by file, accepted alone", "ad group 1-1", work_in_ad_group,
             delete_ad_group, "one"),
            ("campaign by file, accepted alone", "campaign 1", work_in_campaign,
             delete_campaign, "one"),
            ("ad group in one copy", "ad group 1-1", work_in_ad_group, delete_ad_group, "own"),
            ("campaign in one copy", "campaign 1", work_in_campaign, delete_campaign, "own"),
        )
        for name, parent, work, delete, how in rows:
            with self.subTest(row=name):
                self.reseed()
                a, b = self.copy(), self.copy()
                made = work(b)
                if how == "all":
                    self.share_delete(a, b, delete)
                    out = b.ok("accept", "--all")
                    self.assertEqual(out.splitlines(), [ACCEPTED, accept_note(made)])
                elif how == "one":
                    self.share_delete(a, b, delete)
                    kind = "campaign" if parent.startswith("campaign") else "adgroup"
                    item = b.campaign(parent) if kind == "campaign" else b.group(parent)
                    out = b.ok("accept", kind, item).splitlines()
                    self.assertEqual(len(out), 2, out)
                    self.assertTrue(out[0].startswith("accepted %s" % kind), out)
                    self.assertEqual(out[1], delete_note(made))
                else:
                    out = delete(b).splitlines()
                    self.assertEqual(len(out), 2, out)
                    self.assertTrue(out[0].startswith("deleted "), out)
                    self.assertEqual(out[1], delete_note(made))
                # The preview counts the held-back work as what cannot be
                # sent, and says why.
                preview = b.ok("report", "--tsv").splitlines()
                header = preview[0].split("\t")
                cannot = header.index("cannot be sent")
                self.assertEqual(sum(int(line.split("\t")[cannot] or 0)
                                     for line in preview[1:] if "\t" in line), made, preview)
                self.assertEqual(preview[-1], held_line(made))
                before = self.service()
                self.assert_held_upload(b, made)
                model = self.model()
                if parent.startswith("campaign"):
                    self.assertEqual([c["status"] for c in model["campaigns"]
                                      if c["name"] == parent], ["Deleted"])
                    self.assertEqual([g for g in model["ad_groups"]
                                      if g["name"] == "group of b"], [])
                else:
                    self.assertEqual([g["status"] for g in model["ad_groups"]
                                      if g["name"] == parent], ["Deleted"])
                    self.assertNotIn("kw of b", self.keyword_texts(parent))
                # Nothing of B's work reached the service: its bids are the
                # service's own.
                bids = {k["text"]: k.get("maxCpc") for k in model["criteria"] if "text" in k}
                self.assertEqual(bids.get("kw 1-1-1"), 1000000)
                self.assertEqual(bids.get("kw 1-2-1"), 1000000)
                self.assertNotIn("neg of b", str(model["campaign_negatives"]))
                self.assertEqual(self.server.control("GET", "/duplicates"), {})
                # The work stays, unsent; a second upload sends nothing.
                self.assertEqual(self.pending(b), made)
                after = self.service()
                # The delete itself went.
                self.assertNotEqual(after, before)
                self.assert_held_upload(b, made)
                self.assertEqual(self.service(), after)
                self.assertEqual(self.pending(b), made)

    def test_work_under_a_deleted_parent_without_text_ads_is_told_held_back(self):
        # The ad group loses its only text ad as well: the check that an ad
        # group on the service keeps one flags it, which the held-back work
        # under it must not be told as failing.
        def group_work(c):
            c.ok("delete", "textad", c.textad("ad 1-1-1"))
            c.edit("keyword", c.keyword("kw 1-1-1"), "cpc=4.44")
            c.edit("website", c.website("site-1-1-1.example"), "cpm=3.75")
            c.ok("new", "keyword", "--parent", c.group("ad group 1-1"), "text=kw of b",
                 "cpc=1.23")
            return 3

        def campaign_work(c):
            c.edit("adgroup", c.group("ad group 1-1"), "cpc=0.95")
            return group_work(c) + 1

        rows = (
            # (name, B's work, its delete)
            ("ad group", group_work, delete_ad_group),
            ("campaign", campaign_work, delete_campaign),
        )
        for name, work, delete in rows:
            with self.subTest(row=name):
                self.reseed()
                b = self.copy()
                made = work(b)
                delete(b)
                self.assertEqual(b.ok("report").splitlines()[-1], held_line(made))
                # Told as held back alone, by the count report gives, and
                # as often as the upload runs.
                for _ in range(2):
                    self.assert_held_upload(b, made)
                    self.assertEqual(b.ok("report").splitlines()[-1],
                                     held_line(made, delete_sent=True))
                    for tab in ("keywords", "websites"):
                        self.assertEqual(b.ok("grid", tab, "--errors", "--tsv").splitlines()[1:],
                                         [], tab)
                self.assertEqual(self.pending(b), made)

    def test_a_delete_undone_before_the_upload_sends_the_work(self):
        rows = (
            # (name, B undoes the delete by ...)
            ("revert of its own delete", False),
            ("reject of the file's delete", True),
        )
        for name, by_file in rows:
            with self.subTest(row=name):
                self.reseed()
                a, b = self.copy(), self.copy()
                made = work_in_ad_group(b)
                group = b.group("ad group 1-1")
                if by_file:
                    delete_ad_group(a)
                    shared = os.path.join(a.profile, "changes.zip")
                    a.ok("export", "sharing", shared)
                    self.assertIn(WAITING, b.ok("import", shared))
                    self.assertEqual(b.ok("reject", "adgroup", group).splitlines(),
                                     ["rejected adgroup " + group])
                else:
                    self.assertIn(delete_note(made), delete_ad_group(b))
                    self.assertEqual(b.ok("revert", "adgroup", group).splitlines(),
                                     ["reverted adgroup " + group])
                self.assertEqual(self.pending(b), made)
                out = b.ok("upload")
                self.assertIn(COMPLETED, out)
                self.assertNotIn("held back", out)
                self.assertEqual([g["status"] for g in self.model()["ad_groups"]
                                  if g["name"] == "ad group 1-1"], ["Enabled"])
                self.assertIn("kw of b", self.keyword_texts("ad group 1-1"))
                bids = {k["text"]: k.get("maxCpc") for k in self.model()["criteria"]
                        if "text" in k}
                self.assertEqual(bids.get("kw 1-1-1"), 4440000)
                self.assertEqual(self.pending(b), 0)
                after = self.service()
                self.assertIn("nothing to report", b.ok("upload"))
                self.assertEqual(self.service(), after)


# ---- The other copy uploaded the same changes first -------------------------

def changes_of_a(c):
    c.edit("keyword", c.keyword("kw 1-1-1"), "cpc=2.22")
    c.ok("new", "keyword", "--parent", c.group("ad group 1-1"), "text=kw of a", "cpc=1.11")
    c.ok("new", "adgroup", "--parent", c.campaign("campaign 1"), "name=group of a",
         "cpc=0.55")
    group = c.group("group of a")
    c.ok("new", "textad", "--parent", group, "headline=Ad of a", "line1=first",
         "line2=second", "display-url=a.example", "url=http://a.example/")
    c.ok("new", "keyword", "--parent", group, "text=kw in a's group", "cpc=0.88")
    c.move("keyword", c.keyword("kw 1-2-1"), c.group("ad group 2-1"))
    c.ok("delete", "keyword", c.keyword("kw 2-2-2"))
    # No start date: the service gives it one.
    c.ok("new", "campaign", "name=campaign of a", "budget=15.00", "languages=en",
         "countries=US", "search=network")


class SentersUploadFirst(SharedChangesFixture):
    def senders_upload_first(self):
        """A makes its changes, exports them and uploads; B, not refreshed,
        takes A's file and accepts it all. B and the service as A left it."""
        a, b = self.copy(), self.copy()
        changes_of_a(a)
        shared = os.path.join(a.profile, "changes.zip")
        a.ok("export", "sharing", shared)
        self.assertIn(COMPLETED, a.ok("upload"))
        senders = self.service()
        self.assertIn(WAITING, b.ok("import", shared))
        self.assertEqual(b.ok("accept", "--all").splitlines(), [ACCEPTED])
        return b, senders

    def test_an_upload_of_changes_the_sender_uploaded_adds_nothing_twice(self):
        b, senders = self.senders_upload_first()
        self.assertEqual(self.server.control("GET", "/duplicates"), {})
        # B uploads it all again.
        out = b.ok("upload")
        self.assertIn(COMPLETED, out)
        self.assertNotIn("held back", out)
        # The service holds each item once, as A left it.
        self.assertEqual(self.server.control("GET", "/duplicates"), {})
        self.assertEqual(self.service(), senders)
        texts = [k.get("text") for k in self.model()["criteria"] if k.get("text")]
        for text in ("kw of a", "kw in a's group", "kw 1-2-1"):
            self.assertEqual(texts.count(text), 1, text)
        self.assertEqual([g["name"] for g in self.model()["ad_groups"]].count("group of a"), 1)
        # B holds the service's items, nothing pending; a second upload
        # sends nothing.
        for table in ("Campaigns", "AdGroups", "Keywords", "Websites", "Creatives"):
            self.assertEqual(b.query("select count(*) from %s where %s" % (table, PENDING)),
                             [(0,)], table)
        self.assertEqual(b.query("select count(*) from Keywords where text = ? and state = 1 "
                                 "and keywordId > 0", ("kw of a",)), [(1,)])
        self.assertIn("nothing to report", b.ok("upload"))
        self.assertEqual(self.service(), senders)

    def test_an_own_later_value_of_an_item_the_sender_uploaded_is_sent_after_it(self):
        # B changes A's new item after accepting it: the upload takes the
        # service's item as that item and keeps B's values as its edit,
        # which the next upload sends; nothing is added twice.
        rows = (
            # (kind, B's later change, the item's values on the service,
            #  as A sent them, as B's change leaves them)
            ("keyword",
             lambda b: b.edit("keyword", b.keyword("kw of a"), "cpc=3.33"),
             lambda m: [k.get("maxCpc") for k in m["criteria"] if k.get("text") == "kw of a"],
             [1110000], [3330000]),
            # A's move, made again by B's upload: the service's copy under
            # the new ad group is taken for it.
            ("moved keyword",
             lambda b: b.edit("keyword", b.keyword("kw 1-2-1"), "cpc=3.33"),
             lambda m: [k.get("maxCpc") for k in m["criteria"] if k.get("text") == "kw 1-2-1"],
             [1000000], [3330000]),
            ("ad group",
             lambda b: b.edit("adgroup", b.group("group of a"), "cpc=0.99", "status=paused"),
             lambda m: [(g.get("maxCpc"), g.get("status")) for g in m["ad_groups"]
                        if g["name"] == "group of a"],
             [(550000, "Enabled")], [(990000, "Paused")]),
            ("campaign",
             lambda b: b.edit("campaign", b.campaign("campaign of a"), "budget=25.00",
                              "end=2031-12-31"),
             lambda m: [(c.get("dailyBudget"), (c.get("endDay") or "")[:10])
                        for c in m["campaigns"] if c["name"] == "campaign of a"],
             [(15000000, NO_END_DAY)], [(25000000, "2031-12-31")]),
            # A lower budget is sent in a later pass of the run than the
            # other campaign changes.
            ("campaign with a lower budget",
             lambda b: b.edit("campaign", b.campaign("campaign of a"), "budget=9.00"),
             lambda m: [c.get("dailyBudget") for c in m["campaigns"]
                        if c["name"] == "campaign of a"],
             [15000000], [9000000]),
            ("text ad",
             lambda b: b.edit("textad", b.textad("Ad of a"), "status=paused"),
             lambda m: [a.get("status") for a in m["creatives"] if a.get("headline") == "Ad of a"],
             ["Enabled"], ["Paused"]),
        )
        for kind, change, values, senders_values, own_values in rows:
            with self.subTest(kind=kind):
                self.reseed()
                b, senders = self.senders_upload_first()
                self.assertEqual(values(self.model()), senders_values)
                change(b)
                # The first upload sends nothing: the service holds A's item
                # once, with A's values; B's wait for the next upload.
                result = self.run_in(b.profile, "upload")
                self.assertIn(COMPLETED, result.stdout)
                self.assertFailedWith(result, "1 change waits for the next upload: the service "
                                      "held the item already (another copy sent it) with other "
                                      "values", 1)
                self.assertEqual(self.server.control("GET", "/duplicates"), {})
                self.assertEqual(self.service(), senders)
                self.assertIn("will be sent", b.ok("report"))
                # The next one sends B's values over A's.
                self.assertIn(COMPLETED, b.ok("upload"))
                self.assertEqual(values(self.model()), own_values)
                self.assertEqual(self.server.control("GET", "/duplicates"), {})
                for table in ("Campaigns", "AdGroups", "Keywords", "Websites", "Creatives"):
                    self.assertEqual(b.query("select count(*) from %s where %s" %
                                             (table, PENDING)), [(0,)], table)
                after = self.service()
                self.assertIn("nothing to report", b.ok("upload"))
                self.assertEqual(self.service(), after)

if __name__ == "__main__":
    support.main()
