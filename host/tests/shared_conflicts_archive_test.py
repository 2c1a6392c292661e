"""Archives and removals meeting this copy's own work, to the service: an
archive carries the deletes its copy has not sent yet and brings nothing
back that another copy deleted; an item both copies hold is matched by its
identifying fields and proposed as an edit; an edit of a criterion another
user removed is a conflict the user sees, travels in both file kinds as an
add, and can be let go. Every row starts from one download copied to the
copies it needs; the service is read back after the uploads, with every
exit code and summary line as the user sees it.

    python3 shared_conflicts_archive_test.py PATH_TO_RYXHOST
"""

import itertools
import os
import re
import shutil
import subprocess
import tempfile
import zipfile

import host_test_support as support
from shared_changes_test import CUSTOMER, NOTHING, WAITING, Copy
from shared_conflicts_import_test import ImportFixture, kw_same, posts, same_ad, same_site

PROPOSALS = "proposals: edited %d, deleted %d, new %d, moved 0, moved and edited 0"
ADDED_AGAIN = "added again: removed on the service, kept for this copy's edit"


def archive_entry(path):
    """data.xml of the zip |path|, as unzip reads it, checked well-formed by
    xmllint."""
    data = subprocess.run(["unzip", "-p", path, "data.xml"], capture_output=True, check=True,
                          timeout=60).stdout
    subprocess.run(["xmllint", "--noout", "-"], input=data, capture_output=True, check=True,
                   timeout=60)
    return data.decode("utf-8")


def element_of(xml, tag, name):
    """The text of the first |tag| element whose name element is |name|."""
    start = xml.index("<name>%s</name>" % name)
    begin = xml.rindex("<%s" % tag, 0, start)
    return xml[begin:xml.index("</%s>" % tag, start)]


class ArchiveFixture(ImportFixture):
    """The class's one download, copied for every copy a row needs; the
    service is seeded back to that download's state before each row."""

    def setUp(self):
        super().setUp()
        self.template = self.downloaded_profile()

    def copy(self):
        profile = tempfile.mkdtemp(prefix="ryxhost_test_")
        self.addCleanup(shutil.rmtree, profile, True)
        shutil.rmtree(profile)
        shutil.copytree(self.template, profile)
        return Copy(self, profile)

    def another_user(self, *changes):
        self.server.control("POST", "/mutate", {"customer_id": CUSTOMER,
                                                "changes": list(changes)})

    def lines(self, copy, *args):
        result = self.run_in(copy.profile, *args)
        self.assertEqual(result.returncode, 0, (args, result.stdout, result.stderr))
        return result.stdout.splitlines()


# ---- An archive of a copy with unsent deletes ------------------------------

def delete_group(c):
    c.ok("delete", "adgroup", c.group("ad group 1-2"))


def delete_campaign(c):
    c.ok("delete", "campaign", c.campaign("campaign 2"))


def ad_group_status(model, name):
    return [g["status"] for g in model["ad_groups"] if g["name"] == name]


def campaign_status(model, name):
    return [c["status"] for c in model["campaigns"] if c["name"] == name]


# (name, the delete, the element and name the archive writes, its status
# there, a child written with it, how many items lie under it, the
# service's status once deleted)
DELETES = (
    ("ad group", delete_group, "adgroup-data", "ad group 1-2", "Deleted", "<text>kw 1-2-1</text>",
     4, lambda m: ad_group_status(m, "ad group 1-2")),
    ("campaign", delete_campaign, "campaign-data", "campaign 2", "Deleted",
     "<name>ad group 2-1</name>", 12, lambda m: campaign_status(m, "campaign 2")),
)


