"""The upload's mutate calls: applied whole or not at all, refused items
reported together in fault 122, one ApiError each at its request position
(scripted refusals, policy findings with exemptions, unknown ids)."""

import copy
import unittest
import xml.etree.ElementTree as ET

from tests.support import API_NS, SEED, SOAP_ENV, Server, envelope

NS = {"soapenv": SOAP_ENV, "ns1": API_NS}


def keyword(text, ad_group=10, exemption=None):
    extra = ("<ns1:exemptionRequest>%s</ns1:exemptionRequest>" % exemption) if exemption else ""
    return ('<ns1:newCriteria xsi:type="ns1:Keyword"><ns1:adGroupId>%d</ns1:adGroupId>%s'
            "<ns1:id>0</ns1:id><ns1:text>%s</ns1:text><ns1:type>Broad</ns1:type>"
            "</ns1:newCriteria>" % (ad_group, extra, text))


class UploadRules(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = Server()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def seed(self, **collections):
        seed = copy.deepcopy(SEED)
        seed["next_id"] = 9000
        account = seed["accounts"][0]
        account["criteria"] = [
            {"xsi:type": "Keyword", "adGroupId": 10, "id": 501, "text": "shoes", "type": "Broad"},
            {"xsi:type": "Keyword", "adGroupId": 10, "id": 502, "text": "boots", "type": "Broad"}]
        account.update(collections)
        self.server.control("POST", "/reset")
        self.server.control("POST", "/seed", seed)

    def call(self, operation, inner):
        status, _, body = self.server.post(
            envelope("<ns1:%s>%s</ns1:%s>" % (operation, inner, operation)), "CriterionService")
        return status, ET.fromstring(body)

    def errors(self, root):
        fault = root.find("soapenv:Body/soapenv:Fault/detail/ns1:fault", NS)
        self.assertIsNotNone(fault)
        self.assertEqual(fault.find("ns1:code", NS).text, "122")
        return [(int(e.find("ns1:index", NS).text), int(e.find("ns1:code", NS).text),
                 e.findtext("ns1:field", None, NS), e.findtext("ns1:detail", "", NS))
                for e in fault.findall("ns1:errors", NS)]

    def texts(self):
        account = self.server.control("GET", "/model")["accounts"][0]
        return sorted(c.get("text") for c in account.get("criteria", []))

    def test_refused_items_come_back_together_and_nothing_is_applied(self):
        self.seed(upload_refusals=[
            {"operation": "addCriteria", "index": 1, "code": 6, "field": "text", "times": 1},
            {"operation": "addCriteria", "match": "cheap", "code": 17},
        ], policy_findings=[{"match": "pills", "code": 121, "field": "text",
                             "detail": "pharmacy"}])
        status, root = self.call("addCriteria", keyword("red") + keyword("blue") +
                                 keyword("cheap hats") + keyword("pills"))
        self.assertEqual(status, 500)
        self.assertEqual(self.errors(root), [(1, 6, "text", ""), (2, 17, None, ""),
                                             (3, 121, "text", "pharmacy")])
        self.assertEqual(self.texts(), ["boots", "shoes"])

        # The rest goes through, with fresh ids in request order.
        status, root = self.call("addCriteria", keyword("red") + keyword("green"))
        self.assertEqual(status, 200)
        ids = [int(e.text) for e in root.findall(
            "soapenv:Body/ns1:addCriteriaResponse/ns1:addCriteriaReturn/ns1:id", NS)]
        self.assertEqual(ids, [9000, 9001])
        self.assertEqual(self.texts(), ["boots", "green", "red", "shoes"])

    def test_an_exemption_request_adds_an_exemptable_finding_on_hold(self):
        self.seed(policy_findings=[{"match": "casino", "code": 121, "field": "text",
                                    "isExemptable": True, "detail": "gambling"}])
        status, root = self.call("addCriteria", keyword("casino"))
        self.assertEqual(status, 500)
        self.assertEqual(self.errors(root), [(0, 121, "text", "gambling")])
        status, root = self.call("addCriteria", keyword("casino", exemption="licensed"))
        self.assertEqual(status, 200)
        self.assertEqual(root.findtext(
            "soapenv:Body/ns1:addCriteriaResponse/ns1:addCriteriaReturn/ns1:status", None, NS),
            "OnHold")

    def test_unknown_ids_of_a_removal_are_refused_at_their_index(self):
        self.seed()
        status, root = self.call("removeCriteria", "<ns1:adGroupId>10</ns1:adGroupId>"
                                 "<ns1:criterionIds>501</ns1:criterionIds>"
                                 "<ns1:criterionIds>777</ns1:criterionIds>")
        self.assertEqual(status, 500)
        self.assertEqual([e[:2] for e in self.errors(root)], [(1, 5)])
        self.assertEqual(self.texts(), ["boots", "shoes"])

    def test_ad_group_lists_are_refused_whole_by_name(self):
        self.seed(upload_refusals=[{"operation": "addAdGroupList", "match": "bad", "code": 6,
                                    "field": "name"}])
        groups = "".join("<ns1:newData><ns1:campaignId>0</ns1:campaignId><ns1:id>0</ns1:id>"
                         "<ns1:name>%s</ns1:name></ns1:newData>" % n for n in ("ok", "bad"))
        status, _, body = self.server.post(envelope(
            "<ns1:addAdGroupList><ns1:campaignID>7</ns1:campaignID>%s</ns1:addAdGroupList>"
            % groups), "AdGroupService")
        self.assertEqual(status, 500)
        self.assertEqual(self.errors(ET.fromstring(body)), [(1, 6, "name", "")])
        account = self.server.control("GET", "/model")["accounts"][0]
        self.assertEqual(account.get("ad_groups", []), [])

    def test_a_negative_list_is_refused_whole(self):
        self.seed(upload_refusals=[{"operation": "setCampaignNegativeCriteria", "match": "bad",
                                    "code": 6, "field": "text"}],
                  campaign_negatives=[{"campaignId": 7, "criteria": []}])
        negatives = "".join(
            '<ns1:criteria xsi:type="ns1:Keyword"><ns1:adGroupId>-1</ns1:adGroupId>'
            "<ns1:criterionType>Keyword</ns1:criterionType><ns1:id>0</ns1:id>"
            "<ns1:negative>true</ns1:negative><ns1:text>%s</ns1:text></ns1:criteria>" % t
            for t in ("cheap", "bad"))
        status, root = self.call("setCampaignNegativeCriteria",
                                 "<ns1:campaignId>7</ns1:campaignId>" + negatives)
        self.assertEqual(status, 500)
        self.assertEqual(self.errors(root), [(1, 6, "text", "")])
        account = self.server.control("GET", "/model")["accounts"][0]
        self.assertEqual(account["campaign_negatives"], [{"campaignId": 7, "criteria": []}])

    def test_a_scripted_refusal_counts_down_its_times(self):
        self.seed(upload_refusals=[{"operation": "addCriteria", "index": 0, "code": 6,
                                    "times": 1}])
        self.assertEqual(self.call("addCriteria", keyword("red"))[0], 500)
        self.assertEqual(self.call("addCriteria", keyword("red"))[0], 200)


if __name__ == "__main__":
    unittest.main()
