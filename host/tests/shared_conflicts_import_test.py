"""Imports that meet this copy's own work, to the service: an item both
copies added, a second sharing file while the first one's proposals wait,
and an archive that still carries what was deleted. Each row starts from
one download copied to the copies it needs; the receiver imports, reviews
and uploads, and the service must end as the sound end state's own upload
leaves it (a fresh copy making just those changes), with every summary line
and exit code as the user sees it, nothing left pending and a second upload
posting nothing.

    python3 shared_conflicts_import_test.py PATH_TO_RYXHOST
"""

import json
import os

import host_test_support as support
from host_test_support import ROOT, HostCase
from shared_changes_test import NOTHING, WAITING, Copy, SharedChangesFixture

MATCHED = ("taken for this copy's own additions, the file's other values not taken "
           "(edit the items to take them):")
NOTHING_PROPOSED = ("nothing proposed, but the file has other values for items this copy "
                    "added too")
# What the service does for an upload: every call that changes the account.
CHANGING = ("add", "update", "remove", "set")


def posts(server):
    """The calls since the last clearing that changed an account."""
    return [r["operation"] for r in server.control("GET", "/requests")
            if (r.get("operation") or "").startswith(CHANGING)]


class ImportFixture(SharedChangesFixture):
    def import_lines(self, copy, path):
        """The summary of |copy|'s import of |path|, line by line."""
        return copy.ok("import", path).splitlines()

    def review_and_upload(self, copy, proposals):
        if proposals:
            self.assertIn("every proposal accepted", copy.ok("accept", "--all"))
        self.upload(copy)
        self.server.control("POST", "/requests/clear", {})
        copy.ok("upload")
        self.assertEqual(posts(self.server), [], "a second upload posted")
        return self.service()

    def sound_end_state(self, changes):
        """The service after a fresh copy made |changes| and uploaded them."""
        self.reseed()
        reference = self.copy()
        changes(reference)
        self.upload(reference)
        return self.service()


# ---- An item both copies added ---------------------------------------------

def kw_same(bid):
    def add(c):
        c.ok("new", "keyword", "--parent", c.group("ad group 1-1"), "text=kw same",
             "cpc=" + bid)
    return add


def rebid(bid):
    def edit(c):
        c.edit("keyword", c.keyword("kw 1-1-1"), "cpc=" + bid)
    return edit


def same_ad(*fields):
    def add(c):
        c.ok("new", "textad", "--parent", c.group("ad group 1-2"), "headline=Same ad",
             "line1=first line", "line2=second line", "display-url=same.example",
             "url=http://same.example/", *fields)
    return add


def same_site(cpm):
    def add(c):
        # Campaign 2 targets websites.
        c.ok("new", "website", "--parent", c.group("ad group 2-1"), "url=same-site.example",
             "cpm=" + cpm)
    return add


def both(*changes):
    def make(c):
        for change in changes:
            change(c)
    return make


# (name, A's changes, B's own, the summary's lines, {own} standing for the
# id of B's row of the item both added, the sound end state): B keeps its
# own values of that item, and takes A's other changes.
BOTH_ADDED = (
    ("keyword, another bid, beside an edit", both(kw_same("1.50"), rebid("2.20")),
     kw_same("1.70"),
     [WAITING, "proposals: edited 1, deleted 0, new 0, moved 0, moved and edited 0", MATCHED,
      '  keyword {own} "kw same": cpc "1.50" in the file, "1.70" here'],
     both(kw_same("1.70"), rebid("2.20"))),
    ("text ad, another status and comment", same_ad("status=paused", "comment=from A"),
     same_ad("comment=from B"),
     [NOTHING_PROPOSED, MATCHED,
      '  text ad {own} "Same ad": status "paused" in the file, "enabled" here; '
      'comment "from A" in the file, "from B" here'],
     same_ad("comment=from B")),
    ("website of a site campaign, another bid", same_site("2.00"), same_site("2.50"),
     [NOTHING_PROPOSED, MATCHED,
      '  website {own} "same-site.example": cpm "2.00" in the file, "2.50" here'],
     same_site("2.50")),
    ("keyword, every field equal", kw_same("1.50"), kw_same("1.50"), [NOTHING], kw_same("1.50")),
)


class AnItemBothCopiesAdded(ImportFixture):
    def test_the_summary_names_the_files_other_values_and_nothing_is_lost(self):
        for name, a_changes, b_changes, summary, sound in BOTH_ADDED:
            with self.subTest(row=name):
                self.reseed()
                a, b = self.copy(), self.copy()
                a_changes(a)
                shared = os.path.join(a.profile, "changes.zip")
                a.ok("export", "sharing", shared)
                b_changes(b)
                lines = self.import_lines(b, shared)
                own = b.query("select localId from Keywords where text = 'kw same' union all "
                              "select localId from Creatives where headline = 'Same ad' union "
                              "all select localId from Websites where url = "
                              "'same-site.example'")
                self.assertEqual(len(own), 1, own)
                self.assertEqual(lines, ["imported %s: %s" % (shared, summary[0])] +
                                 [line.format(own=own[0][0]) for line in summary[1:]])
                # Read again, the file says the same and doubles nothing.
                self.assertEqual(self.import_lines(b, shared), lines)
                got = self.review_and_upload(b, summary[0] == WAITING)
                self.assertEqual(got, self.sound_end_state(sound))