class AnArchiveOfUnsentDeletes(ArchiveFixture):
    def test_the_delete_travels_and_nothing_deleted_comes_back(self):
        for name, delete, tag, item, written, child, under, status in DELETES:
            with self.subTest(row=name):
                self.reseed()
                live = self.service()
                a, before = self.copy(), self.copy()
                older = os.path.join(before.profile, "before.zip")
                before.ok("export", "archive", older)
                delete(a)
                archive = os.path.join(a.profile, "archive.zip")
                a.ok("export", "archive", archive)
                # Read back by other tools: the deleted item with its
                # children, in the deleted status.
                xml = archive_entry(archive)
                self.assertIn("<status>%s</status>" % written, element_of(xml, tag, item))
                self.assertIn(child, xml)

                # A copy that holds it live takes the delete.
                b = self.copy()
                self.assertEqual(self.lines(b, "import", archive),
                                 ["imported %s: %s" % (archive, WAITING), PROPOSALS % (1, 0, 0)])
                got = self.review_and_upload(b, True)
                self.assertEqual(got, self.sound_end_state(delete))
                deleted = self.service()

                # One that holds it deleted since a refresh: an archive of
                # before the delete brings nothing back.
                c = self.copy()
                c.ok("download", "--refresh")
                self.assertEqual(status(self.model())[0], "Deleted")
                for path in (older, archive):
                    lines = self.lines(c, "import", path)
                    self.assertEqual(lines[0], "imported %s: %s" % (path, NOTHING))
                    # What lay under it, which the refresh let go.
                    self.assertEqual(lines[1:], [
                        "not proposed as new: %d items that the file or this copy holds as "
                        "deleted, or that lie under such a parent" % under])
                self.server.control("POST", "/requests/clear", {})
                self.assertIn("upload", c.ok("upload"))
                self.assertEqual(posts(self.server), [])
                self.assertEqual(self.service(), deleted)

                # One that deleted it itself and has not sent the delete:
                # the older archive keeps nothing of it live.
                self.reseed()
                self.assertEqual(self.service(), live)
                d = self.copy()
                delete(d)
                self.assertEqual(self.lines(d, "import", older),
                                 ["imported %s: %s" % (older, NOTHING)])
                self.upload(d)
                self.assertEqual(self.service(), deleted)


# ---- An item both copies hold, one from the service ------------------------

def same_items(model):
    """The service's items of the rows below, with their ids."""
    return sorted([(c["id"], c.get("text") or c.get("url"), c.get("maxCpc"), c.get("maxCpm"))
                   for c in model["criteria"]
                   if c.get("text") == "kw same" or c.get("url") == "same-site.example"] +
                  [(c["id"], c["headline"], c["status"], None) for c in model["creatives"]
                   if c["headline"] == "Same ad"], key=repr)


# (name, the file's author's unsent add, the other copy's add that reached
# the service, the file's value as this copy then proposes it; None: the
# file proposes nothing)
BOTH_HOLD = (
    ("keyword, another bid", kw_same("1.50"), kw_same("1.70"), kw_same("1.50")),
    ("website of a site campaign, another bid", same_site("2.00"), same_site("2.50"),
     same_site("2.00")),
    ("text ad, another status", same_ad("status=paused"), same_ad(), same_ad("status=paused")),
    ("keyword, every field equal", kw_same("1.70"), kw_same("1.70"), None),
)


class AnItemBothCopiesHold(ArchiveFixture):
    @support.table
    def test_a_file_proposes_an_edit_of_it_never_a_delete_and_a_new_one(self):
        for (name, author, other, sound), file_kind in support.shard(list(itertools.product(
                BOTH_HOLD, ("archive", "sharing")))):
            with self.subTest(row=name, file=file_kind):
                self.reseed()
                a, b, c = self.copy(), self.copy(), self.copy()
                author(a)
                other(b)
                self.upload(b)
                held = same_items(self.model())
                self.assertEqual(len(held), 1, held)
                c.ok("download", "--refresh")
                path = os.path.join(a.profile, "file.zip")
                a.ok("export", file_kind, path)
                told = self.lines(c, "import", path)
                if sound is None:
                    self.assertEqual(told, ["imported %s: %s" % (path, NOTHING)])
                    self.server.control("POST", "/requests/clear", {})
                    c.ok("upload")
                    self.assertEqual(posts(self.server), [])
                    continue
                self.assertEqual(told, ["imported %s: %s" % (path, WAITING), PROPOSALS % (1, 0, 0)])
                self.review_and_upload(c, True)
                # The service's item keeps its id, with the file's value.
                got = same_items(self.model())
                self.assertEqual([g[0] for g in got], [held[0][0]])
                self.assertEqual(self.server.control("GET", "/duplicates"), {})
                self.reseed()
                reference = self.copy()
                sound(reference)
                self.upload(reference)
                self.assertEqual([g[1:] for g in same_items(self.model())],
                                 [g[1:] for g in got])


