"""Reviews that say what they did, to the service: copies of one download
share a change as a sharing file or an archive while they, or another user
on the service, change the same items; each review's exit code and summary
line say what it did, what it leaves is what the grids list, and the
uploads leave the service holding every side's work.

    python3 shared_reviews_told_test.py PATH_TO_RYXHOST
"""

import os
import shutil
import tempfile

import host_test_support as support
import shared_changes_test as shared
from store_files_commands_test import give_to_user, require_other_user, run_as_user

CUSTOMER = shared.CUSTOMER
PROPOSED = "state between 13 and 17"
ITEM_TABLES = ("Campaigns", "AdGroups", "Keywords", "Websites", "Creatives")
NOTHING_WAITS = "nothing to accept: no proposal waits"
# The kinds the rows cover: the command's kind, its grid, its table and the
# column that names it, the service model's list and key, and the item.
KINDS = {
    "keyword": ("keywords", "Keywords", "text", "criteria", "text", "kw 1-1-1"),
    "website": ("websites", "Websites", "url", "criteria", "url", "site-1-1-1.example"),
    "textad": ("textads", "Creatives", "headline", "creatives", "headline", "ad 1-1-1"),
}
# Per kind, each edit as (command field, grid column, value shown, the
# service model's field and value): this copy's edit of one field, the
# other copy's of another, and one field both edit, this copy's value and
# the other's.
FIELDS = {
    "keyword": (("cpc=3.10", "maxcpc", "3.10", "maxCpc", 3100000),
                ("url=http://a.example/", "destinationurl", "http://a.example/",
                 "destinationUrl", "http://a.example/"),
                (("cpc=8.88", "maxcpc", "8.88", "maxCpc", 8880000),
                 ("cpc=7.77", "maxcpc", "7.77", "maxCpc", 7770000))),
    "website": (("cpm=3.10", "maxcpm", "3.10", "maxCpm", 3100000),
                ("destination=http://a.example/", "destinationurl", "http://a.example/",
                 "destinationUrl", "http://a.example/"),
                (("cpm=8.88", "maxcpm", "8.88", "maxCpm", 8880000),
                 ("cpm=7.77", "maxcpm", "7.77", "maxCpm", 7770000))),
    "textad": (("status=paused", "status", "Paused", "status", "Paused"),
               ("line2=A's second", "description2", "A's second", "description2",
                "A's second"),
               (("line1=B's first", "description1", "B's first", "description1", "B's first"),
                ("line1=A's first", "description1", "A's first", "description1",
                 "A's first"))),
}
# What each kind's other field shows before the other copy's edit.
BEFORE = {"keyword": "", "website": "", "textad": "second line"}


