#!/usr/bin/env python3
"""Loopback stand-in for the advertising service's SOAP web services.

    python3 server.py --port-file F --control-port-file G
                      [--service-host HOST] [--tls-cert CERT --tls-key KEY]
                      [--seed FILE]

Listens on 127.0.0.1 only, on free ports: the service port (HTTP, or HTTPS
with a certificate) and a plain-HTTP control port (JSON), written to F and G
once both listen. Every request is checked strictly against the envelope,
the request header and its operation's schema; a violation is answered with
a SOAP fault whose faultstring says what was wrong, and is recorded. The
server exits by itself when the process that started it goes away.
See README.md for the control API and the plugin form.
"""

import argparse
import base64
import gc
import gzip
import http.server
import importlib
import json
import os
import select
import socket
import socketserver
import ssl
import sys
import threading
import time
import traceback
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
if HERE not in sys.path:
    sys.path.insert(0, HERE)

import schema as schema_mod  # noqa: E402
import changes  # noqa: E402
import files  # noqa: E402
import render_cache  # noqa: E402
import shape  # noqa: E402
import upload_rules  # noqa: E402
import xmltree  # noqa: E402
from model import Model  # noqa: E402
from server_clock import ServerClock  # noqa: E402
from service import Call, Service, ServiceFault  # noqa: E402

SOAP11_ENV = "http://schemas.xmlsoap.org/soap/envelope/"
SOAP12_ENV = "http://www.w3.org/2003/05/soap-envelope"
XSD_NS = "http://www.w3.org/2001/XMLSchema"
XSI_NS = "http://www.w3.org/2001/XMLSchema-instance"
API_PATH = "/api/brovant/v7/"
MAX_BODY = 64 * 1024 * 1024
# How many pieces one gathered send may take.
_IOV_MAX = os.sysconf("SC_IOV_MAX") if "SC_IOV_MAX" in os.sysconf_names else 16

# The request header: its elements, in order (the ticket only in internal mode).
HEADER_FIELDS = """
    applicationToken string
    clientCustomerId string
    clientEmail string
    developerToken string
    email string
    loginTicket string?
    operations long
    password string
    requestId string
    responseTime long
    token string
    units long
    useragent string
"""

MALFORMED_BODY = (b'<?xml version="1.0" encoding="UTF-8"?>\n'
                  b'<soapenv:Envelope xmlns:soapenv="' + SOAP11_ENV.encode() + b'">'
                  b'<soapenv:Body><ns1:broken attr="</soapenv:Body>')

SCRIPT_ACTIONS = ("fault", "raw", "hold", "close", "malformed", "http_status",
                  "apply_then_close", "apply_then_hold", "apply_short_answer", "delay")


def load_services():
    """Imports every module of services/ and returns {name: Service}."""
    services = {}
    folder = os.path.join(HERE, "services")
    for entry in sorted(os.listdir(folder)):
        if not entry.endswith(".py") or entry.startswith("_"):
            continue
        module = importlib.import_module("services." + entry[:-3])
        svc = getattr(module, "SERVICE", None)
        if not isinstance(svc, Service):
            raise RuntimeError("services/%s defines no SERVICE" % entry)
        if svc.name in services:
            raise RuntimeError("service %s defined twice" % svc.name)
        svc.finish()
        services[svc.name] = svc
    upload_rules.install(services)
    return services


def settle_model():
    """Takes what lives now, a newly loaded model above all, out of the
    collector's generations: a full collection would otherwise walk every
    item of a large account (near a second for a million keywords) once or
    twice in every download. The model holds no reference cycles, so what
    it drops later is still freed by reference counting."""
    gc.collect()
    gc.freeze()


class HeldCall:
    def __init__(self, record):
        self.record = record
        self.event = threading.Event()
        self.aborted = False


class State:
    """Everything the control port changes: the model, the scripts, the
    recorded requests, the held calls and the response options."""

    def __init__(self, services, api_ns, start_seed=None):
        self.services = services
        # What /reset goes back to: the --seed file's model, else none.
        self.start_seed = start_seed or {}
        self.api_ns = api_ns
        self.header_fields = schema_mod.Schema().resolve_fields(
            schema_mod.parse_fields(HEADER_FIELDS))
        self.model = Model()
        self.clock = ServerClock()
        self.change_log = changes.ChangeLog(self.clock)
        # The campaign service answers the change history from it.
        self.model.change_log = self.change_log
        self.lock = threading.Lock()
        self.changed = threading.Condition(self.lock)
        self.reset()

    def reset(self):
        with self.lock:
            self.scripts = []
            self.records = []
            self.tls_errors = []
            self.date = "auto"
            self.gzip_responses = False
            self.record_bodies = True
            # A network's round trips, and the baseline without keep-alive.
            self.connect_delay_ms = 0
            self.request_delay_ms = 0
            self.close_connections = False
            self.idle_timeout_ms = 0
            self.connections = 0
            self.handshakes = 0
            self.request_counter = 0
            held = getattr(self, "held", [])
            for h in held:
                h.aborted = True
                h.event.set()
            self.held = []
            self.files = {}
            self.changed.notify_all()
        self.load_model(self.start_seed)
        self.clock.reset()

    def load_model(self, seed):
        """Replaces the model; its change log and written parts go with it."""
        with self.model.lock:
            self.model.load(seed)
            self.change_log.reset()
            render_cache.forget()
        settle_model()

    def add_record(self, record):
        with self.lock:
            record["index"] = len(self.records)
            self.records.append(record)

    def take_script(self, service, operation, validated, params=None):
        with self.lock:
            for i, s in enumerate(self.scripts):
                if s.get("service", "*") not in ("*", service):
                    continue
                if s.get("operation", "*") not in ("*", operation):
                    continue
                if not validated and s.get("validate", True):
                    continue
                if not params_match(s.get("match"), params):
                    continue
                if s.get("skip", 0) > 0:
                    # Lets this call through and waits for a later one.
                    s["skip"] -= 1
                    continue
                times = s.get("times", 1)
                if times > 0:
                    times -= 1
                    if times == 0:
                        del self.scripts[i]
                    else:
                        s["times"] = times
                return s
        return None


