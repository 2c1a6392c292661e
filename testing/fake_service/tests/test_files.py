"""The file face: published files served by GET, scripted misbehaviour and
the records of what arrived."""

import base64
import http.client
import socket
import unittest

from tests.support import Server


class FileFace(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = Server()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def setUp(self):
        self.server.control("POST", "/reset")

    def get(self, target, headers=None):
        conn = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=10)
        conn.request("GET", target, headers=headers or {})
        r = conn.getresponse()
        result = (r.status, {k.lower(): v for k, v in r.getheaders()}, r.read())
        conn.close()
        return result

    def records(self):
        return [r for r in self.server.control("GET", "/requests") if r.get("face") == "files"]

    def test_a_published_file_is_served_and_its_request_recorded(self):
        self.server.control("POST", "/files", [
            {"path": "/u/update.txt", "body": "update_url=\n",
             "headers": [["X-Test", "1"]]},
            {"path": "/bin", "body_base64": base64.b64encode(b"\x00\xff").decode()}])
        self.assertEqual(self.server.control("GET", "/files"), ["/bin", "/u/update.txt"])
        status, headers, body = self.get("/u/update.txt?v=2", {"X-Client": "c"})
        self.assertEqual((status, headers["x-test"], body), (200, "1", b"update_url=\n"))
        self.assertEqual(self.get("/bin")[2], b"\x00\xff")
        record = self.records()[0]
        self.assertEqual((record["target"], record["path"], record["outcome"]),
                         ("/u/update.txt?v=2", "/u/update.txt", "served"))
        self.assertIn(["X-Client", "c"], record["headers"])

    def test_a_proxy_request_names_the_absolute_address(self):
        self.server.control("POST", "/files", {"path": "/x", "body": "via proxy"})
        status, _, body = self.get("http://origin.example/x")
        self.assertEqual((status, body), (200, b"via proxy"))
        self.assertEqual(self.records()[0]["target"], "http://origin.example/x")

    def test_status_redirect_and_unknown_paths(self):
        self.server.control("POST", "/files", [
            {"path": "/gone", "status": 404, "body": "not found"},
            {"path": "/empty", "status": 503, "no_body": True, "body": "unused"},
            {"path": "/go", "action": "redirect", "location": "file:///etc/passwd"}])
        self.assertEqual(self.get("/gone")[::2], (404, b"not found"))
        self.assertEqual(self.get("/empty")[::2], (503, b""))
        status, headers, _ = self.get("/go")
        self.assertEqual((status, headers["location"]), (302, "file:///etc/passwd"))
        self.assertEqual(self.get("/nothing")[0], 404)

    def test_a_dropped_reply_is_cut_short(self):
        self.server.control("POST", "/files",
                            {"path": "/cut", "action": "drop", "body": "x" * 100, "after": 10})
        sock = socket.create_connection(("127.0.0.1", self.server.port), timeout=10)
        sock.sendall(b"GET /cut HTTP/1.1\r\nHost: h\r\n\r\n")
        data = b""
        while True:
            chunk = sock.recv(4096)
            if not chunk:
                break
            data += chunk
        sock.close()
        head, _, body = data.partition(b"\r\n\r\n")
        self.assertIn(b"Content-Length: 100", head)
        self.assertEqual(body, b"x" * 10)

    def test_bad_entries_are_refused(self):
        for entry in ({"body": "no path"}, {"path": "/a", "action": "explode"},
                      {"path": "/a", "action": "redirect"}, {"path": "/a", "status": "ok"},
                      {"path": "/a", "headers": [["X", "a\r\nInjected: 1"]]}):
            self.server.control("POST", "/files", entry, expect=400)


if __name__ == "__main__":
    unittest.main()