# ---- A second sharing file while the first one's proposals wait -------------

def add_keyword(c):
    c.ok("new", "keyword", "--parent", c.group("ad group 1-1"), "text=kw from A", "cpc=1.10")


def pause_ad(c):
    c.edit("textad", c.textad("ad 1-2-1"), "status=paused")


# (name, A's changes, C's, the sound end state): B reviews A's file, then
# C's, so C's value of a field both changed is the one sent.
TWO_FILES = (
    ("both re-bid one keyword", both(rebid("2.00"), add_keyword), rebid("3.00"),
     both(add_keyword, rebid("3.00"))),
    ("the later file changes another item", both(rebid("2.00"), add_keyword), pause_ad,
     both(rebid("2.00"), add_keyword, pause_ad)),
)


class ASecondFileWhileProposalsWait(ImportFixture):
    def test_the_later_file_is_refused_in_words_until_the_first_is_reviewed(self):
        first_counts = "proposals: edited 1, deleted 0, new 1, moved 0, moved and edited 0"
        for name, a_changes, c_changes, sound in TWO_FILES:
            with self.subTest(row=name):
                self.reseed()
                a, b, c = self.copy(), self.copy(), self.copy()
                a_changes(a)
                c_changes(c)
                first = os.path.join(a.profile, "first.zip")
                later = os.path.join(c.profile, "later.zip")
                a.ok("export", "sharing", first)
                c.ok("export", "sharing", later)
                self.assertEqual(self.import_lines(b, first),
                                 ["imported %s: %s" % (first, WAITING), first_counts])
                waiting = self.rows(b)
                refusal = self.assertFails(
                    ("import", later), 1,
                    "proposals of an earlier file wait for review, and this file would "
                    "replace them", profile=b.profile)
                self.assertIn("; 2 proposals wait (edited 1, deleted 0, new 1, moved 0, moved "
                              "and edited 0): review them first with grid TAB --updates and "
                              "accept or reject, then import the file again", refusal)
                self.assertEqual(self.rows(b), waiting, "the refusal changed the proposals")
                # The first file again: the same proposals, none twice.
                self.assertEqual(self.import_lines(b, first),
                                 ["imported %s: %s" % (first, WAITING), first_counts])
                self.assertEqual(self.rows(b), waiting)
                self.assertIn("every proposal accepted", b.ok("accept", "--all"))
                self.assertEqual(self.import_lines(b, later)[0],
                                 "imported %s: %s" % (later, WAITING))
                got = self.review_and_upload(b, True)
                self.assertEqual(got, self.sound_end_state(sound))


# ---- An archive that still carries what was deleted ------------------------

DEMO = os.path.join(ROOT, "testing", "fake_service", "seeds", "demo.json")


class AnArchiveOfDeletedItems(HostCase):
    LOGIN = "manager@demo.example"
    PASSWORD = "demo-manager"
    CUSTOMER = 2001
    DOWNLOAD = False
    with open(DEMO) as seed:
        SEED = json.load(seed)

    def demo_copy(self):
        copy = Copy(self, self.new_profile(download=False))
        copy.ok("download", "--login", self.LOGIN, "--client", "shoes@demo.example")
        return copy

    def test_nothing_deleted_comes_back_as_new(self):
        a = self.demo_copy()
        # A keeps what lies under what it deletes, as a copy that downloads
        # deleted items does, so that its archive still carries it.
        with open(os.path.join(a.profile, "prefs.txt"), "w") as prefs:
            prefs.write("application.settings.downloadDeletedCampaigns=true\n")
        a.ok("delete", "campaign", a.row("Campaigns", "name", "Hiking"))
        a.ok("delete", "adgroup", a.row("AdGroups", "name", "Trail running shoes"))
        self.assertIn("upload completed", a.ok("upload"))
        archive = os.path.join(a.profile, "archive.zip")
        a.ok("export", "archive", archive)
        after_delete = self.model()

        b = self.demo_copy()
        lines = b.ok("import", archive).splitlines()
        # What the archive holds under the deleted campaign and ad group,
        # which B's download does not hold, is passed over.
        self.assertEqual(lines, [
            "imported %s: %s" % (archive, NOTHING),
            "not proposed as new: 10 items that the file or this copy holds as deleted, or "
            "that lie under such a parent"])
        self.assertEqual(b.query("select count(*) from Keywords where state between 13 and 17"),
                         [(0,)])
        self.server.control("POST", "/requests/clear", {})
        b.ok("upload")
        self.assertEqual(posts(self.server), [])
        self.assertEqual(self.model(), after_delete)
        self.assertEqual(self.server.control("GET", "/duplicates"), {})


if __name__ == "__main__":
    support.main()
