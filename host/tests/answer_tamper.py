"""A small HTTP server on the loopback interface that stands in front of the
loopback test service and alters its answers: every request is forwarded
to the service (asking for an answer that is not compressed), and the
answer to an operation that has an alteration set comes back altered.

An alteration is a function of the answer's body (bytes) that returns the
body to send, an Endless body, which is streamed until the client stops
reading, or a Padded answer (the service's, with a long run of text put
in), written as it goes so that no side holds it whole; any of them may be
wrapped in Compressed, which sends it gzip-encoded. Requests are recorded
by operation name.
"""

import http.client
import http.server
import re
import socketserver
import struct
import threading
import zlib

# Every socket wait of the server ends: a test never hangs on it.
TIMEOUT = 60

_OPERATION = re.compile(rb"<(?:[\w.-]+:)?Body\b[^>]*>\s*<(?:[\w.-]+:)?([\w.-]+)")


def operation_of(body):
    """The name of the operation a SOAP request |body| calls, "" if none."""
    match = _OPERATION.search(body)
    return match.group(1).decode("ascii") if match else ""


class Endless:
    """A body that never ends: |head|, then |piece| over and over, sent under
    a Content-Length far larger than anything read."""

    def __init__(self, head, piece):
        self.head = head
        self.piece = piece


class Padded:
    """The service's answer with |piece| repeated |times| times inserted after
    the first |after| in it, sent under its true Content-Length."""

    def __init__(self, after, piece, times):
        self.after = after
        self.piece = piece
        self.times = times


class Compressed:
    """An answer sent gzip-encoded (Content-Encoding: gzip): the service's
    answer altered by |alteration| (any of the alterations above), or as it
    is when none is given."""

    def __init__(self, alteration=None):
        self.alteration = alteration


# How many bytes of repeated text one run written (or compressed) holds.
_RUN = 1 << 20


def _runs(piece, times):
    """|piece| |times| times over as (text, count) runs of about _RUN bytes;
    times None: endless."""
    per_run = max(1, _RUN // max(1, len(piece)))
    if times is None:
        return [(piece * per_run, None)]
    runs = [(piece * per_run, times // per_run)] if times >= per_run else []
    return runs + ([(piece * (times % per_run), 1)] if times % per_run else [])


def _gzip_runs(runs):
    """The gzip stream of the text that |runs| ((text, count) pairs; count
    None: endless, last) spell, as runs of its own. Each text is deflated
    once and ends in a full flush, which leaves the compressor no history:
    its compressed bytes stand alone and may be sent |count| times."""
    compressor = zlib.compressobj(9, zlib.DEFLATED, -zlib.MAX_WBITS)
    out = [(b"\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 1)]
    crc = size = 0
    for text, count in runs:
        out.append((compressor.compress(text) + compressor.flush(zlib.Z_FULL_FLUSH), count))
        if count is None:
            return out
        for _ in range(count):
            crc = zlib.crc32(text, crc)
        size += len(text) * count
    out.append((compressor.flush(zlib.Z_FINISH) + struct.pack("<II", crc, size & 0xFFFFFFFF), 1))
    return out


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    timeout = TIMEOUT

    def log_message(self, *_args):
        pass

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length") or 0))
        tamper = self.server.tamper
        operation = operation_of(body)
        tamper.record(operation)
        status, headers, answer = tamper.forward(self.command, self.path, self.headers, body)
        alteration = tamper.alteration(operation)
        compressed = isinstance(alteration, Compressed)
        if compressed:
            alteration = alteration.alteration
        runs = self.runs(answer, alteration)
        if compressed:
            runs = _gzip_runs(runs)
        self.send_response_only(status)
        for name, value in headers:
            if name.lower() not in ("content-length", "transfer-encoding", "connection",
                                    "content-encoding"):
                self.send_header(name, value)
        if compressed:
            self.send_header("Content-Encoding", "gzip")
        endless = runs[-1][1] is None
        if endless:
            self.close_connection = True
            self.send_header("Content-Length", str(1 << 40))
            self.send_header("Connection", "close")
        else:
            self.send_header("Content-Length", str(sum(len(t) * n for t, n in runs)))
        self.end_headers()
        try:
            for text, count in runs:
                while count is None or count > 0:
                    if self.server.tamper.stopping.is_set():
                        return
                    self.wfile.write(text)
                    count = None if count is None else count - 1
            self.wfile.flush()
        except OSError:
            self.close_connection = True  # the client stopped reading

    @staticmethod
    def runs(answer, alteration):
        """The body to send for the service's |answer| under |alteration|, as
        (text, count) runs; a count of None (last) repeats without end."""
        if isinstance(alteration, Endless):
            return [(alteration.head, 1)] + _runs(alteration.piece, None)
        if isinstance(alteration, Padded):
            at = answer.index(alteration.after) + len(alteration.after)
            return ([(answer[:at], 1)] + _runs(alteration.piece, alteration.times) +
                    [(answer[at:], 1)])
        return [(alteration(answer) if alteration else answer, 1)]


class _Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


class AnswerTamper:
    """The server in front of the service at 127.0.0.1:|upstream_port|.
    endpoint is the address to give the host."""

    def __init__(self, upstream_port):
        self.upstream_port = upstream_port
        self.stopping = threading.Event()
        self._lock = threading.Lock()
        self._alterations = {}
        self._requests = []
        self._server = _Server(("127.0.0.1", 0), _Handler)
        self._server.tamper = self
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()

    @property
    def endpoint(self):
        return "http://127.0.0.1:%d" % self._server.server_address[1]

    def alter(self, operation, alteration):
        """From now on answers to |operation| are altered by |alteration|."""
        with self._lock:
            self._alterations[operation] = alteration

    def reset(self):
        with self._lock:
            self._alterations.clear()
            self._requests.clear()

    def alteration(self, operation):
        with self._lock:
            return self._alterations.get(operation)

    def record(self, operation):
        with self._lock:
            self._requests.append(operation)

    def requests(self, operation=None):
        """The operations called so far, or how often |operation| was."""
        with self._lock:
            if operation is None:
                return list(self._requests)
            return self._requests.count(operation)

    def forward(self, method, path, headers, body):
        """The service's answer to the request: (status, headers, body)."""
        upstream = http.client.HTTPConnection("127.0.0.1", self.upstream_port, timeout=TIMEOUT)
        try:
            forwarded = {name: value for name, value in headers.items()
                         if name.lower() not in ("accept-encoding", "connection", "host",
                                                 "content-length")}
            upstream.request(method, path, body, forwarded)
            response = upstream.getresponse()
            return response.status, response.getheaders(), response.read()
        finally:
            upstream.close()

    def stop(self):
        self.stopping.set()
        self._server.shutdown()
        self._server.server_close()
        self._thread.join(TIMEOUT)
