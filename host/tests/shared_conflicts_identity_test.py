"""One item across an ad group's move, to the service: the keywords,
websites and text ads of a moved ad group are copied under its new place,
and whatever reaches a child at its old row (an edit or a delete by its id,
another copy's proposal for it, this copy's own edits when another copy's
move is accepted) is done at the copy. Each row starts from one download
copied to A and B; the service must end as a third copy C leaves it that
makes the sound change itself on the rows where they are now. Every
command exits 0 with its line, nothing is left pending or held back, the
same file read again proposes nothing and a second upload posts nothing.

    python3 shared_conflicts_identity_test.py PATH_TO_RYXHOST
"""

import collections
import os
import shutil
import tempfile

import host_test_support as support
import shared_changes_test as shared

# A child of each kind: its table, the column naming it, its name in ad
# group G ("1-1"), and an edit of it.
CHILDREN = {"keyword": ("Keywords", "text", "kw %s-1", "cpc=2.34"),
            "website": ("Websites", "url", "site-%s-1.example", "cpm=3.75"),
            "textad": ("Creatives", "headline", "ad %s-1", "line1=changed line")}
# An ad group moved each way: (its name's digits, the campaign it goes to).
MOVES = (("1-1", "campaign 2"), ("2-1", "campaign 1"))
WAITING = "proposals are waiting for review"
OLD_PLACE = "state in (6, 8)"
PROPOSAL = "proposals: edited %d, deleted %d, new %d, moved %d, moved and edited %d\n"


def name_of(kind, group):
    return CHILDREN[kind][2] % group


def under(c, kind, group_id, group):
    """The live row of |kind|'s child of ad group |group| (by its digits)
    under ad group row |group_id|."""
    table, column, _, _ = CHILDREN[kind]
    return c.row(table, column, name_of(kind, group), " and localAdGroupId = " + group_id)


def old_row(c, kind, group):
    """The child's row under the old place of its ad group's move."""
    table, column, _, _ = CHILDREN[kind]
    rows = c.query("select x.localId from %s x join AdGroups g on g.localId = x.localAdGroupId "
                   "where x.%s = ? and g.%s" % (table, column, OLD_PLACE),
                   (name_of(kind, group),))
    c.case.assertEqual(len(rows), 1, rows)
    return str(rows[0][0])


def move_group(c, group, campaign):
    return c.move("adgroup", c.group("ad group " + group), c.campaign(campaign))


# One row: |a| makes A's change and |b| B's own (None: A alone, uploaded by
# A); |review| runs on B after the import and returns nothing; |both| makes
# the sound end state on C; |proposals| is the import's counts; |reread|
# whether B accepted all of the file, which read again then proposes
# nothing; |file| the kind of file A exports; |refresh| whether A
# refreshes before it exports (B uploaded its own change first).
Case = collections.namedtuple("Case", "name a b proposals review both reread file refresh",
                              defaults=(True, "sharing", False))


# ---- This copy moved the ad group: its own edit by the old id ---------------

def local_edit(kind, group, campaign):
    def a(c):
        moved = move_group(c, group, campaign)
        copy = under(c, kind, moved, group)
        out = c.ok("edit", kind, old_row(c, kind, group), CHILDREN[kind][3])
        c.case.assertEqual(out, "changed %s %s\n" % (kind, copy))

    def both(c):
        moved = move_group(c, group, campaign)
        c.edit(kind, under(c, kind, moved, group), CHILDREN[kind][3])
    return Case("%s edited by its old id after its ad group %s moved" % (kind, group), a, None,
                None, None, both)


def edit_before_move(kind, group, campaign):
    def a(c):
        c.edit(kind, c.row(CHILDREN[kind][0], CHILDREN[kind][1], name_of(kind, group)),
               CHILDREN[kind][3])
        move_group(c, group, campaign)

    def both(c):
        moved = move_group(c, group, campaign)
        c.edit(kind, under(c, kind, moved, group), CHILDREN[kind][3])
    return Case("%s edited before its ad group %s moved" % (kind, group), a, None, None, None,
                both)


def local_delete(kind, group, campaign):
    def a(c):
        move_group(c, group, campaign)
        out = c.ok("delete", kind, old_row(c, kind, group))
        c.case.assertIn("deleted %s" % kind, out)

    def both(c):
        moved = move_group(c, group, campaign)
        c.ok("delete", kind, under(c, kind, moved, group))
    return Case("%s deleted by its old id after its ad group %s moved" % (kind, group), a, None,
                None, None, both)


