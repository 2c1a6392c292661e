"""Accounts seeded by shape, written-once answers, statistics per id, the
server clock, the change log with another user's changes, and script
entries that pick their call by its request fields or by skipping calls."""

import gzip
import http.client
import re
import unittest
import xml.etree.ElementTree as ET

from tests.support import API_NS, SOAP_ENV, Server, envelope, header_values, header_xml

NS = {"soapenv": SOAP_ENV, "ns1": API_NS}
DUMMY = "<ns1:dummy>0</ns1:dummy>"
XSI_TYPE = "{http://www.w3.org/2001/XMLSchema-instance}type"
SHAPE = {"customer_id": 3000, "login": "shape@example.com", "password": "pw",
         "campaigns": 3, "ended_campaigns": 1, "ad_groups": 2, "keywords": 3, "websites": 1,
         "text_ads": 2, "image_ads": 1, "negatives": 2}


def header():
    return header_xml(header_values(email="shape@example.com", password="pw"))


def ids_xml(name, ids):
    return "".join("<ns1:%s>%d</ns1:%s>" % (name, i, name) for i in ids)


class ShapeTestCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = Server()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def setUp(self):
        self.server.control("POST", "/reset")
        self.ids = self.server.control("POST", "/seed_shape", SHAPE)["ids"]

    def call(self, service, operation, inner="", expect=200):
        status, headers, body = self.server.post(
            envelope("<ns1:%s>%s</ns1:%s>" % (operation, inner, operation), header()), service)
        self.assertEqual(status, expect, body)
        return ET.fromstring(body), headers

    def returns(self, service, operation, inner=""):
        root, _ = self.call(service, operation, inner)
        return root.findall("soapenv:Body/ns1:%sResponse/ns1:%sReturn" % (operation, operation),
                            NS)

    def campaign_ids(self):
        return [int(c.find("ns1:id", NS).text)
                for c in self.returns("CampaignService", "getAllBrovantCampaigns", DUMMY)]

    def ad_group_ids(self, campaign_id):
        return [int(g.find("ns1:id", NS).text)
                for g in self.returns("AdGroupService", "getAllAdGroups",
                                      "<ns1:campaignID>%d</ns1:campaignID>" % campaign_id)]

    def criteria(self, ad_group_ids):
        return self.returns("CriterionService", "getAllCriteriaList",
                            ids_xml("adGroupIds", ad_group_ids))


