"""The server over loopback HTTP: strict checks, answers, scripts, options."""

import base64
import gzip
import http.client
import os
import select
import signal
import socket
import threading
import time
import unittest
import xml.etree.ElementTree as ET

from tests.support import API_NS, SEED, SOAP_ENV, Server, envelope, header_values, header_xml

import server  # noqa: E402  (found through tests.support's path)

NS = {"soapenv": SOAP_ENV, "ns1": API_NS}


def fault_string(body):
    root = ET.fromstring(body)
    return root.find("soapenv:Body/soapenv:Fault/faultstring", NS).text


class ServerTestCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = Server()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def setUp(self):
        self.server.control("POST", "/reset")
        self.server.control("POST", "/seed", SEED)

    def requests(self):
        return self.server.control("GET", "/requests")


class StrictChecks(ServerTestCase):
    def test_a_correct_request_is_answered_and_recorded_as_sent(self):
        xml = envelope("<ns1:getAccountInfo/>")
        status, headers, body = self.server.post(xml)
        self.assertEqual(status, 200, body)
        root = ET.fromstring(body)
        ret = root.find("soapenv:Body/ns1:getAccountInfoResponse/ns1:getAccountInfoReturn", NS)
        self.assertEqual(ret.find("ns1:customerId", NS).text, "1000")
        self.assertEqual(ret.find("ns1:defaultAdsCoverage/ns1:optInContentNetwork", NS).text,
                         "true")
        self.assertIsNotNone(root.find("soapenv:Header/ns1:requestId", NS))
        [r] = self.requests()
        self.assertTrue(r["validated"])
        self.assertIsNone(r["error"])
        self.assertEqual(r["outcome"], "answered")
        self.assertEqual(base64.b64decode(r["body_base64"]), xml.encode())
        self.assertEqual(r["header"]["units"], 0)
        self.assertNotIn("loginTicket", r["header"])

    def test_violations_are_faults_that_name_the_fault(self):
        hv = header_values()
        order = ["applicationToken", "clientCustomerId", "clientEmail", "developerToken",
                 "email", "operations", "password", "requestId", "responseTime", "token",
                 "units", "useragent"]
        swapped = list(order)
        swapped[5], swapped[6] = swapped[6], swapped[5]
        body_ok = "<ns1:setLoginInfo><ns1:login>a</ns1:login><ns1:newPassword>b</ns1:newPassword></ns1:setLoginInfo>"
        cases = [
            ("body out of order",
             envelope("<ns1:setLoginInfo><ns1:newPassword>b</ns1:newPassword>"
                      "<ns1:login>a</ns1:login></ns1:setLoginInfo>"), {},
             "ns1:login is out of order: it must come before ns1:newPassword"),
            ("header out of order", envelope("<ns1:getAccountInfo/>", header_xml(hv, swapped)), {},
             "ns1:operations is out of order: it must come before ns1:password"),
            ("header element missing",
             envelope("<ns1:getAccountInfo/>", header_xml(dict(hv, token=None))), {},
             "lacks the required element ns1:token"),
            ("no header at all",
             envelope("<ns1:getAccountInfo/>").replace(
                 "<SOAP-ENV:Header>" + header_xml() + "</SOAP-ENV:Header>", ""), {},
             "lacks the SOAP-ENV:Header"),
            ("required body element missing",
             envelope("<ns1:setLoginInfo><ns1:login>a</ns1:login></ns1:setLoginInfo>"), {},
             "lacks the required element ns1:newPassword"),
            ("single element twice",
             envelope("<ns1:setLoginInfo><ns1:login>a</ns1:login><ns1:login>a</ns1:login>"
                      "<ns1:newPassword>b</ns1:newPassword></ns1:setLoginInfo>"), {},
             "holds ns1:login more than once"),
            ("unknown element",
             envelope("<ns1:getAccountInfo><ns1:extra/></ns1:getAccountInfo>"), {},
             "unexpected element ns1:extra"),
            ("unqualified member",
             envelope("<ns1:setLoginInfo><login>a</login><ns1:newPassword>b</ns1:newPassword>"
                      "</ns1:setLoginInfo>"), {},
             "login has namespace None"),
            ("wrong namespace", envelope("<ns1:getAccountInfo/>", ns="urn:wrong"), {},
             "ns1:applicationToken has namespace 'urn:wrong'"),
            ("bad long in header",
             envelope("<ns1:getAccountInfo/>", header_xml(dict(hv, units="many"))), {},
             "'many' is not a valid xsd:long"),
            ("bad boolean",
             envelope("<ns1:updateAccountInfo><ns1:accountInfo><ns1:defaultAdsCoverage>"
                      "<ns1:optInContentNetwork>TRUE</ns1:optInContentNetwork>"
                      "<ns1:optInSearchNetwork>0</ns1:optInSearchNetwork>"
                      "</ns1:defaultAdsCoverage></ns1:accountInfo></ns1:updateAccountInfo>"), {},
             "'TRUE' is not a valid xsd:boolean"),
            ("nil for an absent value",
             envelope('<ns1:updateAccountInfo><ns1:accountInfo xsi:nil="true"/>'
                      '</ns1:updateAccountInfo>'), {},
             "carries xsi:nil"),
            ("unknown operation", envelope("<ns1:getEverything/>"), {},
             "names no operation of AccountService"),
            ("SOAPAction missing", envelope(body_ok), {"SOAPAction": None},
             "the SOAPAction header is missing"),
            ("SOAPAction wrong", envelope(body_ok), {"SOAPAction": '"setLoginInfo"'},
             "SOAPAction is '\"setLoginInfo\"'"),
            ("content type", envelope(body_ok), {"Content-Type": "application/soap+xml"},
             "a SOAP 1.1 request is text/xml"),
            ("SOAP 1.2",
             envelope(body_ok).replace(SOAP_ENV, "http://www.w3.org/2003/05/soap-envelope"), {},
             "the envelope is SOAP 1.2"),
            ("encoding style",
             envelope(body_ok).replace(
                 "<SOAP-ENV:Body>", '<SOAP-ENV:Body SOAP-ENV:encodingStyle="'
                 'http://schemas.xmlsoap.org/soap/encoding/">'), {},
             "carries an encodingStyle"),
            ("not well-formed", envelope(body_ok)[:-20], {}, "malformed XML"),
            ("doctype",
             envelope(body_ok).replace("<SOAP-ENV:Envelope",
                                       '<!DOCTYPE x [<!ENTITY a "b">]><SOAP-ENV:Envelope'), {},
             "document type declarations are not accepted"),
            ("not UTF-8", envelope(body_ok).replace("<ns1:login>a", "<ns1:login>\udcff")
             .encode("utf-8", "surrogateescape"), {}, "not valid UTF-8"),
            ("unknown encoding", envelope(body_ok).replace('encoding="UTF-8"', 'encoding="UTF38"'),
             {}, "the declared encoding cannot be read: unknown encoding: UTF38"),
            ("encoding that is no text",
             envelope(body_ok).replace('encoding="UTF-8"', 'encoding="rot13"'), {},
             "the declared encoding cannot be read"),
            ("multi-byte encoding expat lacks",
             envelope(body_ok).replace('encoding="UTF-8"', 'encoding="Shift_JIS"'), {},
             "the declared encoding cannot be read"),
        ]
        for name, xml, headers, expected in cases:
            with self.subTest(name):
                self.server.control("POST", "/requests/clear")
                status, _, body = self.server.post(xml, headers=headers)
                self.assertEqual(status, 500)
                text = fault_string(body)
                self.assertIn(expected, text)
                self.assertTrue(text.startswith("invalid request: "))
                [r] = self.requests()
                self.assertFalse(r["validated"])
                self.assertIn(expected, r["error"])
        # None of them reached the model.
        self.assertEqual(self.server.control("GET", "/model")["accounts"][0]["password"], "pw")

    def test_members_in_any_required_set_and_empty_texts_pass(self):
        xml = envelope("<ns1:createBrovantAccount><ns1:loginEmail>new@example.com"
                       "</ns1:loginEmail><ns1:password/><ns1:languagePreference>en"
                       "</ns1:languagePreference><ns1:currencyCode>EUR</ns1:currencyCode>"
                       "<ns1:cardInfo><ns1:cardNumber>4111</ns1:cardNumber>"
                       "<ns1:cardType>MasterCard</ns1:cardType><ns1:expirationMonth>1"
                       "</ns1:expirationMonth><ns1:expirationYear>2030</ns1:expirationYear>"
                       "<ns1:startMonth>1</ns1:startMonth><ns1:startYear>2020</ns1:startYear>"
                       "<ns1:status>ZeroRated</ns1:status></ns1:cardInfo>"
                       "<ns1:timeZoneId>Europe/Paris</ns1:timeZoneId></ns1:createBrovantAccount>")
        status, _, body = self.server.post(xml)
        self.assertEqual(status, 200, body)
        [r] = self.requests()
        self.assertEqual(r["params"]["cardInfo"]["expirationYear"], 2030)
        self.assertEqual(r["params"]["password"], "")
        accounts = self.server.control("GET", "/model")["accounts"]
        self.assertEqual(accounts[-1]["login"], "new@example.com")
        self.assertEqual(accounts[-1]["credit_card"]["status"], "ZeroRated")

    def test_bad_enumeration_text_is_refused(self):
        xml = envelope("<ns1:createBrovantAccount><ns1:loginEmail>n</ns1:loginEmail>"
                       "<ns1:password/><ns1:languagePreference/><ns1:currencyCode/>"
                       "<ns1:cardInfo><ns1:cardNumber/><ns1:cardType>visa</ns1:cardType>"
                       "<ns1:expirationMonth>1</ns1:expirationMonth><ns1:expirationYear>1"
                       "</ns1:expirationYear><ns1:startMonth>1</ns1:startMonth><ns1:startYear>1"
                       "</ns1:startYear></ns1:cardInfo><ns1:timeZoneId/>"
                       "</ns1:createBrovantAccount>")
        status, _, body = self.server.post(xml)
        self.assertEqual(status, 500)
        self.assertIn("'visa' is not a valid ns1:CreditCardType", fault_string(body))

    def test_unknown_service_path_is_not_found(self):
        status, _, _ = self.server.post(envelope("<ns1:getAccountInfo/>"), service="NoService")
        self.assertEqual(status, 404)
        self.assertEqual(self.requests()[0]["outcome"], "not found")


