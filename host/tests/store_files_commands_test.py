"""ryxhost over store files that a kill, damage or a read-only file spoils,
on an account downloaded from the loopback test service: a run killed
while it accepts or imports hundreds of proposals leaves them waiting or
applied, never hidden; a killed export's unfinished file names its process
and goes with a later export; a damaged account or main file is kept aside
and never read as empty; a read-only account file fails every command that
writes, naming the cause, and nothing is sent twice.

    python3 store_files_commands_test.py PATH_TO_RYXHOST
"""

import hashlib
import os
import shutil
import socket
import sqlite3
import stat
import subprocess
import tempfile
import time
import zipfile

import host_test_support as support
from host_test_support import HostCase

LOGIN = "files@example.com"
PASSWORD = "files-pw"
CUSTOMER = 1700
# Two ad groups of 150 keywords: an import of changed bids proposes 300
# edits.
SHAPE = {"customer_id": CUSTOMER, "login": LOGIN, "password": PASSWORD,
         "info": {"descriptiveName": "Files shop"},
         "campaigns": 1, "ad_groups": 2, "keywords": 150, "websites": 0, "text_ads": 1,
         "criterion_id_base": 700000}
KEYWORDS = 300
ITEM_TABLES = ("Campaigns", "AdGroups", "Keywords", "Websites", "Creatives")
PROPOSED = "state between 13 and 17"
KILLED = -9


class StoreFilesCase(HostCase):
    LOGIN, PASSWORD, CUSTOMER, SHAPE = LOGIN, PASSWORD, CUSTOMER, SHAPE

    @property
    def main_file(self):
        return os.path.join(self.profile, "127.0.0.1_%d.db" % self.server.port)

    def run_at(self, crash_point, *args):
        return self.run_host(*args, env={"RYX_CRASH_POINT": crash_point})

    def mark(self):
        db = sqlite3.connect(self.main_file)
        try:
            return db.execute("select hasUpdates from Accounts where customerId = ?",
                              (CUSTOMER,)).fetchone()[0]
        finally:
            db.close()

    def proposal_rows(self):
        return sum(self.query("select count(*) from %s where %s" % (table, PROPOSED))[0][0]
                   for table in ITEM_TABLES)

    def set_bids(self, micros):
        """Every keyword's bid as a download of the changed account would
        leave it."""
        db = support.open_account_file(self.account_file())
        with db:
            db.execute("update Keywords set maxCpc = ? where state = 1", (micros,))
        db.close()

    def set_headlines(self, headline):
        """Every text ad's headline as a download of the changed account
        would leave it; gives the headlines it replaced, by local id, which
        a dict for |headline| puts back."""
        db = support.open_account_file(self.account_file())
        with db:
            before = dict(db.execute("select localId, headline from Creatives where state = 1"))
            for local_id in before:
                db.execute("update Creatives set headline = ? where localId = ?",
                           (headline[local_id] if isinstance(headline, dict) else headline,
                            local_id))
        db.close()
        return before

    def snapshot(self):
        copy = self.profile + ".snapshot"
        shutil.copytree(self.profile, copy)
        self.addCleanup(shutil.rmtree, copy, True)
        return copy

    def restore(self, snapshot):
        shutil.rmtree(self.profile)
        shutil.copytree(snapshot, self.profile)

    def assertFilesSound(self):
        for path in (self.main_file, self.account_file()):
            db = support.open_account_file(path)
            try:
                self.assertEqual(db.execute("pragma integrity_check").fetchall(), [("ok",)])
            finally:
                db.close()


