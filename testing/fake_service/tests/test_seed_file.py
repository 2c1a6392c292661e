"""server.py --seed FILE: the demo seed is served as the service's own data."""

import json
import os
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

from tests.support import API_NS, ROOT, SOAP_ENV, Server, envelope, header_values, header_xml

DEMO = os.path.join(ROOT, "seeds", "demo.json")
NS = {"soapenv": SOAP_ENV, "ns1": API_NS}


class DemoSeed(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = Server(seed_file=DEMO)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def call(self, service, body, client):
        """One call as the demo manager acting on |client|; the answer's Body child."""
        header = header_xml(header_values(email="manager@demo.example",
                                          password="demo-manager", clientEmail=client))
        status, _, data = self.server.post(envelope(body, header), service=service)
        self.assertEqual(status, 200, data)
        return ET.fromstring(data).find("soapenv:Body", NS)[0]

    def texts(self, element, path):
        return [e.text for e in element.findall(path, NS)]

    def test_manager_reaches_both_clients_with_their_info(self):
        clients = self.call("AccountService", "<ns1:getClientAccounts/>", "")
        self.assertEqual(self.texts(clients, "ns1:getClientAccountsReturn"),
                         ["shoes@demo.example", "garden@demo.example"])
        for login, name in (("shoes@demo.example", "Demo shoes"),
                            ("garden@demo.example", "Demo garden")):
            info = self.call("AccountService", "<ns1:getAccountInfo/>", login)
            ret = info.find("ns1:getAccountInfoReturn", NS)
            self.assertEqual(ret.find("ns1:descriptiveName", NS).text, name)
            # Every AccountInfo field is there, the addresses whole.
            self.assertEqual(len(ret), 12, [c.tag for c in ret])
            self.assertEqual(len(ret.find("ns1:billingAddress", NS)), 8)

    def test_every_level_of_the_download_is_answered(self):
        # The answers are checked against the schema as they are written, so
        # an item of the seed with a wrong field fails here.
        shoes = "shoes@demo.example"
        campaigns = self.call("CampaignService",
                              "<ns1:getAllBrovantCampaigns><ns1:dummy>0</ns1:dummy>"
                              "</ns1:getAllBrovantCampaigns>", shoes)
        self.assertEqual(self.texts(campaigns, "*/ns1:name"),
                         ["Running", "Hiking", "Winter sale 2023"])
        groups = []
        for campaign_id in self.texts(campaigns, "*/ns1:id"):
            answer = self.call("AdGroupService",
                               "<ns1:getAllAdGroups><ns1:campaignID>%s</ns1:campaignID>"
                               "</ns1:getAllAdGroups>" % campaign_id, shoes)
            groups += self.texts(answer, "*/ns1:id")
            negatives = self.call("CriterionService",
                                  "<ns1:getCampaignNegativeCriteria><ns1:campaignId>%s"
                                  "</ns1:campaignId></ns1:getCampaignNegativeCriteria>"
                                  % campaign_id, shoes)
            self.assertTrue(all(n == "true" for n in self.texts(negatives, "*/ns1:negative")))
        self.assertEqual(groups, ["201", "202", "203", "204"])
        ids = "".join("<ns1:adGroupIds>%s</ns1:adGroupIds>" % g for g in groups)
        criteria = self.call("CriterionService",
                             "<ns1:getAllCriteriaList>%s</ns1:getAllCriteriaList>" % ids, shoes)
        self.assertEqual(len(criteria), 11)
        self.assertIn("running shoes", self.texts(criteria, "*/ns1:text"))
        self.assertEqual(self.texts(criteria, "*/ns1:url"),
                         ["trails.demo.example", "outdoor.demo.example"])
        creatives = self.call("CreativeService",
                              "<ns1:getAllCreativesList>%s</ns1:getAllCreativesList>" % ids,
                              shoes)
        self.assertEqual(len(creatives), 5)

    def test_reset_goes_back_to_the_seed(self):
        self.server.control("POST", "/seed", {"accounts": []})
        self.assertEqual(self.server.control("GET", "/model")["accounts"], [])
        self.server.control("POST", "/reset")
        logins = [a["login"] for a in self.server.control("GET", "/model")["accounts"]]
        self.assertEqual(logins, ["manager@demo.example", "shoes@demo.example",
                                  "garden@demo.example"])


class BadSeedFile(unittest.TestCase):
    def test_refused_before_listening(self):
        with tempfile.TemporaryDirectory() as folder:
            cases = [("missing.json", None, "No such file"),
                     ("list.json", "[]", "a seed is an object"),
                     ("broken.json", "{", "Expecting"),
                     ("clients.json", json.dumps({"accounts": [
                         {"customer_id": 1, "clients": ["nobody@example.com"]}]}),
                      "nobody@example.com")]
            for name, text, reason in cases:
                path = os.path.join(folder, name)
                if text is not None:
                    with open(path, "w") as f:
                        f.write(text)
                port_file = os.path.join(folder, "port")
                result = subprocess.run(
                    [sys.executable, "-B", os.path.join(ROOT, "server.py"), "--port-file",
                     port_file, "--control-port-file", os.path.join(folder, "control"),
                     "--seed", path], capture_output=True, text=True, timeout=60)
                self.assertEqual(result.returncode, 2, name)
                self.assertIn(reason, result.stderr, name)
                self.assertFalse(os.path.exists(port_file), name)


if __name__ == "__main__":
    unittest.main()