class Transport(ServerTestCase):
    def test_gzip_and_deflate_requests_are_accepted_and_recorded_compressed(self):
        import zlib
        xml = envelope("<ns1:getAccountInfo/>").encode()
        for enc, data in (("gzip", gzip.compress(xml)), ("deflate", zlib.compress(xml))):
            with self.subTest(enc):
                self.server.control("POST", "/requests/clear")
                status, _, body = self.server.post(data, headers={"Content-Encoding": enc})
                self.assertEqual(status, 200, body)
                [r] = self.requests()
                self.assertEqual(base64.b64decode(r["body_base64"]), data)
                self.assertEqual(base64.b64decode(r["xml_base64"]), xml)
        status, _, body = self.server.post(b"\x1f\x8bnot gzip",
                                           headers={"Content-Encoding": "gzip"})
        self.assertEqual(status, 500)
        self.assertIn("does not decompress", fault_string(body))

    def test_answers_are_gzipped_only_when_asked_and_accepted(self):
        xml = envelope("<ns1:getAccountInfo/>")
        _, headers, body = self.server.post(xml, headers={"Accept-Encoding": "gzip, deflate"})
        self.assertNotIn("content-encoding", headers)
        self.server.control("POST", "/options", {"gzip_responses": True})
        _, headers, body = self.server.post(xml, headers={"Accept-Encoding": "gzip, deflate"})
        self.assertEqual(headers["content-encoding"], "gzip")
        self.assertIn(b"getAccountInfoResponse", gzip.decompress(body))
        _, headers, _ = self.server.post(xml)
        self.assertNotIn("content-encoding", headers)

    def test_chunked_request_and_keep_alive(self):
        xml = envelope("<ns1:getAccountInfo/>").encode()
        s = socket.create_connection(("127.0.0.1", self.server.port), timeout=10)
        head = ("POST /api/brovant/v7/AccountService HTTP/1.1\r\nHost: x\r\n"
                "Content-Type: text/xml; charset=utf-8\r\nSOAPAction: \"\"\r\n"
                "Transfer-Encoding: chunked\r\n\r\n").encode()
        s.sendall(head + b"%x\r\n%s\r\n%x\r\n%s\r\n0\r\n\r\n"
                  % (10, xml[:10], len(xml) - 10, xml[10:]))
        f = s.makefile("rb")
        self.assertIn(b" 200 ", f.readline())
        s.close()
        conn = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=10)
        for _ in range(2):
            self.assertEqual(self.server.post(xml, conn=conn)[0], 200)
        conn.close()
        r = self.requests()
        self.assertTrue(r[0]["validated"])
        self.assertEqual(r[1]["connection"], r[2]["connection"])
        self.assertNotEqual(r[0]["connection"], r[1]["connection"])

    def test_connections_are_counted_until_reset(self):
        xml = envelope("<ns1:getAccountInfo/>")
        self.assertEqual(self.server.control("GET", "/connections"),
                         {"connections": 0, "handshakes": 0})
        conn = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=10)
        for _ in range(3):
            self.assertEqual(self.server.post(xml, conn=conn)[0], 200)
        conn.close()
        self.server.post(xml)
        self.assertEqual(self.server.control("GET", "/connections"),
                         {"connections": 2, "handshakes": 0})
        self.server.control("POST", "/connections/reset")
        self.assertEqual(self.server.control("GET", "/connections")["connections"], 0)

    def test_close_switch_ends_every_connection_after_its_answer(self):
        xml = envelope("<ns1:getAccountInfo/>")
        self.server.control("POST", "/options", {"close_connections": True})
        conn = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=10)
        for _ in range(2):
            status, headers, _ = self.server.post(xml, conn=conn)  # reconnects
            self.assertEqual(status, 200)
            self.assertEqual(headers["connection"], "close")
        conn.close()
        r = self.requests()
        self.assertNotEqual(r[0]["connection"], r[1]["connection"])
        self.assertEqual(self.server.control("GET", "/connections")["connections"], 2)
        # /reset turns it off again.
        self.server.control("POST", "/reset")
        self.assertNotIn("connection", self.server.post(xml)[1])

    def test_idle_connections_are_closed_after_the_idle_time_out(self):
        xml = envelope("<ns1:getAccountInfo/>")
        self.server.control("POST", "/options", {"idle_timeout_ms": 100})
        s = socket.create_connection(("127.0.0.1", self.server.port), timeout=10)
        # Waits for the server's close: recv ends with b"" (or the deadline
        # above fails the test).
        self.assertEqual(s.recv(1), b"")
        s.close()
        self.server.control("POST", "/options", {"idle_timeout_ms": 0})
        conn = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=10)
        self.assertEqual(self.server.post(xml, conn=conn)[0], 200)
        conn.close()

    def test_new_connections_wait_the_delay_before_the_first_request_is_read(self):
        xml = envelope("<ns1:getAccountInfo/>")
        self.server.control("POST", "/options", {"connect_delay_ms": 500})
        conn = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=10)
        started = time.monotonic()
        self.assertEqual(self.server.post(xml, conn=conn)[0], 200)
        first = time.monotonic() - started
        started = time.monotonic()
        self.assertEqual(self.server.post(xml, conn=conn)[0], 200)
        second = time.monotonic() - started
        conn.close()
        self.assertGreaterEqual(first, 0.5)
        self.assertLess(second, 0.5)  # the kept connection waits no more
        for name in ("connect_delay_ms", "idle_timeout_ms"):
            for bad in (-1, 60001, "50", True):
                self.server.control("POST", "/options", {name: bad}, expect=400)

    def test_every_answer_waits_the_request_delay_beside_scripts(self):
        xml = envelope("<ns1:getAccountInfo/>")
        delay = 0.3
        self.server.control("POST", "/options", {"request_delay_ms": int(delay * 1000)})
        self.server.control("POST", "/script", {"action": "fault", "code": 87})
        conn = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=10)
        # Each call on a kept connection waits, a scripted one too, and on
        # other connections at the same time.
        elapsed = {}

        def call(name, connection):
            started = time.monotonic()
            elapsed[name] = (self.server.post(xml, conn=connection)[0],
                             time.monotonic() - started)

        call("scripted", conn)
        call("kept", conn)
        others = [threading.Thread(target=call, args=("other %d" % i, None)) for i in range(3)]
        for t in others:
            t.start()
        for t in others:
            t.join(10)
        conn.close()
        self.assertEqual(sorted(elapsed), ["kept", "other 0", "other 1", "other 2", "scripted"])
        self.assertEqual(elapsed["scripted"][0], 500)
        for name, (status, seconds) in elapsed.items():
            if name != "scripted":
                self.assertEqual(status, 200, name)
            self.assertGreaterEqual(seconds, delay, name)
        records = self.requests()
        self.assertEqual([r["outcome"] for r in records[:2]], ["scripted fault", "answered"])
        # The wait is the network's, not the service's handling time.
        for r in records:
            self.assertLessEqual(r["handling_seconds"], max(s for _, s in elapsed.values()) - delay)
        for bad in (-1, 60001, "50", True):
            self.server.control("POST", "/options", {"request_delay_ms": bad}, expect=400)

    def test_date_header_fixed_absent_or_clock(self):
        xml = envelope("<ns1:getAccountInfo/>")
        self.assertIn("date", self.server.post(xml)[1])
        self.server.control("POST", "/date", {"date": "Tue, 15 May 2007 08:12:31 GMT"})
        self.assertEqual(self.server.post(xml)[1]["date"], "Tue, 15 May 2007 08:12:31 GMT")
        self.server.control("POST", "/date", {"date": None})
        self.assertNotIn("date", self.server.post(xml)[1])
        self.server.control("POST", "/reset")
        self.assertIn("date", self.server.post(xml)[1])


