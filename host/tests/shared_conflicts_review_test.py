"""Reviewing shared changes one by one, to the service: copy A of an account
makes a change and exports a sharing file; copy B, a second download of
the same account, perhaps with unsent work of its own, imports it, accepts
or rejects single proposals, accepts what is left and uploads. Each row
names the end state the service must then hold, made by a third copy that
does the sound change itself and uploads it: every review exits 0 with its
own line, nothing is left pending, the tree marks only what still waits,
and a second upload posts nothing.

    python3 shared_conflicts_review_test.py PATH_TO_RYXHOST
"""

import os

import host_test_support as support
import shared_changes_test as shared

PROPOSED = "state between 13 and 17"
ITEM_TABLES = ("Campaigns", "AdGroups", "Keywords", "Websites", "Creatives")


# The tree's marks counted again from every row, beside each stored one:
# (local id, stored mark, recounted mark) of every ad group and campaign.
RECOUNTED_MARKS = (
    "select localId, containsUpdate, (select count(*) from AdGroupDeltas d join AdGroups p"
    " on p.localId = d.advisoryId where (d.baseId = t.localId or d.annexId = t.localId)"
    " and p.%(p)s) + (select count(*) from Keywords k where k.localAdGroupId = t.localId"
    " and k.%(p)s) + (select count(*) from Websites w where w.localAdGroupId = t.localId"
    " and w.%(p)s) + (select count(*) from Creatives c where c.localAdGroupId = t.localId"
    " and c.%(p)s) from AdGroups t" % {"p": PROPOSED},
    "select localId, containsUpdate, (select count(*) from CampaignDeltas d join Campaigns p"
    " on p.localId = d.advisoryId where (d.baseId = t.localId or d.annexId = t.localId)"
    " and p.%(p)s) + (select count(*) from AdGroups a where a.localCampaignId = t.localId"
    " and a.%(p)s) + (select count(*) from Keywords k where k.%(p)s and (k.localCampaignId"
    " = t.localId or k.localAdGroupId in (select localId from AdGroups where localCampaignId"
    " = t.localId))) + (select count(*) from Websites w where w.%(p)s and (w.localCampaignId"
    " = t.localId or w.localAdGroupId in (select localId from AdGroups where localCampaignId"
    " = t.localId))) + (select count(*) from Creatives c where c.%(p)s and c.localAdGroupId"
    " in (select localId from AdGroups where localCampaignId = t.localId)) from Campaigns t"
    % {"p": PROPOSED},
)


def marks_unlike_a_recount(copy):
    """The ad groups' and campaigns' marks that differ from a count of every
    row, as (query, local id, stored, recounted)."""
    return [(sql[-11:], row[0], row[1], row[2]) for sql in RECOUNTED_MARKS
            for row in copy.query(sql) if row[1] != row[2]]


def review(copy, *steps):
    """Runs each (args, line) of |steps| on |copy|: args may hold callables,
    called with the copy to name a row just before the run. After each, the
    tree's marks are what a count of every row gives."""
    for args, line in steps:
        args = [a(copy) if callable(a) else a for a in args]
        result = copy.case.run_in(copy.profile, *args)
        copy.case.assertEqual(result.returncode, 0, (args, result.stdout, result.stderr))
        copy.case.assertIn(line, result.stdout, args)
        copy.case.assertEqual(marks_unlike_a_recount(copy), [], ("marks after", args))


def kw(text):
    return lambda c: c.keyword(text)


def group(name):
    return lambda c: c.group(name)


def deleted_campaign(name):
    return lambda c: str(c.query("select localId from Campaigns where name = ? and state = 4",
                                 (name,))[0][0])


def website(url):
    return lambda c: c.website(url)


def brought(text):
    """The proposed new copy of a keyword that a proposed ad group move
    brings."""
    return lambda c: str(c.query("select localId from Keywords where text = ? and state = 15",
                                 (text,))[0][0])


def textad(headline):
    return lambda c: c.textad(headline)


# ---- A's changes -----------------------------------------------------------

def delete_keyword(c):
    c.ok("delete", "keyword", c.keyword("kw 1-1-1"))


def move_keyword(c):
    c.move("keyword", c.keyword("kw 1-1-1"), c.group("ad group 1-2"))


def move_and_rebid_keyword(c):
    moved = c.move("keyword", c.keyword("kw 1-2-2"), c.group("ad group 1-1"))
    c.edit("keyword", moved, "cpc=3.30")


def move_textad(c):
    c.move("textad", c.textad("ad 2-1-1"), c.group("ad group 1-2"))


def move_negative(c):
    c.move("negative", c.keyword("neg 2-1"), c.campaign("campaign 1"))


def move_ad_group(c):
    return c.move("adgroup", c.group("ad group 2-2"), c.campaign("campaign 1"))


