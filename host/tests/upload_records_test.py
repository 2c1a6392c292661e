"""ryxhost's upload and validate where the store cannot take what a run
records: a profile folder in which no journal can be made, counts of the
last run that cannot be cleared, a run's state that cannot be saved or
closed; a report whose count of the held-back work cannot be read. A run
that may not go fails in words before anything is sent,
with the files as they were and the service's model unchanged, and the
next run works.

    python3 upload_records_test.py PATH_TO_RYXHOST PATH_TO_FAULT_VFS
"""

import os
import sys

import host_test_support as support
from host_test_support import HostCase

# The shared object of fault_vfs.cc; set from the command line.
FAULT_VFS = None

LOGIN = "records@example.com"
PASSWORD = "records-pw"
CUSTOMER = 1700
SHAPE = {"customer_id": CUSTOMER, "login": LOGIN, "password": PASSWORD,
         "info": {"descriptiveName": "Records shop"},
         "campaigns": 1, "ad_groups": 3, "keywords": 2, "websites": 0, "text_ads": 1}
STORE_WORDS = "The account's store could not be read or written."


def rows(path):
    """Every row of every table of the store file |path|, table by table."""
    db = support.open_account_file(path)
    try:
        return {table: db.execute('select * from "%s" order by rowid' % table).fetchall()
                for (table,) in db.execute("select name from sqlite_master where type = 'table' "
                                           "and sql not like '%WITHOUT ROWID%'")}
    finally:
        db.close()