class GatheredSends(unittest.TestCase):
    class Takes:
        """A socket whose every send takes at most |limit| bytes."""

        def __init__(self, limit):
            self.limit = limit
            self.got = bytearray()
            self.widest = 0

        def sendmsg(self, buffers):
            self.widest = max(self.widest, len(buffers))
            before = len(self.got)
            for b in buffers:
                self.got += b[:self.limit - (len(self.got) - before)]
            return len(self.got) - before

    def test_every_byte_goes_once_in_order_however_little_a_send_takes(self):
        pieces = [b"<head>", b"", b"x" * 700, b"", b"</head>"] + \
            [b"<%d/>" % i for i in range(server._IOV_MAX + 5)] + [b"end"]
        # Taking a few bytes, up to a piece's end or one short of it, all.
        for limit in (3, 7, 705, 706, 1 << 30):
            with self.subTest(limit=limit):
                sock = self.Takes(limit)
                server.send_pieces(sock, pieces)
                self.assertEqual(bytes(sock.got), b"".join(pieces))
                self.assertLessEqual(sock.widest, server._IOV_MAX)


class ConnectionsAtOnce(unittest.TestCase):
    """A download connects all its threads at the same moment: the most
    threads (32), the campaign thread, the writer and a sign-in."""

    CONNECTIONS = 35

    def setUp(self):
        self.server = Server()
        self.addCleanup(self.server.stop)
        self.server.control("POST", "/seed", SEED)

    def connect_all(self, deadline_s):
        """Starts CONNECTIONS connections at once; returns them and those
        the kernel completed by the deadline."""
        pending, made = [], []
        for _ in range(self.CONNECTIONS):
            s = socket.socket()
            s.setblocking(False)
            self.addCleanup(s.close)
            s.connect_ex(("127.0.0.1", self.server.port))
            pending.append(s)
        every = list(pending)
        deadline = time.monotonic() + deadline_s
        while pending and time.monotonic() < deadline:
            _, writable, _ = select.select([], pending, [], deadline - time.monotonic())
            for s in writable:
                pending.remove(s)
                if s.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR) == 0:
                    made.append(s)
        return every, made

    def test_every_connection_is_made_before_the_service_takes_any(self):
        # The service held still stands in for an accepting thread that has
        # not come round yet: only the listening queue takes connections.
        os.kill(self.server.proc.pid, signal.SIGSTOP)
        try:
            every, made = self.connect_all(10)
        finally:
            os.kill(self.server.proc.pid, signal.SIGCONT)
        self.assertEqual(len(made), self.CONNECTIONS)
        # And each carries its call once the service goes on.
        xml = envelope("<ns1:getAccountInfo/>")
        for s in every:
            s.settimeout(30)
            conn = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=30)
            conn.sock = s
            self.assertEqual(self.server.post(xml, conn=conn)[0], 200)


