"""Every command of ryxhost that writes the store, run over every I/O call
it makes with that call failed: the file system layer of fault_vfs.cc,
preloaded into the host, fails the n-th read, write, sync or truncate with
an I/O error or a full disk, from then on.

For each command the sweep first runs it with no fault on a copy of a small
account, counting its calls of each kind, and then once per call on a fresh
copy with that call failed. After each run the host, with no fault, opens
the files again (rolling back what the run left in a journal), and the
files must hold what they held before the run or what the run without a
fault left, be whole ("pragma integrity_check"), and the run must have
said so: exit 0 only with the change applied, a failure only with the
store's cause on standard error. A command that sends the changes is
judged by what a clean next upload leaves on the service instead
(StoreFaultSweep.judge_sent).

    python3 store_fault_sweep_test.py PATH_TO_RYXHOST PATH_TO_FAULT_VFS \
        [--shard I/N] [--workers N]
"""

import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import host_test_support as support
from host_test_support import HostCase
from tests.support import Server

# The shared object of fault_vfs.cc; set from the command line.
FAULT_VFS = None

LOGIN = "faults@example.com"
PASSWORD = "faults-pw"
CUSTOMER = 1900
# One campaign of two ad groups, each with two keywords, a website and a
# text ad, and a campaign negative: every kind a command writes.
SHAPE = {"customer_id": CUSTOMER, "login": LOGIN, "password": PASSWORD,
         "info": {"descriptiveName": "Faults shop"},
         "campaigns": 1, "ad_groups": 2, "keywords": 2, "websites": 1, "text_ads": 1,
         "negatives": 1, "criterion_id_base": 800000}