# ---- An edit of a criterion another user removed ----------------------------

def criterion_of(model, name):
    found = [c for c in model["criteria"]
             if name in (c.get("text"), c.get("url")) and not c.get("negative")]
    assert len(found) == 1, (name, found)
    return found[0]


def removal(model, name):
    item = criterion_of(model, name)
    return {"kind": "criterion", "op": "remove", "adGroupId": item["adGroupId"],
            "id": item["id"]}


# (kind, the grid's tab, the criterion, the edit, the service's field and
# value once it is added again)
REMOVED = (
    ("keyword", "keywords", "kw 1-1-1", "cpc=4.07", "maxCpc", 4070000),
    ("website", "websites", "site-2-1-1.example", "cpm=3.25", "maxCpm", 3250000),
)


class AnEditOfARemovedCriterion(ArchiveFixture):
    def removed_with_edit(self, kind, name, edit, how):
        """Copy A edits |name|, another user removes it, A merges the
        service's news with |how| ("history" or a refresh); A and the
        summary's line."""
        a = self.copy()
        a.ok("edit", kind, a.row(self.table(kind), self.column(kind), name), edit)
        self.another_user(removal(self.model(), name))
        args = ("history",) if how == "history" else ("download", "--refresh")
        return a, self.lines(a, *args)

    @staticmethod
    def table(kind):
        return "Keywords" if kind == "keyword" else "Websites"

    @staticmethod
    def column(kind):
        return "text" if kind == "keyword" else "url"

    def updates(self, copy):
        """The keyword grid's updates as dicts, from its --tsv listing."""
        lines = copy.ok("grid", "keywords", "--updates", "--tsv").splitlines()
        return [dict(zip(lines[0].split("\t"), line.split("\t"))) for line in lines[1:]]

    def kept_row(self, a, kind, name):
        rows = a.query("select localId from %s where %s = ? and state = 5" %
                       (self.table(kind), self.column(kind)), (name,))
        self.assertEqual(len(rows), 1, rows)
        return str(rows[0][0])

    def test_it_is_told_as_a_conflict_and_can_be_let_go(self):
        for kind, tab, name, edit, field, value in REMOVED:
            for how in ("history", "refresh"):
                with self.subTest(kind=kind, how=how):
                    self.reseed()
                    a, told = self.removed_with_edit(kind, name, edit, how)
                    self.assertIn("1 conflict with a local change", told[-1])
                    self.assertIn("grid %s --updates" % tab, told[-1])
                    kept = self.kept_row(a, kind, name)
                    updates = a.ok("grid", tab, "--updates", "--tsv")
                    self.assertIn("removed on the service; this copy's edit kept as the new "
                                  "item %s (revert it to let the item go)" % kept, updates)
                    listed = [line for line in a.ok("grid", tab, "--tsv").splitlines()
                              if line.startswith(kept + "\t")]
                    self.assertEqual(len(listed), 1)
                    self.assertIn(ADDED_AGAIN, listed[0])
                    self.assertIn("%s %s\t1" % (kind, ADDED_AGAIN), a.ok("report", "--tsv"))
                    # Reverted, the item goes as the other user wanted.
                    gone = self.service()
                    a.ok("revert", kind, kept)
                    self.server.control("POST", "/requests/clear", {})
                    a.ok("upload")
                    self.assertEqual(posts(self.server), [])
                    self.assertEqual(self.service(), gone)

    def test_kept_it_travels_as_an_add_in_both_file_kinds(self):
        for kind, tab, name, edit, field, value in REMOVED:
            for file_kind in ("sharing", "archive"):
                with self.subTest(kind=kind, file=file_kind):
                    self.reseed()
                    b = self.copy()
                    a, _ = self.removed_with_edit(kind, name, edit, "history")
                    b.ok("download", "--refresh")
                    path = os.path.join(a.profile, "changes.zip")
                    a.ok("export", file_kind, path)
                    # An add, or in an archive a new item: no service id.
                    found = re.search(r'<%s( [^>]*)?><%s-data><\w+>%s<' % (kind, kind, name),
                                      archive_entry(path))
                    self.assertEqual(found.group(1),
                                     ' operation="add"' if file_kind == "sharing" else None)
                    self.assertEqual(self.lines(b, "import", path),
                                     ["imported %s: %s" % (path, WAITING), PROPOSALS % (0, 0, 1)])
                    got = self.review_and_upload(b, True)
                    added = criterion_of(self.model(), name)
                    self.assertEqual(added[field], value)
                    self.assertEqual(self.server.control("GET", "/duplicates"), {})
                    # As A's own upload adds it; the removed row stays in A's
                    # history of the service's changes.
                    self.reseed()
                    a, _ = self.removed_with_edit(kind, name, edit, "history")
                    out = a.ok("upload")
                    self.assertIn("upload completed", out)
                    self.assertIn("%s %s  1" % (kind, ADDED_AGAIN), out)
                    self.assertEqual(self.server.control("GET", "/duplicates"), {})
                    self.assertEqual(self.service(), got)

    def test_a_proposal_on_a_criterion_another_user_removed_is_told_and_rejected(self):
        # B takes A's edit of a keyword as a proposal; another user removes
        # the keyword. A refresh of B drops the proposal with the keyword's
        # other versions, so the file is made to hold it on the removed row,
        # as a damaged or foreign file may: the review says why it cannot be
        # accepted and how it goes, and nothing brings the keyword back.
        for file_kind in ("sharing", "archive"):
            with self.subTest(file=file_kind):
                self.reseed()
                a, b = self.copy(), self.copy()
                kw = a.keyword("kw 1-1-1")
                a.edit("keyword", kw, "cpc=4.07")
                path = os.path.join(a.profile, "changes." + file_kind)
                a.ok("export", file_kind, path)
                self.assertEqual(self.lines(b, "import", path)[1:], [PROPOSALS % (1, 0, 0)])
                self.another_user(removal(self.model(), "kw 1-1-1"))
                gone = self.service()
                db = support.open_account_file(self.account_file(b.profile))
                with db:
                    db.execute("update Keywords set state = 12 where localId = ?", (kw,))
                db.close()
                [row] = self.updates(b)
                self.assertEqual((row["id"], row["change"]),
                                 (kw, "removed on the service, proposed"))
                way_out = "reject keyword %s drops it" % kw
                self.assertFails(("accept", "keyword", kw), 1,
                                 "cannot accept the proposal of the keyword %s: it was removed on "
                                 "the service by another user, so nothing can accept its "
                                 "proposal; %s" % (kw, way_out), b.profile)
                result = self.run_in(b.profile, "accept", "--all")
                self.assertFailedWith(result, "1 proposal is left (edited 1): its item was "
                                      "removed on the service by another user, so nothing can "
                                      "accept it: keyword %s (%s)" % (kw, way_out), 1)
                self.assertEqual(result.stdout, "accepted 0 of 1 proposals\n")
                self.assertEqual(b.ok("reject", "keyword", kw), "rejected keyword %s\n" % kw)
                self.assertEqual([(r["id"], r["change"]) for r in self.updates(b)],
                                 [(kw, "removed on the service")])
                self.assertEqual(b.ok("accept", "--all"), "nothing to accept: no proposal waits\n")
                self.server.control("POST", "/requests/clear", {})
                b.ok("upload")
                self.assertEqual(posts(self.server), [])
                self.assertEqual(self.service(), gone)

    def proposal_marks(self, copy):
        """The names the tree marks as holding a proposal."""
        lines = copy.ok("tree", "--tsv").splitlines()
        rows = [dict(zip(lines[0].split("\t"), line.split("\t"))) for line in lines[1:]]
        return sorted(r["name"].strip() for r in rows if "proposed" in r["properties"].split())

    def test_a_proposal_a_removal_dropped_is_told_and_marks_nothing(self):
        # B takes A's edits as proposals; another user removes the items,
        # and B's refresh drops their proposals with the items' other
        # versions: it says so, and nothing shows them as waiting.
        # (how, file kind, the kinds of REMOVED edited and removed, another
        # proposal waiting beside them)
        rows = (("refresh", "sharing", ("keyword",), False),
                ("refresh", "archive", ("keyword",), False),
                ("history", "sharing", ("keyword",), False),
                ("refresh", "sharing", ("keyword",), True),
                ("history", "sharing", ("keyword",), True),
                ("refresh", "sharing", ("keyword", "website"), False))
        for how, file_kind, kinds, beside in rows:
            with self.subTest(how=how, file=file_kind, kinds=kinds, beside=beside):
                self.reseed()
                a, b = self.copy(), self.copy()
                removed = []
                for kind, tab, name, edit, _, _ in REMOVED:
                    if kind in kinds:
                        row = a.row(self.table(kind), self.column(kind), name)
                        a.edit(kind, row, edit)
                        removed.append((kind, tab, name, row))
                if beside:
                    a.edit("keyword", a.keyword("kw 1-2-1"), "cpc=4.08")
                path = os.path.join(a.profile, "changes." + file_kind)
                a.ok("export", file_kind, path)
                self.lines(b, "import", path)
                self.another_user(*[removal(self.model(), name) for _, _, name, _ in removed])
                args = ("history",) if how == "history" else ("download", "--refresh")
                told = self.lines(b, *args)
                gone = self.service()
                named = ", ".join("%s %s" % (kind, row) for kind, _, _, row in removed)
                self.assertEqual(told[-1], (
                    "1 waiting proposal was dropped: its item was" if len(removed) == 1 else
                    "%d waiting proposals were dropped: their items were" % len(removed)) +
                    " removed on the service by another user (%s)" % named)
                for _, tab, _, row in removed:
                    lines = b.ok("grid", tab, "--updates", "--tsv").splitlines()
                    changes = {line.split("\t")[0]: line.split("\t")[1] for line in lines[1:]}
                    self.assertEqual(changes[row], "removed on the service")
                self.assertEqual(self.proposal_marks(b),
                                 ["ad group 1-2", "campaign 1"] if beside else [])
                if not beside:
                    self.assertEqual(b.ok("accept", "--all"),
                                     "nothing to accept: no proposal waits\n")
                    self.server.control("POST", "/requests/clear", {})
                    b.ok("upload")
                    self.assertEqual(posts(self.server), [])
                    self.assertEqual(self.service(), gone)
                    continue
                # The other proposal is still listed as proposed, and taken;
                # the removed keyword stays gone.
                kw = b.keyword("kw 1-2-1")
                self.assertIn((kw, "proposed"),
                              [(r["id"], r["change"]) for r in self.updates(b)])
                self.assertEqual(b.ok("accept", "--all").splitlines()[0], "every proposal accepted")
                self.assertEqual(b.query("select count(*) from Keywords where state between 13 and 17"),
                                 [(0,)])
                b.ok("upload")
                model = self.model()
                self.assertEqual([c for c in model["criteria"] if c.get("text") == "kw 1-1-1"],
                                 [])
                self.assertEqual(criterion_of(model, "kw 1-2-1")["maxCpc"], 4080000)

    def test_a_refused_item_is_named(self):
        a = self.copy()
        a.edit("keyword", a.keyword("kw 1-1-1"), "cpc=2.50")
        path = os.path.join(a.profile, "changes.zip")
        a.ok("export", "sharing", path)
        xml = archive_entry(path)
        forged = "9&#10;ryxhost: imported&#9;" + "9" * 40
        # (why, the file's edit element made over, the naming told)
        refused = (
            ("an add naming a service id, as an older writer wrote it",
             ('operation="edit"', 'operation="add"'), r"\(id \d+, operation add\)"),
            ("an id with a line break and a tab, and too long",
             (re.search(r'id="\d+" operation="edit"', xml).group(0),
              'id="%s" operation="edit"' % forged),
             re.escape("(id 9\\nryxhost: imported\\t" + "9" * 20 + "..., operation "
                       "edit)")),
        )
        for why, (old, new), naming in refused:
            with self.subTest(why=why):
                made = xml.replace(old, new, 1)
                hostile = os.path.join(a.profile, "hostile.zip")
                with zipfile.ZipFile(hostile, "w") as out:
                    out.writestr("data.xml", made)
                line = made[:made.index(new)].count("\n") + 1
                b = self.copy()
                before = b.query("select count(*) from Keywords")
                refusal = self.assertFails(("import", hostile), 1, "import failed",
                                           profile=b.profile)
                self.assertRegex(refusal, "; refused at the keyword at line %d %s of the file$"
                                 % (line, naming))
                # Nothing of the file is taken.
                self.assertEqual(b.query("select count(*) from Keywords"), before)


if __name__ == "__main__":
    support.main()
