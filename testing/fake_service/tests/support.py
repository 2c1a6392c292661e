"""Starts the server for a test and speaks raw HTTP and XML to it."""

import http.client
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
if ROOT not in sys.path:
    sys.path.insert(0, ROOT)

HOST = os.environ.get("RYX_SERVICE_HOST", "api.brovant.example")
API_NS = "https://%s/api/brovant/v7" % HOST
SOAP_ENV = "http://schemas.xmlsoap.org/soap/envelope/"

SEED = {
    "tickets": {"TICKET-1": "agency@example.com"},
    "accounts": [
        {"customer_id": 1000, "login": "agency@example.com", "password": "pw",
         "clients": [1001, 1002],
         "info": {"currencyCode": "EUR", "descriptiveName": "Agency",
                  "defaultAdsCoverage": {"optInContentNetwork": True,
                                         "optInSearchNetwork": False}}},
        {"customer_id": 1001, "login": "client@example.com", "password": "cpw",
         "info": {"currencyCode": "USD"}},
        {"customer_id": 1002, "login": "other@example.com", "password": "opw", "info": {}},
        {"customer_id": 2000, "login": "stranger@example.com", "password": "spw", "info": {}},
    ],
}

HEADER_ORDER = ["applicationToken", "clientCustomerId", "clientEmail", "developerToken",
                "email", "loginTicket", "operations", "password", "requestId",
                "responseTime", "token", "units", "useragent"]


def header_values(**over):
    v = {"applicationToken": "app", "clientCustomerId": "", "clientEmail": "",
         "developerToken": "dev", "email": "agency@example.com", "operations": "0",
         "password": "pw", "requestId": "", "responseTime": "0", "token": "",
         "units": "0", "useragent": "RYX datastore v test"}
    v.update(over)
    return v


def header_xml(values=None, order=None):
    values = header_values() if values is None else values
    parts = []
    for name in order or HEADER_ORDER:
        if name in values and values[name] is not None:
            text = values[name]
            parts.append("<ns1:%s/>" % name if text == "" else
                         "<ns1:%s>%s</ns1:%s>" % (name, text, name))
    return "".join(parts)


def envelope(body, header=None, ns=API_NS):
    h = header_xml() if header is None else header
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<SOAP-ENV:Envelope xmlns:SOAP-ENV="%s" xmlns:xsi='
            '"http://www.w3.org/2001/XMLSchema-instance" xmlns:ns1="%s">'
            '<SOAP-ENV:Header>%s</SOAP-ENV:Header><SOAP-ENV:Body>%s</SOAP-ENV:Body>'
            '</SOAP-ENV:Envelope>' % (SOAP_ENV, ns, h, body))


class Server:
    def __init__(self, tls_cert=None, tls_key=None, seed_file=None):
        self.dir = tempfile.mkdtemp(prefix="fake_service_test_")
        pf, cf = os.path.join(self.dir, "port"), os.path.join(self.dir, "control")
        args = [sys.executable, "-B", os.path.join(ROOT, "server.py"), "--port-file", pf,
                "--control-port-file", cf, "--service-host", HOST]
        if tls_cert:
            args += ["--tls-cert", tls_cert, "--tls-key", tls_key]
        if seed_file:
            args += ["--seed", seed_file]
        self.proc = subprocess.Popen(args)
        for _ in range(1000):
            if os.path.exists(pf) and os.path.exists(cf):
                break
            if self.proc.poll() is not None:
                raise RuntimeError("server exited at start")
            time.sleep(0.01)
        else:
            raise RuntimeError("server did not start")
        with open(pf) as f:
            self.port = int(f.read())
        with open(cf) as f:
            self.control_port = int(f.read())

    def stop(self):
        self.proc.terminate()
        self.proc.wait(10)
        shutil.rmtree(self.dir, ignore_errors=True)

    def control(self, method, path, body=None, expect=200):
        conn = http.client.HTTPConnection("127.0.0.1", self.control_port, timeout=30)
        data = None if body is None else json.dumps(body)
        conn.request(method, path, data, {"Content-Type": "application/json"})
        r = conn.getresponse()
        reply = json.loads(r.read())
        conn.close()
        if expect is not None and r.status != expect:
            raise AssertionError("%s %s: %d %s" % (method, path, r.status, reply))
        return reply

    def post(self, xml, service="AccountService", headers=None, conn=None):
        """Posts a SOAP request; returns (status, headers dict, body bytes)."""
        own = conn is None
        if own:
            conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        h = {"Content-Type": "text/xml; charset=utf-8", "SOAPAction": '""'}
        if headers:
            h.update(headers)
        h = {k: v for k, v in h.items() if v is not None}
        body = xml.encode("utf-8") if isinstance(xml, str) else xml
        conn.request("POST", "/api/brovant/v7/" + service, body, h)
        r = conn.getresponse()
        data = r.read()
        result = (r.status, {k.lower(): v for k, v in r.getheaders()}, data)
        if own:
            conn.close()
        return result
