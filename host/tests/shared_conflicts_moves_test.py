"""Moves meeting edits across two copies of one account: copy A changes an
item and exports a sharing file; copy B, a second download of the same
account, has moved or edited the same item (or the children of a moved ad
group) itself, imports the file, reviews it and uploads. Each case's end
state on the service is the one a single copy making both changes would
upload (a third copy from the same seed shows it); nobody's work is lost,
nothing is left pending and a second upload posts nothing.

    python3 shared_conflicts_moves_test.py PATH_TO_RYXHOST
"""

import collections
import os

import host_test_support as support
import shared_changes_test as shared

PROPOSED = "state between 13 and 17"
OLD_PLACE = "state in (6, 8)"
KINDS = {"keyword": ("Keywords", "keywords"), "website": ("Websites", "websites"),
         "textad": ("Creatives", "textads"), "negative": ("Keywords", "negatives"),
         "adgroup": ("AdGroups", "adgroups")}

# One case: |a| and |b| make each copy's change, |both| makes both on one
# copy (the sound end state), |proposals| is the import's counts (edited,
# deleted, new, moved, moved and edited), |review| how B reviews: "all"
# (accept --all), "one" (accept of the row the grid lists) or "reject"
# (reject of that row, after which |both| is B's change alone), and
# |listed| gives B's row that the grid must list for the proposal. Read
# again after an accept the file proposes nothing, unless |reread| is false:
# a new text ad is known by its texts, and B's edit of them makes the
# file's copy another ad.
Case = collections.namedtuple("Case", "name kind a b both proposals review listed reread",
                              defaults=(True,))




def child(c, table, column, value, group):
    return c.row(table, column, value, " and localAdGroupId = " + group)


# ---- Copy B moved the item, copy A changed its fields in place --------------

def b_moves_keyword(c):
    c.move("keyword", c.keyword("kw 1-1-1"), c.group("ad group 1-2"))


def a_rebids_keyword(c):
    c.edit("keyword", c.keyword("kw 1-1-1"), "cpc=2.22", "comment=dearer")


def a_rebids_keyword_only(c):
    c.edit("keyword", c.keyword("kw 1-1-1"), "cpc=2.22")


def b_moves_keyword_and_sets_url(c):
    moved = c.move("keyword", c.keyword("kw 1-1-1"), c.group("ad group 1-2"))
    c.edit("keyword", moved, "url=http://shop.example/b")


def b_moves_text_ad(c):
    c.move("textad", c.textad("ad 1-1-1"), c.group("ad group 1-2"))


def a_edits_text_ad(c):
    c.edit("textad", c.textad("ad 1-1-1"), "line1=first line of A")


def b_moves_website(c):
    c.move("website", c.website("site-1-1-1.example"), c.group("ad group 1-2"))


def a_rebids_website(c):
    c.edit("website", c.website("site-1-1-1.example"), "cpm=3.75")


def b_moves_negative(c):
    c.move("negative", c.keyword("neg 1-1"), c.campaign("campaign 2"))


def a_edits_negative(c):
    c.edit("negative", c.keyword("neg 1-1"), "match=exact")


def b_moves_ad_group(c):
    c.move("adgroup", c.group("ad group 1-2"), c.campaign("campaign 2"))


def a_rebids_ad_group(c):
    c.edit("adgroup", c.group("ad group 1-2"), "cpc=0.95")


# ---- Copy A moved the item, copy B changed its fields -----------------------

def a_moves_keyword(c):
    c.move("keyword", c.keyword("kw 1-1-1"), c.group("ad group 1-2"))


def b_rebids_keyword(c):
    c.edit("keyword", c.keyword("kw 1-1-1"), "cpc=2.22")


def a_moves_and_rebids_keyword(c):
    moved = c.move("keyword", c.keyword("kw 1-1-1"), c.group("ad group 1-2"))
    c.edit("keyword", moved, "cpc=3.30")


def b_rebids_keyword_and_sets_url(c):
    c.edit("keyword", c.keyword("kw 1-1-1"), "cpc=2.22", "url=http://shop.example/b",
           "comment=our url")