def local_move(kind, group, campaign, target):
    """The child moved by its old id: to another ad group, or into the
    moved ad group itself, where its copy is already."""
    def a(c):
        moved = move_group(c, group, campaign)
        copy = under(c, kind, moved, group)
        to = moved if target is None else c.group("ad group " + target)
        c.case.assertEqual(c.move(kind, old_row(c, kind, group), to), copy)

    def both(c):
        moved = move_group(c, group, campaign)
        if target is not None:
            c.move(kind, under(c, kind, moved, group), c.group("ad group " + target))
    return Case("%s moved by its old id to %s after its ad group %s moved" %
                (kind, "ad group " + target if target else "the moved ad group", group), a,
                None, None, None, both)


def another_user_rebids(c, group):
    """Another user re-bids the ad group's first keyword on the service."""
    found = [k for k in c.case.model()["criteria"] if k.get("text") == name_of("keyword", group)]
    c.case.assertEqual(len(found), 1, found)
    c.case.server.control("POST", "/mutate", {"customer_id": shared.CUSTOMER, "changes": [
        {"kind": "criterion", "op": "update", "id": found[0]["id"],
         "adGroupId": found[0]["adGroupId"], "set": {"maxCpc": 3100000}}]})


def refreshed_child(group, campaign):
    def a(c):
        moved = move_group(c, group, campaign)
        c.edit("keyword", under(c, "keyword", moved, group), "url=http://shop.example/moved")
        another_user_rebids(c, group)
        c.case.assertIn("1 update", c.ok("download", "--refresh"))

    def both(c):
        another_user_rebids(c, group)
        c.ok("download", "--refresh")
        moved = move_group(c, group, campaign)
        c.edit("keyword", under(c, "keyword", moved, group), "url=http://shop.example/moved")
    return Case("keyword of ad group %s moved here re-bid by another user, refreshed" % group,
                a, None, None, None, both)


# ---- B moved the ad group, A edited a child ---------------------------------

def shared_edit(kind, group, campaign, verdict, file="sharing"):
    def a(c):
        c.edit(kind, c.row(CHILDREN[kind][0], CHILDREN[kind][1], name_of(kind, group)),
               CHILDREN[kind][3])

    def b(c):
        move_group(c, group, campaign)

    def review(case, c):
        listed = case.listed(c, kind)
        copy = under(c, kind, c.group("ad group " + group, campaign), group)
        if verdict == "all":
            c.case.assertEqual(c.ok("accept", "--all"), "every proposal accepted\n")
            return
        case.assertEqual(len(listed), 1, listed)
        done = "accepted" if verdict == "accept" else "rejected"
        out = c.ok(verdict, kind, listed[0])
        case.assertRegex(out, r"^%s %s \d+\n$" % (done, kind))
        # Whichever row the grid listed, the item now lives at the copy.
        case.assertEqual(case.listed(c, kind), [])
        case.assertEqual(under(c, kind, c.group("ad group " + group, campaign), group), copy)

    def both(c):
        moved = move_group(c, group, campaign)
        if verdict != "reject":
            c.edit(kind, under(c, kind, moved, group), CHILDREN[kind][3])
    # An archive names the item by its service values, as for an item that
    # did not move: read again, it proposes the edit anew.
    return Case("%s edited there, its ad group %s moved here, %s, read from the %s file" %
                (kind, group, verdict, file), a, b, (1, 0, 0, 0, 0), review, both,
                verdict != "reject" and file == "sharing", file)


# ---- A moved the ad group, B changed its children ---------------------------

def b_changes_children(c, group, moved=None):
    where = moved or c.group("ad group " + group)
    for kind in CHILDREN:
        c.edit(kind, under(c, kind, where, group), CHILDREN[kind][3])
    c.ok("new", "keyword", "--parent", where, "text=kw of B", "cpc=1.15")


def accepts_all(case, c):
    """The review of a row whose proposals are all taken."""
    case.assertEqual(c.ok("accept", "--all"), "every proposal accepted\n")


def sender_moved(group, campaign):
    def a(c):
        move_group(c, group, campaign)

    def b(c):
        b_changes_children(c, group)

    def both(c):
        b_changes_children(c, group, move_group(c, group, campaign))
    return Case("ad group %s moved there, its children changed and added to here" % group, a,
                b, (0, 0, 4, 1, 0), accepts_all, both)


