"""The demo account of the main job, downloaded over HTTPS from the loopback
test service and shown by the host's tree and grid commands.

    python3 demo_account_test.py PATH_TO_RYXHOST

The service runs with the demo seed and a certificate of the test CA, which
the host trusts as its cacerts.pem, so this is the main job's road short of
building and installing.
"""

import os
import shutil
import tempfile
import unittest

import host_test_support as support
from host_test_support import ROOT, Server

DEMO = os.path.join(ROOT, "testing", "fake_service", "seeds", "demo.json")


class DemoAccount(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="ryxhost_demo_")
        certs = os.path.join(cls.work, "certs")
        os.mkdir(certs)
        support.make_test_certificates(certs)
        cls.resources = support.resources_trusting(os.path.join(cls.work, "resources"),
                                                   os.path.join(certs, "ca.pem"))
        cls.server = Server(tls_cert=os.path.join(certs, "server.pem"),
                            tls_key=os.path.join(certs, "server.key"), seed_file=DEMO)
        cls.profile = os.path.join(cls.work, "profile")
        os.mkdir(cls.profile)
        cls.endpoint = "https://127.0.0.1:%d" % cls.server.port
        downloaded = cls.run_host("download", "--login", "manager@demo.example", "--client",
                                  "shoes@demo.example")
        if downloaded.returncode != 0:
            cls.tearDownClass()
            raise AssertionError(downloaded.stderr)
        cls.download_output = downloaded.stdout

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        shutil.rmtree(cls.work, ignore_errors=True)

    @classmethod
    def run_host(cls, *args):
        return support.run_host(cls.profile, ["--resources", cls.resources] + list(args),
                                endpoint=cls.endpoint, password="demo-manager")

    def table(self, *args):
        result = self.run_host(*(args + ("--tsv",)))
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stdout.splitlines()
        header = lines[0].split("\t")
        return [dict(zip(header, line.split("\t"))) for line in lines[1:]]

    def test_download_over_https_without_tls_noise(self):
        # What the store keeps, as the tree shows it: the ended campaign and
        # its ad group are not kept.
        self.assertIn("downloaded Demo shoes: 2 campaigns, 3 ad groups", self.download_output)
        # The host trusts the test CA: no handshake failed.
        self.assertEqual(self.server.control("GET", "/tls_errors"), [])

    def test_tree_hides_the_ended_campaign(self):
        rows = self.table("tree")
        self.assertEqual([(r["level"], r["name"]) for r in rows], [
            ("0", "Demo shoes"), ("1", "Hiking"), ("2", "Hiking boots"), ("1", "Running"),
            ("2", "Road running shoes"), ("2", "Trail running shoes")])
        self.assertIn("paused", rows[1]["properties"].split())

    def test_grids_of_every_kind(self):
        keywords = self.table("grid", "keywords", "--columns", "text,matchtype,status")
        self.assertEqual(len(keywords), 8)
        self.assertIn({"text": "waterproof hiking boots", "matchtype": "Phrase",
                       "status": "On hold"}, [{k: r[k] for k in ("text", "matchtype", "status")}
                                              for r in keywords])
        self.assertEqual(sorted(r["site"] for r in self.table("grid", "websites")),
                         ["outdoor.demo.example", "trails.demo.example"])
        self.assertEqual(len(self.table("grid", "textads")), 4)
        negatives = self.table("grid", "negatives", "--columns", "campaignname,text")
        self.assertEqual(sorted((r["campaignname"], r["text"]) for r in negatives),
                         [("Hiking", "rental"), ("Running", "free"), ("Running", "used shoes")])

    def test_duplicates_across_ad_groups(self):
        found = self.table("duplicates", "--columns", "adgroupname,text")
        self.assertEqual(sorted((r["adgroupname"], r["text"]) for r in found), [
            ("Road running shoes", "running shoes"), ("Road running shoes", "shoes running"),
            ("Trail running shoes", "running shoes")])


if __name__ == "__main__":
    support.main()