def a_moves_text_ad(c):
    c.move("textad", c.textad("ad 1-1-1"), c.group("ad group 1-2"))


def b_edits_text_ad(c):
    c.edit("textad", c.textad("ad 1-1-1"), "line1=first line of B")


def a_moves_website(c):
    c.move("website", c.website("site-1-1-1.example"), c.group("ad group 2-1"))


def b_rebids_website(c):
    c.edit("website", c.website("site-1-1-1.example"), "cpm=3.75")


def a_moves_negative(c):
    c.move("negative", c.keyword("neg 1-1"), c.campaign("campaign 2"))


def b_edits_negative(c):
    c.edit("negative", c.keyword("neg 1-1"), "match=exact")


def a_moves_ad_group(c):
    c.move("adgroup", c.group("ad group 1-2"), c.campaign("campaign 2"))


def b_changes_ad_group_and_children(c, group=None):
    group = group or c.group("ad group 1-2")
    c.edit("adgroup", group, "cpc=0.95")
    c.edit("keyword", child(c, "Keywords", "text", "kw 1-2-1", group), "cpc=2.40")
    c.edit("textad", child(c, "Creatives", "headline", "ad 1-2-1", group),
           "line1=first line of B")
    c.ok("new", "keyword", "--parent", group, "text=kw of B", "cpc=1.15")


def a_moves_ad_group_and_rebids_child(c):
    moved = c.move("adgroup", c.group("ad group 1-2"), c.campaign("campaign 2"))
    c.edit("keyword", child(c, "Keywords", "text", "kw 1-2-2", moved), "cpc=3.10")


def both(*changes):
    def run(c):
        for change in changes:
            change(c)
    run.__name__ = "_".join(change.__name__ for change in changes)
    return run




def moved_group_with_b_children(c):
    moved = c.move("adgroup", c.group("ad group 1-2"), c.campaign("campaign 2"))
    b_changes_ad_group_and_children(c, moved)


def moved_group_with_both_children(c):
    moved = c.move("adgroup", c.group("ad group 1-2"), c.campaign("campaign 2"))
    c.edit("keyword", child(c, "Keywords", "text", "kw 1-2-2", moved), "cpc=3.10")
    b_changes_ad_group_and_children(c, moved)




def live(kind, value):
    table, _ = KINDS[kind]
    column = {"Keywords": "text", "Websites": "url", "Creatives": "headline",
              "AdGroups": "name"}[table]
    return lambda c: c.row(table, column, value)


