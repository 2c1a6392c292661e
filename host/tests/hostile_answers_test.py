"""ryxhost against answers of the loopback test service that a server in
front of it (answer_tamper) alters: repeated ids, ill-formed XML, texts and
answers past their bounds, control characters and unknown entities, a
refused upload, statistics that cannot be read and a change history that
repeats one campaign. Each case starts from a good download.

    python3 hostile_answers_test.py PATH_TO_RYXHOST
"""

import binascii
import os
import random
import re
import signal
import subprocess
import tempfile
import time

import host_test_support as support
from answer_tamper import AnswerTamper, Compressed, Endless, Padded
from host_test_support import HostCase

LOGIN = "hostile@example.com"
PASSWORD = "hostile-pw"
CUSTOMER = 1000
SHAPE = {"customer_id": CUSTOMER, "login": LOGIN, "password": PASSWORD,
         "info": {"descriptiveName": "Hostile shop"},
         "campaigns": 2, "ad_groups": 2, "keywords": 2, "websites": 1, "text_ads": 2}

# How long a run may take at most, and how soon it must end after Ctrl-C:
# a stop that is not honoured waits for ever, so the bound is wide enough
# for a loaded machine, where a prompt stop has been seen to take just over
# a second. The sanitizer trees (their options are in the environment) run
# several times slower, and with them the start of each download thread,
# which reads the trust store and is not cut short by a stop.
RUN_DEADLINE = 120
SANITIZED = bool(os.environ.get("ASAN_OPTIONS") or os.environ.get("TSAN_OPTIONS"))
STOP_DEADLINE = 5.0 if SANITIZED else 3.0

UNREADABLE = "The advertising service sent an answer that could not be read."
NOT_FETCHED = "the statistics could not be fetched"

ENVELOPE_HEAD = (b'<?xml version="1.0" encoding="UTF-8"?>'
                 b'<soapenv:Envelope xmlns:soapenv="http://schemas.xmlsoap.org/soap/envelope/"'
                 b' xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"'
                 b' xmlns:ns1="https://api.brovant.example/api/brovant/v7"><soapenv:Body>')

# An element the client does not know and skips.
PADDING = b"<ns1:padding>x</ns1:padding>"


def second_id_as_first(element):
    """An alteration that gives the second |element| of an answer the id of
    the first (their <ns1:id> children)."""
    pattern = re.compile(rb"(<ns1:%s\b.*?</ns1:%s>)" % (element, element), re.S)

    def alter(body):
        found = pattern.findall(body)
        first = re.search(rb"<ns1:id>(\d+)</ns1:id>", found[0]).group(1)
        second = re.sub(rb"<ns1:id>\d+</ns1:id>", b"<ns1:id>" + first + b"</ns1:id>",
                        found[1], count=1)
        return body.replace(found[1], second, 1)
    return alter


def substitute(pattern, replacement):
    return lambda body: re.sub(pattern, replacement, body, count=1)


