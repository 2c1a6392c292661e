"""ryxhost through a user's authenticating HTTP proxy and over HTTPS, against
the loopback test service: the proxy's password stays with the proxy, and a
server whose certificate cannot be verified is told as such.

    python3 proxy_and_tls_test.py PATH_TO_RYXHOST
"""

import base64
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import host_test_support  # noqa: E402
from host_test_support import (HostCase, HttpsHostCase, Server, main,  # noqa: E402
                               resources_trusting, run_host)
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
        self.assertIn("ryxhost: sign-in failed: the proxy server refused the user name and "
                      "password (0x810D00C8)", result.stderr)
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


def host_cacerts():
    """The cacerts.pem of the host's own resource folder, which the build
    makes beside the binary."""
    return os.path.join(os.path.dirname(host_test_support.RYXHOST), "resources", "cacerts.pem")


# The runtime's fault text when the certificate authorities cannot be used.
RUNTIME_TLS_FAULT = ("fault detected", "SSL/TLS error")


class CertificateTest(HttpsHostCase):
    """What the host trusts and what it says when a server's certificate
    cannot be verified."""

    LOGIN, PASSWORD, CUSTOMER, SHAPE = LOGIN, PASSWORD, CUSTOMER, SHAPE
    DOWNLOAD = False

    def serve(self, name):
        """A second test service for the class's seed that serves
        certificate |name| of the test certificates."""
        server = Server(tls_cert=os.path.join(self.certs, name + ".pem"),
                        tls_key=os.path.join(self.certs, name + ".key"))
        self.addCleanup(server.stop)
        server.control("POST", "/seed_shape", SHAPE)
        return server

    def sign_in_at(self, server, resources):
        return run_host(self.profile, ["--resources", resources, "signin", LOGIN] if resources
                        else ["signin", LOGIN],
                        endpoint="https://127.0.0.1:%d" % server.port, password=PASSWORD)

    def test_an_unverified_certificate_is_told_with_the_reason(self):
        other_ca = resources_trusting(os.path.join(self.work, "other-ca-%s" % self.id()),
                                      os.path.join(self.certs, "other_ca.pem"))
        cases = [
            ("signed by an authority not trusted", "server", other_ca,
             "unable to get local issuer certificate"),
            ("expired", "expired", self.resources, "certificate has expired"),
            ("for another host", "wronghost", self.resources, "IP address mismatch"),
            # The build's cacerts.pem holds the system's authorities, not
            # the test CA.
            ("the host's own authorities", "server", "", "unable to get local issuer certificate"),
        ]
        for what, certificate, resources, reason in cases:
            with self.subTest(what):
                server = self.serve(certificate)
                result = self.sign_in_at(server, resources)
                self.assertEqual(result.returncode, 1, result.stderr)
                lines = [l for l in result.stderr.splitlines() if l.startswith("ryxhost: ")]
                self.assertEqual(lines, [
                    "ryxhost: sign-in failed: the server's certificate could not be verified: "
                    "%s (0x810D00CA)" % reason], result.stderr)
                self.assertEqual(server.control("GET", "/requests"), [])

    def test_the_host_ships_the_systems_authorities(self):
        with open(host_cacerts()) as built:
            self.assertGreater(built.read().count("-----BEGIN CERTIFICATE-----"), 1)
        # Over plain http:// the authorities are loaded all the same and
        # nothing complains of them.
        plain = Server()
        self.addCleanup(plain.stop)
        plain.control("POST", "/seed_shape", SHAPE)
        result = run_host(self.profile, ["signin", LOGIN],
                          endpoint="http://127.0.0.1:%d" % plain.port, password=PASSWORD)
        self.assertEqual(result.returncode, 0, result.stderr)
        for text in RUNTIME_TLS_FAULT:
            self.assertNotIn(text, result.stderr)

    def test_missing_or_unreadable_authorities_are_told_with_their_cause(self):
        def missing(folder):
            os.remove(os.path.join(folder, "cacerts.pem"))

        def garbled(folder):
            with open(os.path.join(folder, "cacerts.pem"), "w") as pem:
                pem.write("not a certificate\n")

        def a_folder(folder):
            missing(folder)
            os.mkdir(os.path.join(folder, "cacerts.pem"))

        # What the sign-in's line says, the trust store's path put in for %s.
        for what, spoil, said in (
                ("missing", missing, "the trust store file %s is missing"),
                ("not certificates", garbled, "the trust store file %s holds no certificates"),
                ("a folder", a_folder, "the trust store %s is a folder")):
            with self.subTest(what):
                folder = resources_trusting(os.path.join(self.work, "spoilt-%s" % what),
                                            os.path.join(self.certs, "ca.pem"))
                spoil(folder)
                self.server.control("POST", "/requests/clear")
                result = self.sign_in_at(self.server, folder)
                self.assertEqual(result.returncode, 1, result.stderr)
                for text in RUNTIME_TLS_FAULT:
                    self.assertIn(text, result.stderr)
                [line] = [l for l in result.stderr.splitlines() if l.startswith("ryxhost: ")]
                self.assertTrue(line.startswith("ryxhost: sign-in failed: "), line)
                if "%s" in said:
                    said = said % os.path.join(folder, "cacerts.pem")
                self.assertIn(said, line)
                self.assertNotIn("answer that could not be read", line.replace(said, ""))
                self.assertEqual(self.server.control("GET", "/requests"), [])