KINDS = ("read", "write", "sync", "truncate")
# The opens of a database file and of a rollback journal, which fail as a
# file gone or a folder that takes no new file would; swept over a few
# commands only.
OPENS = ("open", "journal")
# Runs at once, each on its own copy and its own test service: as many as
# "--workers N" asks (CTest gives each shard as many cores), else half the
# machine's cores (each run is a host and a service), at most four.
WORKERS = max(1, min(4, (os.cpu_count() or 2) // 2))
# The host's words for a failure of the store, by code (210-214), and its
# lines for a store file it could not open.
STORE_CAUSES = (
    "The account's store could not be read or written.",
    "The account's store could not be written: the disk is full.",
    "The account's store could not be written: the account file is read-only.",
    "The account file is busy: another program is writing it.",
    "The account file is damaged: it is not a readable database.",
    "ryxhost: cannot open the store ",
    "ryxhost: cannot open the account file ",
    "no file can be made in the profile folder ",
)
# The first bytes of a rollback journal that holds pages to roll back.
JOURNAL_MAGIC = bytes.fromhex("d9d505f920a163d7")
# What must never be told of a store fault: the service's failures.
SERVICE_WORDS = re.compile(r"service|sign-in|could not be fetched|answer", re.I)


def dump(profile, port):
    """What the store files of |profile| hold (named for a service at
    |port|), table by table, with every
    value that reads as the current time (a download's or run's stamp)
    replaced, so that two runs of one command compare equal; and the result
    of each file's integrity check."""
    now = time.time()
    today = int(time.strftime("%Y%m%d"))

    def stamp(value):
        if isinstance(value, int) and not isinstance(value, bool):
            for scale in (1, 1000, 1000000):
                if abs(value / scale - now) < 2 * 86400:
                    return "TIME"
            if value == today:
                return "TODAY"
        return value

    files, checks = {}, {}
    for name in sorted(os.listdir(profile)):
        path = os.path.join(profile, name)
        name = name.replace("_%d" % port, "_PORT")
        if name.endswith("-journal"):
            continue  # a hot one fails the run before (reopened)
        if not name.endswith(".db"):
            files[name] = os.path.getsize(path) if os.path.isfile(path) else "folder"
            continue
        db = support.open_account_file(path)
        try:
            checks[name] = db.execute("pragma integrity_check").fetchall()
            tables = {"user_version": db.execute("pragma user_version").fetchone()[0]}
            for table, sql in db.execute("select name, sql from sqlite_master "
                                         "where type = 'table' order by name"):
                order = "" if "WITHOUT ROWID" in (sql or "").upper() else " order by rowid"
                cursor = db.execute('select * from "%s"%s' % (table, order))
                names = tuple(d[0] for d in cursor.description)
                tables[table] = (sql, [dict(zip(names, map(stamp, row))) for row in cursor])
            files[name] = tables
        finally:
            db.close()
    return files, checks


def differences(state, before, after):
    """Which rows of |state| differ from |before| and from |after|."""
    def rows(files):
        return {(f, t, r) for f, tables in files.items() if isinstance(tables, dict)
                for t, value in tables.items() if isinstance(value, tuple)
                for r in map(lambda d: tuple(sorted(d.items())), value[1])}
    now, was, then = rows(state), rows(before), rows(after)
    return "beside before %s; beside after %s" % (
        sorted(now ^ was)[:4], sorted(now ^ then)[:4])


def model_differences(model, sent):
    """Which items of the service's account |model| differ from |sent|,
    collection by collection."""
    def items(account):
        return {(kind, repr(item)) for kind, value in account.items() if isinstance(value, list)
                for item in value}
    now, then = items(model), items(sent)
    return "only now %s; only after a clean upload %s" % (sorted(now - then)[:3],
                                                         sorted(then - now)[:3])


def items_of(files):
    """The item tables of the account files among |files|: what a run
    records of the items, without its counts and its stored state."""
    items = {}
    for name, tables in (files or {}).items():
        if isinstance(tables, dict) and "Keywords" in tables:
            items[name] = {t: v for t, v in tables.items() if t != "UploadProgress"}
    return items


def without_mark(files):
    """|files| with the main file's mark of waiting proposals left out. The
    store sets the mark before an import's commit to the account file and
    clears it only after an accept's, each in a transaction of its own, so
    that no failure can hide proposals; a mark left standing over none is
    cleared by the next change."""
    bare = {}
    for name, tables in files.items():
        if isinstance(tables, dict) and "Accounts" in tables:
            sql, rows = tables["Accounts"]
            tables = dict(tables, Accounts=(sql, [dict(r, hasUpdates=None) for r in rows]))
        bare[name] = tables
    return bare


class Row:
    """One command of the sweep: |args| run on a copy of the account after
    |setup| (a callable given the case and the profile); |resets| when the
    command changes the test service, which each run then finds as
    seeded."""

    def __init__(self, name, args, setup=None, resets=False, sends=False, known=None,
                 kinds=KINDS, persists=(True,)):
        self.name, self.args, self.setup, self.resets = name, list(args), setup, resets
        # The calls failed, and how: from then on (True), as a disk that
        # stays full or gone, or once (False), as a disk that had room again.
        self.kinds, self.persists = kinds, persists
        # The command sends the local changes to the service (upload), or
        # sends them to be checked and records the findings (validate):
        # judged by what the next run of it leaves on the service and in
        # the files (StoreFaultSweep.judge_sent).
        self.sends = sends
        # A fault of the command not mended yet: its sweep is expected to
        # fail, and stops at its first finding.
        self.known = known


def edited(*edits):
    def setup(case, profile):
        for edit in edits:
            case.ok_in(profile, *edit)
    return setup


def proposals(*edits, kind="sharing"):
    """A setup that imports a file of |kind| from another copy that made
    |edits|: the account then holds the other copy's changes as proposals."""
    def setup(case, profile):
        other = case.new_profile()
        for edit in edits:
            case.ok_in(other, *edit)
        shared = os.path.join(case.scratch, "%s-%d.ryx" % (kind, len(os.listdir(case.scratch))))
        case.ok_in(other, "export", kind, shared)
        case.ok_in(profile, "import", shared)
    return setup


def exported(kind, *edits):
    """A setup that leaves in the scratch folder, as "FILE", a file of
    |kind| that another copy exported after |edits|."""
    def setup(case, profile):
        other = case.new_profile()
        for edit in edits:
            case.ok_in(other, *edit)
        case.ok_in(other, "export", kind, os.path.join(case.scratch, kind + ".ryx"))
    return setup


def service_moved_on(case, profile):
    """The stored account as an older download left it: the service's bids
    since then differ, so a download or refresh has rows to change."""
    db = support.open_account_file(case.account_file(profile))
    with db:
        db.execute("update Keywords set maxCpc = maxCpc + 10000 where state = 1")
        db.execute("update AdGroups set maxCpc = maxCpc + 10000 where state = 1")
    db.close()


def keyword_removed_on_service(case, profile):
    """A change since the last download in the change history of every
    run's service: keyword 3 removed there by another user."""
    (keyword, group), = case.query("select keywordId, adGroupId from Keywords where localId = 3",
                                   profile=profile)
    for server in case.servers:
        server.control("POST", "/mutate", {"customer_id": CUSTOMER, "changes": [
            {"kind": "criterion", "op": "remove", "adGroupId": group, "id": keyword}]})


def both(*setups):
    def setup(case, profile):
        for each in setups:
            each(case, profile)
    return setup


BID = ("edit", "keyword", "3", "cpc=1.75")
NEW = ("new", "keyword", "--parent", "1", "text=fresh words", "match=exact", "cpc=1.10")
CAMPAIGN = ("edit", "campaign", "1", "budget=75.00")
ROWS = (
    Row("edit", BID),
    Row("new", NEW),
    Row("delete", ("delete", "keyword", "4")),
    Row("move", ("move", "keyword", "3", "--to", "2")),
    Row("revert", ("revert", "keyword", "3"), edited(BID)),
    Row("accept", ("accept", "keyword", "3"), proposals(BID)),
    Row("accept all", ("accept", "--all"), proposals(BID, NEW)),
    Row("reject", ("reject", "keyword", "3"), proposals(BID)),
    Row("import archive", ("import", "@archive.ryx"), exported("archive", BID, NEW)),
    Row("import sharing", ("import", "@sharing.ryx"), exported("sharing", BID, NEW)),
    Row("download", ("download",), service_moved_on),
    Row("refresh", ("download", "--refresh"), both(service_moved_on, edited(BID))),
    # The upload records each posting's outcome as it comes, so a fault
    # between them leaves a run to finish rather than the files of before
    # or after: its sweep asks instead that the next upload leaves the
    # service as a clean one does.
    Row("upload", ("upload",), edited(BID, NEW), resets=True, sends=True),
    # The policy check records its findings and counts as the upload does
    # its outcomes, call by call.
    Row("validate", ("validate",), edited(BID, NEW), sends=True),
    Row("upload, opens", ("upload",), edited(BID, NEW), resets=True, sends=True, kinds=OPENS,
        persists=(True, False)),
    Row("validate, opens", ("validate",), edited(BID, NEW), sends=True, kinds=OPENS,
        persists=(True, False)),
    Row("edit, opens", BID, kinds=OPENS, persists=(True, False)),
    # A write refused once, the disk having room again for the next: a
    # call the service took whose outcome could not be stored is found by
    # the next run, never counted as failed.
    Row("upload, writes once", ("upload",), edited(BID, NEW, CAMPAIGN), resets=True, sends=True,
        kinds=("write",), persists=(False,)),
    Row("history", ("history",), keyword_removed_on_service),
    # The interval and its figures are one level of the account file; the
    # main file names the interval as current just before that level's
    # commit, and a commit that fails then leaves it naming a row the
    # account file does not hold, which the next run's attach drops.
    Row("stats", ("stats", "20240101-20240131")),
)


class StoreFaultSweep(HostCase):
    LOGIN, PASSWORD, CUSTOMER, SHAPE = LOGIN, PASSWORD, CUSTOMER, SHAPE

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # The other runs' services, seeded alike; the class's own is the
        # first.
        cls.servers = [cls.server] + [Server() for _ in range(WORKERS - 1)]
        for server in cls.servers[1:]:
            cls.seed(server)

    @classmethod
    def tearDownClass(cls):
        for server in cls.servers[1:]:
            server.stop()
        super().tearDownClass()

    @classmethod
    def seed(cls, server):
        server.control("POST", "/reset")
        server.control("POST", "/seed_shape", SHAPE)

    def setUp(self):
        for server in self.servers[1:]:
            self.seed(server)
        super().setUp()
        self.scratch = tempfile.mkdtemp(prefix="ryx_faults_")
        self.addCleanup(shutil.rmtree, self.scratch, True)

    def copy_for(self, pristine, worker, folder):
        """A copy of profile |pristine| in |folder| whose files are named for
        |worker|'s service."""
        shutil.copytree(pristine, folder)
        own = "_%d" % self.server.port
        theirs = "_%d" % self.servers[worker].port
        for name in os.listdir(folder):
            if own in name:
                os.rename(os.path.join(folder, name),
                          os.path.join(folder, name.replace(own, theirs)))
        return folder

    def run_faulted(self, row, profile, worker, fault=None):
        """Runs |row|'s command on |profile| at |worker|'s service with the
        layer preloaded; |fault| is (kind, n, error, from then on) or None
        to count.
        Returns the finished process and the layer's counts."""
        counts_file = profile + ".counts"
        env = {"LD_PRELOAD": FAULT_VFS, "RYX_FAULT_VFS": counts_file,
               # The host's own runtime comes first in a sanitizer's tree.
               "ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"}
        if fault:
            kind, n, error, persist = fault
            env.update({"RYX_FAULT_VFS_AT": "%s:%d" % (kind, n), "RYX_FAULT_VFS_ERROR": error,
                        "RYX_FAULT_VFS_PERSIST": "1" if persist else "0"})
        if row.resets:
            self.seed(self.servers[worker])
        args = [a.replace("@", self.scratch + "/") if a.startswith("@") else a for a in row.args]
        result = support.run_host(profile, args, "http://127.0.0.1:%d" % self.servers[worker].port,
                                  PASSWORD, env, timeout=60)
        counts = {}
        if os.path.exists(counts_file):
            with open(counts_file) as f:
                counts = {k: int(v) for k, v in (line.split() for line in f)}
        return result, counts

    def reopened(self, profile, worker):
        """The files of |profile| after the host, with no fault, opened them
        again: their dump, or a failure's text."""
        result = support.run_host(profile, ["tree", "--tsv"],
                                  "http://127.0.0.1:%d" % self.servers[worker].port,
                                  PASSWORD, {}, timeout=60)
        if result.returncode != 0:
            return None, "the next run failed (%d): %s" % (result.returncode, result.stderr)
        # A journal whose header was never written (no magic) is no hot
        # journal: SQLite ignores it and writes over it.
        hot = []
        for name in os.listdir(profile):
            if name.endswith("-journal"):
                with open(os.path.join(profile, name), "rb") as f:
                    if f.read(8) == JOURNAL_MAGIC:
                        hot.append(name)
        if hot:
            return None, "hot journals left after the next run: %s" % hot
        files, checks = dump(profile, self.servers[worker].port)
        for name, check in checks.items():
            if check != [("ok",)]:
                return None, "%s is not whole: %s" % (name, check[:3])
        return files, None

    @staticmethod
    def ended_badly(result, told):
        """What is wrong with how a faulted run ended, whatever it did, or
        None."""
        # A sanitizer's tree: its report ends the run with a plain failure.
        if re.search(r"Sanitizer|runtime error:", result.stderr):
            return "a sanitizer report\n%s" % told
        if result.returncode < 0 or result.returncode > 2:
            return "the run ended with status %d\n%s" % (result.returncode, told)
        return None

    @staticmethod
    def failure_untold(result, counts, told):
        """What is wrong with the words of a faulted run that failed, or
        None."""
        if not counts.get("failed"):
            return "failed with no fault met\n%s" % told
        if not any(cause in result.stderr for cause in STORE_CAUSES):
            return "failed without the store's cause\n%s" % told
        if SERVICE_WORDS.search(result.stderr.split("\n")[-2] if result.stderr else ""):
            return "the store's fault told as the service's\n%s" % told
        return None

    def judge(self, row, fault, before, after, result, counts, state, problem):
        """What is wrong with one faulted run, or None."""
        told = "%s: %s\n%s" % (fault, result.stdout[-400:], result.stderr[-800:])
        if problem:
            return "%s\n%s" % (problem, told)
        wrong = self.ended_badly(result, told)
        if wrong:
            return wrong
        applied = state == after or (state != before and without_mark(state) == without_mark(after))
        if result.returncode == 0:
            if not applied:
                what = "nothing" if state == before else "part of the change"
                return "exit 0 after the fault, with %s applied\n%s" % (what, told)
            return None
        kept = state == before or without_mark(state) == without_mark(before)
        if not kept and not applied:
            return "half applied: %s\n%s" % (differences(state, before, after), told)
        return self.failure_untold(result, counts, told)

    def service_model(self, worker):
        """The account as |worker|'s service holds it."""
        return [a for a in self.servers[worker].control("GET", "/model")["accounts"]
                if a["customer_id"] == CUSTOMER][0]

    def upload_again(self, profile, worker, command="upload"):
        """A clean run of |command| (upload or validate) on |profile| at
        |worker|'s service, closing first a run the host says is left to
        finish; the finished process."""
        def run(*args):
            return support.run_host(profile, list(args),
                                    "http://127.0.0.1:%d" % self.servers[worker].port,
                                    PASSWORD, {}, timeout=60)
        result = run(command)
        if result.returncode != 0 and "upload --finish" in result.stderr:
            closed = run("upload", "--finish")
            if closed.returncode != 0:
                return closed
            result = run(command)
        return result

    def judge_sent(self, row, fault, clean, result, counts, problem, profile, worker):
        """What is wrong with one faulted run of a command that sends the
        changes, or None: it told the truth, the files are whole, and a
        clean next run of it leaves the service (and, for a validate, the
        files) as a clean run left them, with nothing posted twice or lost
        and nothing pending. |clean| is that run's (service, standard
        output, files)."""
        sent, table, recorded = clean
        command = row.args[0]
        what = "upload" if command == "upload" else "validation"
        told = "%s: %s\n%s" % (fault, result.stdout[-400:], result.stderr[-800:])
        if problem:
            return "%s\n%s" % (problem, told)
        wrong = self.ended_badly(result, told)
        if wrong:
            return wrong
        if result.returncode == 0:
            if self.service_model(worker) != sent:
                return "exit 0 with the service not as a clean %s leaves it: %s\n%s" % (
                    command, model_differences(self.service_model(worker), sent), told)
            if result.stdout != table:
                return "exit 0 with counts other than a clean %s's\n%s" % (command, told)
            if command == "validate":
                state, problem = self.reopened(profile, worker)
                if state != recorded:
                    return "exit 0 with files other than a clean validate's: %s\n%s" % (
                        problem or differences(state, recorded, recorded), told)
        else:
            if result.returncode != 1:
                return "failed with status %d\n%s" % (result.returncode, told)
            if "%s completed" % what in result.stdout:
                return "told \"%s completed\" beside a failure\n%s" % (what, told)
            wrong = self.failure_untold(result, counts, told)
            if wrong:
                return wrong
        again = self.upload_again(profile, worker, command)
        if again.returncode != 0:
            return "the next %s failed (%d): %s\n%s" % (command, again.returncode,
                                                       again.stderr[-400:], told)
        model = self.service_model(worker)
        if model != sent:
            return "after the next %s the service is not as a clean one leaves it: " \
                   "%s\n%s" % (command, model_differences(model, sent), told)
        if command == "validate":
            state, problem = self.reopened(profile, worker)
            if items_of(state) != items_of(recorded):
                return "after the next validate the items are not as a clean one leaves " \
                       "them: %s\n%s" % (problem or differences(items_of(state),
                                                                 items_of(recorded),
                                                                 items_of(recorded)), told)
            return None
        further = self.upload_again(profile, worker)
        if further.returncode != 0 or "nothing to report" not in further.stdout:
            return "a further upload found more to send (%d): %s%s\n%s" % (
                further.returncode, further.stdout[-300:], further.stderr[-300:], told)
        if self.service_model(worker) != sent:
            return "a further upload changed the service\n%s" % told
        return None

    def one_point(self, row, pristine, before, after, fault, worker, folder, clean=None):
        profile = self.copy_for(pristine, worker, folder)
        try:
            result, counts = self.run_faulted(row, profile, worker, fault)
            state, problem = self.reopened(profile, worker)
            if row.sends:
                return self.judge_sent(row, fault, clean, result, counts, problem, profile,
                                       worker)
            return self.judge(row, fault, before, after, result, counts, state, problem)
        finally:
            shutil.rmtree(profile, True)
            if os.path.exists(profile + ".counts"):
                os.unlink(profile + ".counts")

    def sweep(self, row):
        pristine = os.path.join(self.scratch, "pristine")
        shutil.copytree(self.profile, pristine)
        if row.setup:
            row.setup(self, pristine)
        before, _ = dump(pristine, self.server.port)
        clean = self.copy_for(pristine, 0, os.path.join(self.scratch, "clean"))
        result, counts = self.run_faulted(row, clean, 0)
        self.assertEqual(result.returncode, 0, "%s: %s" % (row.args, result.stderr))
        after, problem = self.reopened(clean, 0)
        self.assertIsNone(problem)
        self.assertNotEqual(after, before, "%s changes nothing" % row.name)
        clean_upload = None
        if row.sends:
            # What a clean run leaves on the service and tells; a further
            # upload of its files sends nothing.
            clean_upload = (self.service_model(0), result.stdout, after)
            if row.args[0] == "upload":
                further = self.upload_again(clean, 0)
                self.assertEqual(further.returncode, 0, further.stderr)
                self.assertIn("nothing to report", further.stdout)
                self.assertEqual(self.service_model(0), clean_upload[0])
        points = [(kind, n, "full" if kind == "write" else "ioerr", persist)
                  for kind in row.kinds for n in range(1, counts.get(kind, 0) + 1)
                  for persist in row.persists]
        self.assertTrue(points, "%s makes none of %s" % (row.name, row.kinds))
        if split(row):
            points = points[SHARD::SHARDS]
        findings = []
        found = threading.Event()
        left = iter(points)
        taking = threading.Lock()
        with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
            # A worker's runs share its service, one after another; each
            # takes the next point left when its last one ends, so that no
            # worker waits on another's longer runs.
            def lane(worker):
                out = []
                folder = os.path.join(self.scratch, "run%d" % worker)
                while not (row.known and found.is_set()):
                    with taking:
                        point = next(left, None)
                    if point is None:
                        break
                    out.append(self.one_point(row, pristine, before, after, point, worker,
                                              folder, clean_upload))
                    if out[-1]:
                        found.set()
                return out
            for lane_findings in pool.map(lane, range(WORKERS)):
                findings += [f for f in lane_findings if f]
        self.assertFalse(findings, "%s: %d of %d fault points:\n%s" %
                         (row.name, len(findings), len(points),
                          "\n\n".join("\n".join(f.split("\n")[:4]) for f in findings)))


class StoreListingFaults(HostCase):
    """The store's own listing, ryxhost --profile DIR alone, over every I/O
    call it makes on a main file of one account, each failed in turn: it
    lists the account or fails with the store's cause, never shows a store
    without accounts."""
    LOGIN, PASSWORD, CUSTOMER, SHAPE = LOGIN, PASSWORD, CUSTOMER, SHAPE

    def setUp(self):
        super().setUp()
        self.scratch = tempfile.mkdtemp(prefix="ryx_faults_")
        self.addCleanup(shutil.rmtree, self.scratch, True)

    def listing(self, folder, fault=None):
        counts_file = folder + ".counts"
        env = dict(os.environ, LD_PRELOAD=FAULT_VFS, RYX_FAULT_VFS=counts_file,
                   ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0")
        if fault:
            kind, n, error = fault
            env.update({"RYX_FAULT_VFS_AT": "%s:%d" % (kind, n), "RYX_FAULT_VFS_ERROR": error,
                        "RYX_FAULT_VFS_PERSIST": "1"})
        result = subprocess.run([support.RYXHOST, "--profile", folder], env=env,
                                capture_output=True, text=True, timeout=60,
                                stdin=subprocess.DEVNULL)
        counts = {}
        if os.path.exists(counts_file):
            with open(counts_file) as f:
                counts = {k: int(v) for k, v in (line.split() for line in f)}
            os.unlink(counts_file)
        return result, counts

    def test_listing_under_faults(self):
        pristine = os.path.join(self.scratch, "listing")
        os.mkdir(pristine)
        shutil.copy(os.path.join(self.profile, "%s.db" % self.store_stem()),
                    os.path.join(pristine, "ryx.db"))
        clean, counts = self.listing(pristine)
        self.assertEqual(clean.returncode, 0, clean.stderr)
        self.assertIn("accounts: 1\n", clean.stdout)
        points = [(kind, n, "full" if kind == "write" else "ioerr")
                  for kind in KINDS for n in range(1, counts.get(kind, 0) + 1)]
        self.assertTrue(points)
        for fault in points:
            folder = os.path.join(self.scratch, "listing-run")
            shutil.copytree(pristine, folder)
            try:
                result, counts = self.listing(folder, fault)
            finally:
                shutil.rmtree(folder, True)
            told = "%s: %s%s" % (fault, result.stdout, result.stderr)
            self.assertIn(result.returncode, (0, 1), told)
            if result.returncode == 0:
                self.assertEqual(result.stdout, clean.stdout, told)
                continue
            self.assertEqual(result.stdout, "", told)
            self.assertTrue(any(cause in result.stderr for cause in STORE_CAUSES), told)


def make_test(row):
    def test(self):
        self.sweep(row)
    return unittest.expectedFailure(test) if row.known else test


def split(row):
    """Whether every shard takes |row|, over every N-th of its fault points:
    the commands that talk to the service make many more calls than the
    rest, and one of them alone would outlast the other shards. A known
    fault's row stays whole, in one shard, which is sure to meet it."""
    return not row.known and row.args[0] in ("download", "upload", "validate", "history",
                                             "stats")


# CTest runs the sweep as N tests of its own, each over every N-th of the
# other rows, so that they run side by side.
SHARD, SHARDS = support.take_shard(sys.argv) if __name__ == "__main__" else (0, 1)
for number, each in enumerate(ROWS):
    if split(each) or number % SHARDS == SHARD:
        setattr(StoreFaultSweep, "test_" + re.sub(r"\W+", "_", each.name), make_test(each))
# The listing's sweep goes with the first shard.
if SHARD != 0:
    del StoreListingFaults


if __name__ == "__main__":
    FAULT_VFS = os.path.abspath(sys.argv.pop(2))
    if "--workers" in sys.argv:
        at = sys.argv.index("--workers")
        asked = int(sys.argv[at + 1])
        del sys.argv[at:at + 2]
        if asked < 1:
            raise SystemExit("--workers N wants N >= 1")
        # Never more than the machine's cores hold.
        WORKERS = min(asked, os.cpu_count() or 1)
    support.main()