def sender_moved_then_moved_here(kind, group, campaign, target):
    """B edited a child, accepted A's move of its ad group, then moved the
    child by the id B has always known it by."""
    def a(c):
        move_group(c, group, campaign)

    def b(c):
        c.edit(kind, under(c, kind, c.group("ad group " + group), group), CHILDREN[kind][3])

    def review(case, c):
        case.assertEqual(c.ok("accept", "--all"), "every proposal accepted\n")
        moved = c.group("ad group " + group, campaign)
        copy = under(c, kind, moved, group)
        to = moved if target is None else c.group("ad group " + target)
        case.assertEqual(c.move(kind, old_row(c, kind, group), to), copy)

    def both(c):
        moved = move_group(c, group, campaign)
        c.edit(kind, under(c, kind, moved, group), CHILDREN[kind][3])
        if target is not None:
            c.move(kind, under(c, kind, moved, group), c.group("ad group " + target))
    return Case("%s edited here, its ad group %s moved there, then moved here by its old id to %s"
                % (kind, group, "ad group " + target if target else "the moved ad group"), a, b,
                (0, 0, 4, 1, 0), review, both, target is None)


def sender_moved_after_receiver_upload(kind, group, campaign):
    """B's edit of a child reaches A by a refresh, after B uploaded it: A's
    copy under the moved ad group takes it, and A's file brings it back."""
    def a(c):
        move_group(c, group, campaign)

    def b(c):
        c.edit(kind, under(c, kind, c.group("ad group " + group), group), CHILDREN[kind][3])
        c.case.upload(c)

    def both(c):
        b(c)
        move_group(c, group, campaign)
    # The service takes a text ad's edit as a new text ad beside the
    # disabled old one: one more child goes with the group.
    new = 5 if kind == "textad" else 4
    return Case("%s edited and uploaded here, then its ad group %s moved there" % (kind, group),
                a, b, (0, 0, new, 1, 0), accepts_all, both, True, "sharing", True)


# What another user adds to an ad group: each kind's fields.
ADDS = {"keyword": ("text=kw added there", "cpc=1.25"),
        "website": ("url=site-added.example", "cpm=2.50"),
        "textad": ("headline=Ad added", "line1=first of it", "line2=second of it",
                   "display-url=added.example", "url=http://added.example/")}


def sender_moved_after_receiver_add(kind, group, campaign):
    """A child B added to the ad group and uploaded reaches A by a refresh:
    it follows A's move of the group as the other children do."""
    def a(c):
        move_group(c, group, campaign)

    def b(c):
        c.ok("new", kind, "--parent", c.group("ad group " + group), *ADDS[kind])
        c.case.upload(c)

    def both(c):
        b(c)
        move_group(c, group, campaign)
    return Case("%s added and uploaded here, then its ad group %s moved there" % (kind, group),
                a, b, (0, 0, 5, 1, 0), accepts_all, both, True, "sharing", True)


# ---- A moved another item into the moved ad group; B rejects the group's move

def moved_into_moved_group(group, campaign, other, accept_first):
    def a(c):
        moved = move_group(c, group, campaign)
        c.move("keyword", c.keyword("kw %s-2" % other), moved)

    def review(case, c):
        own = c.group("ad group " + group)
        if accept_first:
            listed = [i for i in case.listed(c, "keyword")
                      if c.query("select text from Keywords where localId = ?",
                                 (int(i),))[0][0] == "kw %s-2" % other]
            case.assertEqual(len(listed), 1)
            case.assertRegex(c.ok("accept", "keyword", listed[0]), r"^accepted keyword \d+\n$")
        out = c.ok("reject", "adgroup", own)
        case.assertEqual(out, "rejected adgroup %s\nwith it went 4 proposals under it, new or "
                              "moved there\n" % own)
        if not accept_first:
            # The keyword's move waits, aimed at the ad group where B has it.
            case.assertEqual(c.ok("accept", "--all"), "every proposal accepted\n")
        (parent,), = c.query("select localAdGroupId from Keywords where text = ? and "
                             "state in (7, 9)", ("kw %s-2" % other,))
        case.assertEqual(str(parent), own)
        report = c.ok("report")
        case.assertIn("keyword added  1", report)

    def both(c):
        c.move("keyword", c.keyword("kw %s-2" % other), c.group("ad group " + group))
    return Case("keyword moved into ad group %s moved there, the group's move rejected%s" %
                (group, ", the keyword's accepted first" if accept_first else ""), a,
                lambda c: None, (0, 0, 4, 2, 0), review, both, False)


# ---- Both copies moved one item, to different ad groups ---------------------