def cut(body):
    """The first half of an answer, as a connection that broke would leave it."""
    return body[:len(body) // 2]


def html(_body):
    return b"<html><head><title>502 Bad Gateway</title></head><body>Bad gateway</body></html>"


def repeated_change(times):
    """An alteration of the change history that repeats its first report."""
    def alter(body):
        report = re.search(rb"<ns1:getAllChangedBrovantCampaignsReturn>.*?"
                           rb"</ns1:getAllChangedBrovantCampaignsReturn>", body, re.S).group(0)
        return body.replace(report, report * times, 1)
    return alter


def snapshot(path, skip=()):
    """Every row of every table of the store file |path| but those named in
    |skip|, by table."""
    db = support.open_account_file(path)
    try:
        tables = [row[0] for row in db.execute(
            "select name from sqlite_master where type = 'table' order by name")]
        return {table: sorted(db.execute('select * from "%s"' % table).fetchall(), key=repr)
                for table in tables if table not in skip}
    finally:
        db.close()


def has_control_characters(text):
    return any(ord(c) < 0x20 and c not in "\t\n" or 0x7f <= ord(c) <= 0x9f for c in text)


class Run:
    """One finished run of the host: status, output, peak memory (KiB) and,
    when it was stopped, the seconds from Ctrl-C to its end."""

    def __init__(self, status, stdout, stderr, peak_kib, stop_seconds):
        self.returncode = status
        self.stdout = stdout
        self.stderr = stderr
        self.peak_kib = peak_kib
        self.stop_seconds = stop_seconds

    def failure_lines(self):
        return [l for l in self.stderr.splitlines() if l.startswith("ryxhost: ")]


class HostileAnswersTest(HostCase):
    LOGIN, PASSWORD, CUSTOMER, SHAPE = LOGIN, PASSWORD, CUSTOMER, SHAPE

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.tamper = AnswerTamper(cls.server.port)
        cls.usual_peak_kib = None

    @classmethod
    def tearDownClass(cls):
        cls.tamper.stop()
        super().tearDownClass()

    @property
    def endpoint(self):
        return self.tamper.endpoint

    def setUp(self):
        self.tamper.reset()
        super().setUp()
        account = self.model()
        self.ids = {"campaigns": sorted(c["id"] for c in account["campaigns"]),
                    "ad_groups": sorted(g["id"] for g in account["ad_groups"])}
        if type(self).usual_peak_kib is None:
            good = self.run_measured(self.profile, ("download", "--login", LOGIN))
            self.assertEqual(good.returncode, 0, good.stderr)
            type(self).usual_peak_kib = good.peak_kib

    def memory_bound_kib(self):
        """Peak memory a run must stay under: its usual figure, with room."""
        return 2 * self.usual_peak_kib + 64 * 1024

    def run_measured(self, profile, args, stop_when=None):
        """Runs the host on |profile| with |args|; when |stop_when| is given,
        sends Ctrl-C (SIGINT) once it returns true (polled) and times the
        end from there."""
        command, environment = support.host_command(profile, args, self.endpoint, PASSWORD)
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            child = subprocess.Popen(command, env=environment, stdin=subprocess.DEVNULL,
                                     stdout=out, stderr=err, start_new_session=True)
            deadline = time.monotonic() + RUN_DEADLINE
            stopped_at = None
            status = usage = None
            try:
                while time.monotonic() < deadline:
                    pid, status, usage = os.wait4(child.pid, os.WNOHANG)
                    if pid:
                        break
                    if stop_when and stopped_at is None and stop_when():
                        os.kill(child.pid, signal.SIGINT)
                        stopped_at = time.monotonic()
                    time.sleep(0.005)
                else:
                    self.fail("%s still runs after %d s" % (args, RUN_DEADLINE))
            finally:
                if status is None:
                    child.kill()
                    os.wait4(child.pid, 0)
            ended = time.monotonic()
            child.returncode = os.waitstatus_to_exitcode(status)
            out.seek(0)
            err.seek(0)
            return Run(child.returncode, out.read().decode("utf-8", "replace"),
                       err.read().decode("utf-8", "replace"), usage.ru_maxrss,
                       None if stopped_at is None else ended - stopped_at)

    def fresh_copy(self):
        """A new profile with a good download of the account; the tamper
        counts only the requests made after it."""
        self.tamper.reset()
        profile = self.new_profile()
        self.tamper.reset()
        return profile

    def store_files(self, profile):
        return (self.account_file(profile), self.main_store(profile))

    def assertUnchanged(self, profile, before, skip=()):
        account_file, main_file = self.store_files(profile)
        self.assertEqual(snapshot(account_file, skip), before[0])
        if "Accounts" not in skip:
            self.assertEqual(snapshot(main_file, ("AccountLogins", "AccountUploadState")),
                             before[1])

    def snapshots(self, profile, skip=()):
        account_file, main_file = self.store_files(profile)
        return (snapshot(account_file, skip),
                snapshot(main_file, ("AccountLogins", "AccountUploadState")) if
                "Accounts" not in skip else None)

    def assertOneFailure(self, run, text):
        lines = run.failure_lines()
        self.assertEqual(len(lines), 1, run.stderr)
        self.assertIn(text, lines[0])
        self.assertFalse(has_control_characters(lines[0]), repr(lines[0]))
        self.assertFalse(has_control_characters(run.stdout), repr(run.stdout))

    # ---- The table ----------------------------------------------------------

    DOWNLOAD = ("download", "--login", LOGIN)
    REFRESH = ("download", "--refresh")
    STATS = ("stats", "20240101-20240131")
    STATS_TABLES = ("CampaignStats", "AdGroupStats", "KeywordStats", "CreativeStats",
                    "WebsiteStats", "ImageCreativeStats", "StatsIntervals", "Accounts")

    def cases(self):
        """(name, operation, alteration, command, text of the failure line,
        tables the command may change)."""
        campaigns, ad_groups = "getAllBrovantCampaigns", "getAllAdGroups"
        criteria, creatives = "getAllCriteriaList", "getAllCreativesList"
        keyword_head = (ENVELOPE_HEAD + b'<ns1:getAllCriteriaListResponse>'
                        b'<ns1:getAllCriteriaListReturn xsi:type="ns1:Keyword">'
                        b'<ns1:adGroupId>%d</ns1:adGroupId><ns1:text>kw'
                        % self.ids["ad_groups"][0])
        return [
            ("campaign twice", campaigns, second_id_as_first(b"getAllBrovantCampaignsReturn"),
             self.DOWNLOAD, "the service listed campaign %d twice" % self.ids["campaigns"][0],
             ()),
            ("campaign twice, refresh", campaigns,
             second_id_as_first(b"getAllBrovantCampaignsReturn"), self.REFRESH,
             "the service listed campaign %d twice" % self.ids["campaigns"][0], ()),
            ("ad group twice", ad_groups, second_id_as_first(b"getAllAdGroupsReturn"),
             self.DOWNLOAD, "ad group", ()),
            ("keyword twice", criteria, second_id_as_first(b"getAllCriteriaListReturn"),
             self.REFRESH, "twice", ()),
            ("text ad twice", creatives, second_id_as_first(b"getAllCreativesListReturn"),
             self.DOWNLOAD, "the service listed text ad", ()),
            ("mismatched end tag", criteria,
             substitute(rb"<ns1:id>(\d+)</ns1:id>", rb"<ns1:id>\1</ns1:idd>"), self.DOWNLOAD,
             UNREADABLE, ()),
            ("unclosed element", criteria, substitute(rb"</ns1:text>", b""), self.REFRESH,
             UNREADABLE, ()),
            ("oversized text", criteria,
             substitute(rb"<ns1:text>kw", b"<ns1:text>" + b"x" * (4 << 20)), self.DOWNLOAD,
             "longer than 65536 characters", ()),
            ("endless text", criteria, Endless(keyword_head, b"x"), self.DOWNLOAD,
             "longer than 65536 characters", ()),
            ("endless answer", criteria,
             Endless(ENVELOPE_HEAD + b"<ns1:getAllCriteriaListResponse>", PADDING),
             self.REFRESH, "larger than 128 MiB", ()),
            ("endless compressed answer", criteria,
             Compressed(Endless(ENVELOPE_HEAD + b"<ns1:getAllCriteriaListResponse>",
                                PADDING)),
             self.REFRESH, "larger than 128 MiB", ()),
            ("compressed answer inflating past the bound", criteria,
             Compressed(Padded(b"<ns1:getAllCriteriaListResponse>", PADDING,
                               (129 << 20) // len(PADDING))),
             self.REFRESH, "larger than 128 MiB", ()),
            ("cut statistics", "getCampaignStats", cut, self.STATS, NOT_FETCHED,
             self.STATS_TABLES),
            ("ill-formed statistics", "getCampaignStats",
             substitute(rb"</ns1:clicks>", b"</ns1:click>"), self.STATS, NOT_FETCHED,
             self.STATS_TABLES),
            ("statistics as a web page", "getCampaignStats", html, self.STATS, NOT_FETCHED,
             self.STATS_TABLES),
        ]

    @support.table
    def test_hostile_answers_fail_in_words_and_store_nothing(self):
        for name, operation, alteration, command, text, skip in support.shard(self.cases()):
            with self.subTest(name):
                profile = self.fresh_copy()
                before = self.snapshots(profile, skip)
                self.tamper.alter(operation, alteration)
                run = self.run_measured(profile, command)
                self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
                self.assertOneFailure(run, text)
                self.assertGreater(self.tamper.requests(operation), 0)
                self.assertUnchanged(profile, before, skip)
                self.assertLess(run.peak_kib, self.memory_bound_kib(), name)

    def test_compressed_answers_download_as_plain_ones(self):
        # The requests offer gzip, so the service may compress any answer;
        # the keywords' one here also takes many reads of the connection
        # (text that does not compress, in an element the client skips), and
        # the ad groups' one is padded as the case that inflates past the
        # bound is, but short.
        padding = binascii.hexlify(random.Random(42).randbytes(3 << 17))
        # One fetching thread for both downloads, so that their rows, local
        # ids included, come in one order.
        download = self.DOWNLOAD + ("--dlthreads", "1")
        self.tamper.reset()
        plain = self.new_profile(download=False)
        run = self.run_measured(plain, download)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.tamper.reset()
        operations = ("getAllBrovantCampaigns", "getAllAdGroups", "getAllCriteriaList",
                      "getAllCreativesList")
        for operation in operations:
            self.tamper.alter(operation, Compressed())
        self.tamper.alter("getAllCriteriaList", Compressed(substitute(
            rb"<ns1:getAllCriteriaListResponse>",
            b"<ns1:getAllCriteriaListResponse><ns1:padding>" + padding + b"</ns1:padding>")))
        self.tamper.alter("getAllAdGroups", Compressed(Padded(
            b"<ns1:getAllAdGroupsResponse>", PADDING, 1000)))
        profile = self.new_profile(download=False)
        run = self.run_measured(profile, download)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        for operation in operations:
            self.assertGreater(self.tamper.requests(operation), 0, operation)
        self.assertEqual(snapshot(self.account_file(profile)),
                         snapshot(self.account_file(plain)))

    def test_long_answers_on_many_threads_stay_within_the_memory_bound(self):
        # Criteria answers of about 56 MiB each (keyword texts near the text
        # bound), one ad group per call, on eight threads: each answer is
        # within its own bound, and what the threads hold at once must not
        # add up with their count.
        if SANITIZED:
            self.skipTest("a sanitizer's tree takes memory of its own")
        login, groups, keywords = "long@example.com", 8, 950
        self.server.control("POST", "/seed_shape", {
            "customer_id": CUSTOMER + 1, "login": login, "password": PASSWORD,
            "campaigns": 1, "ad_groups": groups, "keywords": keywords, "websites": 0,
            "text_ads": 1})
        long_text = b"<ns1:text>" + b"x" * 60000
        self.tamper.reset()
        self.tamper.alter("getAllCriteriaList",
                          lambda body: body.replace(b"<ns1:text>kw", long_text))
        profile = self.new_profile(download=False)
        run = self.run_measured(profile, ("download", "--login", login, "--dlthreads", "8",
                                          "--dladgroups", "1"))
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertEqual(self.tamper.requests("getAllCriteriaList"), groups)
        self.assertIn("%d keywords" % (groups * keywords), run.stdout)
        self.assertLess(run.peak_kib, 1 << 20, "peak memory %d MiB" % (run.peak_kib >> 10))

    @support.table
    def test_ctrl_c_ends_a_run_on_a_hostile_answer_promptly(self):
        # Each case is stopped once its altered answer was asked for.
        for name, operation, alteration, command, _text, skip in support.shard(self.cases()):
            with self.subTest(name):
                profile = self.fresh_copy()
                before = self.snapshots(profile, skip)
                self.tamper.alter(operation, alteration)
                run = self.run_measured(profile, command,
                                        lambda: self.tamper.requests(operation) > 0)
                self.assertIsNotNone(run.stop_seconds, name)
                self.assertLess(run.stop_seconds, STOP_DEADLINE, name)
                self.assertNotEqual(run.returncode, 0, run.stdout + run.stderr)
                self.assertUnchanged(profile, before, skip)

    def test_ctrl_c_at_any_point_of_a_run_on_a_hostile_answer_ends_it_promptly(self):
        # The repeated campaign is stopped at delays across the whole run, so
        # that a stop meets the threads wherever they wait.
        profile = self.fresh_copy()
        before = self.snapshots(profile)
        self.tamper.alter("getAllBrovantCampaigns",
                          second_id_as_first(b"getAllBrovantCampaignsReturn"))
        deadline = time.monotonic() + 20
        delay = 0.0
        runs = 0
        while time.monotonic() < deadline and runs < 40:
            start = time.monotonic()
            run = self.run_measured(profile, self.REFRESH,
                                    lambda: time.monotonic() - start >= delay)
            if run.stop_seconds is not None:
                self.assertLess(run.stop_seconds, STOP_DEADLINE, "stopped after %.2f s" % delay)
            self.assertNotEqual(run.returncode, 0, run.stdout + run.stderr)
            self.assertUnchanged(profile, before)
            delay = (delay + 0.037) % 0.6
            runs += 1
        self.assertGreater(runs, 3)

    def test_control_characters_and_unknown_entities_are_flagged(self):
        self.tamper.reset()
        self.tamper.alter("getAllCriteriaList", lambda body: body.replace(
            b"<ns1:text>kw", b"<ns1:text>kw&#27;]0;owned&#7;&#27;[2J", 1).replace(
            b"</ns1:url>", b"&bogus;</ns1:url>", 1))
        self.tamper.alter("getAllBrovantCampaigns", substitute(
            rb"<ns1:name>campaign", b"<ns1:name>&#27;[31mcampaign"))
        self.tamper.alter("getAllAdGroups", substitute(
            rb"<ns1:name>ad group", b"<ns1:name>ad&#8; group"))
        self.tamper.alter("getAllCreativesList", substitute(
            rb"<ns1:headline>ad", b"<ns1:headline>ad&#1;"))
        run = self.run_measured(self.profile, self.DOWNLOAD)
        self.assertEqual(run.returncode, 0, run.stderr)
        # Each answer altered one row of its kind.
        flagged = [("KeywordErrWarn", 3020, "getAllCriteriaList"),
                   ("WebsiteErrWarn", 5020, "getAllCriteriaList"),
                   ("CampaignErrWarn", 1030, "getAllBrovantCampaigns"),
                   ("AdGroupErrWarn", 2030, "getAllAdGroups"),
                   ("CreativeErrWarn", 4040, "getAllCreativesList")]
        for table, code, operation in flagged:
            with self.subTest(table):
                altered = self.tamper.requests(operation)
                self.assertGreater(altered, 0)
                self.assertEqual(self.query('select count(*) from "%s" where code = ?' % table,
                                            (code,)), [(altered,)])
        self.assertEqual(self.query("select count(*) from Keywords where text like "
                                    "'kw' || char(27) || '%'"),
                         [(self.tamper.requests("getAllCriteriaList"),)])
        self.assertEqual(self.query("select count(*) from Websites where url like "
                                    "'%' || char(127)"),
                         [(self.tamper.requests("getAllCriteriaList"),)])
        errors = self.ok("grid", "keywords", "--errors", "--tsv")
        self.assertIn("3020", errors)

    def test_a_refused_upload_exits_1_and_says_where_to_see_why(self):
        # The service refuses the whole call, or the one item by name.
        refusals = [("whole call", {"code": 7}, None),
                    ("the item", {"code": 122, "errors": [{"index": 0, "field": "maxCpc",
                                                           "code": 7}]}, "3008")]
        for name, fault, finding in refusals:
            with self.subTest(name):
                self.setUp()
                group = self.query("select localId from AdGroups order by 1")[0][0]
                self.ok("new", "keyword", "--parent", str(group), "text=refused shoes",
                        "match=exact", "cpc=0.50")
                self.server.control("POST", "/script", dict(
                    fault, service="CriterionService", operation="addCriteria",
                    action="fault", times=-1))
                run = self.run_measured(self.profile, ("upload",))
                self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
                self.assertOneFailure(run, "1 change failed at the service (grid --errors "
                                           "lists the items it refused, report --last counts "
                                           "them)")
                self.assertIn("upload completed", run.stdout)
                # Not sent, so still a change, and not taken for saved.
                self.assertEqual(self.query("select count(*) from Keywords where text = "
                                            "'refused shoes' and state between 3 and 9"), [(1,)])
                errors = self.ok("grid", "keywords", "--errors", "--tsv")
                if finding:
                    self.assertIn(finding, [l for l in errors.splitlines()
                                            if "refused shoes" in l][0])
                self.assertRegex(self.ok("report", "--last", "--tsv"), r"keyword added\t0\t1")
                self.doCleanups()

    def test_a_history_that_repeats_a_campaign_asks_for_it_once(self):
        campaign = self.ids["campaigns"][0]
        self.server.control("POST", "/mutate", {"customer_id": CUSTOMER, "changes": [
            {"kind": "campaign", "op": "update", "id": campaign, "set": {"name": "Renamed"}}]})
        self.tamper.reset()
        self.tamper.alter("getAllChangedBrovantCampaigns", repeated_change(2000))
        # What the history merges is flagged as a download's rows are.
        self.tamper.alter("getCampaignList", substitute(rb"<ns1:name>Renamed",
                                                        b"<ns1:name>Renamed&#27;[2J"))
        self.server.control("POST", "/requests/clear", {})
        run = self.run_measured(self.profile, ("history",))
        self.assertEqual(run.returncode, 0, run.stderr)
        asked = [r for r in self.server.control("GET", "/requests")
                 if r.get("operation") == "getCampaignList"]
        self.assertEqual(len(asked), 1)
        self.assertEqual(asked[0]["params"]["ids"], [campaign])
        self.assertEqual(self.tamper.requests("getCampaignNegativeCriteria"), 1)
        self.assertEqual(self.query("select name from Campaigns where state = 1 and "
                                    "campaignId = ?", (campaign,)), [("Renamed\x1b[2J",)])
        self.assertEqual(self.query("select count(*) from CampaignErrWarn where code = 1030"),
                         [(1,)])


if __name__ == "__main__":
    support.main()