CASES = (
    # Copy B moved the item; A's edit applies at B's new place.
    Case("keyword moved here, re-bid there", "keyword", a_rebids_keyword, b_moves_keyword,
         both(b_moves_keyword, a_rebids_keyword),
         (1, 0, 0, 0, 0), "all", live("keyword", "kw 1-1-1")),
    Case("keyword moved and given a url here, re-bid there, accepted alone", "keyword",
         a_rebids_keyword_only, b_moves_keyword_and_sets_url,
         both(b_moves_keyword_and_sets_url, a_rebids_keyword_only),
         (1, 0, 0, 0, 0), "one", live("keyword", "kw 1-1-1")),
    Case("keyword moved here, re-bid there, rejected", "keyword", a_rebids_keyword,
         b_moves_keyword_and_sets_url, b_moves_keyword_and_sets_url,
         (1, 0, 0, 0, 0), "reject", live("keyword", "kw 1-1-1")),
    Case("text ad moved here, edited there, accepted alone", "textad", a_edits_text_ad,
         b_moves_text_ad, both(b_moves_text_ad, lambda c: c.edit(
             "textad", c.textad("ad 1-1-1"), "line1=first line of A")),
         (1, 0, 0, 0, 0), "one", live("textad", "ad 1-1-1")),
    Case("website moved here, re-bid there", "website", a_rebids_website, b_moves_website,
         both(b_moves_website, a_rebids_website), (1, 0, 0, 0, 0), "all",
         live("website", "site-1-1-1.example")),
    Case("website moved here, re-bid there, rejected", "website", a_rebids_website,
         b_moves_website, b_moves_website, (1, 0, 0, 0, 0), "reject",
         live("website", "site-1-1-1.example")),
    Case("campaign negative moved here, edited there", "negative", a_edits_negative,
         b_moves_negative, both(b_moves_negative, a_edits_negative), (1, 0, 0, 0, 0), "all",
         live("negative", "neg 1-1")),
    Case("campaign negative moved here, edited there, accepted alone", "negative",
         a_edits_negative, b_moves_negative, both(b_moves_negative, a_edits_negative),
         (1, 0, 0, 0, 0), "one", live("negative", "neg 1-1")),
    Case("ad group moved here, re-bid there", "adgroup", a_rebids_ad_group, b_moves_ad_group,
         both(b_moves_ad_group, a_rebids_ad_group), (1, 0, 0, 0, 0), "all",
         live("adgroup", "ad group 1-2")),
    Case("ad group moved here, re-bid there, accepted alone", "adgroup", a_rebids_ad_group,
         b_moves_ad_group, both(b_moves_ad_group, a_rebids_ad_group), (1, 0, 0, 0, 0), "one",
         live("adgroup", "ad group 1-2")),
    # Copy A moved the item; B's edit goes along.
    Case("keyword moved there, re-bid here", "keyword", a_moves_keyword, b_rebids_keyword,
         both(a_moves_keyword, b_rebids_keyword), (0, 0, 0, 0, 1), "all",
         live("keyword", "kw 1-1-1")),
    Case("keyword moved and re-bid there, re-bid and given a url here", "keyword",
         a_moves_and_rebids_keyword, b_rebids_keyword_and_sets_url,
         both(a_moves_keyword, lambda c: c.edit(
             "keyword", c.keyword("kw 1-1-1"), "cpc=3.30", "url=http://shop.example/b",
             "comment=our url")),
         (0, 0, 0, 0, 1), "all", live("keyword", "kw 1-1-1")),
    Case("text ad moved there, edited here", "textad", a_moves_text_ad, b_edits_text_ad,
         both(a_moves_text_ad, b_edits_text_ad), (0, 0, 0, 0, 1), "all",
         live("textad", "ad 1-1-1")),
    Case("website moved there, re-bid here", "website", a_moves_website, b_rebids_website,
         both(a_moves_website, b_rebids_website), (0, 0, 0, 0, 1), "all",
         live("website", "site-1-1-1.example")),
    Case("campaign negative moved there, edited here", "negative", a_moves_negative,
         b_edits_negative, both(a_moves_negative, b_edits_negative), (0, 0, 0, 0, 1), "all",
         live("negative", "neg 1-1")),
    # Copy A moved an ad group; B's changes of it and of its children go
    # along with it.
    Case("ad group moved there, it and its children changed here", "adgroup", a_moves_ad_group,
         b_changes_ad_group_and_children, moved_group_with_b_children, (0, 0, 4, 0, 1), "all",
         live("adgroup", "ad group 1-2"), False),
    Case("ad group moved and a child re-bid there, children changed here", "adgroup",
         a_moves_ad_group_and_rebids_child, b_changes_ad_group_and_children,
         moved_group_with_both_children, (0, 0, 4, 0, 1), "all",
         live("adgroup", "ad group 1-2"), False),
)


