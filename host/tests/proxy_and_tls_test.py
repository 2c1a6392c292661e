"""ryxhost through a user's authenticating HTTP proxy and over HTTPS, against
the loopback test service: the proxy's password stays with the proxy, and a
server whose certificate cannot be verified is told as such.

    python3 proxy_and_tls_test.py PATH_TO_RYXHOST
"""

import base64
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from host_test_support import HostCase, HttpsHostCase, main  # noqa: E402
from loopback_proxy import LoopbackProxy  # noqa: E402

LOGIN = "shape@example.com"
PASSWORD = "shape-pw"
CUSTOMER = 1000
SHAPE = {"customer_id": CUSTOMER, "login": LOGIN, "password": PASSWORD,
         "info": {"descriptiveName": "Shape shop"},
         "campaigns": 1, "ad_groups": 2, "keywords": 2, "websites": 0, "text_ads": 1}
PROXY_USER = "proxy-user"
PROXY_PASSWORD = "proxy-secret-pw"
API_PATH = "/api/brovant/v7/"


def write_proxy_preferences(profile, port, password=PROXY_PASSWORD):
    with open(os.path.join(profile, "prefs.txt"), "w") as prefs:
        for name, value in (("useProxy", "true"), ("proxyHost", "127.0.0.1"),
                            ("proxyPort", port), ("proxyUsername", PROXY_USER),
                            ("proxyPassword", password)):
            prefs.write("application.settings.%s=%s\n" % (name, value))


class ThroughProxy:
    """What both proxy tests share: a loopback proxy asking for Basic
    credentials, named in the preferences of an empty profile."""

    LOGIN, PASSWORD, CUSTOMER, SHAPE = LOGIN, PASSWORD, CUSTOMER, SHAPE
    DOWNLOAD = False

    def setUp(self):
        super().setUp()
        self.proxy = LoopbackProxy(PROXY_USER, PROXY_PASSWORD)
        self.addCleanup(self.proxy.stop)
        write_proxy_preferences(self.profile, self.proxy.port)

    def service_requests(self):
        return self.server.control("GET", "/requests")

    def assertServiceNeverSawTheProxy(self, records):
        """No request reached the service in proxy form or with anything
        of the proxy's credentials."""
        secret = base64.b64encode(("%s:%s" % (PROXY_USER, PROXY_PASSWORD)).encode()).decode()
        self.assertTrue(records)
        for record in records:
            self.assertTrue(record["path"].startswith(API_PATH), record["path"])
            names = [name.lower() for name, _ in record["headers"]]
            self.assertNotIn("proxy-authorization", names, record["headers"])
            for _, value in record["headers"]:
                self.assertNotIn(secret, value)
                self.assertNotIn(PROXY_PASSWORD, value)
            self.assertNotIn(PROXY_PASSWORD, record.get("xml", ""))

    def edit_a_bid(self):
        [(keyword,)] = self.query("select localId from Keywords order by localId limit 1")
        self.ok("edit", "keyword", str(keyword), "cpc=0.77")

    def test_wrong_proxy_password_is_refused_by_the_proxy(self):
        write_proxy_preferences(self.profile, self.proxy.port, password="not-the-password")
        result = self.run_host("signin", LOGIN)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn("ryxhost: sign-in failed", result.stderr)
        self.assertNotIn("not-the-password", result.stderr + result.stdout)
        self.assertTrue(self.proxy.requests())
        self.assertFalse(any(authorized for _, _, authorized in self.proxy.requests()))
        self.assertEqual(self.service_requests(), [])


class TunnelledProxyTest(ThroughProxy, HttpsHostCase):
    """https:// through the proxy: CONNECT with the proxy's credentials, then
    the service's own requests inside the tunnel."""

    def test_sign_in_download_and_upload_keep_the_proxy_password_from_the_service(self):
        steps = [
            ("signin", LOGIN),
            ("download", "--login", LOGIN),
            ("edit a bid",),
            ("upload",),
        ]
        for step in steps:
            with self.subTest(step=step[0]):
                if step == ("edit a bid",):
                    self.edit_a_bid()
                else:
                    self.ok(*step)
        records = self.service_requests()
        self.assertServiceNeverSawTheProxy(records)
        self.assertIn("updateCriteria", [r["operation"] for r in records if r["validated"]])
        target = "127.0.0.1:%d" % self.server.port
        tunnels = self.proxy.requests()
        self.assertTrue(tunnels)
        self.assertEqual(set(tunnels), {("CONNECT", target, True)})
        # The bid reached the service.
        self.assertIn(770000, [c.get("maxCpc") for c in self.model()["criteria"]])


class ForwardingProxyTest(ThroughProxy, HostCase):
    """http:// (loopback only) through the proxy: every request goes to the
    proxy itself, in absolute form and with the proxy's credentials, and the
    proxy passes it on without them."""

    def test_sign_in_and_download_go_to_the_proxy_in_proxy_form(self):
        for step in (("signin", LOGIN), ("download", "--login", LOGIN)):
            with self.subTest(step=step[0]):
                self.ok(*step)
        records = self.service_requests()
        self.assertServiceNeverSawTheProxy(records)
        forwarded = self.proxy.requests()
        self.assertEqual(len(forwarded), len(records))
        prefix = "http://127.0.0.1:%d%s" % (self.server.port, API_PATH)
        for method, target, authorized in forwarded:
            self.assertEqual(method, "POST")
            self.assertTrue(target.startswith(prefix), target)
            self.assertTrue(authorized, target)


if __name__ == "__main__":
    main()
