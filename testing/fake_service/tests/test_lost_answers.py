"""Calls the service applies but never answers (closed, or held until the
client gives up), scripted handling time, and the duplicates query that
shows whether a client added an item twice."""

import copy
import http.client
import socket
import threading
import unittest
import xml.etree.ElementTree as ET

from tests.support import API_NS, SEED, SOAP_ENV, Server, envelope

NS = {"soapenv": SOAP_ENV, "ns1": API_NS}


def add_keywords(*texts, ad_group=10):
    items = "".join(
        '<ns1:newCriteria xsi:type="ns1:Keyword"><ns1:adGroupId>%d</ns1:adGroupId>'
        "<ns1:id>0</ns1:id><ns1:text>%s</ns1:text><ns1:type>Broad</ns1:type>"
        "</ns1:newCriteria>" % (ad_group, t) for t in texts)
    return envelope("<ns1:addCriteria>%s</ns1:addCriteria>" % items).encode()


def raw_post(port, xml, service="CriterionService"):
    """Sends a request on a socket of its own and returns the socket."""
    s = socket.create_connection(("127.0.0.1", port), timeout=30)
    s.sendall(b"POST /api/brovant/v7/%s HTTP/1.1\r\nHost: x\r\nContent-Type: text/xml\r\n"
              b"SOAPAction: \"\"\r\nContent-Length: %d\r\n\r\n%s"
              % (service.encode(), len(xml), xml))
    return s


def read_all(s):
    data = b""
    while True:
        chunk = s.recv(65536)
        if not chunk:
            return data
        data += chunk
        if b"</soapenv:Envelope>" in data:
            return data


class LostAnswers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = Server()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def setUp(self):
        seed = copy.deepcopy(SEED)
        seed["next_id"] = 9000
        seed["accounts"][0]["criteria"] = [
            {"xsi:type": "Keyword", "adGroupId": 10, "id": 501, "text": "shoes", "type": "Broad"}]
        self.server.control("POST", "/reset")
        self.server.control("POST", "/seed", seed)

    def script(self, *entries):
        self.server.control("POST", "/script", list(entries))

    def texts(self):
        account = self.server.control("GET", "/model")["accounts"][0]
        return sorted(c.get("text") for c in account.get("criteria", []))

    def outcome(self, index=0):
        return self.server.control("GET", "/requests")[index]["outcome"]

    def wait_outcome(self, prefix, index=0):
        for _ in range(500):
            if (self.outcome(index) or "").startswith(prefix):
                break
            threading.Event().wait(0.02)
        return self.outcome(index)

    def test_apply_then_close_applies_and_sends_nothing(self):
        self.script({"operation": "addCriteria", "action": "apply_then_close"})
        with self.assertRaises((http.client.RemoteDisconnected, ConnectionError)):
            self.server.post(add_keywords("red"), "CriterionService")
        self.assertEqual(self.texts(), ["red", "shoes"])
        self.assertEqual(self.outcome(), "applied (answered), closed")

    def test_a_short_answer_applies_every_item_and_returns_fewer(self):
        for records, returned in ((None, [9000, 9001]), (0, [])):
            with self.subTest(records=records):
                self.setUp()
                entry = {"operation": "addCriteria", "action": "apply_short_answer"}
                if records is not None:
                    entry["records"] = records
                self.script(entry)
                status, _, body = self.server.post(add_keywords("red", "blue", "green"),
                                                   "CriterionService")
                self.assertEqual(status, 200)
                ids = [int(e.text) for e in ET.fromstring(body).findall(
                    "soapenv:Body/ns1:addCriteriaResponse/ns1:addCriteriaReturn/ns1:id", NS)]
                self.assertEqual(ids, returned)
                self.assertEqual(self.texts(), ["blue", "green", "red", "shoes"])
                self.assertEqual(self.outcome(), "applied (answered), short answer")
        with self.assertRaises(Exception):
            self.script({"operation": "addCriteria", "action": "apply_short_answer",
                         "records": -2})

    def test_a_refused_call_is_closed_unapplied(self):
        self.server.control("POST", "/seed", dict(copy.deepcopy(SEED), accounts=[dict(
            SEED["accounts"][0], upload_refusals=[{"operation": "addCriteria", "index": 0,
                                                   "code": 6}])]))
        self.script({"operation": "addCriteria", "action": "apply_then_close"})
        with self.assertRaises((http.client.RemoteDisconnected, ConnectionError)):
            self.server.post(add_keywords("red"), "CriterionService")
        self.assertEqual(self.texts(), [])
        self.assertEqual(self.outcome(), "applied (fault 122), closed")

    def test_apply_then_hold_applies_before_the_answer_is_released(self):
        self.script({"operation": "addCriteria", "action": "apply_then_hold"})
        s = raw_post(self.server.port, add_keywords("red"))
        try:
            self.assertTrue(self.server.control("POST", "/wait_held", {"count": 1})["ok"])
            # Applied while the answer waits.
            self.assertEqual(self.texts(), ["red", "shoes"])
            self.assertEqual(self.server.control("POST", "/release")["released"], 1)
            root = ET.fromstring(read_all(s).split(b"\r\n\r\n", 1)[1])
        finally:
            s.close()
        ids = [int(e.text) for e in root.findall(
            "soapenv:Body/ns1:addCriteriaResponse/ns1:addCriteriaReturn/ns1:id", NS)]
        self.assertEqual(ids, [9000])
        self.assertEqual(self.outcome(), "applied (answered), held, released")

    def test_apply_then_hold_keeps_the_change_when_the_client_gives_up(self):
        self.script({"operation": "addCriteria", "action": "apply_then_hold"})
        s = raw_post(self.server.port, add_keywords("red"))
        self.assertTrue(self.server.control("POST", "/wait_held", {"count": 1})["ok"])
        s.shutdown(socket.SHUT_RDWR)
        s.close()
        self.assertEqual(self.wait_outcome("applied (answered), held, client"),
                         "applied (answered), held, client disconnected")
        self.assertEqual(self.server.control("GET", "/held")["held"], 0)
        self.assertEqual(self.texts(), ["red", "shoes"])

    def test_a_reset_drops_an_applied_held_call(self):
        self.script({"operation": "addCriteria", "action": "apply_then_hold"})
        s = raw_post(self.server.port, add_keywords("red"))
        try:
            self.assertTrue(self.server.control("POST", "/wait_held", {"count": 1})["ok"])
            self.server.control("POST", "/reset")
            self.assertEqual(read_all(s), b"")
        finally:
            s.close()
        self.assertEqual(self.server.control("GET", "/held")["held"], 0)

    def test_a_delay_counts_in_the_calls_handling_time_then_answers(self):
        self.script({"operation": "addCriteria", "action": "delay", "ms": 150},
                    {"operation": "addCriteria", "action": "delay", "ms": 0,
                     "then": {"action": "fault", "code": 87}})
        status, _, _ = self.server.post(add_keywords("red"), "CriterionService")
        self.assertEqual(status, 200)
        status, _, _ = self.server.post(add_keywords("blue"), "CriterionService")
        self.assertEqual(status, 500)
        first, second = self.server.control("GET", "/requests")
        self.assertGreaterEqual(first["handling_seconds"], 0.15)
        self.assertEqual((first["outcome"], second["outcome"]), ("answered", "scripted fault"))
        self.assertGreater(second["handling_seconds"], 0)
        self.assertEqual(self.texts(), ["red", "shoes"])

    def test_bad_delays_are_refused(self):
        for entry in ({"action": "delay"}, {"action": "delay", "ms": -1},
                      {"action": "delay", "ms": "5"}, {"action": "delay", "ms": True},
                      {"action": "apply_then_close", "then": {"action": "close"}}):
            with self.subTest(entry):
                self.server.control("POST", "/script", entry, expect=400)
        self.assertEqual(self.server.control("GET", "/scripts"), [])