class SeedByShape(ShapeTestCase):
    def test_every_level_has_its_counts_in_service_order(self):
        campaigns = self.returns("CampaignService", "getAllBrovantCampaigns", DUMMY)
        self.assertEqual([c.find("ns1:status", NS).text for c in campaigns],
                         ["Active", "Active", "Ended"])
        groups = self.ad_group_ids(self.campaign_ids()[1])
        self.assertEqual(len(groups), 2)
        criteria = self.criteria(groups)
        self.assertEqual([(c.get(XSI_TYPE), int(c.find("ns1:adGroupId", NS).text))
                          for c in criteria],
                         [("ns1:Keyword", groups[0])] * 3 + [("ns1:Website", groups[0])] +
                         [("ns1:Keyword", groups[1])] * 3 + [("ns1:Website", groups[1])])
        self.assertEqual(criteria[0].find("ns1:text", NS).text, "kw 2-1-1")
        creatives = self.returns("CreativeService", "getAllCreativesList",
                                 ids_xml("adGroupIds", groups[:1]))
        self.assertEqual([c.find("ns1:image", NS) is not None for c in creatives],
                         [False, False, True])
        negatives = self.returns("CriterionService", "getCampaignNegativeCriteria",
                                 "<ns1:campaignId>%d</ns1:campaignId>" % self.campaign_ids()[0])
        self.assertEqual([n.find("ns1:negative", NS).text for n in negatives], ["true", "true"])

    def test_criterion_ids_pass_two_to_the_31_and_the_others_do_not(self):
        for level in ("campaigns", "ad_groups", "text_ads", "image_ads"):
            self.assertLess(self.ids[level][1], 2 ** 31, level)
        for level in ("keywords", "websites", "negatives"):
            self.assertGreater(self.ids[level][0], 2 ** 31, level)
        groups = self.ad_group_ids(self.campaign_ids()[0])
        ids = [int(c.find("ns1:id", NS).text) for c in self.criteria(groups)]
        self.assertEqual(len(set(ids)), len(ids))
        self.assertTrue(all(i > 2 ** 31 for i in ids))

    def test_items_added_later_keep_their_kinds_id_ranges(self):
        campaign = self.campaign_ids()[0]
        groups = self.ad_group_ids(campaign)
        self.server.control("POST", "/mutate", {"customer_id": 3000, "changes": [
            {"kind": "ad_group", "op": "add", "item": {"campaignId": campaign, "name": "new"}},
            {"kind": "criterion", "op": "add",
             "item": {"xsi:type": "Keyword", "adGroupId": groups[0], "text": "new"}}]})
        root, _ = self.call("CriterionService", "addCriteria",
                            '<ns1:newCriteria xsi:type="ns1:Keyword"><ns1:adGroupId>%d'
                            "</ns1:adGroupId><ns1:id>0</ns1:id><ns1:text>added</ns1:text>"
                            "<ns1:type>Broad</ns1:type></ns1:newCriteria>" % groups[0])
        added = int(root.find("soapenv:Body/ns1:addCriteriaResponse/ns1:addCriteriaReturn/"
                              "ns1:id", NS).text)
        new_group = max(self.ad_group_ids(campaign))
        self.assertGreater(new_group, self.ids["image_ads"][1])
        self.assertLess(new_group, 2 ** 31)
        ids = sorted(int(c.find("ns1:id", NS).text) for c in self.criteria(groups[:1]))
        top = max(self.ids[level][1] for level in ("keywords", "websites", "negatives"))
        self.assertEqual(ids[-2:], [top + 1, top + 2])
        self.assertEqual(added, top + 2)

    def test_campaigns_carry_network_language_and_country_targets(self):
        [account] = [a for a in self.server.control("GET", "/model")["accounts"]
                     if a["customer_id"] == 3000]
        for campaign in account["campaigns"]:
            self.assertTrue(campaign["networkTargeting"]["networkTypes"])
            self.assertTrue(campaign["languageTargeting"]["languages"])
            self.assertTrue(campaign["geoTargeting"]["countries"])

    def test_bad_shapes_are_refused_and_change_nothing(self):
        for shape in ({"campaigns": -1}, {"campaigns": 2, "ended_campaigns": 3},
                      {"campaigns": 2, "ad_groups": 2, "first_id": 2 ** 31 - 3},
                      {"keywords": "many"}):
            reply = self.server.control("POST", "/seed_shape", dict(SHAPE, **shape), expect=400)
            self.assertIn("error", reply)
        self.assertEqual(len(self.campaign_ids()), 3)

    def test_each_id_has_statistics_of_its_own(self):
        groups = self.ad_group_ids(self.campaign_ids()[0])
        ids = [int(c.find("ns1:id", NS).text) for c in self.criteria(groups[:1])][:2]
        rows = self.returns("CriterionService", "getCriterionStats",
                            "<ns1:adGroupId>%d</ns1:adGroupId>%s<ns1:startDay>2024-01-01"
                            "</ns1:startDay><ns1:endDay>2024-01-31</ns1:endDay>"
                            "<ns1:inPST>false</ns1:inPST>" % (groups[0], ids_xml("criterionIds", ids)))
        self.assertEqual([int(r.find("ns1:id", NS).text) for r in rows], ids)
        figures = [(r.find("ns1:clicks", NS).text, r.find("ns1:impressions", NS).text)
                   for r in rows]
        self.assertNotEqual(figures[0], figures[1])
        again = self.returns("CriterionService", "getCriterionStats",
                             "<ns1:adGroupId>%d</ns1:adGroupId>%s<ns1:startDay>2024-01-01"
                             "</ns1:startDay><ns1:endDay>2024-01-31</ns1:endDay>"
                             "<ns1:inPST>false</ns1:inPST>" % (groups[0],
                                                               ids_xml("criterionIds", ids[:1])))
        self.assertEqual(ET.tostring(again[0]), ET.tostring(rows[0]))