def both_moved(kind, verdict):
    def a(c):
        c.move(kind, c.row(CHILDREN[kind][0], CHILDREN[kind][1], name_of(kind, "1-1")),
               c.group("ad group 1-2"))

    def b(c):
        c.move(kind, c.row(CHILDREN[kind][0], CHILDREN[kind][1], name_of(kind, "1-1")),
               c.group("ad group 2-1"))

    def review(case, c):
        listed = case.listed(c, kind)
        case.assertEqual(len(listed), 1, listed)
        done = "accepted" if verdict == "accept" else "rejected"
        case.assertRegex(c.ok(verdict, kind, listed[0]), r"^%s %s \d+\n$" % (done, kind))
        case.assertEqual(case.listed(c, kind), [])

    def both(c):
        (a if verdict == "accept" else b)(c)
    return Case("%s moved to different ad groups by both, %sed" % (kind, verdict), a, b,
                (0, 0, 0, 1, 0), review, both, verdict == "accept")


def group_move_meets_child_move():
    def a(c):
        move_group(c, "1-1", "campaign 2")

    def b(c):
        c.move("keyword", c.keyword("kw 1-1-1"), c.group("ad group 1-2"))

    def both(c):
        b(c)
        a(c)
    # Read again, the file proposes its copy of the keyword B moved out
    # anew: nothing of B's holds it any more.
    return Case("ad group moved there, one of its keywords moved out of it here", a, b,
                (0, 0, 4, 1, 0), accepts_all, both, False)


def new_ad_group_moved():
    def a(c):
        c.ok("new", "adgroup", "--parent", c.campaign("campaign 1"), "name=fresh group",
             "cpc=0.75")
        fresh = c.group("fresh group")
        c.ok("new", "keyword", "--parent", fresh, "text=fresh keyword", "cpc=1.10")
        c.ok("new", "textad", "--parent", fresh, "headline=Fresh ad", "line1=first of it",
             "line2=second of it", "display-url=fresh.example", "url=http://fresh.example/")
        c.move("adgroup", fresh, c.campaign("campaign 2"))
        c.edit("keyword", c.keyword("fresh keyword"), "cpc=1.20")

    def review(case, c):
        case.assertEqual(c.ok("accept", "--all"), "every proposal accepted\n")
    return Case("new ad group with children moved there", a, lambda c: None, (0, 0, 3, 0, 0),
                review, a)


CASES = tuple(
    [local_edit(kind, group, campaign) for kind in CHILDREN for group, campaign in MOVES] +
    [local_delete("keyword", "1-1", "campaign 2"), local_delete("website", "2-1", "campaign 1")] +
    [refreshed_child(group, campaign) for group, campaign in MOVES] +
    [edit_before_move(kind, group, campaign)
     for kind, (group, campaign) in zip(CHILDREN, MOVES * 2)] +
    [shared_edit(kind, group, campaign, verdict)
     for (kind, verdict), (group, campaign) in zip(
         (("keyword", "accept"), ("website", "all"), ("textad", "reject"),
          ("keyword", "reject"), ("website", "accept"), ("textad", "all")),
         MOVES * 3)] +
    [shared_edit("keyword", "1-1", "campaign 2", "accept", "archive"),
     shared_edit("textad", "2-1", "campaign 1", "reject", "archive"),
     shared_edit("website", "1-1", "campaign 2", "all", "archive")] +
    [sender_moved(group, campaign) for group, campaign in MOVES] +
    [sender_moved_after_receiver_upload(kind, group, campaign)
     for kind, (group, campaign) in zip(("keyword", "website", "textad"), MOVES + MOVES)] +
    [sender_moved_after_receiver_add(kind, group, campaign)
     for kind, (group, campaign) in zip(("keyword", "website", "textad", "keyword"),
                                        MOVES + MOVES)] +
    [local_move("keyword", "1-1", "campaign 2", "1-2"),
     local_move("textad", "2-1", "campaign 1", None),
     local_move("website", "1-1", "campaign 2", None)] +
    [sender_moved_then_moved_here("keyword", "1-1", "campaign 2", None),
     sender_moved_then_moved_here("textad", "1-1", "campaign 2", None),
     sender_moved_then_moved_here("website", "2-1", "campaign 1", "2-2")] +
    [moved_into_moved_group("1-1", "campaign 2", "1-2", True),
     moved_into_moved_group("2-1", "campaign 1", "2-2", False)] +
    [both_moved("keyword", "reject"), both_moved("textad", "accept"),
     both_moved("website", "reject")] +
    [group_move_meets_child_move(), new_ad_group_moved()])