def account_rows(path):
    """Every row of every table of the account file |path|, by table."""
    db = host_test_support.open_account_file(path)
    try:
        tables = [row[0] for row in db.execute(
            "select name from sqlite_master where type = 'table' order by name")]
        return {table: sorted(db.execute('select * from "%s"' % table).fetchall(), key=repr)
                for table in tables}
    finally:
        db.close()


class CompressedAnswersTest(HttpsHostCase):
    """The requests offer gzip, so the service may compress its answers:
    over HTTPS a download of compressed answers, the keywords' one many TLS
    records long, stores what a download of plain ones does."""

    LOGIN, PASSWORD, CUSTOMER = LOGIN, PASSWORD, CUSTOMER
    SHAPE = dict(SHAPE, ad_groups=1, keywords=20000)

    def test_a_compressed_download_stores_what_a_plain_one_does(self):
        self.server.control("POST", "/options", {"gzip_responses": True})
        self.addCleanup(self.server.control, "POST", "/options", {"gzip_responses": False})
        self.server.control("POST", "/requests/clear")
        profile = self.new_profile()
        # The service compresses the answers of requests that offer gzip.
        asked = [r for r in self.server.control("GET", "/requests")
                 if r.get("operation") == "getAllCriteriaList"]
        self.assertTrue(asked)
        for record in asked:
            offered = [v for n, v in record["headers"] if n.lower() == "accept-encoding"]
            self.assertIn("gzip", " ".join(offered))
        self.assertEqual(self.query("select count(*) from Keywords", profile=profile),
                         [(20000,)])
        self.assertEqual(account_rows(self.account_file(profile)),
                         account_rows(self.account_file(self.profile)))


class ServiceFaultTextTest(HostCase):
    """A failure that comes from a service fault carries the service's
    message and fault code beside the program's own words."""

    LOGIN, PASSWORD, CUSTOMER, SHAPE = LOGIN, PASSWORD, CUSTOMER, SHAPE

    def test_fault_lines_carry_the_services_message(self):
        cases = [
            ("upload", "CriterionService", "*", 42, "Simulated policy problem.",
             ("upload",), "upload stopped: Simulated policy problem. (fault 42, 0x810D002A)"),
            ("validation", "CriterionService", "checkCriteria", 109, "Simulated\nrule   change.",
             ("validate",), "validation stopped: Simulated rule change. (fault 109, 0x810D002A)"),
            ("download", "CampaignService", "*", 3, "Simulated outage.",
             # The local edits below would be lost: taken, to reach the service.
             ("download", "--discard-changes"),
             "download failed: Simulated outage. (fault 3, 0x810D0001)"),
            ("sign-in, whose code has words", "AccountService", "*", 9, "Simulated login trouble.",
             ("signin", LOGIN), "sign-in failed: The login name or the password is wrong. "
             "(0x810D0009); the service said: Simulated login trouble. (fault 9)"),
        ]
        # A bid change to upload and a new keyword to validate.
        [(keyword, group)] = self.query(
            "select localId, localAdGroupId from Keywords order by localId limit 1")
        self.ok("edit", "keyword", str(keyword), "cpc=0.77")
        self.ok("new", "keyword", "--parent", str(group), "text=new shoes", "match=exact",
                "cpc=0.50")
        for what, service, operation, code, message, args, line in cases:
            with self.subTest(what):
                self.server.control("POST", "/script", {
                    "service": service, "operation": operation, "action": "fault",
                    "code": code, "message": message, "times": -1})
                result = self.run_host(*args)
                self.server.control("POST", "/reset")
                self.server.control("POST", "/seed_shape", SHAPE)
                # A stopped run stays open; the next case starts afresh.
                self.ok("upload", "--finish")
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                lines = [l for l in result.stderr.splitlines() if l.startswith("ryxhost: ")]
                self.assertEqual(lines, ["ryxhost: " + line], result.stderr)


if __name__ == "__main__":
    main()