class Authorization(ServerTestCase):
    def call(self, **header):
        status, _, body = self.server.post(envelope("<ns1:getAccountInfo/>",
                                                    header_xml(header_values(**header))))
        return status, body

    def fault_code(self, body):
        return ET.fromstring(body).find(
            "soapenv:Body/soapenv:Fault/detail/ns1:fault/ns1:code", NS).text

    def test_who_may_act_on_which_account(self):
        cases = [
            ("own account", {}, "1000"),
            ("client by e-mail", {"clientEmail": "client@example.com"}, "1001"),
            ("client by customer id", {"clientCustomerId": "1002"}, "1002"),
            ("client logs in directly", {"email": "client@example.com", "password": "cpw"},
             "1001"),
            ("valid ticket, no password", {"email": "", "password": "", "loginTicket": "TICKET-1",
                                           "clientCustomerId": "1001"}, "1001"),
            ("wrong password", {"password": "nope"}, "fault 9"),
            ("unknown login", {"email": "nobody@example.com"}, "fault 9"),
            ("not a client", {"clientEmail": "stranger@example.com"}, "fault 17"),
            ("client may not reach the agency",
             {"email": "client@example.com", "password": "cpw", "clientCustomerId": "1000"},
             "fault 17"),
            ("expired ticket", {"email": "", "password": "", "loginTicket": "OLD"}, "fault 65"),
        ]
        for name, header, expected in cases:
            with self.subTest(name):
                status, body = self.call(**header)
                if expected.startswith("fault"):
                    self.assertEqual(status, 500)
                    self.assertEqual("fault " + self.fault_code(body), expected)
                else:
                    self.assertEqual(status, 200, body)
                    self.assertIn(("<ns1:customerId>%s</ns1:customerId>" % expected).encode(),
                                  body)

    def test_seeded_tokens_are_checked(self):
        self.server.control("POST", "/seed", dict(SEED, developer_token="dev"))
        self.assertEqual(self.call()[0], 200)
        status, body = self.call(developerToken="other")
        self.assertEqual(self.fault_code(body), "4")

    def test_client_list_and_account_update(self):
        status, _, body = self.server.post(envelope("<ns1:getClientAccounts/>"))
        root = ET.fromstring(body)
        self.assertEqual([e.text for e in root.iter("{%s}getClientAccountsReturn" % API_NS)],
                         ["client@example.com", "other@example.com"])
        self.server.post(envelope(
            "<ns1:updateAccountInfo><ns1:accountInfo><ns1:descriptiveName>Renamed"
            "</ns1:descriptiveName></ns1:accountInfo></ns1:updateAccountInfo>"))
        info = self.server.control("GET", "/model")["accounts"][0]["info"]
        self.assertEqual(info["descriptiveName"], "Renamed")
        self.assertEqual(info["currencyCode"], "EUR")

    def test_bad_seed_is_refused_and_keeps_the_model(self):
        reply = self.server.control("POST", "/seed", {"accounts": [{"login": "x"}]}, expect=400)
        self.assertIn("customer_id", reply["error"])
        self.assertEqual(len(self.server.control("GET", "/model")["accounts"]), 4)


