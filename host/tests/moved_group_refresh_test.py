"""A refresh that takes back an ad group another copy uploaded for this
copy (moved to the other campaign, or new), and items the service holds
deleted beside this copy's own additions of the same name, to the service:
the refresh stores the service's children under the taken group and fails
nothing, the next upload sends nothing twice, and an add that only a
deleted item matches goes live as an add of its own. Beside them: a
refresh whose store refuses an item fails and keeps nothing of the run, and
the words of a revert with nothing to revert and of held-back work.

    python3 moved_group_refresh_test.py PATH_TO_RYXHOST
"""

import host_test_support as support
import shared_conflicts_refresh_test as refresh

GROUP_1_2 = [("adgroups", "ad group 1-2"), ("keywords", "kw 1-2-1"), ("keywords", "kw 1-2-2"),
             ("websites", "site-1-2-1.example"), ("textads", "ad 1-2-1")]
GROUP_2_1 = [("adgroups", "ad group 2-1"), ("keywords", "kw 2-1-1"), ("keywords", "kw 2-1-2"),
             ("websites", "site-2-1-1.example"), ("textads", "ad 2-1-1")]


UNSENT = "state between 3 and 9"


class Helpers(refresh.FixtureHelpers):
    # The other suite's listings of a copy's grids.
    listed = refresh.OwnChangesUploadedByAnotherCopy.listed
    grids = refresh.OwnChangesUploadedByAnotherCopy.grids

    def unsent(self, copy):
        return [(table, copy.query("select localId, state from %s where %s" % (table, UNSENT)))
                for table in ("Campaigns", "AdGroups", "Keywords", "Websites", "Creatives")
                if copy.query("select count(*) from %s where %s" % (table, UNSENT))[0][0]]

    def settled(self, copy, items):
        """The copy holds each of |items| once, as a fresh download holds the
        account, has nothing unsent, and its upload leaves the service as
        it was."""
        for tab, name in items:
            self.assertEqual(len([line for line in self.listed(copy, tab, name)
                                  if "Disabled" not in line]), 1,
                             (tab, name, copy.ok("grid", tab, "--tsv")))
        self.assertEqual(self.unsent(copy), [])
        self.assertEqual(self.grids(copy), self.grids(self.copy()))
        service = self.service()
        self.assertIn("upload completed", copy.ok("upload"))
        self.assertEqual(self.service(), service)
        self.assertEqual(self.server.control("GET", "/duplicates"), {})

    def refreshed(self, copy):
        """download --refresh, which must end well and say nothing of items
        it left out."""
        result = self.run_in(copy.profile, "download", "--refresh")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotIn("Skipping", result.stderr)
        self.assertNotIn("could not be stored", result.stdout + result.stderr)
        return result

    def group_id(self, model, name):
        return [g["id"] for g in model["ad_groups"] if g["name"] == name][0]


class AnAdGroupTakenBackByARefresh(Helpers):
    """A's ad group reaches the service through B's upload; A refreshes and
    then uploads: A holds the group and its children once, as the service
    has them, and its upload sends nothing."""

    @support.table
    def test_a_moved_group_both_ways_and_a_new_group(self):
        def moved(group, campaign, items):
            def change(a):
                a.move("adgroup", a.group(group), a.campaign(campaign))
                return items
            change.__name__ = "%s to %s" % (group, campaign)
            return change

        rows = (
            # Both ways between the campaigns (ad group 1-2 holds the CPM
            # bid that site-targeted campaign 2 asks for); another user's
            # rename makes the refresh write history before the group.
            (moved("ad group 1-2", "campaign 2", GROUP_1_2), None),
            (moved("ad group 2-1", "campaign 1", GROUP_2_1), None),
            (moved("ad group 1-2", "campaign 2", GROUP_1_2), "campaign 2"),
            (moved("ad group 2-1", "campaign 1", GROUP_2_1), "campaign 1"),
            (refresh.new_ad_group, None),
            (refresh.new_ad_group, "campaign 1"),
        )
        for change, renamed in support.shard(rows):
            with self.subTest(change=change.__name__, renamed=renamed):
                a, _, items = self.sent_by_another_copy(change)
                if renamed:
                    campaign = refresh.by_name(self.model()["campaigns"], renamed)
                    self.another_user({"kind": "campaign", "op": "update",
                                       "id": campaign["id"],
                                       "set": {"name": renamed + " renamed there"}})
                self.refreshed(a)
                self.settled(a, items)

    def test_without_a_refresh_the_upload_takes_the_moved_group_as_its_own(self):
        # The moved group's copies name the old group, which B's upload
        # deleted; A's upload takes B's group and its children as A's adds.
        def change(a):
            a.move("adgroup", a.group("ad group 1-2"), a.campaign("campaign 2"))
            return GROUP_1_2
        a, _, items = self.sent_by_another_copy(change)
        service = self.service()
        self.assertIn("upload completed", a.ok("upload"))
        self.assertEqual(self.service(), service)
        self.settled(a, items)