class WrittenOnce(ShapeTestCase):
    def test_an_answer_is_written_once_until_the_account_changes(self):
        groups = self.ad_group_ids(self.campaign_ids()[0])
        first = [ET.tostring(c) for c in self.criteria(groups)]
        before = self.server.control("GET", "/render_stats")
        self.assertEqual([ET.tostring(c) for c in self.criteria(groups)], first)
        after = self.server.control("GET", "/render_stats")
        self.assertEqual(after["rendered"], before["rendered"])
        self.assertEqual(after["reused"], before["reused"] + len(groups))

        # A change through the service shows in the next answer.
        keyword_id = int(self.criteria(groups[:1])[0].find("ns1:id", NS).text)
        self.call("CriterionService", "updateCriteria",
                  '<ns1:Criteria xsi:type="ns1:Keyword"><ns1:adGroupId>%d</ns1:adGroupId>'
                  "<ns1:id>%d</ns1:id><ns1:text>changed</ns1:text></ns1:Criteria>"
                  % (groups[0], keyword_id))
        self.assertEqual(self.criteria(groups[:1])[0].find("ns1:text", NS).text, "changed")
        # And one by another user.
        self.server.control("POST", "/mutate", {"customer_id": 3000, "changes": [
            {"kind": "criterion", "op": "update", "adGroupId": groups[0], "id": keyword_id,
             "set": {"text": "theirs"}}]})
        self.assertEqual(self.criteria(groups[:1])[0].find("ns1:text", NS).text, "theirs")


    def test_a_campaigns_ad_groups_follow_the_accounts_changes(self):
        first, second = self.campaign_ids()[:2]
        before = self.ad_group_ids(first)
        self.assertEqual(len(before), 2)
        root, _ = self.call("AdGroupService", "addAdGroup",
                            "<ns1:campaignID>%d</ns1:campaignID><ns1:newData>"
                            "<ns1:campaignId>%d</ns1:campaignId><ns1:id>0</ns1:id>"
                            "<ns1:name>added</ns1:name></ns1:newData>" % (first, first))
        added = int(root.find("soapenv:Body/ns1:addAdGroupResponse/ns1:addAdGroupReturn/"
                              "ns1:id", NS).text)
        self.assertEqual(self.ad_group_ids(first), before + [added])
        self.server.control("POST", "/mutate", {"customer_id": 3000, "changes": [
            {"kind": "ad_group", "op": "add", "item": {"campaignId": second, "name": "theirs"}}]})
        self.assertEqual(self.ad_group_ids(first), before + [added])
        self.assertEqual(len(self.ad_group_ids(second)), 3)
        self.assertEqual(self.ad_group_ids(10 ** 9), [])

    def answer(self, xml, service, gzipped=False):
        """The body of one call, then a second call on the same connection,
        which fails if the first answer's Content-Length was not its length."""
        conn = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=30)
        headers = {"Accept-Encoding": "gzip"} if gzipped else {}
        status, got, body = self.server.post(xml, service, headers, conn=conn)
        self.assertEqual(status, 200, body[:300])
        self.assertEqual(int(got["content-length"]), len(body))
        self.assertEqual(self.server.post(envelope("<ns1:getAccountInfo/>", header()),
                                          "AccountService", conn=conn)[0], 200)
        conn.close()
        if gzipped:
            self.assertEqual(got["content-encoding"], "gzip")
            body = gzip.decompress(body)
        # The request number is the one thing that differs between calls.
        return re.sub(rb"fake-[0-9]+", b"fake-N", body)

    def test_an_answer_of_parts_reads_as_the_one_written_item_by_item(self):
        self.server.control("POST", "/seed_shape", dict(
            SHAPE, campaigns=1, ended_campaigns=0, ad_groups=6, keywords=400))
        groups = self.ad_group_ids(self.campaign_ids()[0])
        xml = envelope("<ns1:getAllCriteriaList>%s</ns1:getAllCriteriaList>"
                       % ids_xml("adGroupIds", groups[1:]), header())
        # Text beyond ASCII in a part; two ad groups' parts written before,
        # three with this answer.
        keyword = int(self.criteria(groups[1:2])[0].find("ns1:id", NS).text)
        self.server.control("POST", "/mutate", {"customer_id": 3000, "changes": [
            {"kind": "criterion", "op": "update", "adGroupId": groups[1], "id": keyword,
             "set": {"text": "caf\u00e9 \u00fcber"}}]})
        self.criteria(groups[1:3])
        before = self.server.control("GET", "/render_stats")
        parts = self.answer(xml, "CriterionService")
        after = self.server.control("GET", "/render_stats")
        self.assertEqual((after["rendered"] - before["rendered"],
                          after["reused"] - before["reused"]), (3, 2))
        self.server.control("POST", "/options", {"gzip_responses": True})
        gzipped = self.answer(xml, "CriterionService", gzipped=True)
        self.server.control("POST", "/options", {"gzip_responses": False})

        # A keyword added to the first ad group lies apart from its others:
        # answers are then written item by item.
        self.server.control("POST", "/mutate", {"customer_id": 3000, "changes": [
            {"kind": "criterion", "op": "add",
             "item": {"xsi:type": "Keyword", "adGroupId": groups[0], "text": "apart"}}]})
        written = self.answer(xml, "CriterionService")
        self.assertEqual(self.server.control("GET", "/render_stats")["rendered"],
                         after["rendered"])
        self.assertEqual(len(ET.fromstring(written).findall(
            "soapenv:Body/ns1:getAllCriteriaListResponse/ns1:getAllCriteriaListReturn", NS)),
            5 * 401)
        self.assertIn("caf\u00e9 \u00fcber".encode("utf-8"), written)
        self.assertEqual(parts, written)
        self.assertEqual(gzipped, written)


