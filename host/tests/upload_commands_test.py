"""ryxhost's upload, validate and report commands against the loopback test
service, on an account downloaded from it: a run that completes, a run cut
off by the death of the process at a crash point or while the service held
an applied call, and the next run that completes it without sending any add
twice; a call the service refused whole for one item another user removed,
and one it refused whole naming none of its items; new items under a new
parent the service refused.

    python3 upload_commands_test.py PATH_TO_RYXHOST
"""

import os
import signal

import host_test_support as support
from host_test_support import HostCase

LOGIN = "shape@example.com"
PASSWORD = "shape-pw"
CUSTOMER = 1000
SHAPE = {"customer_id": CUSTOMER, "login": LOGIN, "password": PASSWORD,
         "info": {"descriptiveName": "Shape shop"},
         "campaigns": 1, "ad_groups": 4, "keywords": 1, "websites": 0, "text_ads": 1}
# Changed states of the rows (IS_EDIT, DELETED, NEW, MOVED_TO, ...).
CHANGED = "state between 3 and 9"


class UploadCommandsTest(HostCase):
    LOGIN, PASSWORD, CUSTOMER, SHAPE = LOGIN, PASSWORD, CUSTOMER, SHAPE

    def setUp(self):
        super().setUp()
        self.main_file = os.path.join(self.profile, "127.0.0.1_%d.db" % self.server.port)
        # One new keyword in each ad group: one addCriteria per ad group.
        self.groups = [row[0] for row in self.query("select localId from AdGroups order by 1")]
        for n, group in enumerate(self.groups):
            self.ok("new", "keyword", "--parent", str(group), "text=new shoes %d" % n,
                    "match=exact", "cpc=0.50")

    def run_host(self, *args, crash_point=None):
        return super().run_host(*args, env={"RYX_CRASH_POINT": crash_point} if crash_point
                                else None)

    def query_file(self, sql, path):
        """|sql| on the store file |path| (the main file or an account's)."""
        db = support.open_account_file(path)
        try:
            return db.execute(sql).fetchall()
        finally:
            db.close()

    def service_copies(self):
        """How often each new keyword stands on the service."""
        model = self.server.control("GET", "/model")
        account = [a for a in model["accounts"] if a["customer_id"] == CUSTOMER][0]
        texts = [c.get("text", "") for c in account.get("criteria", [])]
        return sorted(texts.count("new shoes %d" % n) for n in range(len(self.groups)))

    def assertCompletedOnce(self):
        """Every local keyword once on the service, nothing left changed, both
        files sound, each item counted once."""
        self.assertEqual(self.service_copies(), [1] * len(self.groups))
        self.assertEqual(self.server.control("GET", "/duplicates"), {})
        self.assertEqual(self.query("select count(*) from Keywords where " + CHANGED), [(0,)])
        for path in (self.main_file, self.account_file()):
            self.assertEqual(self.query_file("pragma integrity_check", path), [("ok",)])
        self.assertEqual(self.query("select sum(positiveCount), sum(negativeCount) from "
                                    "UploadProgress where lineType = 300"),
                         [(len(self.groups), 0)])
        # The completed run stays stored for report --last.
        self.assertEqual(self.query_file("select operation, status, error from "
                                         "AccountUploadState", self.main_file), [(1, 3, -1)])

    def test_preview_upload_and_last_report(self):
        # The policy check first: it changes nothing on the service.
        self.assertIn("keyword added", self.ok("report", "--validate"))
        self.assertIn("validation completed", self.ok("validate"))
        self.assertEqual(self.service_copies(), [0] * len(self.groups))
        preview = self.ok("report", "--tsv")
        self.assertIn("keyword added\t%d\t0" % len(self.groups), preview)
        out = self.ok("upload", "--tsv", "--updatebatchsize", "2")
        self.assertIn("keyword added\t%d\t0" % len(self.groups), out)
        self.assertIn("upload completed", out)
        self.assertCompletedOnce()
        # The last report shows the completed run; the preview nothing to
        # send.
        last = self.ok("report", "--last", "--tsv")
        self.assertIn("keyword added\t%d\t0" % len(self.groups), last)
        self.assertIn("upload completed", last)
        self.assertIn("nothing to report", self.ok("report"))

    def test_a_crashed_upload_is_resumed_without_sending_an_add_twice(self):
        cases = [("after-answer:2", None), ("after-commit:2", None),
                 (None, "apply_then_hold"), (None, "hold")]
        for crash_point, action in cases:
            with self.subTest(crash_point=crash_point, action=action):
                self.setUp()
                if crash_point:
                    result = self.run_host("upload", crash_point=crash_point)
                    self.assertEqual(result.returncode, -signal.SIGKILL, result.stderr)
                else:
                    # The second add is held by the service (applied first for
                    # apply_then_hold) when the process is killed.
                    self.server.control("POST", "/script", {
                        "service": "CriterionService", "operation": "addCriteria",
                        "skip": 1, "action": action})
                    self.kill_while_held("upload")
                # Cut off: found paused, without an error.
                state = self.query_file("select operation, status, error from "
                                        "AccountUploadState", self.main_file)
                self.assertEqual(state, [(1, 2, -1)])
                self.assertIn("upload paused", self.ok("report", "--last"))
                self.server.control("POST", "/release", {})
                out = self.ok("upload")
                self.assertIn("upload completed", out)
                self.assertCompletedOnce()
                self.doCleanups()

    def test_the_other_kind_is_refused_while_one_is_open(self):
        result = self.run_host("upload", crash_point="after-answer:1")
        self.assertEqual(result.returncode, -signal.SIGKILL)
        result = self.run_host("validate")
        self.assertEqual(result.returncode, 1)
        self.assertIn("other kind is open", result.stderr)
        self.assertIn("upload closed", self.ok("upload", "--finish"))
        self.assertEqual(self.query_file("select count(*) from AccountUploadState",
                                         self.main_file),
                         [(0,)])

    def test_bad_arguments(self):
        for args, text in ((("upload", "--colour"), "--colour"),
                           (("report", "extra"), "unexpected extra")):
            result = self.run_host(*args)
            self.assertEqual(result.returncode, 2, result.stderr)
            self.assertIn(text, result.stderr)