class Scripts(ServerTestCase):
    XML = envelope("<ns1:getAccountInfo/>")

    def script(self, *entries):
        self.server.control("POST", "/script", list(entries))

    def test_fault_detail_styles(self):
        self.script({"operation": "getAccountInfo", "action": "fault", "code": 65,
                     "message": "expired", "errors": [{"index": 2, "code": 7, "field": "x"}]},
                    {"action": "fault", "code": 87, "detail": "plain"},
                    {"action": "fault", "code": 1, "detail": "none", "faultstring": "boom"})
        status, _, body = self.server.post(self.XML)
        self.assertEqual(status, 500)
        fault = ET.fromstring(body).find("soapenv:Body/soapenv:Fault", NS)
        exc = fault.find("detail/ns1:fault", NS)
        self.assertEqual(exc.find("ns1:code", NS).text, "65")
        self.assertEqual(exc.find("ns1:message", NS).text, "expired")
        self.assertEqual([c.tag.split("}")[1] for c in exc.find("ns1:errors", NS)],
                         ["index", "field", "code", "isExemptable", "detail"])
        _, _, body = self.server.post(self.XML)
        exc = ET.fromstring(body).find("soapenv:Body/soapenv:Fault/detail/fault", NS)
        self.assertEqual(exc.find("code").text, "87")
        _, _, body = self.server.post(self.XML)
        fault = ET.fromstring(body).find("soapenv:Body/soapenv:Fault", NS)
        self.assertIsNone(fault.find("detail"))
        self.assertEqual(fault.find("faultstring").text, "boom")
        self.assertEqual(self.server.post(self.XML)[0], 200)

    def test_times_matching_and_order(self):
        self.script({"operation": "getClientAccounts", "action": "http_status", "status": 502},
                    {"service": "AccountService", "action": "fault", "code": 87, "times": 2},
                    {"action": "raw", "body": "<hello/>", "status": 299})
        self.assertEqual(self.server.post(self.XML)[0], 500)
        self.assertEqual(self.server.post(self.XML)[0], 500)
        status, _, body = self.server.post(self.XML)
        self.assertEqual((status, body), (299, b"<hello/>"))
        self.assertEqual(self.server.post(self.XML)[0], 200)
        self.assertEqual(self.server.post(envelope("<ns1:getClientAccounts/>"))[0], 502)
        outcomes = [r["outcome"] for r in self.requests()]
        self.assertEqual(outcomes, ["scripted fault", "scripted fault", "scripted raw",
                                    "answered", "scripted http_status"])
        self.script({"action": "fault", "code": 3, "times": -1})
        for _ in range(3):
            self.assertEqual(self.server.post(self.XML)[0], 500)
        self.assertEqual(len(self.server.control("GET", "/scripts")), 1)

    def test_invalid_requests_skip_scripts_unless_told(self):
        self.script({"action": "http_status", "status": 503})
        bad = envelope("<ns1:getAccountInfo><ns1:x/></ns1:getAccountInfo>")
        self.assertEqual(self.server.post(bad)[0], 500)
        self.script({"action": "http_status", "status": 504, "validate": False})
        self.assertEqual(self.server.post(bad)[0], 504)
        self.assertEqual(self.server.post(self.XML)[0], 503)

    def test_malformed_and_close(self):
        self.script({"action": "malformed"}, {"action": "close"})
        status, _, body = self.server.post(self.XML)
        self.assertEqual(status, 200)
        with self.assertRaises(ET.ParseError):
            ET.fromstring(body)
        with self.assertRaises((http.client.RemoteDisconnected, ConnectionError)):
            self.server.post(self.XML)
        self.assertEqual(self.requests()[1]["outcome"], "scripted close")

    def test_hold_release_then(self):
        self.script({"action": "hold"}, {"action": "hold", "then": {"action": "fault", "code": 87}})
        results = []
        threads = [threading.Thread(target=lambda: results.append(self.server.post(self.XML)[0]))
                   for _ in range(2)]
        for t in threads:
            t.start()
        self.assertTrue(self.server.control("POST", "/wait_held", {"count": 2})["ok"])
        self.assertEqual(self.server.control("GET", "/held")["held"], 2)
        self.assertEqual(self.server.control("POST", "/release", {"count": 1})["released"], 1)
        self.assertEqual(self.server.control("POST", "/release")["released"], 1)
        for t in threads:
            t.join(10)
        self.assertEqual(sorted(results), [200, 500])
        self.assertEqual(self.server.control("GET", "/held")["held"], 0)

    def test_hold_ends_when_the_client_disconnects(self):
        self.script({"action": "hold"})
        s = socket.create_connection(("127.0.0.1", self.server.port), timeout=10)
        data = self.XML.encode()
        s.sendall(b"POST /api/brovant/v7/AccountService HTTP/1.1\r\nHost: x\r\n"
                  b"Content-Type: text/xml\r\nSOAPAction: \"\"\r\nContent-Length: %d\r\n\r\n%s"
                  % (len(data), data))
        self.assertTrue(self.server.control("POST", "/wait_held", {"count": 1})["ok"])
        s.shutdown(socket.SHUT_RDWR)
        s.close()
        reply = self.server.control("POST", "/wait_held", {"count": 1, "timeout_ms": 0})
        for _ in range(200):
            if self.requests()[0]["outcome"] == "held, client disconnected":
                break
            threading.Event().wait(0.02)
        self.assertEqual(self.requests()[0]["outcome"], "held, client disconnected")
        self.assertEqual(self.server.control("GET", "/held")["held"], 0, reply)

    def test_bad_script_entries_are_refused(self):
        for entry in ({"action": "explode"}, {"action": "fault", "detail": "xml"},
                      {"action": "raw"}, {"action": "fault", "times": 0},
                      {"action": "close", "then": {"action": "close"}},
                      {"action": "raw", "body": "", "content_type": "text/xml\r\nX: y"}):
            with self.subTest(entry):
                self.server.control("POST", "/script", entry, expect=400)
        self.assertEqual(self.server.control("GET", "/scripts"), [])