class ClockAndChangeLog(ShapeTestCase):
    def since(self, text):
        return self.returns("CampaignService", "getAllChangedBrovantCampaigns",
                            "<ns1:since>%s</ns1:since>" % text)

    def test_date_header_follows_the_settable_clock(self):
        self.server.control("POST", "/date", {"clock": 1700000000, "rate": 0})
        _, headers = self.call("CampaignService", "getAllBrovantCampaigns", DUMMY)
        self.assertEqual(headers["date"], "Tue, 14 Nov 2023 22:13:20 GMT")
        self.server.control("POST", "/date", {"advance": 60})
        _, headers = self.call("CampaignService", "getAllBrovantCampaigns", DUMMY)
        self.assertEqual(headers["date"], "Tue, 14 Nov 2023 22:14:20 GMT")
        for bad in ({"clock": -5}, {"clock": "noon"}, {"advance": -1},
                    {"clock": 1, "rate": "fast"}):
            self.server.control("POST", "/date", bad, expect=400)

    def test_changes_since_a_time_come_from_the_log(self):
        self.server.control("POST", "/date", {"clock": 1700000000, "rate": 0})
        campaign = self.campaign_ids()[0]
        groups = self.ad_group_ids(campaign)
        keywords = [int(c.find("ns1:id", NS).text) for c in self.criteria(groups[:1])][:2]
        self.server.control("POST", "/date", {"advance": 100})
        self.call("AdGroupService", "updateAdGroup",
                  "<ns1:changedData><ns1:campaignId>%d</ns1:campaignId><ns1:id>%d</ns1:id>"
                  "<ns1:name>renamed</ns1:name></ns1:changedData>" % (campaign, groups[1]))
        self.server.control("POST", "/mutate", {"customer_id": 3000, "changes": [
            {"kind": "criterion", "op": "update", "adGroupId": groups[0], "id": keywords[0],
             "set": {"maxCpc": 2000000}},
            {"kind": "criterion", "op": "remove", "adGroupId": groups[0], "id": keywords[1]},
            {"kind": "negatives", "op": "set", "campaignId": campaign, "criteria": []}]})
        log = self.server.control("GET", "/changes")
        self.assertEqual([(e["by"], e["at"]) for e in log],
                         [("client", 1700000100)] + [("another user", 1700000100)] * 3)

        [report] = self.since("2023-11-14T22:14:00Z")
        self.assertEqual(int(report.find("ns1:campaignId", NS).text), campaign)
        self.assertEqual(report.find("ns1:campaignChanged", NS).text, "true")
        by_group = {int(g.find("ns1:adGroupId", NS).text): g
                    for g in report.findall("ns1:changedAdGroups", NS)}
        self.assertEqual(by_group[groups[1]].find("ns1:adGroupChanged", NS).text, "true")
        changed = by_group[groups[0]]
        self.assertEqual(changed.find("ns1:adGroupChanged", NS).text, "false")
        [criterion] = changed.findall("ns1:changedCriteria", NS)
        self.assertEqual(int(criterion.find("ns1:id", NS).text), keywords[0])
        self.assertEqual(criterion.find("ns1:maxCpc", NS).text, "2000000")
        self.assertEqual([int(d.text) for d in changed.findall("ns1:deletedCriteria", NS)],
                         [keywords[1]])
        # Nothing since after the changes; reads are never logged.
        self.assertEqual(self.since("2023-11-14T22:15:01Z"), [])
        self.assertEqual(len(self.server.control("GET", "/changes")), 4)

    def test_a_refused_mutation_changes_nothing(self):
        campaign = self.campaign_ids()[0]
        groups = self.ad_group_ids(campaign)
        keyword = int(self.criteria(groups[:1])[0].find("ns1:id", NS).text)
        reply = self.server.control("POST", "/mutate", {"customer_id": 3000, "changes": [
            {"kind": "criterion", "op": "update", "adGroupId": groups[0], "id": keyword,
             "set": {"text": "lost"}},
            {"kind": "criterion", "op": "remove", "adGroupId": groups[0], "id": 1}]},
            expect=400)
        self.assertIn("no criterion", reply["error"])
        self.assertNotEqual(self.criteria(groups[:1])[0].find("ns1:text", NS).text, "lost")
        self.assertEqual(self.server.control("GET", "/changes"), [])