class RefusedWholeTest(HostCase):
    """A call the service refused whole, for one of its items or naming
    none: the counts the upload tells are of the rows grid --errors lists."""
    LOGIN, PASSWORD, CUSTOMER = LOGIN, PASSWORD, CUSTOMER
    SHAPE = dict(SHAPE, ad_groups=1, keywords=3, websites=1)

    def test_an_update_refused_for_an_item_another_user_removed(self):
        keywords = self.query("select localId, keywordId, adGroupId from Keywords order by 1")
        for n, (local, _, _) in enumerate(keywords):
            self.ok("edit", "keyword", str(local), "cpc=2.%d0" % n)
        gone = keywords[1]
        self.server.control("POST", "/mutate", {"customer_id": CUSTOMER, "changes": [
            {"kind": "criterion", "op": "remove", "adGroupId": gone[2], "id": gone[1]}]})
        result = self.run_host("upload", "--tsv")
        self.assertFailedWith(result, "1 change failed at the service", 1)
        self.assertIn("upload completed", result.stdout)
        lines = [l.split("\t") for l in result.stdout.splitlines() if "\tkeyword " in l]
        self.assertEqual([sum(int(l[n]) for l in lines) for n in (2, 3)], [2, 1], result.stdout)
        # The refused keyword is the one grid --errors lists; the others
        # reached the service with their bids.
        errors = self.ok("grid", "keywords", "--errors", "--tsv").splitlines()[1:]
        self.assertEqual([row.split("\t")[0] for row in errors], [str(gone[0])], errors)
        bids = {c["id"]: c.get("maxCpc") for c in self.model()["criteria"]}
        self.assertNotIn(gone[1], bids)
        self.assertEqual([bids[keywords[0][1]], bids[keywords[2][1]]], [2000000, 2200000])

    def test_a_call_refused_whole_naming_none_of_its_items(self):
        group = self.query("select localId from AdGroups")[0][0]
        # (grid tab, the edits by the tab's ids, the call the service
        #  refuses, whether the kind keeps the service's message)
        cases = [
            ("keywords", lambda ids: [("edit", "keyword", i, "cpc=2.%d0" % n)
                                      for n, i in enumerate(ids)], "updateCriteria", True),
            ("keywords", lambda ids: [("new", "keyword", "--parent", str(group),
                                       "text=new boots %d" % n, "cpc=0.50") for n in range(2)],
             "addCriteria", True),
            ("websites", lambda ids: [("edit", "website", i, "cpm=3.00") for i in ids],
             "updateCriteria", True),
            ("campaigns", lambda ids: [("edit", "campaign", i, "budget=77") for i in ids],
             "updateCampaignList", False),
            ("adgroups", lambda ids: [("edit", "adgroup", i, "cpc=0.77") for i in ids],
             "updateAdGroupList", False),
            ("textads", lambda ids: [("edit", "textad", i, "status=paused") for i in ids],
             "updateCreatives", True),
        ]
        services = {"updateCriteria": "CriterionService", "addCriteria": "CriterionService",
                    "updateCampaignList": "CampaignService",
                    "updateAdGroupList": "AdGroupService", "updateCreatives": "CreativeService"}
        for n, (tab, edits, operation, message_kept) in enumerate(cases):
            with self.subTest(tab=tab, operation=operation):
                if n:
                    self.setUp()

                def ids(*flags):
                    rows = self.ok("grid", tab, "--tsv", *flags).splitlines()[1:]
                    return [row.split("\t")[0] for row in rows]
                for edit in edits(ids()):
                    self.ok(*edit)
                changed = ids("--changes")
                before = self.model()
                self.server.control("POST", "/script", {
                    "service": services[operation], "operation": operation,
                    "action": "fault", "code": 7, "message": "the batch is refused"})
                result = self.run_host("upload", "--tsv")
                self.assertFailedWith(result, "%d change%s failed at the service" % (
                    len(changed), "" if len(changed) == 1 else "s"), 1)
                # Every item the run counts failed is listed with the
                # call's error; nothing of the call reached the service.
                errors = [row.split("\t") for row in
                          self.ok("grid", tab, "--errors", "--tsv").splitlines()[1:]]
                self.assertEqual([row[0] for row in errors], changed, errors)
                for row in errors:
                    self.assertIn("refused the whole call", row[-1])
                    self.assertEqual("the batch is refused" in row[-1], message_kept, row)
                self.assertEqual(self.model(), before)
                # The next run sends them, and their error goes with them.
                out = self.ok("upload", "--tsv")
                lines = [l.split("\t") for l in out.splitlines() if "\t" in l][1:]
                self.assertEqual(sum(int(l[2]) for l in lines), len(changed), out)
                self.assertEqual(ids("--errors"), [])
                self.assertNotEqual(self.model(), before)
                self.doCleanups()

    def test_an_edit_takes_the_error_of_a_refused_call_off(self):
        local = self.query("select localId from Keywords order by 1")[0][0]
        self.ok("edit", "keyword", str(local), "cpc=2.00")
        self.server.control("POST", "/script", {
            "service": "CriterionService", "operation": "updateCriteria",
            "action": "fault", "code": 7, "message": "the batch is refused"})
        self.assertEqual(self.run_host("upload").returncode, 1)
        self.assertIn("refused the whole call", self.ok("grid", "keywords", "--errors"))
        self.ok("edit", "keyword", str(local), "cpc=2.50")
        self.assertEqual(self.ok("grid", "keywords", "--errors", "--tsv").splitlines()[1:], [])


