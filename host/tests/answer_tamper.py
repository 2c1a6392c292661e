"""A small HTTP server on the loopback interface that stands in front of the
loopback test service and alters its answers: every request is forwarded
to the service (asking for an answer that is not compressed), and the
answer to an operation that has an alteration set comes back altered.

An alteration is a function of the answer's body (bytes) that returns the
body to send, or an Endless body, which is streamed until the client
stops reading. Requests are recorded by operation name.
"""

import http.client
import http.server
import re
import socketserver
import threading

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
        if isinstance(alteration, Endless) or callable(alteration):
            answer = alteration if isinstance(alteration, Endless) else alteration(answer)
        self.send_response_only(status)
        for name, value in headers:
            if name.lower() not in ("content-length", "transfer-encoding", "connection",
                                    "content-encoding"):
                self.send_header(name, value)
        if isinstance(answer, Endless):
            self.stream(answer)
            return
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        try:
            self.wfile.write(answer)
            self.wfile.flush()
        except OSError:
            self.close_connection = True  # the client gave up on the answer

    def stream(self, endless):
        self.close_connection = True
        self.send_header("Content-Length", str(1 << 40))
        self.send_header("Connection", "close")
        self.end_headers()
        piece = endless.piece * max(1, 65536 // max(1, len(endless.piece)))
        try:
            self.wfile.write(endless.head)
            while not self.server.tamper.stopping.is_set():
                self.wfile.write(piece)
        except OSError:
            pass  # the client stopped reading: what the case waits for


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