def move_into_moved_group(c):
    moved = move_ad_group(c)
    c.move("keyword", c.keyword("kw 1-1-1"), moved)
    c.move("textad", c.textad("ad 1-1-1"), moved)


def move_into_unmoved_group(c):
    c.move("keyword", c.keyword("kw 1-1-1"), c.group("ad group 2-2"))
    c.move("textad", c.textad("ad 1-1-1"), c.group("ad group 2-2"))


def move_ad_group_and_rebid(c):
    move_ad_group(c)
    c.edit("keyword", c.keyword("kw 1-1-2"), "cpc=2.20")
    c.edit("adgroup", c.group("ad group 1-1"), "cpc=0.65")


def move_website(c):
    c.move("website", c.website("site-1-1-1.example"), c.group("ad group 2-1"))


def move_negative_website(c):
    moved = c.move("negative-website", c.website("neg-site-1.example"), c.campaign("campaign 2"))
    c.edit("negative-website", moved, "comment=moved over")


def delete_textad_and_group(c):
    c.ok("delete", "textad", c.textad("ad 2-2-1"))
    c.ok("delete", "adgroup", c.group("ad group 1-2"))


def move_ad_group_without_a_keyword(c):
    moved = move_ad_group(c)
    c.ok("delete", "keyword",
         c.row("Keywords", "text", "kw 2-2-2", " and localAdGroupId = " + moved))


def pause_textad(c):
    c.edit("textad", c.textad("ad 1-1-1"), "status=paused", "comment=paused by A")


def rebid_keyword(c):
    c.edit("keyword", c.keyword("kw 1-1-1"), "cpc=2.75")


def rebudget_campaign(c):
    c.edit("campaign", c.campaign("campaign 2"), "budget=44.00")


def move_keyword_1_2_1(c):
    c.move("keyword", c.keyword("kw 1-2-1"), c.group("ad group 1-1"))


# ---- B's own work ----------------------------------------------------------

def set_keyword_url(c):
    c.edit("keyword", c.keyword("kw 1-1-1"), "url=http://shop.example/b")


def delete_textad(c):
    c.ok("delete", "textad", c.textad("ad 1-1-1"))


def delete_campaign_2(c):
    c.ok("delete", "campaign", c.campaign("campaign 2"))


def delete_keyword_1_2_1(c):
    c.ok("delete", "keyword", c.keyword("kw 1-2-1"))


def both(*changes):
    def run(c):
        for change in changes:
            change(c)
    run.__name__ = "_".join(change.__name__ for change in changes)
    return run