class ParentNotAddedTest(HostCase):
    """New items under a new ad group or campaign whose add the service
    refused whole: the upload counts them failed, and grid --errors lists
    each, with its parent named where the kind keeps a detail. Refused by
    name, the parent is listed and what lies under it is told unsent."""
    LOGIN, PASSWORD, CUSTOMER = LOGIN, PASSWORD, CUSTOMER
    SHAPE = dict(SHAPE, ad_groups=1)

    def id_of(self, table, name):
        return str(self.query("select localId from %s where name = ?" % table, (name,))[0][0])

    def new_group(self, campaign, name):
        self.ok("new", "adgroup", "--parent", campaign, "name=" + name, "cpc=0.75")
        group = self.id_of("AdGroups", name)
        self.ok("new", "keyword", "--parent", group, "text=%s keyword" % name, "cpc=1.10")
        self.ok("new", "website", "--parent", group, "url=%s.example" % name.replace(" ", "-"),
                "cpm=2.50")
        self.ok("new", "textad", "--parent", group, "headline=Fresh ad", "line1=first of it",
                "line2=second of it", "display-url=fresh.example", "url=http://fresh.example/")
        return group

    def errors(self, tab):
        # The negatives tab lists keywords and websites, whose ids overlap:
        # a row is told by its id and its kind.
        rows = [row.split("\t") for row in
                self.ok("grid", tab, "--errors", "--tsv").splitlines()[1:]]
        return {(row[0], row[2]) if tab == "negatives" else row[0]: row[-1] for row in rows}

    def test_work_under_a_parent_the_service_refused_is_listed_and_sent_after_it(self):
        campaign = str(self.query("select localId from Campaigns")[0][0])
        tabs = ("campaigns", "adgroups", "keywords", "websites", "textads", "negatives")

        def under_new_group():
            return self.new_group(campaign, "fresh group"), "AdGroupService", "addAdGroupList"

        def under_new_campaign():
            self.ok("new", "campaign", "name=fresh campaign", "budget=20.00", "start=2030-01-01",
                    "languages=en", "countries=US", "search=network")
            fresh = self.id_of("Campaigns", "fresh campaign")
            group = self.new_group(fresh, "fresh group")
            self.ok("new", "negative", "--parent", fresh, "text=fresh negative", "match=exact")
            self.ok("new", "negative-website", "--parent", fresh, "url=fresh-negative.example")
            return group, "CampaignService", "addCampaignList"
        # Refused whole, the parent keeps a warning and stays sendable, so
        # what lies under it is taken up without it and counted failed.
        # Refused by name, the parent is flagged and what lies under it is
        # never taken up: the rows count it unsent.
        whole = {"code": 7, "message": "the batch is refused"}
        by_name = {"code": 122, "errors": [{"index": 0, "field": "name", "code": 27}]}
        cases = [("under a new ad group refused whole", under_new_group, whole),
                 ("under a new campaign refused whole", under_new_campaign, whole),
                 ("under a new ad group refused by name", under_new_group, by_name),
                 ("under a new campaign refused by name", under_new_campaign, by_name)]
        for n, (name, make, fault) in enumerate(cases):
            with self.subTest(case=name):
                if n:
                    self.setUp()
                group, service, operation = make()
                changed = {tab: self.ok("grid", tab, "--changes", "--tsv").count("\n") - 1
                           for tab in tabs}
                before = self.model()
                self.server.control("POST", "/script", dict(
                    fault, service=service, operation=operation, action="fault"))
                result = self.run_host("upload", "--tsv")
                total = sum(changed.values())
                errors = {tab: self.errors(tab) for tab in tabs}
                self.assertEqual(self.model(), before)
                if fault is by_name:
                    self.assertFailedWith(
                        result, "1 change failed at the service (grid --errors lists the items "
                        "it refused, report --last counts them); %d changes stayed unsent: they, "
                        "or the items they belong to, fail the local checks" % (total - 1), 1)
                    parent = "adgroups" if make is under_new_group else "campaigns"
                    self.assertEqual({tab: len(rows) for tab, rows in errors.items()},
                                     {tab: int(tab == parent) for tab in tabs})
                    # What the upload told unsent is what report cannot send.
                    out = self.ok("report", "--tsv")
                    rows = [l.split("\t") for l in out.splitlines()[1:] if "\t" in l]
                    self.assertEqual((sum(int(r[-2]) for r in rows),
                                      sum(int(r[-1]) for r in rows)), (0, total), out)
                    self.doCleanups()
                    continue
                self.assertFailedWith(result, "%d changes failed at the service" % total, 1)
                # Every item counted failed is a row grid --errors lists:
                # the parent with the service's finding, what lies under it
                # with the parent it waits for.
                self.assertEqual({tab: len(rows) for tab, rows in errors.items()}, changed)
                for tab in ("keywords", "websites", "textads"):
                    for text in errors[tab].values():
                        self.assertIn("its ad group could not be added", text)
                        self.assertIn("ad group %s" % group, text)
                if make is under_new_campaign:
                    self.assertIn("its campaign could not be added", errors["adgroups"][group])
                    # A campaign's negatives wait for the campaign itself.
                    for text in errors["negatives"].values():
                        self.assertIn("its campaign could not be added", text)
                        self.assertIn("campaign %s" % self.id_of("Campaigns", "fresh campaign"),
                                      text)
                # The next run sends the parent and then all under it, and
                # no warning is left.
                out = self.ok("upload", "--tsv")
                lines = [l.split("\t") for l in out.splitlines() if "\t" in l][1:]
                self.assertEqual(sum(int(l[2]) for l in lines), total, out)
                self.assertEqual({tab: self.errors(tab) for tab in tabs},
                                 {tab: {} for tab in tabs})
                model = self.model()
                self.assertIn("fresh group keyword", [c.get("text") for c in model["criteria"]])
                if make is under_new_campaign:
                    negatives = [c.get("text") or c.get("url")
                                 for entry in model.get("campaign_negatives", [])
                                 for c in entry["criteria"]]
                    self.assertEqual(sorted(negatives),
                                     ["fresh negative", "fresh-negative.example"])
                self.doCleanups()


if __name__ == "__main__":
    support.main()