class DuplicatesQuery(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = Server()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def setUp(self):
        self.server.control("POST", "/reset")

    def seed(self, **collections):
        seed = copy.deepcopy(SEED)
        seed["next_id"] = 9000
        seed["accounts"][0].update(collections)
        self.server.control("POST", "/seed", seed)

    def groups(self):
        found = self.server.control("GET", "/duplicates")
        return {(customer, kind, tuple(g["ids"])) for customer, kinds in found.items()
                for kind, groups in kinds.items() for g in groups}

    def test_only_items_of_one_parent_with_one_identity_are_duplicates(self):
        def kw(i, text, ad_group=10, kind="Broad", negative=None, status=None):
            k = {"xsi:type": "Keyword", "adGroupId": ad_group, "id": i, "text": text,
                 "type": kind}
            if negative is not None:
                k["negative"] = negative
            if status:
                k["status"] = status
            return k

        def ad(i, headline, ad_group=10, status="Enabled"):
            return {"adGroupId": ad_group, "id": i, "headline": headline, "description1": "d",
                    "description2": "d", "displayUrl": "a.example",
                    "destinationUrl": "http://a.example/", "status": status}

        self.seed(
            campaigns=[{"id": 1, "name": "c"}, {"id": 2, "name": "c"},
                       {"id": 3, "name": "c", "status": "Deleted"}, {"id": 4, "name": "d"}],
            ad_groups=[{"campaignId": 1, "id": 10, "name": "g"},
                       {"campaignId": 2, "id": 11, "name": "g"},
                       {"campaignId": 1, "id": 12, "name": "g"}],
            creatives=[ad(20, "h"), ad(21, "h"), ad(22, "h", status="Disabled"),
                       ad(23, "h", ad_group=11), ad(24, "other")],
            criteria=[kw(501, "red"), kw(502, "red"), kw(503, "red", negative=False),
                      kw(504, "red", kind="Exact"), kw(505, "red", negative=True),
                      kw(506, "red", ad_group=11), kw(507, "Red"),
                      kw(508, "red", status="Deleted"), kw(509, "blue", status="Disabled"),
                      kw(510, "blue", status="Disabled"),
                      {"xsi:type": "Website", "adGroupId": 10, "id": 601, "url": "a.example"},
                      {"xsi:type": "Website", "adGroupId": 10, "id": 602, "url": "a.example"},
                      {"xsi:type": "Website", "adGroupId": 11, "id": 603, "url": "a.example"}])
        self.assertEqual(self.groups(), {
            ("1000", "campaigns", (1, 2)),
            ("1000", "ad_groups", (10, 12)),
            ("1000", "creatives", (20, 21)),
            ("1000", "criteria", (501, 502, 503)),
            # A disabled keyword still stands on the service.
            ("1000", "criteria", (509, 510)),
            ("1000", "criteria", (601, 602))})

    def test_an_add_resent_after_a_lost_answer_shows(self):
        self.seed()
        self.assertEqual(self.server.control("GET", "/duplicates"), {})
        self.server.control("POST", "/script",
                            {"operation": "addCriteria", "action": "apply_then_close"})
        with self.assertRaises((http.client.RemoteDisconnected, ConnectionError)):
            self.server.post(add_keywords("red"), "CriterionService")
        self.assertEqual(self.groups(), set())
        self.assertEqual(self.server.post(add_keywords("red"), "CriterionService")[0], 200)
        self.assertEqual(self.groups(), {("1000", "criteria", (9000, 9001))})


if __name__ == "__main__":
    unittest.main()
