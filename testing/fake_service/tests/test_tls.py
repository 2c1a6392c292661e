"""HTTPS with the certificates that make_certs.py makes at test time."""

import http.client
import os
import shutil
import ssl
import subprocess
import sys
import tempfile
import unittest

from tests.support import ROOT, SEED, Server, envelope


class Tls(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="fake_service_certs_")
        subprocess.run([sys.executable, "-B", os.path.join(ROOT, "make_certs.py"), cls.dir],
                       check=True)
        cls.servers = {}
        for name in ("server", "expired", "wronghost"):
            cls.servers[name] = Server(os.path.join(cls.dir, name + ".pem"),
                                       os.path.join(cls.dir, name + ".key"))

    @classmethod
    def tearDownClass(cls):
        for s in cls.servers.values():
            s.stop()
        shutil.rmtree(cls.dir, ignore_errors=True)

    def connect(self, server, ca, host="127.0.0.1"):
        ctx = ssl.create_default_context(cafile=os.path.join(self.dir, ca))
        conn = http.client.HTTPSConnection(host, server.port, context=ctx, timeout=10)
        return conn

    def test_serves_soap_over_https_to_a_client_that_trusts_the_test_ca(self):
        server = self.servers["server"]
        server.control("POST", "/reset")
        server.control("POST", "/seed", SEED)
        for host in ("127.0.0.1", "localhost"):
            with self.subTest(host):
                conn = self.connect(server, "ca.pem", host)
                status, _, body = server.post(envelope("<ns1:getAccountInfo/>"), conn=conn)
                conn.close()
                self.assertEqual(status, 200, body)
        self.assertTrue(all(r["validated"] for r in server.control("GET", "/requests")))

    def test_handshakes_are_counted_beside_connections(self):
        server = self.servers["server"]
        server.control("POST", "/reset")
        server.control("POST", "/seed", SEED)
        conn = self.connect(server, "ca.pem")
        for _ in range(2):
            self.assertEqual(server.post(envelope("<ns1:getAccountInfo/>"), conn=conn)[0], 200)
        conn.close()
        refused = self.connect(server, "other_ca.pem")
        with self.assertRaises(ssl.SSLCertVerificationError):
            refused.request("POST", "/api/brovant/v7/AccountService", b"")
        refused.close()
        counts = server.control("GET", "/connections")
        self.assertEqual(counts, {"connections": 2, "handshakes": 1})

    def test_refused_certificates(self):
        cases = [("unrelated CA", "server", "other_ca.pem", "certificate verify failed"),
                 ("expired", "expired", "ca.pem", "certificate has expired"),
                 ("wrong host", "wronghost", "ca.pem", "IP address mismatch")]
        for name, server_name, ca, reason in cases:
            with self.subTest(name):
                server = self.servers[server_name]
                server.control("POST", "/reset")
                conn = self.connect(server, ca)
                with self.assertRaises(ssl.SSLCertVerificationError) as e:
                    conn.request("POST", "/api/brovant/v7/AccountService", b"")
                conn.close()
                self.assertIn(reason, str(e.exception))
                self.assertEqual(server.control("GET", "/requests"), [])


if __name__ == "__main__":
    unittest.main()