class MovesMeetingEdits(shared.SharedChangesFixture):
    def listed(self, copy, tab, *options):
        """The rows `grid TAB --updates` (or with |options|) lists, each a
        dict of its columns."""
        lines = copy.ok("grid", tab, *(options or ("--updates",)), "--tsv").splitlines()
        header = lines[0].split("\t")
        return [dict(zip(header, line.split("\t"))) for line in lines[1:]]

    def marked(self, copy):
        """The tree's rows marked as holding proposals, as (type, id)."""
        rows = [line.split() for line in copy.ok("tree").splitlines()[1:]]
        return {(row[1], row[2]) for row in rows if row[-1] == "proposed"}

    def parent_of(self, copy, kind, row):
        """The tree's row of the parent of |row| of |kind|."""
        table, _ = KINDS[kind]
        if table == "AdGroups" or kind == "negative":
            (parent,), = copy.query("select localCampaignId from %s where localId = ?" % table,
                                    (row,))
            return ("campaign", str(parent))
        (parent,), = copy.query("select localAdGroupId from %s where localId = ?" % table, (row,))
        return ("adgroup", str(parent))

    def proposals_left(self, copy):
        return sum(copy.query("select count(*) from %s where %s" % (table, PROPOSED))[0][0]
                   for table in ("Campaigns", "AdGroups", "Keywords", "Websites", "Creatives"))

    def review(self, case, b):
        table, tab = KINDS[case.kind]
        listed = self.listed(b, tab)
        self.assertEqual([row["id"] for row in listed], [case.listed(b)],
                         "the grid lists the proposal on B's row as it is now")
        if case.review == "all":
            # What the accept replaces of B's own unsent edits it names.
            said = b.ok("accept", "--all").splitlines()
            self.assertEqual(said[0], "every proposal accepted")
            for line in said[1:]:
                self.assertTrue(line.startswith("replaced this copy's unsent edit of "), said)
            return
        item = listed[0]["id"]
        verb = "accept" if case.review == "one" else "reject"
        old = b.query("select localId from %s where %s" % (table, OLD_PLACE))
        for (old_id,) in old:
            # The old place of a moved item shares its proposal: the
            # refusal says where to review it.
            result = self.run_in(b.profile, verb, case.kind, str(old_id))
            self.assertFailedWith(result, "old place of a moved item; %s it at the moved item, "
                                  "which `grid %s --updates` lists" % (verb, tab), 1)
        done = "accepted" if verb == "accept" else "rejected"
        self.assertEqual(b.ok(verb, case.kind, item), "%s %s %s\n" % (done, case.kind, item))

    def second_upload_posts_nothing(self, copy):
        before = len(self.server.control("GET", "/requests"))
        model = self.service()
        copy.ok("upload")
        posted = [r["operation"] for r in self.server.control("GET", "/requests")[before:]
                  if r.get("operation") and not r["operation"].startswith("get")]
        self.assertEqual(posted, [], "a second upload posts nothing")
        self.assertEqual(self.service(), model)

    @support.table
    def test_each_copys_change_reaches_the_service(self):
        for case in support.shard(CASES):
            with self.subTest(case=case.name):
                self.reseed()
                a, b = self.copy(), self.copy()
                case.a(a)
                case.b(b)
                path = os.path.join(a.profile, "changes.zip")
                a.ok("export", "sharing", path)
                table, tab = KINDS[case.kind]
                old = [str(i) for (i,) in b.query("select localId from %s where %s" %
                                                  (table, OLD_PLACE))]
                old_rows = [r for r in self.listed(b, tab, "--changes") if r["id"] in old]
                out = b.ok("import", path)
                self.assertIn(shared.WAITING, out)
                self.assertIn("proposals: edited %d, deleted %d, new %d, moved %d, "
                              "moved and edited %d\n" % case.proposals, out)
                if not case.proposals[3] and not case.proposals[4]:
                    # A proposal that moves nothing is marked where B's
                    # row is now (a move, where it would go).
                    self.assertIn(self.parent_of(b, case.kind, case.listed(b)), self.marked(b),
                                  "the tree marks the parent B's row has now")
                # The old place of an item B moved shows B's values, not
                # the proposal's.
                self.assertEqual([r for r in self.listed(b, tab, "--changes") if r["id"] in old],
                                 old_rows)
                self.review(case, b)
                self.assertEqual(self.proposals_left(b), 0, "proposals left after review")
                self.assertEqual(self.listed(b, tab), [])
                self.assertEqual(self.marked(b), set())
                if case.review != "reject" and case.reread:
                    # What the file carries is B's own by now.
                    self.assertIn(shared.NOTHING, b.ok("import", path))
                b_report = self.upload(b)
                self.second_upload_posts_nothing(b)
                b_service = self.service()

                self.reseed()
                c = self.copy()
                case.both(c)
                c_report = self.upload(c)
                self.assertEqual(b_service, self.service())
                self.assertEqual(b_report, c_report)


if __name__ == "__main__":
    support.main()