class OneItemAcrossItsMoves(shared.SharedChangesFixture):
    downloaded = None

    def seed_targetings(self):
        # Both campaigns take keywords, so that an ad group's move between
        # them passes the local checks.
        pass

    def copy(self):
        """A copy of the one download the rows share (the service is seeded
        alike for each row, so its ids hold)."""
        cls = type(self)
        if cls.downloaded is None:
            cls.downloaded = tempfile.mkdtemp(prefix="ryxhost_identity_")
            self.ok_in(cls.downloaded, "download", "--login", self.LOGIN)
        folder = tempfile.mkdtemp(prefix="ryxhost_test_")
        self.addCleanup(shutil.rmtree, folder, True)
        profile = os.path.join(folder, "profile")
        shutil.copytree(cls.downloaded, profile)
        return shared.Copy(self, profile)

    @classmethod
    def tearDownClass(cls):
        if cls.downloaded:
            shutil.rmtree(cls.downloaded, True)
        super().tearDownClass()

    def listed(self, c, kind):
        """The ids `grid TAB --updates` lists."""
        tab = {"keyword": "keywords", "website": "websites", "textad": "textads"}[kind]
        lines = c.ok("grid", tab, "--updates", "--tsv").splitlines()[1:]
        return [line.split("\t")[0] for line in lines]

    def second_upload_posts_nothing(self, c):
        before = len(self.server.control("GET", "/requests"))
        model = self.service()
        self.assertEqual(c.ok("upload"), "nothing to report\nupload completed\n")
        posted = [r["operation"] for r in self.server.control("GET", "/requests")[before:]
                  if r.get("operation") and not r["operation"].startswith("get")]
        self.assertEqual(posted, [], "a second upload posts nothing")
        self.assertEqual(self.service(), model)

    def run_case(self, case):
        self.reseed()
        a = self.copy()
        case.a(a)
        if case.b is None:
            uploader = a
        else:
            b = self.copy()
            case.b(b)
            if case.refresh:
                a.ok("download", "--refresh")
            path = os.path.join(a.profile, "changes.zip")
            a.ok("export", case.file, path)
            out = b.ok("import", path)
            self.assertIn(PROPOSAL % case.proposals, out)
            case.review(self, b)
            self.assertEqual(self.listed(b, "keyword") + self.listed(b, "website") +
                             self.listed(b, "textad"), [])
            if case.reread:
                # What the file carries is B's own by now.
                self.assertNotIn(WAITING, b.ok("import", path))
            uploader = b
        self.assertNotIn("held back", uploader.ok("report"))
        report = self.upload(uploader)
        self.second_upload_posts_nothing(uploader)
        service = self.service()

        self.reseed()
        c = self.copy()
        case.both(c)
        self.assertEqual(self.upload(c), report)
        self.assertEqual(self.service(), service)

    @support.table
    def test_the_mover_refreshes_and_sends_what_another_user_sent_into_the_group(self):
        """A moved an ad group; another copy sent an edit the service takes as
        a new text ad, or a new child, in it; A refreshes and uploads: the
        service ends as one copy doing both leaves it."""
        def edit(kind, group):
            return lambda c: c.edit(kind, under(c, kind, c.group("ad group " + group), group),
                                    CHILDREN[kind][3])

        def add(kind, group):
            return lambda c: c.ok("new", kind, "--parent", c.group("ad group " + group),
                                  *ADDS[kind])
        rows = [("textad edited", edit("textad", "1-1"), "1-1", "campaign 2"),
                ("keyword added", add("keyword", "2-1"), "2-1", "campaign 1"),
                ("website added", add("website", "1-1"), "1-1", "campaign 2"),
                ("textad added", add("textad", "2-1"), "2-1", "campaign 1")]
        for name, change, group, campaign in support.shard(rows):
            with self.subTest(row=name):
                self.reseed()
                a = self.copy()
                move_group(a, group, campaign)
                b = self.copy()
                change(b)
                self.upload(b)
                a.ok("download", "--refresh")
                report = self.upload(a)
                self.second_upload_posts_nothing(a)
                service = self.service()

                self.reseed()
                c = self.copy()
                change(c)
                self.upload(c)
                move_group(c, group, campaign)
                self.assertEqual(self.upload(c), report)
                self.assertEqual(self.service(), service)

    @support.table
    def test_each_row_reaches_the_service_as_one_copy_would_send_it(self):
        for case in support.shard(CASES):
            with self.subTest(case=case.name):
                self.run_case(case)


if __name__ == "__main__":
    support.main()
