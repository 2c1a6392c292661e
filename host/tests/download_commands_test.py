"""ryxhost's download and stats commands against the loopback test service.

    python3 download_commands_test.py PATH_TO_RYXHOST
"""

import os
import signal
import sqlite3
import subprocess

import host_test_support as support
from host_test_support import HostCase

LOGIN = "shape@example.com"
PASSWORD = "shape-pw"
CUSTOMER = 1000
SHAPE = {"customer_id": CUSTOMER, "login": LOGIN, "password": PASSWORD,
         "info": {"descriptiveName": "Shape shop"},
         "campaigns": 2, "ad_groups": 3, "keywords": 4, "websites": 1, "text_ads": 2}


class DownloadCommandsTest(HostCase):
    LOGIN, PASSWORD, CUSTOMER = LOGIN, PASSWORD, CUSTOMER
    # Each test downloads when it needs to; the seed's ids are kept.
    DOWNLOAD = False

    def setUp(self):
        super().setUp()
        self.ids = self.server.control("POST", "/seed_shape", SHAPE)["ids"]

    def count(self, sql):
        return self.query(sql)[0][0]

    def download(self):
        result = self.run_host("download", "--login", LOGIN)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result

    def test_first_download_then_refreshes(self):
        result = self.download()
        self.assertEqual(result.stdout,
                         "downloaded Shape shop: 2 campaigns, 6 ad groups, 24 keywords, "
                         "6 websites, 12 text ads, 0 negatives\n")
        self.assertEqual(self.count("select count(*) from keywords"), 24)
        accounts = self.run_host("accounts", "--tsv")
        self.assertIn(LOGIN, accounts.stdout)

        result = self.run_host("download", "--refresh")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(result.stdout.endswith("; no updates\n"), result.stdout)

        group = self.ids["ad_groups"][0]
        self.server.control("POST", "/mutate", {"customer_id": CUSTOMER, "changes": [
            {"kind": "criterion", "op": "remove", "adGroupId": group,
             "id": self.ids["keywords"][0]}]})
        self.server.control("POST", "/requests/clear", {})
        result = self.run_host("download", "--refresh", "--dlthreads", "1", "--dladgroups", "2")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(result.stdout.endswith("; 1 update: see them with grid keywords --updates\n"),
                        result.stdout)
        self.assertEqual(self.count("select count(*) from keywords where state = 12"), 1)
        sizes = [len(r["params"]["adGroupIds"])
                 for r in self.server.control("GET", "/requests")
                 if r.get("operation") == "getAllCriteriaList" and r.get("params")]
        self.assertEqual(sorted(sizes), [1, 1, 2, 2])

    def test_download_keeps_one_connection_per_calling_thread(self):
        # The sign-in's on the main thread, the writer's, the campaign
        # thread's and one per fetch thread, each opened once.
        self.server.control("POST", "/connections/reset", {})
        self.server.control("POST", "/requests/clear", {})
        result = self.run_host("download", "--login", LOGIN, "--dlthreads", "2",
                               "--dladgroups", "1")
        self.assertEqual(result.returncode, 0, result.stderr)
        requests = self.server.control("GET", "/requests")
        self.assertGreater(len(requests), 10)
        connections = self.server.control("GET", "/connections")["connections"]
        self.assertLessEqual(connections, 2 + 3)
        self.assertLessEqual(len({r["connection"] for r in requests}), connections)

    def test_failing_call_is_one_line_and_leaves_no_file(self):
        self.server.control("POST", "/script", {
            "service": "CreativeService", "operation": "getAllCreativesList", "times": -1,
            "action": "fault", "code": 7, "message": "scripted"})
        result = self.run_host("download", "--login", LOGIN)
        self.assertFailedWith(result, "download failed", status=1)
        self.assertFalse(os.path.exists(self.account_file()))

    def test_ctrl_c_cancels_and_waits(self):
        self.server.control("POST", "/script", {
            "service": "CriterionService", "operation": "getAllCriteriaList",
            "action": "hold"})
        process = self.start("download", "--login", LOGIN, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
        try:
            held = self.server.control("POST", "/wait_held", {"count": 1, "timeout_ms": 30000})
            self.assertTrue(held["ok"], held)
            process.send_signal(signal.SIGINT)
            out, err = process.communicate(timeout=60)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
            self.server.control("POST", "/release", {})
        self.assertEqual(process.returncode, 1, out + err)
        self.assertIn("ryxhost: download cancelled", err)
        self.assertFalse(os.path.exists(self.account_file()))

    def test_killed_refresh_leaves_both_files_sound(self):
        self.download()
        main_file = self.main_store()
        last = sqlite3.connect(main_file).execute("select lastDownload from accounts").fetchone()
        self.server.control("POST", "/date", {"date": "Wed, 15 Nov 2023 22:13:20 GMT"})
        self.server.control("POST", "/script", {
            "service": "CriterionService", "operation": "getAllCriteriaList",
            "action": "hold"})
        process = self.start("download", "--refresh", stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        try:
            held = self.server.control("POST", "/wait_held", {"count": 1, "timeout_ms": 30000})
            self.assertTrue(held["ok"], held)
            process.kill()
            process.wait(30)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
            self.server.control("POST", "/release", {})
        for path in (main_file, self.account_file()):
            with self.subTest(path=os.path.basename(path)):
                # The account file's indexes name the store's collation.
                db = support.open_account_file(path)
                self.assertEqual(db.execute("pragma integrity_check").fetchone()[0], "ok")
                db.close()
        self.assertEqual(
            sqlite3.connect(main_file).execute("select lastDownload from accounts").fetchone(),
            last)
        self.assertEqual(self.count("select count(*) from keywords"), 24)

    def test_stats_prints_the_statistics_columns(self):
        self.download()
        result = self.run_host("stats", "20240101-20240131")
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stdout.splitlines()
        self.assertEqual(lines[0].split(), ["id", "name", "dailybudget", "startdate", "enddate",
                                            "status", "clicks", "impressions", "ctr", "cost",
                                            "conversions"])
        self.assertEqual(len(lines), 3, result.stdout)
        asked = [r for r in self.server.control("GET", "/requests")
                 if r.get("operation") == "getCampaignStats"]
        self.assertEqual(len(asked), 1)
        self.assertEqual(asked[0]["params"]["startDay"], "2024-01-01")
        self.assertEqual(asked[0]["params"]["endDay"], "2024-01-31")

    def test_history_merges_another_users_changes(self):
        self.download()
        result = self.run_host("history")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, "change history of Shape shop: no updates\n")

        group = self.ids["ad_groups"][0]
        self.server.control("POST", "/mutate", {"customer_id": CUSTOMER, "changes": [
            {"kind": "criterion", "op": "remove", "adGroupId": group,
             "id": self.ids["keywords"][0]},
            {"kind": "ad_group", "op": "update", "id": group, "set": {"name": "Renamed"}}]})
        self.server.control("POST", "/requests/clear", {})
        result = self.run_host("history")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, "change history of Shape shop: 2 updates: see them with "
                                        "grid keywords --updates, grid adgroups --updates\n")
        self.assertEqual(self.count("select count(*) from keywords where state = 12"), 1)
        self.assertEqual(self.count("select name from adgroups where state = 1 and adGroupId = %d"
                                    % group), "Renamed")
        operations = [r["operation"] for r in self.server.control("GET", "/requests")
                      if r.get("operation") not in (None, "GET")]
        self.assertNotIn("getAllCriteriaList", operations, "only what changed is fetched")
        self.assertIn("getAdGroupList", operations)

    def test_history_failures(self):
        self.assertFailedWith(self.run_host("history"), "no account is stored", status=1)
        # Stored but never downloaded: no time to ask for changes since.
        self.store_account(CUSTOMER, LOGIN)
        self.assertFailedWith(self.run_host("history"), "no complete download", status=1)
        self.assertEqual([r["operation"] for r in self.server.control("GET", "/requests")
                          if r.get("operation") == "getAllChangedBrovantCampaigns"], [])
        self.download()
        self.server.control("POST", "/script", {
            "service": "CampaignService", "operation": "getAllChangedBrovantCampaigns",
            "times": -1, "action": "fault", "code": 7, "message": "scripted"})
        self.assertFailedWith(self.run_host("history"), "change history failed", status=1)
        self.assertFailedWith(self.run_host("history", "extra"), "unexpected extra", status=2)

    def test_bad_input(self):
        cases = [
            (("download", "--client", "a@example.com"), 2, "--client needs its --login"),
            (("download", "--login", LOGIN, "--account", "1"), 2, "not both"),
            (("download", "extra"), 2, "unexpected extra"),
            (("download", "--fast"), 2, "--fast"),
            (("download", "--refresh"), 1, "no account is stored"),
            (("stats", "2024-01-01"), 2, "bad interval"),
            (("stats", "20240131-20240101"), 2, "bad interval"),
            (("stats", "20240101-20240131", "--tab", "negatives"), 2, "no statistics"),
            (("stats", "20240101-20240131", "--tab", "shoes"), 2, "unknown tab"),
        ]
        for args, status, text in cases:
            with self.subTest(args=args):
                self.assertFailedWith(self.run_host(*args), text, status=status)


if __name__ == "__main__":
    support.main()