class ReviewsToldTrue(support.HostCase):
    LOGIN, PASSWORD, CUSTOMER, SHAPE = shared.LOGIN, shared.PASSWORD, CUSTOMER, shared.SHAPE
    DOWNLOAD = False
    template = None

    def setUp(self):
        super().setUp()
        # One download for every row: the seed gives the service the same
        # ids each time.
        if ReviewsToldTrue.template is None:
            folder = tempfile.mkdtemp(prefix="ryxhost_told_")
            self.ok_in(folder, "download", "--login", self.LOGIN)
            ReviewsToldTrue.template = folder

    @classmethod
    def tearDownClass(cls):
        if cls.template:
            shutil.rmtree(cls.template, True)
            cls.template = None
        super().tearDownClass()

    def reseed(self):
        self.server.control("POST", "/reset")
        self.server.control("POST", "/seed_shape", self.SHAPE)

    def copy(self):
        profile = tempfile.mkdtemp(prefix="ryxhost_told_copy_")
        self.addCleanup(shutil.rmtree, profile, True)
        os.rmdir(profile)
        shutil.copytree(self.template, profile)
        return shared.Copy(self, profile)

    def item(self, copy, kind):
        _, table, column, _, _, name = KINDS[kind]
        return copy.row(table, column, name)

    def served(self, kind, name=None):
        """The service's item of |kind| (the row's item unless |name|)."""
        _, _, _, items, key, own = KINDS[kind]
        found = [i for i in self.model()[items] if i.get(key) == (name or own) and
                 not i.get("negative") and i.get("status") != "Disabled"]
        self.assertEqual(len(found), 1, found)
        return found[0]

    def another_user(self, *changes):
        self.server.control("POST", "/mutate", {"customer_id": CUSTOMER,
                                                "changes": list(changes)})

    def share(self, sender, receiver, file_kind):
        path = os.path.join(sender.profile, "changes." + file_kind)
        sender.ok("export", file_kind, path)
        imported = receiver.ok("import", path)
        self.assertIn(shared.WAITING, imported)
        return imported

    def proposal_rows(self, copy):
        return sum(copy.query("select count(*) from %s where %s" % (t, PROPOSED))[0][0]
                   for t in ITEM_TABLES)

    def updates(self, copy, grid):
        """The update grid's rows as dicts, from its --tsv listing."""
        lines = copy.ok("grid", grid, "--updates", "--tsv").splitlines()
        header = lines[0].split("\t")
        return [dict(zip(header, line.split("\t"))) for line in lines[1:]]

    def change_of(self, copy, grid, item):
        """The change column of |item|'s row in |grid|."""
        lines = copy.ok("grid", grid, "--tsv").splitlines()
        header = lines[0].split("\t")
        [row] = [r for r in (dict(zip(header, l.split("\t"))) for l in lines[1:])
                 if r["id"] == item]
        return row["change"]

    def settle(self, copy):
        """Uploads and checks that nothing is left to send or doubled."""
        self.assertIn("upload completed", copy.ok("upload"))
        self.assertNotIn("done", copy.ok("upload"), "a second upload posted")
        self.assertEqual(self.server.control("GET", "/duplicates"), {})

    def rows(self):
        """This shard's (kind, file kind) rows, for a test marked as a
        table."""
        return support.shard([(kind, file_kind) for kind in KINDS
                              for file_kind in ("sharing", "archive")])

    @support.table
    def test_accept_all_reaches_a_proposal_waiting_on_a_change_the_upload_sent(self):
        # B edits one field or moves the item, takes A's edit of another
        # field as a proposal, and uploads its own before reviewing: the
        # proposal stays its item's, the move kept. A text ad's new line is
        # sent as a new ad in place of the old one: the proposal is the new
        # ad's, and never brings the old one back.
        for kind, file_kind in self.rows():
            changes = ("edit", "move", "replace") if kind == "textad" else ("edit", "move")
            for own_change in changes:
                with self.subTest(kind=kind, file=file_kind, own=own_change):
                    self.reseed()
                    a, b = self.copy(), self.copy()
                    own, theirs, _ = FIELDS[kind]
                    if own_change == "replace":
                        own = FIELDS[kind][2][0]
                    a.edit(kind, self.item(a, kind), theirs[0])
                    if own_change in ("edit", "replace"):
                        b.edit(kind, self.item(b, kind), own[0])
                    else:
                        b.move(kind, self.item(b, kind), b.group("ad group 1-2"))
                    self.share(a, b, file_kind)
                    self.settle(b)
                    [row] = self.updates(b, KINDS[kind][0])
                    if own_change != "move":
                        self.assertEqual(row["other side"], '%s "%s" here, "%s" proposed'
                                         % (theirs[1], BEFORE[kind], theirs[2]))
                    self.assertEqual(b.ok("accept", "--all"),
                                     "every proposal accepted\n")
                    self.assertEqual(self.proposal_rows(b), 0)
                    self.settle(b)
                    # One live item: an old text ad brought back would be two.
                    served = self.served(kind)
                    self.assertEqual(served[theirs[3]], theirs[4])
                    if own_change in ("edit", "replace"):
                        self.assertEqual(served[own[3]], own[4])
                    else:
                        groups = {g["id"]: g["name"] for g in self.model()["ad_groups"]}
                        self.assertEqual(groups[served["adGroupId"]], "ad group 1-2")

    def test_a_proposal_row_no_grid_lists_is_told_apart_from_the_waiting_proposals(self):
        # A proposal whose item is no longer in the file, as an older
        # upload left one: no grid lists it, so no count of waiting
        # proposals holds it; the download names it, accept --all takes
        # the rest and names it, and no import is refused for it.
        self.reseed()
        a, b = self.copy(), self.copy()
        site = self.item(a, "website")
        a.edit("keyword", self.item(a, "keyword"), "url=http://a.example/")
        a.edit("website", site, "cpm=3.10")
        self.share(a, b, "sharing")
        [(proposal,)] = b.query("select localId from Keywords where " + PROPOSED)
        db = support.open_account_file(self.account_file(b.profile))
        with db:
            db.execute("update Keywords set keywordId = 999999 where localId = ?", (proposal,))
            db.execute("update KeywordDeltas set baseId = 9999 where advisoryId = ?", (proposal,))
        db.close()
        orphan = "edited keyword row %d (service id 999999)" % proposal
        self.assertEqual(self.updates(b, "keywords"), [])
        self.assertEqual(len(self.updates(b, "websites")), 1)
        self.assertFails(("download",), 1, "local data: 1 waiting proposal would be lost, and 1 "
                         "proposal row no grid lists: %s; accept --all takes it if its item is "
                         "still here, else only a full download drops it; give "
                         "--discard-changes" % orphan, b.profile)
        # A file that would drop the website's proposal is refused for that
        # one alone.
        a.ok("revert", "website", site)
        second = os.path.join(a.profile, "keyword.sharing")
        a.ok("export", "sharing", second)
        self.assertFails(("import", second), 1, "; 1 proposal waits (edited 1, deleted 0,",
                         b.profile)

        result = self.run_in(b.profile, "accept", "--all")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, "every proposal accepted\n1 proposal row no grid lists "
                         "is left: %s; no item of this copy takes it any more; a full download "
                         "(download --discard-changes) drops it, nothing else does\n" % orphan)
        self.assertEqual(self.updates(b, "websites"), [])
        self.settle(b)
        self.assertFails(("download",), 1, "local data: 1 proposal row no grid lists would be "
                         "lost: %s; accept --all takes it" % orphan, b.profile)
        # An import drops what waited before it, this row too, and says so.
        imported = b.ok("import", second)
        self.assertIn(shared.WAITING, imported)
        self.assertIn("proposals: edited 1, deleted 0,", imported)
        self.assertIn("dropped 1 proposal row no grid lists: %s\n" % orphan, imported)
        self.assertEqual(self.proposal_rows(b), 1)
        self.assertEqual(b.ok("accept", "--all"), "every proposal accepted\n")
        self.settle(b)
        self.assertEqual(self.served("website")["maxCpm"], 3100000)
        self.assertEqual(self.served("keyword")["destinationUrl"], "http://a.example/")

    def test_accept_all_over_a_mark_that_hides_the_proposals_says_none_was_taken(self):
        # An older change download marked the account as holding recent
        # updates over a waiting proposal: the review takes none, so
        # accept --all says so in place of a success, and the row stays.
        self.reseed()
        a, b = self.copy(), self.copy()
        a.edit("keyword", self.item(a, "keyword"), "cpc=4.09")
        self.share(a, b, "sharing")
        db = support.open_account_file(self.main_store(b.profile))
        with db:
            db.execute("update Accounts set hasUpdates = 1")
        db.close()
        result = self.run_in(b.profile, "accept", "--all")
        self.assertFailedWith(result, "1 proposal is left (edited 1): the store did not accept "
                              "it: the account is marked as holding recent updates, not "
                              "proposals; a full download (download --discard-changes) drops it",
                              1)
        self.assertEqual(result.stdout, "accepted 0 of 1 proposals\n")
        self.assertEqual(self.proposal_rows(b), 1)

    @support.table
    def test_a_merge_that_ends_as_a_plain_reject_leaves_no_proposal(self):
        # A and B edit the same field; B comments its edit and folds its
        # change into A's proposal, which then adds nothing: it goes.
        for kind, file_kind in self.rows():
            with self.subTest(kind=kind, file=file_kind):
                self.reseed()
                a, b = self.copy(), self.copy()
                _, _, (mine, other) = FIELDS[kind]
                item = self.item(a, kind)
                a.edit(kind, item, other[0])
                b.edit(kind, item, mine[0], "comment=mine")
                self.share(a, b, file_kind)
                self.assertIn("rejected %s %s" % (kind, item),
                              b.ok("reject", kind, item, "--merge"))
                self.assertEqual(self.updates(b, KINDS[kind][0]), [])
                self.assertEqual(self.change_of(b, KINDS[kind][0], item), "edited")
                self.assertEqual(self.proposal_rows(b), 0)
                self.assertFails(("accept", kind, item), 1, "has no proposal", b.profile)
                self.assertFails(("download",), 1, "1 unposted change would be lost", b.profile)
                self.assertEqual(b.ok("accept", "--all"), NOTHING_WAITS + "\n")
                self.assertNotIn("proposed", b.ok("tree"))
                self.settle(b)
                self.assertEqual(self.served(kind)[mine[3]], mine[4])

    @support.table
    def test_the_other_side_of_each_update_is_shown_and_an_accept_says_what_it_replaces(self):
        for kind, file_kind in self.rows():
            with self.subTest(kind=kind, file=file_kind):
                self.reseed()
                a, b = self.copy(), self.copy()
                _, theirs, (mine, other) = FIELDS[kind]
                item = self.item(a, kind)
                a.edit(kind, item, other[0], theirs[0])
                b.edit(kind, item, mine[0])
                self.share(a, b, file_kind)
                [row] = self.updates(b, KINDS[kind][0])
                self.assertEqual(sorted(row["other side"].split("; ")), sorted(
                    ['%s "%s" here, "%s" proposed' % (mine[1], mine[2], other[2]),
                     '%s "%s" here, "%s" proposed' % (theirs[1], BEFORE[kind], theirs[2])]))
                accepted = b.ok("accept", kind, item)
                self.assertIn("accepted %s %s" % (kind, item), accepted)
                self.assertIn('this replaces this copy\'s unsent edit of %s %s: %s "%s" by "%s"'
                              % (kind, item, mine[1], mine[2], other[2]), accepted)
                self.settle(b)
                served = self.served(kind)
                self.assertEqual((served[theirs[3]], served[other[3]]), (theirs[4], other[4]))

    def test_a_conflict_with_another_users_change_shows_the_services_value(self):
        self.reseed()
        a = self.copy()
        for kind in KINDS:
            _, _, (mine, other) = FIELDS[kind]
            a.edit(kind, self.item(a, kind), mine[0])
            served = self.served(kind)
            self.another_user({"kind": "creative" if kind == "textad" else "criterion",
                               "op": "update", "id": served["id"],
                               "adGroupId": served["adGroupId"], "set": {other[3]: other[4]}})
        self.assertEqual(a.ok("history"),
                         "change history of Shared shop: 3 updates (3 conflicts with local "
                         "changes): see them with grid keywords --updates, grid websites "
                         "--updates, grid textads --updates\n")
        for kind in KINDS:
            _, _, (mine, other) = FIELDS[kind]
            [row] = self.updates(a, KINDS[kind][0])
            self.assertEqual(row["other side"], '%s "%s" here, "%s" on the service'
                             % (mine[1], mine[2], other[2]))

    def test_accept_all_says_which_unsent_edits_it_replaces(self):
        self.reseed()
        a, b = self.copy(), self.copy()
        for kind in KINDS:
            _, _, (mine, other) = FIELDS[kind]
            a.edit(kind, self.item(a, kind), other[0])
            b.edit(kind, self.item(b, kind), mine[0])
        self.share(a, b, "sharing")
        accepted = b.ok("accept", "--all").splitlines()
        self.assertEqual(accepted[0], "every proposal accepted")
        self.assertEqual(sorted(accepted[1:]), sorted(
            'replaced this copy\'s unsent edit of %s %s: %s "%s" by "%s"' %
            (kind, self.item(b, kind), FIELDS[kind][2][0][1], FIELDS[kind][2][0][2],
             FIELDS[kind][2][1][2]) for kind in KINDS))
        self.settle(b)
        for kind in KINDS:
            other = FIELDS[kind][2][1]
            self.assertEqual(self.served(kind)[other[3]], other[4])

    def test_a_run_counts_what_it_found(self):
        self.reseed()
        a = self.copy()
        keyword = self.served("keyword")
        gone = self.served("keyword", "kw 1-1-2")
        website = self.served("website")
        for cpc in (7770000, 7780000):
            self.another_user({"kind": "criterion", "op": "update", "id": keyword["id"],
                               "adGroupId": keyword["adGroupId"], "set": {"maxCpc": cpc}})
            self.assertEqual(a.ok("history"), "change history of Shared shop: 1 update:"
                             " see them with grid keywords --updates\n")
        self.another_user({"kind": "criterion", "op": "update", "id": website["id"],
                           "adGroupId": website["adGroupId"], "set": {"maxCpm": 7770000}})
        self.assertEqual(a.ok("history"), "change history of Shared shop: 1 update:"
                         " see them with grid websites --updates\n")
        # A keyword another user removed is an update, and no longer stored.
        self.another_user({"kind": "criterion", "op": "remove", "id": gone["id"],
                           "adGroupId": gone["adGroupId"]})
        self.assertEqual(
            a.ok("download", "--refresh"),
            "refreshed Shared shop: 2 campaigns, 4 ad groups, 7 keywords, 4 websites, 4 text ads, "
            "2 negatives; 1 update: see them with grid keywords --updates\n")
        shown = {r["text"]: r["change"] for r in self.updates(a, "keywords")}
        self.assertEqual(shown, {"kw 1-1-1": "", "kw 1-1-2": "removed on the service"})
        self.assertIn("no updates", a.ok("download", "--refresh"))
        self.assertEqual(a.ok("history"), "change history of Shared shop: no updates\n")
        [(removed,)] = a.query("select localId from Keywords where text = 'kw 1-1-2'")
        self.assertEqual(self.change_of(a, "keywords", str(removed)), "removed on the service")
        # One the change history finds is told alike, and left out of the
        # next refresh's count.
        other = self.served("keyword", "kw 1-2-1")
        self.another_user({"kind": "criterion", "op": "remove", "id": other["id"],
                           "adGroupId": other["adGroupId"]})
        self.assertEqual(a.ok("history"), "change history of Shared shop: 1 update:"
                         " see them with grid keywords --updates\n")
        shown = {r["text"]: r["change"] for r in self.updates(a, "keywords")}
        self.assertEqual(shown["kw 1-2-1"], "removed on the service")
        self.assertEqual(
            a.ok("download", "--refresh"),
            "refreshed Shared shop: 2 campaigns, 4 ad groups, 6 keywords, 4 websites, 4 text ads, "
            "2 negatives; no updates\n")
        # Nothing waits for review: accept --all says so, also where it
        # could not write.
        self.assertEqual(a.ok("accept", "--all"), NOTHING_WAITS + "\n")
        require_other_user(self)
        give_to_user(a.profile)
        for name in os.listdir(a.profile):
            os.chmod(os.path.join(a.profile, name), 0o444)
        os.chmod(a.profile, 0o555)
        self.addCleanup(os.chmod, a.profile, 0o755)
        result = run_as_user(a.profile, ("accept", "--all"), self.endpoint)
        self.assertEqual((result.returncode, result.stdout), (0, NOTHING_WAITS + "\n"),
                         result.stderr)


if __name__ == "__main__":
    support.main()