class LookupsById(ShapeTestCase):
    """Items are found by id without a scan; the answers are those of the
    scan: the first item of the id, and none once it is removed, whatever
    was removed, added or changed before it in the same request or in an
    earlier call."""

    def keywords(self, group):
        """(id, text) of the ad group's keywords, in the service's order."""
        return [(int(c.find("ns1:id", NS).text), c.find("ns1:text", NS).text)
                for c in self.criteria([group]) if c.get(XSI_TYPE) == "ns1:Keyword"]

    def update_criteria(self, group, keyword_id, text):
        return self.server.post(envelope(
            '<ns1:updateCriteria><ns1:Criteria xsi:type="ns1:Keyword">'
            "<ns1:adGroupId>%d</ns1:adGroupId><ns1:id>%d</ns1:id><ns1:text>%s</ns1:text>"
            "</ns1:Criteria></ns1:updateCriteria>" % (group, keyword_id, text), header()),
            "CriterionService")

    def test_a_request_finds_ids_after_its_own_removals_and_adds(self):
        groups = self.ad_group_ids(self.campaign_ids()[0])
        (first, _), (second, _), (third, _) = self.keywords(groups[0])
        # Each change after a removal finds the item that moved up; an add
        # under an id the request removed is found again, at the end.
        self.server.control("POST", "/mutate", {"customer_id": 3000, "changes": [
            {"kind": "criterion", "op": "remove", "adGroupId": groups[0], "id": first},
            {"kind": "criterion", "op": "update", "adGroupId": groups[0], "id": third,
             "set": {"text": "third"}},
            {"kind": "criterion", "op": "remove", "adGroupId": groups[0], "id": second},
            {"kind": "criterion", "op": "add", "item": {
                "xsi:type": "Keyword", "adGroupId": groups[0], "id": first, "text": "again"}},
            {"kind": "criterion", "op": "update", "adGroupId": groups[0], "id": first,
             "set": {"text": "again, changed"}},
            {"kind": "criterion", "op": "update", "adGroupId": groups[0], "id": third,
             "set": {"maxCpc": 3000000}}]})
        self.assertEqual(self.keywords(groups[0]), [(third, "third"), (first, "again, changed")])
        # The other ad group's keywords are untouched.
        self.assertEqual(len(self.criteria(groups[1:2])), 4)

    def test_an_update_of_a_removed_id_is_refused_and_changes_nothing(self):
        groups = self.ad_group_ids(self.campaign_ids()[0])
        before = self.keywords(groups[0])
        first = before[0][0]
        reply = self.server.control("POST", "/mutate", {"customer_id": 3000, "changes": [
            {"kind": "criterion", "op": "remove", "adGroupId": groups[0], "id": first},
            {"kind": "criterion", "op": "update", "adGroupId": groups[0], "id": first,
             "set": {"text": "lost"}}]}, expect=400)
        self.assertIn("no criterion %d" % first, reply["error"])
        self.assertEqual(self.keywords(groups[0]), before)
        # The same id under another ad group names nothing either.
        self.server.control("POST", "/mutate", {"customer_id": 3000, "changes": [
            {"kind": "criterion", "op": "update", "adGroupId": groups[1], "id": first,
             "set": {"text": "lost"}}]}, expect=400)

    def test_the_first_item_of_an_id_is_the_one_found(self):
        groups = self.ad_group_ids(self.campaign_ids()[0])
        first = self.keywords(groups[0])[0][0]
        # Another item under the same id, later in the list.
        self.server.control("POST", "/mutate", {"customer_id": 3000, "changes": [
            {"kind": "criterion", "op": "add", "item": {
                "xsi:type": "Keyword", "adGroupId": groups[0], "id": first, "text": "twin"}},
            {"kind": "criterion", "op": "update", "adGroupId": groups[0], "id": first,
             "set": {"text": "first"}}]})
        self.assertEqual([t for i, t in self.keywords(groups[0]) if i == first],
                         ["first", "twin"])
        # Once the first is gone, the twin is the one found.
        self.server.control("POST", "/mutate", {"customer_id": 3000, "changes": [
            {"kind": "criterion", "op": "remove", "adGroupId": groups[0], "id": first},
            {"kind": "criterion", "op": "update", "adGroupId": groups[0], "id": first,
             "set": {"text": "twin, changed"}}]})
        self.assertEqual([t for i, t in self.keywords(groups[0]) if i == first],
                         ["twin, changed"])

    def test_the_services_calls_find_ids_after_removals(self):
        groups = self.ad_group_ids(self.campaign_ids()[0])
        (first, _), (second, _), (third, _) = self.keywords(groups[0])
        # Read once, so that the positions of the ids are known before the
        # removals move them.
        self.assertEqual(self.update_criteria(groups[0], third, "before")[0], 200)
        self.call("CriterionService", "removeCriteria",
                  "<ns1:adGroupId>%d</ns1:adGroupId>%s"
                  % (groups[0], ids_xml("criterionIds", [first])))
        self.server.control("POST", "/mutate", {"customer_id": 3000, "changes": [
            {"kind": "criterion", "op": "remove", "adGroupId": groups[0], "id": second}]})
        status, _, body = self.update_criteria(groups[0], third, "after")
        self.assertEqual(status, 200, body)
        for gone in (first, second):
            status, _, body = self.update_criteria(groups[0], gone, "lost")
            self.assertEqual(status, 500)
            self.assertIn(b"No criterion %d in ad group %d." % (gone, groups[0]), body)
        # Nor under another ad group.
        self.assertEqual(self.update_criteria(groups[1], third, "lost")[0], 500)
        found = self.returns("CriterionService", "getCriteria",
                             "<ns1:adGroupId>%d</ns1:adGroupId>%s"
                             % (groups[0], ids_xml("criterionIds", [first, third, second])))
        self.assertEqual([(int(c.find("ns1:id", NS).text), c.find("ns1:text", NS).text)
                          for c in found], [(third, "after")])