class KilledProposalRunsTest(StoreFilesCase):
    """Kills spread over a run that accepts or imports hundreds of
    proposals, and at the point between the main file's write and the
    account file's commit."""

    def setUp(self):
        super().setUp()
        # a.zip proposes bids of 0.11, and so does b.zip, with a text ad's
        # headline besides (an import onto waiting proposals commits only
        # when it keeps them); the account holds 0.33.
        self.set_bids(110000)
        self.ok("export", "archive", self.path("a.zip"))
        headlines = self.set_headlines("Ad of b.zip")
        self.ok("export", "archive", self.path("b.zip"))
        self.set_headlines(headlines)
        self.set_bids(330000)
        self.ok("import", self.path("a.zip"))
        self.assertEqual(self.proposal_rows(), KEYWORDS)
        self.assertEqual(self.mark(), 2)

    def path(self, name):
        return os.path.join(self.profile, name)

    def sweep(self, args, points, check):
        """Runs |args| killed at each (point, pass) of |points| from the
        state of setUp, and calls |check| after each kill, before any other
        run reads the files. A point stops its sweep at the first run that
        ends without being killed: the run never passes it again."""
        snapshot = self.snapshot()
        kills = 0
        for point, passes in points:
            for k in passes:
                with self.subTest(point=point, k=k):
                    result = self.run_at("%s:%d" % (point, k), *args)
                    if result.returncode != KILLED:
                        self.assertEqual(result.returncode, 0, result.stderr)
                        self.restore(snapshot)
                        break
                    kills += 1
                    self.assertFilesSound()
                    check()
                    self.restore(snapshot)
        return kills

    def bids(self):
        return sorted({row[0] for row in self.query(
            "select maxCpc from Keywords where state in (1, 3)")})

    def assertWaitingOrApplied(self, waiting_bids, applied_bids):
        """The proposals all wait, with the mark that shows them, or none is
        left and the keywords hold what they proposed."""
        rows = self.proposal_rows()
        if rows:
            self.assertEqual(rows, KEYWORDS)
            self.assertEqual(self.mark(), 2, "%d proposals hidden" % rows)
            self.assertIn(sorted({r[0] for r in self.query(
                "select maxCpc from Keywords where %s" % PROPOSED)}), waiting_bids)
        else:
            self.assertIn(self.bids(), applied_bids)

    def test_a_killed_accept_all_leaves_every_proposal_waiting_or_applied(self):
        def check():
            self.assertWaitingOrApplied([[110000]], [[110000]])
            # The next run finishes the work.
            accepted = self.run_host("accept", "--all")
            self.assertEqual(accepted.returncode, 0, accepted.stderr)
            self.assertEqual(self.proposal_rows(), 0)
            self.assertEqual(self.bids(), [110000])
            self.assertEqual(self.mark(), 0)

        kills = self.sweep(("accept", "--all"),
                           (("accept-proposal", range(1, 10 * KEYWORDS, 60)),
                            ("level-commit", range(1, 20)),
                            ("level-committed", range(1, 20))), check)
        self.assertGreater(kills, 6)

    def test_a_killed_import_onto_waiting_proposals_keeps_them_or_the_new_ones(self):
        def check():
            # a.zip's proposals wait, alone or with b.zip's headline of each
            # ad group's text ad.
            self.assertIn(self.proposal_rows(), (KEYWORDS, KEYWORDS + 2))
            self.assertEqual(self.mark(), 2)
            self.assertEqual(sorted({r[0] for r in self.query(
                "select maxCpc from Keywords where %s" % PROPOSED)}), [110000])
            self.assertEqual(self.bids(), [330000])
            shown = self.run_host("grid", "keywords", "--updates", "--tsv")
            self.assertEqual(shown.returncode, 0, shown.stderr)
            self.assertGreaterEqual(len(shown.stdout.splitlines()), KEYWORDS)

        kills = self.sweep(("import", self.path("b.zip")),
                           (("item-imported", range(1, 2 * KEYWORDS, 45)),
                            ("level-commit", range(1, 20)),
                            ("level-committed", range(1, 20))), check)
        self.assertGreater(kills, 6)


class KilledSingleAcceptTest(StoreFilesCase):
    """Kills inside accept KIND ID of a proposed move and of a proposed
    delete, carried by another copy's sharing file: the proposal waits, or
    is applied whole, and the next run finishes the work."""

    def keyword(self, text, profile=None):
        rows = self.query("select localId from Keywords where text = ? and state in (1, 3, 7, 9)",
                          (text,), profile)
        self.assertEqual(len(rows), 1, (text, rows))
        return str(rows[0][0])

    def group_of(self, text):
        return self.query("select a.name from Keywords k join AdGroups a on "
                          "a.localId = k.localAdGroupId where k.text = ? and "
                          "k.state in (1, 3, 5, 7, 9)", (text,))

    def setUp(self):
        super().setUp()
        other = self.new_profile()
        target = str(self.query("select localId from AdGroups where name = 'ad group 1-2'",
                                (), other)[0][0])
        self.ok_in(other, "move", "keyword", self.keyword("kw 1-1-1", other), "--to", target)
        self.ok_in(other, "delete", "keyword", self.keyword("kw 1-1-2", other))
        shared = os.path.join(other, "changes.zip")
        self.ok_in(other, "export", "sharing", shared)
        self.ok("import", shared)
        self.assertEqual(self.proposal_rows(), 2)

    def test_a_killed_accept_of_a_move_or_a_delete_leaves_it_waiting_or_applied(self):
        applied = {"kw 1-1-1": [("ad group 1-2",)], "kw 1-1-2": []}
        snapshot = self.snapshot()
        kills = 0
        for text in applied:
            for point in ("proposal-dropped", "level-commit", "level-committed"):
                for k in range(1, 6):
                    with self.subTest(keyword=text, point=point, k=k):
                        result = self.run_at("%s:%d" % (point, k), "accept", "keyword",
                                             self.keyword(text))
                        if result.returncode != KILLED:
                            self.assertEqual(result.returncode, 0, result.stderr)
                            self.assertIn("accepted keyword", result.stdout)
                            self.assertEqual(self.group_of(text), applied[text])
                            self.restore(snapshot)
                            break
                        kills += 1
                        self.assertFilesSound()
                        self.assertEqual(self.mark(), 2, "proposals hidden")
                        left = self.proposal_rows()
                        self.assertIn(left, (1, 2))
                        self.assertEqual(self.group_of(text),
                                         [("ad group 1-1",)] if left == 2 else applied[text])
                        accepted = self.run_host("accept", "--all")
                        self.assertEqual(accepted.returncode, 0, accepted.stderr)
                        self.assertEqual(self.proposal_rows(), 0)
                        self.assertEqual(self.group_of(text), applied[text])
                        self.restore(snapshot)
        self.assertGreater(kills, 4)