# Each row: A's change, B's own work before the import, the import's extra
# summary line (or None), B's review steps, the sound end state made by a
# copy of its own.
ROWS = (
    # A single accept of a delete or a move applies it as accept --all does.
    ("accept a keyword delete", delete_keyword, None, None,
     [(("accept", "keyword", kw("kw 1-1-1")), "accepted keyword")], delete_keyword),
    ("accept a keyword move", move_keyword, None, None,
     [(("accept", "keyword", kw("kw 1-1-1")), "accepted keyword")], move_keyword),
    ("accept a keyword move with a bid", move_and_rebid_keyword, None, None,
     [(("accept", "keyword", kw("kw 1-2-2")), "accepted keyword")], move_and_rebid_keyword),
    ("accept a text ad move", move_textad, None, None,
     [(("accept", "textad", textad("ad 2-1-1")), "accepted textad")], move_textad),
    ("accept a campaign negative move", move_negative, None, None,
     [(("accept", "negative", kw("neg 2-1")), "accepted negative")], move_negative),
    ("accept an ad group move", move_ad_group, None, None,
     [(("accept", "adgroup", group("ad group 2-2")), "accepted adgroup")], move_ad_group),
    ("accept a website move", move_website, None, None,
     [(("accept", "website", website("site-1-1-1.example")), "accepted website")],
     move_website),
    ("accept a negative website move with a comment", move_negative_website, None, None,
     [(("accept", "negative-website", website("neg-site-1.example")),
       "accepted negative-website")], move_negative_website),
    ("accept a text ad and an ad group delete", delete_textad_and_group, None, None,
     [(("accept", "textad", textad("ad 2-2-1")), "accepted textad"),
      (("accept", "adgroup", group("ad group 1-2")), "accepted adgroup")],
     delete_textad_and_group),
    # A rejected ad group move takes the rows it brought; what is left is
    # accepted after it, whichever came first.
    ("reject an ad group move", move_ad_group, None, None,
     [(("reject", "adgroup", group("ad group 2-2")),
       "with it went 4 proposals under it, new or moved there")], None),
    # The moves of other items into it stay, aimed at the ad group where
    # B has it, and are accepted with the rest.
    ("reject an ad group move others moved into", move_into_moved_group, None, None,
     [(("reject", "adgroup", group("ad group 2-2")),
       "with it went 4 proposals under it, new or moved there")], move_into_unmoved_group),
    ("reject a move, accept the rest", move_ad_group_and_rebid, None, None,
     [(("accept", "keyword", kw("kw 1-1-2")), "accepted keyword"),
      (("reject", "adgroup", lambda c: c.row("AdGroups", "name", "ad group 2-2",
                                             " and localCampaignId = 2")), "rejected adgroup")],
     lambda c: (c.edit("keyword", c.keyword("kw 1-1-2"), "cpc=2.20"),
                c.edit("adgroup", c.group("ad group 1-1"), "cpc=0.65"))),
    ("accept a moved group, reject a keyword it brought", move_ad_group, None, None,
     [(("accept", "adgroup", group("ad group 2-2")), "accepted adgroup"),
      (("reject", "keyword", brought("kw 2-2-2")), "rejected keyword")],
     move_ad_group_without_a_keyword),
    ("reject a keyword a moved group brought, accept the group", move_ad_group, None, None,
     [(("reject", "keyword", brought("kw 2-2-2")), "rejected keyword"),
      (("accept", "adgroup", group("ad group 2-2")), "accepted adgroup")],
     move_ad_group_without_a_keyword),
    # reject --merge keeps A's bid with B's URL folded in; accept sends both.
    ("merge a local URL into a bid", rebid_keyword, set_keyword_url, None,
     [(("reject", "keyword", kw("kw 1-1-1"), "--merge"), "merged keyword"),
      (("accept", "keyword", kw("kw 1-1-1")), "accepted keyword")],
     both(rebid_keyword, set_keyword_url)),
    ("merge into a keyword B left alone", rebid_keyword, None, None,
     [(("reject", "keyword", kw("kw 1-1-1"), "--merge"), "merged keyword")], rebid_keyword),
    # An edit over what B deleted restores it: said before and when.
    ("accept restores a deleted campaign", rebudget_campaign, delete_campaign_2,
     "would restore what this copy deleted: campaigns 1",
     [(("accept", "campaign", deleted_campaign("campaign 2")), "which this copy deleted")],
     rebudget_campaign),
    ("accept restores a deleted text ad with the comment", pause_textad, delete_textad,
     "would restore what this copy deleted: text ads 1",
     [(("accept", "textad", lambda c: str(c.query(
         "select localId from Creatives where headline = 'ad 1-1-1' and state = 4")[0][0])),
       "which this copy deleted")], pause_textad),
    ("accept all restores a deleted keyword", move_keyword_1_2_1,
     delete_keyword_1_2_1, "would restore what this copy deleted: keywords 1",
     [(("accept", "--all"), "restored what this copy deleted: keywords 1")],
     move_keyword_1_2_1),
)


class ReviewOneByOne(shared.SharedChangesFixture):
    def proposal_rows(self, copy):
        return sum(copy.query("select count(*) from %s where %s" % (t, PROPOSED))[0][0]
                   for t in ITEM_TABLES)

    def marked(self, copy):
        tree = copy.ok("tree")
        return [line for line in tree.splitlines() if " proposed" in line]

    def comments(self, copy):
        """The comments of the copy's live rows, by table and name."""
        return sorted((table, name, comment) for table, name, _, state, comment in self.rows(copy)
                      if comment and state in (1, 3, 5, 7, 9))

    @support.table
    def test_single_reviews_then_the_rest_reach_the_service_as_the_sound_change(self):
        for name, change, own, summary, steps, sound in support.shard(ROWS):
            with self.subTest(row=name):
                self.reseed()
                a, b = self.copy(), self.copy()
                change(a)
                if own:
                    own(b)
                shared_file = os.path.join(a.profile, "changes.zip")
                a.ok("export", "sharing", shared_file)
                imported = b.ok("import", shared_file)
                self.assertIn(shared.WAITING, imported)
                if summary:
                    self.assertIn(summary, imported)
                else:
                    self.assertNotIn("would restore", imported)
                review(b, *steps)
                # The tree marks a parent while a proposal under it waits.
                if self.proposal_rows(b) == 0:
                    self.assertEqual(self.marked(b), [], "marks without proposals")
                if not any(args == ("accept", "--all") for args, _ in steps):
                    self.assertIn("every proposal accepted" if self.proposal_rows(b) else
                                  "nothing to accept: no proposal waits", b.ok("accept", "--all"))
                self.assertEqual(self.proposal_rows(b), 0, "proposals left")
                self.assertEqual(self.marked(b), [], "marks without proposals")
                self.upload(b)
                self.assertNotIn("done", b.ok("upload"), "a second upload posted")
                b_service = self.service()
                b_comments = self.comments(b)

                self.reseed()
                c = self.copy()
                if sound:
                    sound(c)
                    self.upload(c)
                self.assertEqual(b_service, self.service())
                self.assertEqual(b_comments, self.comments(c))


if __name__ == "__main__":
    support.main()