class PickedScripts(ShapeTestCase):
    def test_a_script_picks_the_batch_that_holds_an_ad_group(self):
        groups = self.ad_group_ids(self.campaign_ids()[0])
        self.server.control("POST", "/script", {
            "service": "CriterionService", "operation": "getAllCriteriaList",
            "match": {"adGroupIds": groups[1]}, "action": "fault", "code": 108})
        self.assertEqual(len(self.criteria(groups[:1])), 4)
        root, _ = self.call("CriterionService", "getAllCriteriaList",
                            ids_xml("adGroupIds", groups), expect=500)
        self.assertEqual(root.find(".//ns1:code", NS).text, "108")
        self.assertEqual(len(self.criteria(groups)), 8)

    def test_skip_lets_calls_through_before_acting(self):
        self.server.control("POST", "/script", {
            "service": "CampaignService", "operation": "*", "skip": 2,
            "action": "fault", "code": 87})
        self.campaign_ids()
        self.campaign_ids()
        self.call("CampaignService", "getAllBrovantCampaigns", DUMMY, expect=500)
        self.assertEqual(len(self.campaign_ids()), 3)
        for bad in ({"skip": -1}, {"match": [1]}):
            self.server.control("POST", "/script", dict({"action": "close"}, **bad), expect=400)

    def test_body_recording_can_be_turned_off(self):
        self.server.control("POST", "/options", {"record_bodies": False})
        self.campaign_ids()
        self.server.control("POST", "/options", {"record_bodies": True})
        self.campaign_ids()
        records = self.server.control("GET", "/requests")
        self.assertEqual([r["xml"] == "" for r in records], [True, False])
        self.assertEqual([r["operation"] for r in records], ["getAllBrovantCampaigns"] * 2)


if __name__ == "__main__":
    unittest.main()