if __name__ == "__main__":
    unittest.main()


class ReachabilityGet(ServerTestCase):
    def get(self, path="/api/brovant/v7/CriterionService"):
        conn = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=30)
        try:
            conn.request("GET", path)
            r = conn.getresponse()
            return r.status, r.read()
        finally:
            conn.close()

    def test_a_service_path_answers_and_is_recorded(self):
        self.assertEqual(self.get(), (200, b"CriterionService\n"))
        [r] = self.requests()
        self.assertEqual((r["method"], r["service"], r["outcome"]),
                         ("GET", "CriterionService", "answered"))
        self.assertEqual(self.get("/api/brovant/v7/NoSuchService")[0], 404)

    def test_scripts_set_the_status_or_close(self):
        self.server.control("POST", "/script", [
            {"service": "CriterionService", "operation": "GET", "action": "http_status",
             "status": 503},
            {"operation": "GET", "action": "close"}])
        self.assertEqual(self.get()[0], 503)
        with self.assertRaises((http.client.HTTPException, ConnectionError)):
            self.get()
        self.assertEqual(self.get()[0], 200)


class ClientsByLogin(ServerTestCase):
    def test_clients_may_be_named_by_login(self):
        self.server.control("POST", "/seed", {"accounts": [
            {"customer_id": 1, "login": "m@example.com", "password": "p",
             "clients": ["c@example.com", 3]},
            {"customer_id": 2, "login": "c@example.com"},
            {"customer_id": 3, "login": "1234567890"}]})
        self.assertEqual(self.server.control("GET", "/model")["accounts"][0]["clients"], [2, 3])
        reply = self.server.control("POST", "/seed", {"accounts": [
            {"customer_id": 1, "login": "m@example.com", "clients": ["nobody@example.com"]}]},
            expect=400)
        self.assertIn("nobody@example.com", reply["error"])