def params_match(match, params):
    """A script entry's "match": every named request field must equal the
    given value, or, for a repeated field, hold it (one value) or all of
    them (a list)."""
    if not match:
        return True
    if params is None:
        return False
    for name, wanted in match.items():
        value = params.get(name)
        if isinstance(value, list):
            needed = wanted if isinstance(wanted, list) else [wanted]
            if not all(w in value for w in needed):
                return False
        elif value != wanted:
            return False
    return True


def check_script(s):
    if not isinstance(s, dict):
        raise ValueError("a script entry is an object")
    if s.get("match") is not None and not isinstance(s["match"], dict):
        raise ValueError("match is an object of request fields")
    skip = s.get("skip", 0)
    if not isinstance(skip, int) or isinstance(skip, bool) or skip < 0:
        raise ValueError("skip is a count of calls, not negative")
    action = s.get("action")
    if action not in SCRIPT_ACTIONS:
        raise ValueError("action must be one of %s" % ", ".join(SCRIPT_ACTIONS))
    if action == "fault":
        if not isinstance(s.get("code", 0), int):
            raise ValueError("fault code must be an integer")
        if s.get("detail", "ns1") not in ("ns1", "plain", "none"):
            raise ValueError("detail must be ns1, plain or none")
    if action == "raw" and not isinstance(s.get("body"), str):
        raise ValueError("raw needs a body string")
    if action == "http_status" and not isinstance(s.get("status"), int):
        raise ValueError("http_status needs an integer status")
    ctype = s.get("content_type", "")
    if not isinstance(ctype, str) or "\r" in ctype or "\n" in ctype:
        raise ValueError("content_type must be one line of text")
    if not isinstance(s.get("times", 1), int) or s.get("times", 1) == 0:
        raise ValueError("times must be a positive integer, or -1 for every call")
    if action == "delay":
        ms = s.get("ms")
        if not isinstance(ms, int) or isinstance(ms, bool) or not 0 <= ms <= 600000:
            raise ValueError("delay needs ms, a whole number of milliseconds up to 600000")
    if action == "apply_short_answer":
        records = s.get("records")
        if records is not None and (not isinstance(records, int) or isinstance(records, bool)
                                    or records < 0):
            raise ValueError("records is a count of returned records, not negative")
    if s.get("then") is not None:
        if action not in ("hold", "delay"):
            raise ValueError("only hold and delay take a then")
        check_script(dict(s["then"], times=1))


# ---------------------------------------------------------------------------
# SOAP messages written by the service.

_ENVELOPE_END = b"</soapenv:Body></soapenv:Envelope>"


def envelope_pieces(api_ns, header, body):
    """The envelope around |body|, a list of encoded pieces, as a list of
    pieces: an answer goes out without being joined into one string."""
    head = ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<soapenv:Envelope xmlns:soapenv="%s" xmlns:xsd="%s" xmlns:xsi="%s" xmlns:ns1="%s">'
            '%s<soapenv:Body>' % (SOAP11_ENV, XSD_NS, XSI_NS, api_ns, header))
    return [head.encode("utf-8")] + body + [_ENVELOPE_END]


def envelope(api_ns, header, body):
    return b"".join(envelope_pieces(api_ns, header, [body.encode("utf-8")]))


def send_pieces(sock, pieces):
    """Sends |pieces| (bytes) over a plain socket in order, with gathered
    sends: a send may take only part of them (a full socket buffer under a
    time-out), and the next goes on where it stopped."""
    views = [memoryview(p) for p in pieces if p]
    i = 0
    while i < len(views):
        sent = sock.sendmsg(views[i:i + _IOV_MAX])
        # What the send took: whole pieces, then maybe the start of one.
        while i < len(views) and sent >= len(views[i]):
            sent -= len(views[i])
            i += 1
        if sent:
            views[i] = views[i][sent:]


def response_header(request_number):
    return ("<soapenv:Header><ns1:responseTime>12</ns1:responseTime>"
            "<ns1:operations>1</ns1:operations><ns1:units>1</ns1:units>"
            "<ns1:requestId>fake-%d</ns1:requestId></soapenv:Header>" % request_number)