class UploadRecordsTest(HostCase):
    LOGIN, PASSWORD, CUSTOMER, SHAPE = LOGIN, PASSWORD, CUSTOMER, SHAPE

    def setUp(self):
        super().setUp()
        # A bid and a new keyword wait for upload.
        self.ok("edit", "keyword", "3", "cpc=2.50")
        self.ok("new", "keyword", "--parent", "2", "text=kw records", "match=exact", "cpc=1.20")

    def files(self):
        return {path: rows(path) for path in (self.main_store(), self.account_file())}

    def execute(self, path, sql):
        db = support.open_account_file(path)
        try:
            with db:
                db.executescript(sql)
        finally:
            db.close()

    def assertRefusedUnchanged(self, args, text, env=None, status=1, preview=True):
        """|args| fail with one line holding |text|, sending nothing and
        changing neither file; the preview (where |preview|) still has both
        changes to send."""
        files, model = self.files(), self.model()
        result = self.run_host(*args, env=env)
        self.assertFailedWith(result, text, status)
        self.assertNotIn("completed", result.stdout)
        self.assertEqual(self.model(), model, "the service was sent something")
        self.assertEqual(self.files(), files)
        if not preview:
            return result
        report = self.ok("report", "--tsv")
        self.assertIn("keyword added\t1\t0", report)
        self.assertIn("keyword bid changed\t1\t0", report)
        return result

    def test_a_folder_that_takes_no_journal_refuses_the_run_naming_it(self):
        journals = {"LD_PRELOAD": FAULT_VFS, "RYX_FAULT_VFS": os.path.join(self.profile + ".n"),
                    "RYX_FAULT_VFS_AT": "journal:1", "RYX_FAULT_VFS_PERSIST": "1",
                    "ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") +
                    ":verify_asan_link_order=0"}
        self.addCleanup(lambda: os.path.exists(self.profile + ".n") and
                        os.unlink(self.profile + ".n"))
        for command, what in (("upload", "upload"), ("validate", "validation")):
            with self.subTest(command=command):
                self.assertRefusedUnchanged(
                    (command,), "cannot record the %s: no file can be made in the profile "
                    "folder %s" % (what, self.profile), env=journals)
        # With the folder whole again, the run goes through.
        self.assertIn("upload completed", self.ok("upload"))
        self.assertEqual(len([c for c in self.model()["criteria"]
                              if c.get("text") == "kw records"]), 1)

    def test_a_held_back_count_the_store_cannot_read_fails_the_report(self):
        counts = self.profile + ".n"
        self.addCleanup(lambda: os.path.exists(counts) and os.unlink(counts))
        layer = {"LD_PRELOAD": FAULT_VFS, "RYX_FAULT_VFS": counts,
                 "ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"}
        clean = self.run_host("report", env=layer)
        self.assertEqual(clean.returncode, 0, clean.stderr)
        with open(counts) as told:
            reads = dict(line.split() for line in told)["read"]
        # The count of the held-back work reads last: from the last read
        # back, the first read whose failure it meets.
        for n in range(int(reads), 0, -1):
            result = self.run_host("report", env=dict(
                layer, RYX_FAULT_VFS_AT="read:%d" % n, RYX_FAULT_VFS_PERSIST="1"))
            if "cannot count the unsent changes" in result.stderr:
                break
        else:
            self.fail("no failed read met the count of the held-back work")
        self.assertFailedWith(result, "cannot count the unsent changes of the account file", 1)
        self.assertIn(STORE_WORDS, result.stderr)
        # The table it could read is printed before the failure.
        self.assertIn("keyword added", result.stdout)

    def test_counts_of_the_last_run_that_cannot_be_cleared_start_no_run(self):
        # The last run's count of an added keyword stays in the file.
        self.assertIn("validation completed", self.ok("validate"))
        self.execute(self.account_file(),
                     "create trigger kept before delete on UploadProgress "
                     "when old.lineType = 300 begin select raise(abort, 'kept'); end;")
        for command, what in (("upload", "upload"), ("validate", "validation")):
            with self.subTest(command=command):
                model = self.model()
                account = rows(self.account_file())
                result = self.run_host(command)
                self.assertFailedWith(result, "cannot start the %s: %s" % (what, STORE_WORDS),
                                      1)
                self.assertEqual(result.stdout, "")
                self.assertEqual(self.model(), model)
                self.assertEqual(rows(self.account_file()), account)
                self.assertEqual(self.query_main("select count(*) from AccountUploadState"),
                                 [(0,)])
        self.execute(self.account_file(), "drop trigger kept;")
        out = self.ok("upload", "--tsv")
        self.assertIn("keyword added\t1\t0", out)
        self.assertIn("upload completed", out)

    def query_main(self, sql):
        db = support.open_account_file(self.main_store())
        try:
            return db.execute(sql).fetchall()
        finally:
            db.close()

    def test_a_last_run_that_cannot_be_closed_starts_no_new_one(self):
        self.assertIn("validation completed", self.ok("validate"))
        self.execute(self.main_store(),
                     "create trigger kept before delete on AccountUploadState "
                     "begin select raise(abort, 'kept'); end;")
        for command in ("upload", "validate"):
            with self.subTest(command=command):
                # The preview of an upload would close the run too.
                self.assertRefusedUnchanged((command,), "cannot close the last run: " +
                                            STORE_WORDS, preview=False)
        self.assertIn("validation completed", self.ok("report", "--last"))
        self.execute(self.main_store(), "drop trigger kept;")
        self.assertIn("keyword bid changed\t1\t0", self.ok("report", "--tsv"))
        self.assertIn("upload completed", self.ok("upload"))

    def test_an_end_that_cannot_be_saved_is_told_and_the_next_run_ends_it(self):
        for command, what in (("validate", "validation"), ("upload", "upload")):
            with self.subTest(command=command):
                self.execute(self.main_store(),
                             "create trigger kept before insert on AccountUploadState "
                             "when new.status = 3 begin select raise(abort, 'kept'); end;")
                result = self.run_host(command)
                self.assertFailedWith(result, "%s stopped: %s" % (what, STORE_WORDS), 1)
                self.assertNotIn("completed", result.stdout)
                # The file keeps the run paused, for the next one to end.
                self.assertEqual(self.query_main("select status from AccountUploadState"),
                                 [(2,)])
                self.execute(self.main_store(), "drop trigger kept;")
                self.assertIn("%s completed" % what, self.ok(command))
                self.assertIn("%s completed" % what, self.ok("report", "--last"))
        self.assertEqual(len([c for c in self.model()["criteria"]
                              if c.get("text") == "kw records"]), 1)
        self.assertIn("nothing to report", self.ok("report"))


if __name__ == "__main__":
    FAULT_VFS = os.path.abspath(sys.argv.pop(2))
    support.main()