class KilledExportTest(StoreFilesCase):
    def parts(self, target):
        prefix = "." + os.path.basename(target) + "."
        return sorted(n for n in os.listdir(os.path.dirname(target))
                      if n.startswith(prefix) and n.endswith(".part"))

    def age(self, path, seconds):
        then = time.time() - seconds
        os.utime(path, (then, then))

    def test_a_killed_exports_file_names_its_process_and_a_later_export_clears_it(self):
        target = os.path.join(self.profile, "all.zip")
        host = support.start_host(self.profile, ["export", "archive", target], self.endpoint,
                                  PASSWORD, {"RYX_CRASH_POINT": "item-exported:40"},
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.assertEqual(host.wait(timeout=120), KILLED)
        self.assertFalse(os.path.exists(target))
        parts = self.parts(target)
        self.assertEqual(len(parts), 1, parts)
        self.assertTrue(parts[0].startswith(".all.zip.%d-" % host.pid), parts)
        left = os.path.join(self.profile, parts[0])

        # Young, it may be another machine's export still at work; one of a
        # live process stays too.
        live = os.path.join(self.profile, ".all.zip.%d-0badcafe.part" % os.getpid())
        with open(live, "w") as out:
            out.write("being written")
        self.age(live, 3600)
        other = os.path.join(self.profile, ".other.zip.%d-0badcafe.part" % host.pid)
        shutil.copy(left, other)
        self.age(other, 3600)
        self.ok("export", "archive", target)
        self.assertEqual(self.parts(target), sorted([parts[0], os.path.basename(live)]))

        self.age(left, 120)
        self.ok("export", "archive", target)
        self.assertEqual(self.parts(target), [os.path.basename(live)])
        # Another target's leftovers wait for an export to that target.
        self.assertTrue(os.path.exists(other))
        with open(target, "rb") as archive:
            self.assertEqual(archive.read(2), b"PK")


# The user the read-only cases run as when the tests run as root, whom a
# file's mode does not stop.
OTHER_USER = 65534


def as_user(command):
    """|command| run as a user whom a file's mode binds."""
    if os.geteuid() != 0:
        return command
    return ["setpriv", "--reuid=%d" % OTHER_USER, "--regid=%d" % OTHER_USER,
            "--clear-groups", "--"] + command


def run_as_user(profile, args, endpoint):
    """Runs the host on |profile| with |args| as the user as_user names, as
    support.run_host runs it."""
    command, env = support.host_command(profile, args, endpoint, PASSWORD)
    return subprocess.run(as_user(command), env=env, capture_output=True, text=True,
                          timeout=120, stdin=subprocess.DEVNULL, start_new_session=True)


def other_user_runs_the_host():
    """Whether as_user can start the host: a build under a folder only root
    may enter (a home folder) is out of the other user's reach."""
    if os.geteuid() != 0:
        return True
    if not hasattr(other_user_runs_the_host, "answer"):
        probe = subprocess.run(as_user([support.RYXHOST, "--help"]), capture_output=True,
                               timeout=60, stdin=subprocess.DEVNULL)
        other_user_runs_the_host.answer = probe.returncode == 0
    return other_user_runs_the_host.answer


def require_other_user(case):
    if not other_user_runs_the_host():
        case.skipTest("the user %d cannot run the host from this build folder, and root "
                      "ignores file modes" % OTHER_USER)


def give_to_user(profile):
    """Hands |profile| to the user as_user runs as, when that is another."""
    if os.geteuid() != 0:
        return
    for folder, _, names in os.walk(profile):
        os.chown(folder, OTHER_USER, OTHER_USER)
        for name in names:
            os.chown(os.path.join(folder, name), OTHER_USER, OTHER_USER)


def digest(path):
    with open(path, "rb") as data:
        return hashlib.sha256(data.read()).hexdigest()


def host_lines(result):
    return [l for l in result.stderr.splitlines() if l.startswith("ryxhost: ")]


class ReadOnlyFileTest(StoreFilesCase):
    """The account file at mode 0444, as any user but root meets it."""

    SHAPE = dict(SHAPE, keywords=2)

    def run_as_user(self, *args):
        give_to_user(self.profile)
        return run_as_user(self.profile, args, self.endpoint)

    def service_texts(self):
        return [c.get("text", "") for c in self.model().get("criteria", [])]

    def test_every_command_that_writes_fails_naming_the_cause_and_nothing_is_sent_twice(self):
        require_other_user(self)
        archive = os.path.join(self.profile, "a.zip")
        self.ok("export", "archive", archive)
        self.set_bids(330000)
        self.ok("import", archive)
        [(group,)] = self.query("select localId from AdGroups where state = 1 limit 1")
        self.ok("new", "keyword", "--parent", str(group), "text=read only shoes", "match=exact",
                "cpc=0.50")
        # A keyword the grid shows, with a proposal waiting.
        [(keyword,)] = self.query("select baseId from KeywordDeltas where advisoryId >= 0 "
                                  "limit 1")
        proposals = self.proposal_rows()
        self.assertGreater(proposals, 0)
        os.chmod(self.account_file(), 0o444)
        before = digest(self.account_file())

        commands = (("download", "--refresh"), ("history",),
                    ("download", "--discard-changes"), ("import", archive), ("upload",),
                    ("accept", "--all"), ("accept", "keyword", str(keyword)),
                    ("edit", "keyword", str(keyword), "cpc=0.99"),
                    ("new", "keyword", "--parent", str(group), "text=more shoes",
                     "match=exact"))
        for args in commands:
            with self.subTest(args=args):
                result = self.run_as_user(*args)
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                lines = host_lines(result)
                self.assertEqual(len(lines), 1, result.stderr)
                self.assertIn("read-only", lines[0])
                self.assertNotIn("advertising service", lines[0])
                self.assertEqual(digest(self.account_file()), before)
                self.assertEqual(self.mark(), 2, "the proposals are shown")
                self.assertNotIn("read only shoes", self.service_texts())
        # Reads work.
        for args in (("tree",), ("grid", "keywords", "--updates"), ("report",)):
            with self.subTest(args=args):
                result = self.run_as_user(*args)
                self.assertEqual(result.returncode, 0, result.stderr)

        os.chmod(self.account_file(), 0o644)
        result = self.run_as_user("upload")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(self.service_texts().count("read only shoes"), 1)
        self.assertEqual(self.server.control("GET", "/duplicates"), {})
        self.assertEqual(self.proposal_rows(), proposals)
        self.assertEqual(self.mark(), 2)
        self.assertFilesSound()


class CommandsThatStoreResultsTest(StoreFilesCase):
    """upload, stats and duplicates store what they get in the account file:
    on a file they cannot write they fail naming the cause before the
    service is asked anything, print no table and leave the stored run's
    report as it was."""

    SHAPE = dict(SHAPE, keywords=3)

    def prepare(self):
        """A completed upload with its report, and a change pending since."""
        [(first,), (second,)] = self.query(
            "select localId from Keywords where state = 1 and localAdGroupId >= 0 "
            "order by localId limit 2")
        self.ok("edit", "keyword", str(first), "cpc=0.61")
        self.ok("upload")
        self.ok("duplicates")
        self.ok("edit", "keyword", str(second), "cpc=0.62")
        return self.ok("report", "--last")

    def requests(self):
        return len(self.server.control("GET", "/requests"))

    COMMANDS = (("upload",), ("validate",), ("stats", "20240101-20240131"), ("duplicates",))

    def assertRefusedAlike(self, cause, run, last_report):
        for args in self.COMMANDS:
            with self.subTest(cause=cause, args=args):
                before = digest(self.account_file())
                asked = self.requests()
                result = run(args)
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertEqual(result.stdout, "")
                [line] = host_lines(result)
                self.assertIn(cause, line)
                self.assertNotIn("Store failure", result.stderr)
                self.assertNotIn("database is locked", result.stderr)
                self.assertEqual(self.requests(), asked, "the service was asked")
                self.assertEqual(digest(self.account_file()), before)
                self.assertEqual(self.ok("report", "--last"), last_report)
                self.assertIn("will be sent", self.ok("report"))

    def test_on_a_read_only_file_they_fail_naming_it(self):
        require_other_user(self)
        last_report = self.prepare()
        os.chmod(self.account_file(), 0o444)
        give_to_user(self.profile)
        self.assertRefusedAlike("read-only", lambda args: run_as_user(self.profile, args,
                                                                       self.endpoint),
                                last_report)

    def test_beside_another_download_they_and_a_refresh_say_the_download_writes(self):
        last_report = self.prepare()
        self.server.control("POST", "/script", {"service": "CriterionService",
                                                "operation": "getAllCriteriaList",
                                                "action": "hold"})
        refresh = self.start("download", "--refresh", stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        try:
            held = self.server.control("POST", "/wait_held", {"count": 1, "timeout_ms": 20000})
            self.assertTrue(held["ok"])
            commands = self.COMMANDS
            self.COMMANDS = commands + (("download", "--refresh"),)
            self.assertRefusedAlike(support.BEING_WRITTEN, lambda args: self.run_host(*args),
                                    last_report)
        finally:
            refresh.kill()
            refresh.wait(timeout=60)


class DamagedFileTest(StoreFilesCase):
    """Account and main files damaged in the ways a disk or another program
    spoils them, with an unsent change in the account and a second account
    in the profile."""

    SHAPE = dict(SHAPE, keywords=2)
    OTHER = dict(SHAPE, customer_id=1701, login="other@example.com", password=PASSWORD,
                 info={"descriptiveName": "Other shop"}, first_id=5000,
                 criterion_id_base=800000)

    def setUp(self):
        super().setUp()
        self.server.control("POST", "/seed_shape", self.OTHER)
        self.ok("download", "--login", self.OTHER["login"])
        [(group,)] = self.query("select localId from AdGroups where state = 1 limit 1")
        self.ok("--account", LOGIN, "new", "keyword", "--parent", str(group),
                "text=unsent shoes", "match=exact")

    def other_file(self):
        return os.path.join(self.profile, "127.0.0.1_%d_%d.db" % (self.server.port, 1701))

    def kept_copies(self, path):
        folder, name = os.path.split(path)
        return sorted(os.path.join(folder, n) for n in os.listdir(folder)
                      if n.startswith(name + "temp") and not n.endswith("-journal"))

    # How each damage is made; the first three are no readable database of
    # ours.
    def zero_header(self, path):
        with open(path, "r+b") as data:
            data.write(b"\0" * 100)

    def text_file(self, path):
        with open(path, "w") as data:
            data.write("not a database\n" * 100)

    def version_zero(self, path):
        os.remove(path)
        db = sqlite3.connect(path)
        with db:
            db.execute("create table Notes (text)")
            db.execute("insert into Notes values ('kept')")
        db.close()

    def truncated(self, path):
        os.truncate(path, os.path.getsize(path) // 2)

    def pages_overwritten(self, path):
        with open(path, "r+b") as data:
            data.seek(4096)
            data.write(b"\xab" * 4096 * 2)

    UNREADABLE_BY_ANY = ("zero_header", "text_file", "version_zero")

    def test_an_unreadable_file_fails_naming_it_and_stays(self):
        require_other_user(self)
        # Mode 000 binds every user but root: the host runs as another.
        profile = self.profile
        give_to_user(profile)
        for path, args in ((self.account_file(), ("--account", LOGIN, "tree")),
                           (self.main_file, ("accounts",))):
            with self.subTest(path=path):
                before = digest(path)
                os.chmod(path, 0)
                result = run_as_user(profile, args, self.endpoint)
                os.chmod(path, 0o644)
                self.assertEqual(result.returncode, 1, result.stdout)
                [line] = host_lines(result)
                self.assertIn(path, line)
                self.assertEqual(digest(path), before)
                self.assertEqual(self.kept_copies(path), [])

    def test_a_damaged_account_file_is_kept_aside_and_the_account_needs_a_full_download(self):
        snapshot = self.snapshot()
        for damage in ("zero_header", "text_file", "version_zero", "truncated",
                       "pages_overwritten"):
            with self.subTest(damage=damage):
                self.restore(snapshot)
                path = self.account_file()
                getattr(self, damage)(path)
                damaged = digest(path)
                result = self.run_host("--account", LOGIN, "tree")
                kept = self.kept_copies(path)
                # The damaged bytes are somewhere, never gone.
                self.assertIn(damaged, [digest(p) for p in kept + [path] if os.path.exists(p)])
                other = self.run_host("--account", self.OTHER["login"], "tree")
                self.assertEqual(other.returncode, 0, other.stderr)
                if damage not in self.UNREADABLE_BY_ANY and result.returncode == 0:
                    continue  # SQLite read what it needed
                self.assertEqual(result.returncode, 1, result.stdout)
                [line] = host_lines(result)
                self.assertIn(path, line)
                if damage not in self.UNREADABLE_BY_ANY:
                    continue
                self.assertEqual(len(kept), 1, kept)
                self.assertIn("kept in " + kept[0], line)
                self.assertEqual(digest(kept[0]), damaged)
                # Only a full download fills the account again.
                for args in (("history",), ("download", "--refresh")):
                    refused = self.run_host("--account", LOGIN, *args)
                    self.assertEqual(refused.returncode, 1, refused.stdout)
                    self.assertIn("no complete download", refused.stderr)
                self.ok("--account", LOGIN, "download")
                self.assertEqual(digest(kept[0]), damaged)
                tree = self.ok("--account", LOGIN, "tree")
                self.assertIn("campaign 1", tree)
                self.ok("--account", LOGIN, "history")

    def test_a_damaged_main_file_is_kept_aside_and_no_account_file_is_lost(self):
        snapshot = self.snapshot()
        for damage in ("zero_header", "text_file", "version_zero", "truncated",
                       "pages_overwritten"):
            with self.subTest(damage=damage):
                self.restore(snapshot)
                accounts = {p: digest(p) for p in (self.account_file(), self.other_file())}
                getattr(self, damage)(self.main_file)
                damaged = digest(self.main_file)
                result = self.run_host("accounts")
                kept = self.kept_copies(self.main_file)
                self.assertIn(damaged, [digest(p) for p in kept + [self.main_file]
                                        if os.path.exists(p)])
                self.assertEqual({p: digest(p) for p in accounts}, accounts)
                if damage not in self.UNREADABLE_BY_ANY:
                    if result.returncode != 0:
                        self.assertIn(self.main_file, host_lines(result)[0])
                    continue
                self.assertEqual(result.returncode, 1, result.stdout)
                [line] = host_lines(result)
                self.assertIn(self.main_file, line)
                self.assertEqual(len(kept), 1, kept)
                self.assertIn(kept[0], line)
                # The next run starts an empty store; a download of the
                # account the new main file does not know carries the old
                # file's unsent change onto the new download, and only then
                # removes the old file.
                self.assertEqual(self.ok("accounts"), "no accounts\n")
                said = self.ok("download", "--login", LOGIN)
                self.assertIn("recovered 1 unsent change from %stemp: 1 waiting for upload, "
                              "0 proposed for review" % self.account_file(), said)
                self.assertIn("%stemp was removed" % self.account_file(), said)
                self.assertEqual(self.kept_copies(self.account_file()), [])
                self.assertEqual(digest(kept[0]), damaged)
                self.assertIn("unsent shoes", self.ok("--account", LOGIN, "grid", "keywords"))
                self.assertIn("will be sent", self.ok("--account", LOGIN, "report"))

    def test_the_unsent_changes_of_an_unknown_file_come_back_and_go_up_once(self):
        [(group,), (other_group,)] = self.query(
            "select localId from AdGroups where state = 1 order by localId")
        keywords = self.query("select localId, text from Keywords where state = 1 and "
                              "localAdGroupId = ? order by localId", (group,))
        (edited, edited_text), (moved, moved_text) = keywords[:2]
        self.ok("--account", LOGIN, "edit", "keyword", str(edited), "cpc=0.77")
        self.ok("--account", LOGIN, "move", "keyword", str(moved), "--to", str(other_group))
        # The main file is lost (as a damaged one is set aside).
        os.remove(self.main_file)
        self.ok("download", "--login", self.OTHER["login"])
        # A first download killed before its commit leaves the old file set
        # aside with the changes; the next one still carries them over.
        killed = self.run_at("level-commit:1", "download", "--login", LOGIN)
        self.assertEqual(killed.returncode, KILLED, killed.stderr)
        self.assertEqual(len(self.kept_copies(self.account_file())), 1)
        said = self.ok("download", "--login", LOGIN)
        self.assertIn("recovered 3 unsent changes", said)
        self.assertEqual(self.kept_copies(self.account_file()), [])
        rows = {r[0]: r[1:] for r in self.query(
            "select text, state, maxCpc from Keywords where state in (3, 5, 7)")}
        self.assertEqual(rows[edited_text], (3, 770000))
        self.assertEqual(rows["unsent shoes"][0], 5)
        self.assertEqual(rows[moved_text][0], 7)
        self.ok("--account", LOGIN, "upload")
        texts = [c.get("text") for c in self.model().get("criteria", [])]
        self.assertEqual(texts.count("unsent shoes"), 1)
        self.assertEqual(self.query("select count(*) from Keywords where state between 2 and 9"),
                         [(0,)])
        # Sent once: a second upload has nothing to send.
        self.assertIn("nothing to report", self.ok("--account", LOGIN, "upload"))
        self.assertEqual([c.get("text") for c in self.model().get("criteria", [])].count(
            "unsent shoes"), 1)


class KilledFirstDownloadTest(StoreFilesCase):
    """A first download of a new account killed at each step of its work,
    then downloaded again: the killed run's file held nothing of the user's
    and goes, never kept beside the new one."""

    SHAPE = dict(SHAPE, keywords=2)
    DOWNLOAD = False

    def leftovers(self):
        return sorted(n for n in os.listdir(self.profile) if "temp" in n)

    def test_a_killed_first_download_leaves_no_copy_behind(self):
        holds = [("AccountService", "getAccountInfo"), ("CampaignService", "getAllBrovantCampaigns"),
                 ("AdGroupService", "getAllAdGroups"), ("CreativeService", "getAllCreativesList"),
                 ("CriterionService", "getAllCriteriaList")]
        kills = [("hold", h) for h in holds] + [("crash", "level-commit:1")]
        for how, where in kills:
            with self.subTest(where=where):
                self.profile = self.new_profile(download=False)
                if how == "hold":
                    self.server.control("POST", "/script", {"service": where[0],
                                                            "operation": where[1],
                                                            "action": "hold"})
                    self.kill_while_held("download", "--login", LOGIN)
                    self.server.control("POST", "/reset")
                    self.server.control("POST", "/seed_shape", self.SHAPE)
                else:
                    killed = self.run_at(where, "download", "--login", LOGIN)
                    self.assertEqual(killed.returncode, KILLED, killed.stderr)
                said = self.ok("download", "--login", LOGIN)
                self.assertNotIn("recovered", said)
                self.assertEqual(self.leftovers(), [])
                self.assertIn("campaign 1", self.ok("tree"))
                self.assertFilesSound()


class DiskFullTest(StoreFilesCase):
    """A profile on a filesystem too small for the next run's writes: a
    mount namespace of the host's own with a small tmpfs, where the machine
    allows one."""

    SHAPE = dict(SHAPE, keywords=2)

    def run_on_small_disk(self, spare_kib, runs, fill=False, left_kib=0):
        """Copies the profile onto a tmpfs with |spare_kib| KiB beyond what it
        holds (|fill|: taken by a file of its own, so that the disk is
        full but for |left_kib| KiB), runs each argument list of |runs|
        there in turn, and copies the profile back; gives (status, stderr)
        per run."""
        used_kib = sum(os.path.getsize(os.path.join(self.profile, n))
                       for n in os.listdir(self.profile)) // 1024
        out = self.profile + ".out"
        mount_point = self.profile + ".small"
        for folder in (out, mount_point):
            if not os.path.isdir(folder):
                os.mkdir(folder)
                self.addCleanup(shutil.rmtree, folder, True)
        script = ['mount -t tmpfs -o size=%dk tmpfs "$1" || exit 90' % (used_kib + spare_kib),
                  'cp -a "$2"/. "$1"/ || exit 91']
        if fill:
            script.append('dd if=/dev/zero of="$1/.filler" bs=1024 2>/dev/null')
            if left_kib:
                script.append('truncate -s -%dK "$1/.filler"' % left_kib)
        env = support.host_environment(PASSWORD)
        for n, args in enumerate(runs):
            command, _ = support.host_command(mount_point, args, self.endpoint)
            script.append('%s </dev/null >"$3/%d.out" 2>"$3/%d.err"; echo $? >"$3/%d.rc"'
                          % (" ".join("'%s'" % a for a in command), n, n, n))
        script.append('rm -f "$1/.filler"; rm -rf "$2"/* && cp -a "$1"/. "$2"/')
        try:
            done = subprocess.run(["unshare", "--user", "--map-root-user", "--mount", "sh",
                                   "-c", "\n".join(script), "sh", mount_point, self.profile,
                                   out], env=env, capture_output=True, text=True,
                                  timeout=300, start_new_session=True)
        except FileNotFoundError:
            self.skipTest("no unshare on this machine: no small filesystem to fill")
        if done.returncode in (1, 90) or (done.returncode != 0 and not os.path.exists(
                os.path.join(out, "0.rc"))):
            self.skipTest("this machine allows no private tmpfs mount (%s): the disk-full "
                          "case is not run" % done.stderr.strip())
        self.assertEqual(done.returncode, 0, done.stderr)
        results = []
        for n in range(len(runs)):
            with open(os.path.join(out, "%d.rc" % n)) as rc, \
                    open(os.path.join(out, "%d.err" % n)) as err:
                results.append((int(rc.read()), err.read()))
        return results

    def test_a_full_disk_fails_the_run_as_the_stores_and_loses_nothing(self):
        [(group,)] = self.query("select localId from AdGroups where state = 1 limit 1")
        self.ok("new", "keyword", "--parent", str(group), "text=unsent shoes", "match=exact")
        db = sqlite3.connect(self.main_file)
        [(stored_before,)] = db.execute("select lastDownload from Accounts").fetchall()
        db.close()
        # The service's account has grown far beyond what the disk can take.
        self.server.control("POST", "/seed_shape", dict(SHAPE, keywords=400))
        results = self.run_on_small_disk(96, (("download", "--discard-changes"), ("tree",)))
        (status, said), (tree_status, tree_said) = results
        self.assertEqual(status, 1, said)
        lines = [l for l in said.splitlines() if l.startswith("ryxhost: ")]
        self.assertEqual(len(lines), 1, said)
        self.assertIn("disk is full", lines[0])
        self.assertNotIn("advertising service", lines[0])
        self.assertEqual(tree_status, 0, tree_said)
        self.assertFilesSound()
        self.assertEqual(self.query("select count(*) from Keywords where text = "
                                    "'unsent shoes' and state = 5"), [(1,)])
        db = sqlite3.connect(self.main_file)
        self.assertEqual(db.execute("select lastDownload from Accounts").fetchall(),
                         [(stored_before,)])
        db.close()

    def test_every_command_on_a_full_disk_names_it_and_changes_nothing(self):
        archive = os.path.join(self.profile, "a.zip")
        self.ok("export", "archive", archive)
        self.set_bids(990000)
        [(keyword,)] = self.query("select localId from Keywords where state = 1 and "
                                  "localAdGroupId >= 0 limit 1")
        self.ok("edit", "keyword", str(keyword), "cpc=0.55")
        before = digest(self.account_file())
        preview = self.ok("report")
        mount = self.profile + ".small"
        runs = (("export", "archive", os.path.join(mount, "b.zip")),
                ("import", os.path.join(mount, "a.zip")),
                ("upload",), ("report",))
        results = self.run_on_small_disk(64, runs, fill=True)
        out = self.profile + ".out"
        for n, (args, (status, said)) in enumerate(zip(runs, results)):
            with self.subTest(args=args[0]):
                with open(os.path.join(out, "%d.out" % n)) as printed:
                    stdout = printed.read()
                if args[0] == "report":
                    # Reads go on, and the change is still pending.
                    self.assertEqual(status, 0, said)
                    self.assertEqual(stdout, preview)
                    continue
                self.assertEqual(status, 1, said)
                [line] = [l for l in said.splitlines() if l.startswith("ryxhost: ")]
                self.assertIn("disk is full", line)
                self.assertNotIn("advertising service", line)
                self.assertNotIn("nothing to report", stdout)
        self.assertEqual(digest(self.account_file()), before)
        self.assertFalse(os.path.exists(os.path.join(self.profile, "b.zip")))
        self.assertFilesSound()
        self.assertIn("will be sent", self.ok("report"))


class ExportOnAFullDiskTest(StoreFilesCase):
    """Every kind of export onto a disk that is full, or that takes only the
    first few KiB of the file, names the full disk."""

    SHAPE = dict(SHAPE, keywords=1000)
    run_on_small_disk = DiskFullTest.run_on_small_disk

    def test_every_kind_of_export_names_the_full_disk(self):
        mount = self.profile + ".small"
        formats = ("archive", "bulksheet", "sharing")
        sizes = {}
        for name in formats:
            self.ok("export", name, os.path.join(self.profile, "clean." + name))
            sizes[name] = os.path.getsize(os.path.join(self.profile, "clean." + name))
        for left_kib in (0, 4):
            runs = [("export", name, os.path.join(mount, name)) for name in formats]
            results = self.run_on_small_disk(64, runs, fill=True, left_kib=left_kib)
            for name, (status, said) in zip(formats, results):
                with self.subTest(format=name, left_kib=left_kib):
                    written = os.path.join(self.profile, name)
                    if sizes[name] < left_kib * 1024 // 2:
                        # Small enough to fit: written whole.
                        self.assertEqual(status, 0, said)
                        self.assertEqual(os.path.getsize(written), sizes[name])
                        continue
                    self.assertEqual(status, 1, said)
                    [line] = [l for l in said.splitlines() if l.startswith("ryxhost: ")]
                    self.assertIn(written.replace(self.profile, mount) +
                                  " could not be written: the disk is full", line)
                    self.assertFalse(os.path.exists(written))
            self.assertEqual([n for n in os.listdir(self.profile) if n.endswith(".part")], [])
            for name in formats:
                if os.path.exists(os.path.join(self.profile, name)):
                    os.unlink(os.path.join(self.profile, name))


class FileAndFolderCausesTest(StoreFilesCase):
    """An export or import that cannot write where it must says why, and the
    store is as it was."""

    SHAPE = dict(SHAPE, keywords=2)

    def test_each_refusal_names_its_cause(self):
        archive = os.path.join(self.profile, "a.zip")
        self.ok("export", "archive", archive)
        self.set_bids(990000)
        folder = os.path.join(self.profile, "a folder")
        os.mkdir(folder)
        before = digest(self.account_file())
        cases = (
            (("export", "archive", os.path.join(self.profile, "missing", "b.zip")),
             "there is no folder " + os.path.join(self.profile, "missing")),
            (("export", "archive", os.path.join(archive, "b.zip")), archive + " is not a folder"),
        )
        for args, cause in cases:
            with self.subTest(args=args):
                result = self.run_host(*args)
                self.assertEqual(result.returncode, 1, result.stdout)
                [line] = host_lines(result)
                self.assertIn(cause, line)
                self.assertNotIn("could not be written", line)
                self.assertEqual(digest(self.account_file()), before)
                self.assertEqual(os.listdir(folder), [])

    def test_an_export_replaces_only_a_regular_file(self):
        scratch = tempfile.mkdtemp(prefix="ryxhost_targets_")
        self.addCleanup(shutil.rmtree, scratch, True)
        path = lambda name: os.path.join(scratch, name)
        for name, text in (("regular", "old export"), ("named", "the link's file")):
            with open(path(name), "w") as f:
                f.write(text)
        os.mkdir(path("folder"))
        os.mkfifo(path("fifo"))
        listening = socket.socket(socket.AF_UNIX)
        self.addCleanup(listening.close)
        listening.bind(path("socket"))
        os.symlink(path("named"), path("link"))
        device = None
        if os.geteuid() == 0:
            # The full device's numbers, made here: no device of the machine.
            os.mknod(path("device"), stat.S_IFCHR | 0o600, os.makedev(1, 7))
            device = path("device")
        before = digest(self.account_file())
        cases = (("regular", 0, None), ("missing", 0, None),
                 ("folder", 2, "it is a folder"), ("device", 2, "it is a character device"),
                 ("fifo", 2, "it is a FIFO"), ("socket", 2, "it is a socket"),
                 ("link", 2, "it is a symbolic link"))
        for name, status, cause in cases:
            with self.subTest(target=name):
                if name == "device" and device is None:
                    self.skipTest("only root may make a device node: not run as root")
                target = path(name)
                standing = os.lstat(target) if os.path.lexists(target) else None
                result = self.run_host("export", "archive", target)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertEqual([n for n in os.listdir(scratch) if n.endswith(".part")], [])
                if status == 0:
                    self.assertTrue(stat.S_ISREG(os.lstat(target).st_mode))
                    self.assertTrue(zipfile.is_zipfile(target))
                    continue
                line = host_lines(result)[0]
                self.assertTrue(line.startswith("ryxhost: cannot export to %s: %s"
                                                % (target, cause)), line)
                self.assertEqual(result.stdout, "")
                # What stood there stands still, and a link's file is as it was.
                now = os.lstat(target)
                self.assertEqual((now.st_ino, stat.S_IFMT(now.st_mode)),
                                 (standing.st_ino, stat.S_IFMT(standing.st_mode)))
        with open(path("named")) as f:
            self.assertEqual(f.read(), "the link's file")
        self.assertEqual(digest(self.account_file()), before)

    def test_an_import_into_a_read_only_profile_folder_names_the_folder(self):
        require_other_user(self)
        archive = os.path.join(self.profile, "a.zip")
        self.ok("export", "archive", archive)
        self.set_bids(990000)
        before = digest(self.account_file())
        give_to_user(self.profile)
        os.chmod(self.profile, 0o555)
        self.addCleanup(os.chmod, self.profile, 0o755)
        result = run_as_user(self.profile, ("import", archive), self.endpoint)
        os.chmod(self.profile, 0o755)
        self.assertEqual(result.returncode, 1, result.stdout)
        [line] = host_lines(result)
        self.assertIn("read-only", line)
        self.assertIn(self.profile, line)
        self.assertNotIn("not allowed where it stands", line)
        self.assertEqual(digest(self.account_file()), before)
        self.assertEqual(self.proposal_rows(), 0)


if __name__ == "__main__":
    support.main()