def _text_el(tag, value):
    return "<%s>%s</%s>" % (tag, xmltree.escape(str(value)), tag)


def fault_body(faultcode, faultstring, detail_style="none", code=0, message="",
               errors=(), trigger=None, internal=False):
    """A SOAP 1.1 fault; the detail's ApiException is written with the
    service's ns1 prefix, without any prefix (no namespace), or left out."""
    parts = [_text_el("faultcode", faultcode), _text_el("faultstring", faultstring)]
    if detail_style != "none":
        p = "ns1:" if detail_style == "ns1" else ""
        d = [_text_el(p + "code", code), _text_el(p + "internal", "true" if internal else "false"),
             _text_el(p + "message", message)]
        if trigger is not None:
            d.append(_text_el(p + "trigger", trigger))
        for e in errors:
            x = [_text_el(p + "index", e.get("index", 0))]
            for opt in ("field", "textIndex", "textLength", "trigger"):
                if e.get(opt) is not None:
                    x.append(_text_el(p + opt, e[opt]))
            x.append(_text_el(p + "code", e.get("code", 0)))
            x.append(_text_el(p + "isExemptable", "true" if e.get("isExemptable") else "false"))
            x.append(_text_el(p + "detail", e.get("detail", "")))
            d.append("<%serrors>%s</%serrors>" % (p, "".join(x), p))
        parts.append("<detail><%sfault>%s</%sfault></detail>" % (p, "".join(d), p))
    return "<soapenv:Fault>%s</soapenv:Fault>" % "".join(parts)


# ---------------------------------------------------------------------------
# Checking a request.

class Violation(Exception):
    pass


def check_envelope(state, svc, root):
    """Returns (operation, parsed header, parsed params) or raises Violation."""
    api_ns = state.api_ns
    if root.ns == SOAP12_ENV:
        raise Violation("the envelope is SOAP 1.2; the service speaks SOAP 1.1")
    if root.ns != SOAP11_ENV or root.local != "Envelope":
        raise Violation("the root element %s is not the SOAP 1.1 Envelope" % root.qname)
    env_path = root.qname
    for node, path in _walk(root, env_path):
        if node.attr(SOAP11_ENV, "encodingStyle") is not None:
            raise Violation("%s carries an encodingStyle; the service is document/literal" % path)
    kids = root.children
    names = [(k.ns, k.local) for k in kids]
    if (SOAP11_ENV, "Header") not in names:
        raise Violation("%s lacks the SOAP-ENV:Header" % env_path)
    if names != [(SOAP11_ENV, "Header"), (SOAP11_ENV, "Body")]:
        raise Violation("%s must hold SOAP-ENV:Header then SOAP-ENV:Body and nothing else; it holds %s"
                        % (env_path, ", ".join(k.qname for k in kids)))
    if root.text.strip():
        raise Violation("%s holds text" % env_path)
    header, body = kids
    hpath = env_path + "/" + header.qname
    try:
        parsed_header = schema_mod.validate_children(header, state.header_fields, api_ns,
                                                     hpath, None)
    except schema_mod.Invalid as e:
        raise Violation(str(e)) from None
    bpath = env_path + "/" + body.qname
    if body.text.strip():
        raise Violation("%s holds text" % bpath)
    if len(body.children) != 1:
        raise Violation("%s must hold exactly one element; it holds %d"
                        % (bpath, len(body.children)))
    op_node = body.children[0]
    opath = bpath + "/" + op_node.qname
    if op_node.ns != api_ns:
        raise Violation("%s has namespace %r; expected %r" % (opath, op_node.ns, api_ns))
    op = svc.operations.get(op_node.local)
    if op is None:
        raise Violation("%s names no operation of %s" % (opath, svc.name))
    try:
        params = schema_mod.validate_children(op_node, op.request_fields, api_ns, opath,
                                              svc.schema)
    except schema_mod.Invalid as e:
        raise Violation(str(e)) from None
    return op, parsed_header, params


def _walk(node, path):
    yield node, path
    for c in node.children:
        yield from _walk(c, path + "/" + c.qname)


def _jsonable(value):
    if isinstance(value, float) and (value != value or value in (float("inf"), float("-inf"))):
        return str(value)
    if isinstance(value, dict):
        return {k: _jsonable(v) for k, v in value.items()}
    if isinstance(value, list):
        return [_jsonable(v) for v in value]
    return value


# ---------------------------------------------------------------------------
# The service port.

class SoapHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "fake-service"

    def log_message(self, *_args):
        pass

    def setup(self):
        # A server's keep-alive time-out: a connection that waits this long
        # for its next request is closed.
        idle_ms = self.server.state.idle_timeout_ms
        self.timeout = idle_ms / 1000.0 if idle_ms else None
        super().setup()
        self.conn_id = self.server.next_connection_id()

    def parse_request(self):
        ok = super().parse_request()
        if ok and self.server.state.close_connections:
            # Every answer then says "Connection: close" and the connection
            # ends after it.
            self.close_connection = True
        return ok

    # -- transport --------------------------------------------------------

    def read_body(self):
        te = self.headers.get("Transfer-Encoding", "").lower()
        if "chunked" in te:
            data = bytearray()
            while True:
                line = self.rfile.readline(1024)
                if not line:
                    raise ValueError("connection closed inside a chunked body")
                size = int(line.split(b";", 1)[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline(1024) not in (b"\r\n", b"\n", b""):
                        pass
                    return bytes(data)
                if len(data) + size > MAX_BODY:
                    raise ValueError("request body too large")
                data += self.rfile.read(size)
                self.rfile.readline(16)
        length = self.headers.get("Content-Length")
        if length is None:
            raise ValueError("request has neither Content-Length nor chunked encoding")
        n = int(length)
        if n < 0 or n > MAX_BODY:
            raise ValueError("bad Content-Length %d" % n)
        data = self.rfile.read(n)
        if len(data) != n:
            raise ValueError("connection closed inside the body")
        return data

    def send(self, status, body=b"", content_type="text/xml; charset=utf-8", compress=True):
        """Answers with |body|: bytes, or a list of bytes pieces sent one
        after the other."""
        state = self.server.state
        self.hold_answer(state.request_delay_ms)
        pieces = body if isinstance(body, list) else [body]
        length = sum(len(p) for p in pieces)
        headers = []
        if compress and state.gzip_responses and length and \
                "gzip" in self.headers.get("Accept-Encoding", "").lower():
            pieces = [gzip.compress(b"".join(pieces))]
            length = len(pieces[0])
            headers.append(("Content-Encoding", "gzip"))
        self.send_response_only(status)
        if state.date == "auto":
            self.send_header("Date", state.clock.http_date())
        elif state.date is not None:
            self.send_header("Date", state.date)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(length))
        for k, v in headers:
            self.send_header(k, v)
        if self.close_connection:
            self.send_header("Connection", "close")
        self.stamp_handling_time()
        self.end_headers()
        self.write_pieces(pieces)
        self.wfile.flush()

    def hold_answer(self, delay_ms):
        """Stands in for a network's round trip on every call: the answer
        waits |delay_ms| on its own connection's thread, so calls on other
        connections wait at the same time. The wait is not the service's
        handling time."""
        if not delay_ms:
            return
        started = time.monotonic()
        time.sleep(delay_ms / 1000.0)
        self.held_seconds = getattr(self, "held_seconds", 0.0) + time.monotonic() - started

    def write_pieces(self, pieces):
        """Writes the body's pieces in order. On a plain connection they go
        out with gathered sends, without first being copied into one string
        of a megabyte; through TLS as one write."""
        if isinstance(self.connection, ssl.SSLSocket):
            self.wfile.write(pieces[0] if len(pieces) == 1 else b"".join(pieces))
        else:
            send_pieces(self.connection, pieces)

    def drop_connection(self):
        self.close_connection = True
        try:
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def peer_gone(self):
        try:
            p = select.poll()
            p.register(self.connection.fileno(),
                       select.POLLRDHUP | select.POLLHUP | select.POLLERR)
            return bool(p.poll(0))
        except (OSError, ValueError):
            return True

    # -- requests ---------------------------------------------------------

    def do_GET(self):
        state = self.server.state
        path = self.path.split("?", 1)[0]
        svc = state.services.get(path[len(API_PATH):]) if path.startswith(API_PATH) else None
        with state.lock:
            published = path in state.files
        if svc is None or published:
            files.serve(self)
            return
        # A plain GET on a service path: what a reachability check sends.
        record = {"path": self.path, "connection": self.conn_id,
                  "http_version": self.request_version, "method": "GET",
                  "headers": [[k, v] for k, v in self.headers.items()],
                  "soap_action": None, "service": svc.name, "operation": "GET",
                  "validated": True, "error": None, "outcome": None,
                  "header": None, "params": None}
        state.add_record(record)
        script = state.take_script(svc.name, "GET", True)
        if script is not None:
            self.run_script(script, record, 0, None, None, None)
            return
        self.answer_get(record)

    def answer_get(self, record):
        record["outcome"] = "answered"
        self.send(200, ("%s\n" % record["service"]).encode(), "text/plain")

    def do_POST(self):
        state = self.server.state
        with state.lock:
            state.request_counter += 1
            number = state.request_counter
        record = {"path": self.path, "connection": self.conn_id,
                  "http_version": self.request_version,
                  "headers": [[k, v] for k, v in self.headers.items()],
                  "soap_action": self.headers.get("SOAPAction"),
                  "service": None, "operation": None, "validated": False, "error": None,
                  "outcome": None, "header": None, "params": None,
                  "handling_seconds": 0.0}
        try:
            raw = self.read_body()
        except ValueError as e:
            record["error"] = str(e)
            record["outcome"] = "bad request"
            record["body_base64"] = ""
            state.add_record(record)
            self.close_connection = True
            self.send(400, (str(e) + "\n").encode(), "text/plain")
            return
        # The service's own time for the call: from the request read to the
        # answer written, without the time it was held.
        self.held_seconds = 0.0
        self.timed = (record, time.monotonic())
        try:
            self.handle_post(record, raw, number)
        finally:
            self.stamp_handling_time()

    def stamp_handling_time(self):
        """Writes the POST's handling time into its record, once: before the
        answer goes out, so that a client reading the records after its
        answer sees it, or at the end for a call that is never answered."""
        timed = getattr(self, "timed", None)
        if timed is None:
            return
        self.timed = None
        record, started = timed
        record["handling_seconds"] = time.monotonic() - started - self.held_seconds

    def handle_post(self, record, raw, number):
        state = self.server.state
        try:
            xml_bytes = self.decode_body(raw)
        except ValueError as e:
            xml_bytes = None
            record["error"] = str(e)
        if state.record_bodies:
            record["body_base64"] = base64.b64encode(raw).decode("ascii")
            record["xml_base64"] = base64.b64encode(xml_bytes or b"").decode("ascii")
            record["xml"] = (xml_bytes or b"").decode("utf-8", "replace")
        else:
            # Benchmarks: a download's requests would fill the memory.
            record["body_base64"] = record["xml_base64"] = record["xml"] = ""
        svc = None
        if self.path.startswith(API_PATH):
            svc = state.services.get(self.path[len(API_PATH):])
        if svc is None:
            record["error"] = "no service at %s" % self.path
            record["outcome"] = "not found"
            state.add_record(record)
            self.send(404, (record["error"] + "\n").encode(), "text/plain")
            return
        record["service"] = svc.name
        op = header = params = None
        try:
            if xml_bytes is None:
                raise Violation(record["error"])
            op, header, params = self.check(svc, xml_bytes, record)
            record["validated"] = True
            record["header"] = _jsonable(header)
            record["params"] = _jsonable(params)
        except Violation as e:
            record["error"] = str(e)
        state.add_record(record)
        script = state.take_script(svc.name, record["operation"] or "", record["validated"],
                                   params)
        if script is not None:
            self.run_script(script, record, number, op, header, params)
            return
        if not record["validated"]:
            record["outcome"] = "invalid request"
            self.send(500, envelope(state.api_ns, "", fault_body(
                "soapenv:Client", "invalid request: " + record["error"])))
            return
        self.answer(record, number, op, header, params)

    def decode_body(self, raw):
        enc = self.headers.get("Content-Encoding", "").strip().lower()
        if enc in ("", "identity"):
            return raw
        try:
            if enc in ("gzip", "x-gzip"):
                return gzip.decompress(raw)
            if enc == "deflate":
                try:
                    return zlib.decompress(raw)
                except zlib.error:
                    return zlib.decompress(raw, -15)
        except (OSError, EOFError, zlib.error) as e:
            raise ValueError("the %s request body does not decompress: %s" % (enc, e)) from None
        raise ValueError("unknown Content-Encoding %r" % enc)

    def check(self, svc, xml_bytes, record):
        ctype = self.headers.get("Content-Type", "")
        media = ctype.split(";", 1)[0].strip().lower()
        if media != "text/xml":
            raise Violation("Content-Type is %r; a SOAP 1.1 request is text/xml" % ctype)
        params = [p.strip().lower() for p in ctype.split(";")[1:]]
        charset = [p.split("=", 1)[1].strip('"') for p in params if p.startswith("charset=")]
        if charset and charset[0] != "utf-8":
            raise Violation("Content-Type charset is %r; expected utf-8" % charset[0])
        try:
            xml_bytes.decode("utf-8")
        except UnicodeDecodeError as e:
            raise Violation("the request body is not valid UTF-8: %s" % e) from None
        try:
            root = xmltree.parse(xml_bytes)
        except xmltree.XmlError as e:
            raise Violation(str(e)) from None
        # Name the operation before the strict checks, so that a script or a
        # test can find the call even when it fails them.
        body = [c for c in root.children if c.local == "Body"]
        if body and body[0].children:
            record["operation"] = body[0].children[0].local
        op, header, params = check_envelope(self.server.state, svc, root)
        action = self.headers.get("SOAPAction")
        if action is None:
            raise Violation("the SOAPAction header is missing; expected %r"
                            % ('"%s"' % op.soap_action))
        if action.strip() not in ('"%s"' % op.soap_action, op.soap_action):
            raise Violation("SOAPAction is %r; expected %r" % (action, '"%s"' % op.soap_action))
        return op, header, params

    def answer(self, record, number, op, header, params):
        self.send(*self.apply(record, number, op, header, params))

    def apply(self, record, number, op, header, params, records=None):
        """Runs the call on the model and returns the answer (status, body:
        bytes or a list of bytes pieces) without sending it; sets the
        record's outcome. With |records| (-1: one fewer than there are)
        every returned list is cut to that many records, though all of the
        call was applied."""
        state = self.server.state
        try:
            with state.model.lock:
                login = account = None
                if op.auth:
                    login, account = state.model.authorize(header)
                call = Call(op.service, op.name, params, header, state.model, login, account)
                try:
                    result = op.handler(call)
                except BaseException:
                    # A call refused part way may have changed the model:
                    # nothing written or indexed before it is kept.
                    if account is not None and not render_cache.is_read(op.name):
                        render_cache.forget(account)
                    raise
                answered = result or {}
                if records is not None:
                    answered = {k: (v[:records if records >= 0 else max(0, len(v) - 1)]
                                    if isinstance(v, list) else v)
                                for k, v in answered.items()}
                out = []
                schema_mod.write_fields(out, op.response_fields, answered,
                                        op.name + "Response")
                if account is not None:
                    state.change_log.after_call(call, result)
        except ServiceFault as f:
            record["outcome"] = "fault %d" % f.code
            return 500, envelope(state.api_ns, "", fault_body(
                "soapenv:Server.userException", f.message or ("fault %d" % f.code), "ns1",
                f.code, f.message, f.errors, f.trigger, f.internal))
        except Exception as e:  # a fault of the service module itself
            traceback.print_exc(file=sys.stderr)
            record["outcome"] = "handler error"
            record["error"] = "handler error: %s: %s" % (type(e).__name__, e)
            return 500, envelope(state.api_ns, "", fault_body(
                "soapenv:Server", "fake service handler error: %s" % e))
        record["outcome"] = "answered"
        inner = schema_mod.encode_pieces(out)
        tag = "ns1:%sResponse" % op.name
        if any(inner):
            body = [("<%s>" % tag).encode("utf-8")] + inner + [("</%s>" % tag).encode("utf-8")]
        else:
            body = [("<%s/>" % tag).encode("utf-8")]
        return 200, envelope_pieces(state.api_ns, response_header(number), body)

    def run_script(self, s, record, number, op, header, params):
        state = self.server.state
        action = s["action"]
        record["outcome"] = "scripted " + action
        if action == "fault":
            detail = s.get("detail", "ns1")
            message = s.get("message", "scripted fault %d" % s.get("code", 0))
            self.send(s.get("status", 500), envelope(state.api_ns, "", fault_body(
                s.get("faultcode", "soapenv:Server.userException"),
                s.get("faultstring", message), detail, s.get("code", 0), message,
                s.get("errors", []), s.get("trigger"), s.get("internal", False))))
        elif action == "raw":
            self.send(s.get("status", 200), s["body"].encode("utf-8"),
                      s.get("content_type", "text/xml; charset=utf-8"))
        elif action == "malformed":
            self.send(200, MALFORMED_BODY)
        elif action == "http_status":
            self.send(s["status"], s.get("body", "").encode("utf-8"),
                      s.get("content_type", "text/plain"))
        elif action == "close":
            self.drop_connection()
        elif action == "hold":
            self.hold(s, record, number, op, header, params)
        elif action == "delay":
            time.sleep(s["ms"] / 1000.0)
            record["outcome"] = "delayed %d ms" % s["ms"]
            self.go_on(s, record, number, op, header, params)
        elif action in ("apply_then_close", "apply_then_hold"):
            self.apply_unanswered(action, record, number, op, header, params)
        elif action == "apply_short_answer":
            if record.get("method") == "GET" or not record["validated"]:
                self.go_on({}, record, number, op, header, params)
                return
            answer = self.apply(record, number, op, header, params, s.get("records", -1))
            record["outcome"] = "applied (%s), short answer" % record["outcome"]
            self.send(*answer)

    def apply_unanswered(self, action, record, number, op, header, params):
        """Applies the call, then loses its answer: the connection is closed
        at once, or the answer is held until released (then sent) or until
        the client gives up. A request that failed the checks is not applied
        and is answered as such."""
        if record.get("method") == "GET" or not record["validated"]:
            self.go_on({}, record, number, op, header, params)
            return
        answer = self.apply(record, number, op, header, params)
        applied = "applied (%s)" % record["outcome"]
        if action == "apply_then_close":
            record["outcome"] = applied + ", closed"
            self.drop_connection()
            return
        ending = self.wait_released(record)
        if ending != "released":
            record["outcome"] = "%s, held, %s" % (applied, ending)
            self.drop_connection()
            return
        record["outcome"] = applied + ", held, released"
        self.send(*answer)

    def wait_released(self, record):
        """Holds the call until /release ("released"), the client's
        disconnection ("client disconnected") or /reset ("reset")."""
        state = self.server.state
        held = HeldCall(record)
        started = time.monotonic()
        with state.lock:
            state.held.append(held)
            state.changed.notify_all()
        gone = False
        while not held.event.wait(0.05):
            if self.peer_gone():
                gone = True
                break
        with state.lock:
            if held in state.held:
                state.held.remove(held)
            state.changed.notify_all()
        self.held_seconds = getattr(self, "held_seconds", 0.0) + time.monotonic() - started
        if gone:
            return "client disconnected"
        return "reset" if held.aborted else "released"

    def hold(self, s, record, number, op, header, params):
        ending = self.wait_released(record)
        record["outcome"] = "held, " + ending
        if ending != "released":
            self.drop_connection()
            return
        self.go_on(s, record, number, op, header, params)

    def go_on(self, s, record, number, op, header, params):
        """After a hold or a delay: the action in "then", else the answer the
        call would have had."""
        state = self.server.state
        then = s.get("then")
        if then is not None:
            self.run_script(then, record, number, op, header, params)
        elif record.get("method") == "GET":
            self.answer_get(record)
        elif record["validated"]:
            self.answer(record, number, op, header, params)
        else:
            self.send(500, envelope(state.api_ns, "", fault_body(
                "soapenv:Client", "invalid request: %s" % record["error"])))


class ServicePort(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    # A download opens its connections all at once, one per thread (35
    # with the most threads and a sign-in). With socketserver's backlog of 5
    # the kernel dropped those beyond it that the accepting thread had not
    # taken yet, and each came a second later, on the client's retry.
    request_queue_size = 128

    def __init__(self, state, ssl_context):
        super().__init__(("127.0.0.1", 0), SoapHandler)
        self.state = state
        self.ssl_context = ssl_context
        self._conn_lock = threading.Lock()
        self._conn_counter = 0

    def next_connection_id(self):
        with self._conn_lock:
            self._conn_counter += 1
            return self._conn_counter

    def finish_request(self, request, client_address):
        # The TLS handshake runs here, on the connection's own thread, so a
        # slow or failing client never stalls the accepting thread.
        with self.state.lock:
            self.state.connections += 1
            delay_ms = self.state.connect_delay_ms
        # An answer goes out in two writes (headers, body): without this,
        # on a kept-alive connection the body would wait for the client's
        # delayed acknowledgement of the headers, as web servers avoid.
        try:
            request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        except OSError:
            pass
        if delay_ms:
            # Stands in for the round trips of a new connection over a
            # network: before the handshake, or the first request is read.
            time.sleep(delay_ms / 1000.0)
        if self.ssl_context is not None:
            try:
                request.settimeout(30)
                request = self.ssl_context.wrap_socket(request, server_side=True)
                request.settimeout(None)
            except (ssl.SSLError, OSError) as e:
                with self.state.lock:
                    self.state.tls_errors.append(str(e))
                request.close()
                return
            with self.state.lock:
                self.state.handshakes += 1
        try:
            self.RequestHandlerClass(request, client_address, self)
        finally:
            if self.ssl_context is not None:
                try:
                    request.close()
                except OSError:
                    pass

    def handle_error(self, request, client_address):
        # A client that breaks its connection is part of the tests; anything
        # else is a fault of this server and must show.
        err = sys.exc_info()[1]
        if isinstance(err, (ConnectionError, ssl.SSLError, socket.timeout)):
            return
        traceback.print_exc(file=sys.stderr)


# ---------------------------------------------------------------------------
# The control port.

class ControlHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *_args):
        pass

    def reply(self, status, obj):
        body = (json.dumps(obj) + "\n").encode("utf-8")
        self.send_response_only(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def read_json(self):
        n = int(self.headers.get("Content-Length", "0"))
        data = self.rfile.read(n) if n > 0 else b""
        if not data.strip():
            return {}
        return json.loads(data)

    def do_GET(self):
        state = self.server.state
        if self.path == "/health":
            return self.reply(200, {"ok": True, "services": sorted(state.services)})
        if self.path == "/requests":
            with state.lock:
                return self.reply(200, list(state.records))
        if self.path == "/model":
            return self.reply(200, state.model.dump())
        if self.path == "/held":
            with state.lock:
                return self.reply(200, {"held": len(state.held)})
        if self.path == "/scripts":
            with state.lock:
                return self.reply(200, list(state.scripts))
        if self.path == "/tls_errors":
            with state.lock:
                return self.reply(200, list(state.tls_errors))
        if self.path == "/connections":
            with state.lock:
                return self.reply(200, {"connections": state.connections,
                                        "handshakes": state.handshakes})
        if self.path == "/files":
            return files.control(self, state, None)
        if self.path == "/changes":
            with state.model.lock:
                return self.reply(200, list(state.change_log.entries))
        if self.path == "/duplicates":
            with state.model.lock:
                return self.reply(200, upload_rules.duplicates(state.model))
        if self.path == "/render_stats":
            with state.model.lock:
                return self.reply(200, render_cache.stats())
        self.reply(404, {"error": "no such control path %s" % self.path})

    def do_POST(self):
        state = self.server.state
        try:
            body = self.read_json()
        except ValueError as e:
            return self.reply(400, {"error": "bad JSON: %s" % e})
        try:
            return self.route(state, body)
        except ValueError as e:
            return self.reply(400, {"error": str(e)})

    def route(self, state, body):
        if self.path == "/files":
            return files.control(self, state, body)
        if self.path == "/reset":
            state.reset()
            return self.reply(200, {"ok": True})
        if self.path == "/seed":
            if not isinstance(body, dict):
                raise ValueError("a seed is an object")
            state.load_model(body)
            return self.reply(200, {"ok": True})
        if self.path == "/seed_shape":
            ranges = shape.seed(state.model, body)
            with state.model.lock:
                state.change_log.reset()
                render_cache.forget()
            settle_model()
            return self.reply(200, {"ok": True, "ids": ranges})
        if self.path == "/mutate":
            applied = state.change_log.mutate(state.model, body)
            return self.reply(200, {"ok": True, "applied": applied})
        if self.path == "/script":
            entries = body if isinstance(body, list) else [body]
            for s in entries:
                check_script(s)
            with state.lock:
                state.scripts.extend(dict(s) for s in entries)
            return self.reply(200, {"ok": True, "queued": len(entries)})
        if self.path == "/release":
            count = body.get("count", -1) if isinstance(body, dict) else -1
            with state.lock:
                n = len(state.held) if count < 0 else min(count, len(state.held))
                # Taken off the list here, not when the call wakes, so a
                # release that follows at once does not count them again.
                released = state.held[:n]
                del state.held[:n]
                for h in released:
                    h.event.set()
                state.changed.notify_all()
            return self.reply(200, {"released": n})
        if self.path == "/wait_held":
            count = int(body.get("count", 1))
            timeout = min(int(body.get("timeout_ms", 5000)), 30000) / 1000.0
            deadline = time.monotonic() + timeout
            with state.lock:
                while len(state.held) < count:
                    left = deadline - time.monotonic()
                    if left <= 0:
                        break
                    state.changed.wait(left)
                n = len(state.held)
            return self.reply(200, {"held": n, "ok": n >= count})
        if self.path == "/date" and isinstance(body, dict) and \
                ("clock" in body or "advance" in body):
            # The server clock behind "auto" (server_clock.py).
            if "clock" in body:
                if body["clock"] is None:
                    state.clock.reset()
                else:
                    state.clock.set(body["clock"], body.get("rate", 1.0))
            if "advance" in body:
                state.clock.advance(body["advance"])
            with state.lock:
                state.date = "auto"
            return self.reply(200, {"ok": True, "now": state.clock.now()})
        if self.path == "/date":
            date = body.get("date", "auto") if isinstance(body, dict) else "auto"
            if date is not None and not isinstance(date, str):
                raise ValueError("date is a string, null (no header) or \"auto\"")
            if isinstance(date, str) and ("\r" in date or "\n" in date):
                raise ValueError("date must be one line")
            with state.lock:
                state.date = date
            return self.reply(200, {"ok": True})
        if self.path == "/options":
            for name in ("connect_delay_ms", "request_delay_ms", "idle_timeout_ms"):
                ms = body.get(name, 0)
                if not isinstance(ms, int) or isinstance(ms, bool) or not 0 <= ms <= 60000:
                    raise ValueError("%s is a whole number of milliseconds up to 60000" % name)
            with state.lock:
                if "gzip_responses" in body:
                    state.gzip_responses = bool(body["gzip_responses"])
                if "record_bodies" in body:
                    state.record_bodies = bool(body["record_bodies"])
                if "connect_delay_ms" in body:
                    state.connect_delay_ms = body["connect_delay_ms"]
                if "request_delay_ms" in body:
                    state.request_delay_ms = body["request_delay_ms"]
                if "idle_timeout_ms" in body:
                    state.idle_timeout_ms = body["idle_timeout_ms"]
                if "close_connections" in body:
                    state.close_connections = bool(body["close_connections"])
            return self.reply(200, {"ok": True})
        if self.path == "/connections/reset":
            with state.lock:
                state.connections = 0
                state.handshakes = 0
            return self.reply(200, {"ok": True})
        if self.path == "/requests/clear":
            with state.lock:
                state.records = []
            return self.reply(200, {"ok": True})
        return self.reply(404, {"error": "no such control path %s" % self.path})


class ControlPort(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, state):
        super().__init__(("127.0.0.1", 0), ControlHandler)
        self.state = state

    def handle_error(self, request, client_address):
        traceback.print_exc(file=sys.stderr)


# ---------------------------------------------------------------------------

def write_port_file(path, port):
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        f.write("%d\n" % port)
    os.replace(tmp, path)


def watch_parent():
    parent = os.getppid()
    while True:
        time.sleep(0.2)
        if os.getppid() != parent:
            os._exit(0)


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--port-file", required=True)
    ap.add_argument("--control-port-file", required=True)
    ap.add_argument("--service-host", default="api.brovant.example",
                    help="host in the service's namespace https://HOST/api/brovant/v7")
    ap.add_argument("--tls-cert")
    ap.add_argument("--tls-key")
    ap.add_argument("--seed", help="a seed (JSON, as POST /seed takes) to start with; "
                                   "/reset goes back to it")
    ap.add_argument("--no-parent-watch", action="store_true",
                    help="keep running when the starting process exits")
    args = ap.parse_args(argv)
    if bool(args.tls_cert) != bool(args.tls_key):
        ap.error("--tls-cert and --tls-key go together")

    start_seed = None
    if args.seed:
        try:
            with open(args.seed, encoding="utf-8") as f:
                start_seed = json.load(f)
            if not isinstance(start_seed, dict):
                raise ValueError("a seed is an object")
            Model().load(start_seed)  # refuses a malformed seed before listening
        except (OSError, ValueError, KeyError, TypeError) as e:
            ap.error("--seed %s: %s" % (args.seed, e))

    services = load_services()
    state = State(services, "https://%s/api/brovant/v7" % args.service_host, start_seed)
    ctx = None
    if args.tls_cert:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(args.tls_cert, args.tls_key)
    service_port = ServicePort(state, ctx)
    control_port = ControlPort(state)
    for srv in (service_port, control_port):
        threading.Thread(target=srv.serve_forever, daemon=True).start()
    if not args.no_parent_watch:
        threading.Thread(target=watch_parent, daemon=True).start()
    write_port_file(args.port_file, service_port.server_address[1])
    write_port_file(args.control_port_file, control_port.server_address[1])
    try:
        while True:
            time.sleep(3600)
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