# Per kind: the item the service holds gone in ad group 1-1 (its status
# there), this copy's add of the same identifying fields, and the table,
# column and value that name both.
DELETED_TWINS = (
    ("keyword", "criterion", {"xsi:type": "Keyword", "criterionType": "Keyword", "text": "kw y",
                              "type": "Broad", "status": "Deleted", "maxCpc": 2000000},
     ("text=kw y", "match=broad", "cpc=1.00"), ("Keywords", "text", "kw y"),
     ("Deleted", "Normal")),
    ("website", "criterion", {"xsi:type": "Website", "criterionType": "Website",
                              "url": "site-y.example", "status": "Deleted", "maxCpm": 2000000},
     ("url=site-y.example", "cpm=1.00"), ("Websites", "url", "site-y.example"),
     ("Deleted", "Normal")),
    ("textad", "creative", {"headline": "ad y", "description1": "first of y",
                            "description2": "second of y", "displayUrl": "y.example",
                            "destinationUrl": "http://y.example/", "disapproved": False,
                            "status": "Disabled"},
     ("headline=ad y", "line1=first of y", "line2=second of y", "display-url=y.example",
      "url=http://y.example/"), ("Creatives", "headline", "ad y"), ("Disabled", "Enabled")),
)
GRIDS = {"keyword": "keywords", "website": "websites", "textad": "textads"}


class ADeletedItemIsNoOwnAddition(Helpers):
    """The service holds a keyword, website or text ad gone (deleted, or a
    text ad disabled) in ad group 1-1, which the copy did not download; the
    copy adds one of the same identifying fields there."""

    def deleted_twin(self, kind, item):
        group = self.group_id(self.model(), "ad group 1-1")
        self.another_user({"kind": kind, "op": "add", "item": dict(item, adGroupId=group)})
        return group

    def statuses(self, collection, column, value, group):
        # The service's field has the name of the store's column.
        return sorted(c.get("status") for c in self.model()[collection]
                      if c.get(column) == value and c["adGroupId"] == group)

    @support.table
    def test_the_add_goes_live_after_an_upload_or_a_refresh(self):
        for kind, service_kind, item, fields, (table, column, value), ends in \
                support.shard(DELETED_TWINS):
            for refreshing in (False, True):
                with self.subTest(kind=kind, refresh=refreshing):
                    self.reseed()
                    b = self.copy()
                    b.ok("new", kind, "--parent", b.group("ad group 1-1"), *fields)
                    group = self.deleted_twin(service_kind, item)
                    if refreshing:
                        self.refreshed(b)
                        # Still this copy's own add, beside the service's
                        # gone item.
                        self.assertEqual(b.query("select state from %s where %s = ? and state "
                                                 "in (1, 3, 5, 7, 9) order by state" %
                                                 (table, column), (value,)),
                                         [(1,), (5,)])
                    self.assertIn("upload completed", b.ok("upload"))
                    collection = "criteria" if service_kind == "criterion" else "creatives"
                    self.assertEqual(self.statuses(collection, column, value, group),
                                     list(ends))
                    self.assertEqual(self.unsent(b), [])
                    # The copy's item is the live one, and nothing is left
                    # to send.
                    grid = b.ok("grid", GRIDS[kind], "--tsv")
                    live = [line for line in grid.splitlines()
                            if "\t%s\t" % value in line and ends[0] not in line]
                    self.assertEqual(len(live), 1, grid)
                    service = self.service()
                    self.assertIn("upload completed", b.ok("upload"))
                    self.assertEqual(self.service(), service)
                    self.assertEqual(self.server.control("GET", "/duplicates"), {})


