"""A small HTTP proxy on the loopback interface that asks for Basic
authentication, as a user's authenticating proxy does: CONNECT opens a
tunnel (for https://), any other method with an absolute target is
forwarded to its host (plain http://). Every request it reads is recorded
with whether it carried the right credentials; a request without them is
answered 407 and goes no further. Only loopback targets are served.
"""

import base64
import http.client
import socket
import socketserver
import threading
import urllib.parse

# Every socket wait of the proxy ends: a test never hangs on it.
TIMEOUT = 60


class _Handler(socketserver.StreamRequestHandler):
    timeout = TIMEOUT
    # Unbuffered: nothing of a tunnel's bytes is read ahead into a buffer.
    rbufsize = 0

    def handle(self):
        while self.serve_one():
            pass

    def serve_one(self):
        """Serves one request of the connection; False when it ends."""
        line = self.rfile.readline(65537)
        if not line.strip():
            return False
        method, target, version = line.decode("latin-1").rstrip("\r\n").split(" ", 2)
        headers = []
        while True:
            header = self.rfile.readline(65537).decode("latin-1").rstrip("\r\n")
            if not header:
                break
            name, _, value = header.partition(":")
            headers.append((name.strip(), value.strip()))
        proxy = self.server.proxy
        authorized = proxy.authorized(headers)
        proxy.record(method, target, authorized)
        if method != "CONNECT":
            body = self.read_exactly(int(_header(headers, "Content-Length") or 0))
        if not authorized:
            self.wfile.write(b"HTTP/1.1 407 Proxy Authentication Required\r\n"
                             b"Proxy-Authenticate: Basic realm=\"loopback\"\r\n"
                             b"Content-Length: 0\r\n\r\n")
            return method != "CONNECT"
        if method == "CONNECT":
            self.tunnel(target)
            return False
        return self.forward(method, target, headers, body)

    def read_exactly(self, size):
        data = b""
        while len(data) < size:
            piece = self.rfile.read(size - len(data))
            if not piece:
                raise ConnectionError("the client closed the connection inside a body")
            data += piece
        return data

    def tunnel(self, target):
        host, _, port = target.rpartition(":")
        if host not in ("127.0.0.1", "localhost"):
            self.wfile.write(b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n")
            return
        upstream = socket.create_connection((host, int(port)), timeout=TIMEOUT)
        self.wfile.write(b"HTTP/1.1 200 Connection established\r\n\r\n")
        self.wfile.flush()
        client = self.connection
        pump = threading.Thread(target=_pump, args=(upstream, client), daemon=True)
        pump.start()
        _pump(client, upstream)
        pump.join(TIMEOUT)
        upstream.close()

    def forward(self, method, target, headers, body):
        address = urllib.parse.urlsplit(target)
        if address.scheme != "http" or address.hostname not in ("127.0.0.1", "localhost"):
            self.wfile.write(b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n")
            return True
        path = address.path or "/"
        if address.query:
            path += "?" + address.query
        # As a proxy does: the origin form and its own headers stay here.
        hop = {"proxy-authorization", "proxy-connection", "connection", "keep-alive",
               "content-length", "host"}
        upstream = http.client.HTTPConnection(address.hostname, address.port, timeout=TIMEOUT)
        upstream.putrequest(method, path, skip_host=True, skip_accept_encoding=True)
        upstream.putheader("Host", address.netloc)
        for name, value in headers:
            if name.lower() not in hop:
                upstream.putheader(name, value)
        upstream.putheader("Content-Length", str(len(body)))
        upstream.endheaders(body)
        answer = upstream.getresponse()
        data = answer.read()
        upstream.close()
        out = ["HTTP/1.1 %d %s" % (answer.status, answer.reason)]
        for name, value in answer.getheaders():
            if name.lower() not in ("connection", "keep-alive", "content-length",
                                    "transfer-encoding"):
                out.append("%s: %s" % (name, value))
        out.append("Content-Length: %d" % len(data))
        self.wfile.write(("\r\n".join(out) + "\r\n\r\n").encode("latin-1") + data)
        self.wfile.flush()
        return True


def _header(headers, name):
    for key, value in headers:
        if key.lower() == name.lower():
            return value
    return None


def _pump(source, sink):
    """Copies |source| to |sink| until either side ends or stalls past the
    time-out, then ends both directions."""
    source.settimeout(TIMEOUT)
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            sink.sendall(data)
    except OSError:
        pass
    for sock in (source, sink):
        try:
            sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


class _Server(socketserver.ThreadingMixIn, socketserver.TCPServer):
    daemon_threads = True
    allow_reuse_address = True


class LoopbackProxy:
    """The proxy on 127.0.0.1 at |port|, asking for |user| and |password|.
    stop() ends it; requests() lists (method, target, authorized) in order."""

    def __init__(self, user, password):
        self.expected = "Basic " + base64.b64encode(
            ("%s:%s" % (user, password)).encode("utf-8")).decode("ascii")
        self._lock = threading.Lock()
        self._requests = []
        self._server = _Server(("127.0.0.1", 0), _Handler)
        self._server.proxy = self
        self.port = self._server.server_address[1]
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()

    def authorized(self, headers):
        return _header(headers, "Proxy-Authorization") == self.expected

    def record(self, method, target, authorized):
        with self._lock:
            self._requests.append((method, target, authorized))

    def requests(self):
        with self._lock:
            return list(self._requests)

    def clear(self):
        with self._lock:
            self._requests = []

    def stop(self):
        self._server.shutdown()
        self._server.server_close()
        self._thread.join(TIMEOUT)