class AnItemTheStoreCannotKeep(Helpers):
    """A refresh whose store refuses one item the service sent (a trigger
    of the test's) fails in words and stores nothing of the run, beside
    another user's change it could have stored; once the store takes the
    item, the next refresh stores both."""

    def test_the_refresh_fails_and_keeps_the_file_as_it_was(self):
        rows = (
            # A keyword new on the service, and an ad group's rename: the
            # child of a group and the group itself.
            ("keyword", lambda group: {"kind": "criterion", "op": "add", "item": {
                "xsi:type": "Keyword", "criterionType": "Keyword", "adGroupId": group,
                "text": "kw refused", "type": "Broad", "status": "Normal",
                "maxCpc": 1000000}},
             "before insert on Keywords when new.text = 'kw refused'",
             "select count(*) from Keywords where text = 'kw refused' and state = 1"),
            ("ad group", lambda group: {"kind": "ad_group", "op": "update", "id": group,
                                        "set": {"name": "group refused"}},
             "before update on AdGroups when new.name = 'group refused'",
             "select count(*) from AdGroups where name = 'group refused'"),
        )
        for kind, change, trigger, stored in rows:
            with self.subTest(kind=kind):
                self.reseed()
                a = self.copy()
                model = self.model()
                campaign = refresh.by_name(model["campaigns"], "campaign 2")
                self.another_user(change(self.group_id(model, "ad group 1-1")),
                                  {"kind": "campaign", "op": "update", "id": campaign["id"],
                                   "set": {"name": "campaign 2 renamed there"}})
                before = self.rows(a)
                db = support.open_account_file(self.account_file(a.profile))
                try:
                    db.execute("create trigger refused %s begin select raise(abort, "
                               "'refused by the test'); end" % trigger)
                    db.commit()
                finally:
                    db.close()
                result = self.run_in(a.profile, "download", "--refresh")
                self.assertNotEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertNotIn("Skipping", result.stderr)
                self.assertIn("could not be stored", result.stderr)
                self.assertEqual(self.rows(a), before)
                db = support.open_account_file(self.account_file(a.profile))
                try:
                    db.execute("drop trigger refused")
                    db.commit()
                finally:
                    db.close()
                self.refreshed(a)
                self.assertEqual(a.query(stored), [(1,)])
                self.assertEqual(a.query("select count(*) from Campaigns where name = "
                                         "'campaign 2 renamed there'"), [(1,)])


class WordsThatLeadSomewhere(Helpers):
    """A revert with nothing to revert says so, and the held-back line
    names a way out that works in the state the copy is in."""

    def test_a_revert_of_an_unchanged_row_says_nothing_is_reverted(self):
        self.reseed()
        b = self.copy()
        group = b.group("ad group 1-1")
        for kind, item in (("adgroup", group), ("keyword", b.keyword("kw 1-1-1"))):
            with self.subTest(kind=kind):
                result = self.run_in(b.profile, "revert", kind, item)
                self.assertEqual((result.returncode, result.stdout), (1, ""), result.stderr)
                self.assertIn("nothing to revert: the ", result.stderr)
                self.assertIn(" %s holds no unsent change" % item, result.stderr)
                self.assertEqual(self.unsent(b), [])

    def test_the_held_back_line_after_the_delete_is_sent(self):
        self.reseed()
        b = self.copy()
        keyword = b.keyword("kw 1-2-1")
        group = b.group("ad group 1-2")
        b.edit("keyword", keyword, "cpc=2.50")
        b.ok("delete", "adgroup", group)
        unsent = "held back: it is an add or edit under a deleted campaign or ad group " \
                 "and stays unsent until you "
        # While the delete waits, either revert sends the edit.
        self.assertIn(unsent + "revert it or the delete\n", b.ok("report"))
        result = self.run_in(b.profile, "upload")
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        gone = unsent + "revert it (the service holds the delete already, which can no " \
                        "longer be reverted)"
        self.assertIn(gone, result.stderr)
        self.assertNotIn("or the delete", result.stderr)
        self.assertIn(gone, b.ok("report"))
        group_gone = [g for g in self.model()["ad_groups"] if g["name"] == "ad group 1-2"]
        self.assertEqual([g["status"] for g in group_gone], ["Deleted"])
        # The delete is the service's now: it cannot be reverted, and the
        # edit's own revert is the way out.
        result = self.run_in(b.profile, "revert", "adgroup", group)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertIn("nothing to revert", result.stderr)
        # Beside it, work under a delete that is still unsent: both ways
        # out are named, each for the work it frees.
        other = b.group("ad group 1-1")
        b.edit("keyword", b.keyword("kw 1-1-1"), "cpc=3.50")
        b.ok("delete", "adgroup", other)
        self.assertIn("2 changes held back: they are adds or edits under a deleted campaign or "
                      "ad group and stay unsent until you revert them, or the delete while it "
                      "is unsent (for 1 of them the service holds the delete already, which "
                      "can no longer be reverted)\n", b.ok("report"))
        b.ok("revert", "adgroup", other)
        self.assertIn(gone, b.ok("report"))
        b.ok("revert", "keyword", keyword)
        self.assertIn("upload completed", b.ok("upload"))
        service = self.service()
        self.assertIn("upload completed", b.ok("upload"))
        self.assertEqual(self.service(), service)
        self.assertEqual(self.unsent(b), [])


if __name__ == "__main__":
    support.main()
