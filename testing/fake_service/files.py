"""The file face: plain GET downloads on the service port.

A test publishes a file through the control port and the client fetches it
with GET, directly or through the server as an HTTP proxy (the request line
then carries the absolute address, which is recorded as it came).

    POST /files  {"path": "/u/update.txt",
                  "body": "text" | "body_base64": "...",
                  "status": 200, "headers": [["X-A", "1"]],
                  "action": "serve" | "redirect" | "hold" | "drop" | "trickle",
                  ...the action's fields}
    GET  /files  the published paths

Actions:
- serve (default): the status, the headers and the body (none with
  "no_body": true, Content-Length 0).
- redirect: "location" (any text: http, https, file:, this same path for a
  loop), "status" (302 by default), the body if any.
- hold: waits until released (POST /release, counted by /held and
  /wait_held like held SOAP calls), then serves; a client that goes away
  first ends the wait.
- drop: announces the whole body, sends "after" bytes of it (default
  half) and closes the connection.
- trickle: sends "chunk" bytes (default 1) every "interval_ms" (default
  1000) until the body is out or the client goes away.

Each GET is recorded in /requests with "face": "files", "method",
"target" (the request line's target as received), "path" (its path),
"headers" and "outcome". An unpublished path is answered 404.
"""

import base64
import threading
import time
import urllib.parse

ACTIONS = ("serve", "redirect", "hold", "drop", "trickle")


class _Held:
    """A held download, in the form the server's held calls take."""

    def __init__(self, record):
        self.record = record
        self.event = threading.Event()
        self.aborted = False


def check_entry(entry):
    if not isinstance(entry, dict):
        raise ValueError("a file entry is an object")
    path = entry.get("path")
    if not isinstance(path, str) or not path.startswith("/"):
        raise ValueError("a file entry needs a path starting with /")
    if entry.get("action", "serve") not in ACTIONS:
        raise ValueError("action must be one of %s" % ", ".join(ACTIONS))
    status = entry.get("status", 200)
    if not isinstance(status, int) or not 100 <= status <= 599:
        raise ValueError("status is a number from 100 to 599")
    if entry.get("action") == "redirect" and not isinstance(entry.get("location"), str):
        raise ValueError("a redirect needs a location")
    for pair in entry.get("headers", []):
        if (not isinstance(pair, list) or len(pair) != 2
                or any("\r" in str(x) or "\n" in str(x) for x in pair)):
            raise ValueError("headers are [name, value] pairs of one line each")
    if "body_base64" in entry:
        body = base64.b64decode(entry["body_base64"])
    else:
        body = str(entry.get("body", "")).encode("utf-8")
    stored = dict(entry)
    stored.pop("body_base64", None)
    stored["body"] = body
    return stored


def control(handler, state, body):
    """Routes the control calls under /files; returns the reply sent."""
    if handler.command == "GET":
        with state.lock:
            return handler.reply(200, sorted(state.files))
    entries = body if isinstance(body, list) else [body]
    stored = [check_entry(e) for e in entries]
    with state.lock:
        for e in stored:
            state.files[e["path"]] = e
    return handler.reply(200, {"ok": True, "published": len(stored)})


def _path_of(target):
    if target.startswith("/"):
        return target.split("?", 1)[0]
    parsed = urllib.parse.urlsplit(target)
    return parsed.path or "/"


def serve(handler):
    """Answers a GET on the service port from the published files."""
    state = handler.server.state
    target = handler.path
    record = {"face": "files", "method": handler.command, "target": target,
              "path": _path_of(target), "connection": handler.conn_id,
              "http_version": handler.request_version,
              "headers": [[k, v] for k, v in handler.headers.items()],
              "outcome": None}
    with state.lock:
        entry = state.files.get(record["path"])
    state.add_record(record)
    if entry is None:
        record["outcome"] = "not found"
        handler.send(404, b"no file at this path\n", "text/plain", compress=False)
        return
    action = entry.get("action", "serve")
    if action == "hold" and not _hold(handler, record):
        return
    if action == "redirect":
        record["outcome"] = "redirected"
        _send_head(handler, entry.get("status", 302), entry,
                   len(entry["body"]), [("Location", entry["location"])])
        handler.wfile.write(entry["body"])
    elif action == "drop":
        body = entry["body"]
        after = int(entry.get("after", len(body) // 2))
        record["outcome"] = "dropped"
        _send_head(handler, entry.get("status", 200), entry, len(body))
        handler.wfile.write(body[:after])
        handler.wfile.flush()
        handler.drop_connection()
        return
    elif action == "trickle":
        _trickle(handler, record, entry)
        return
    else:
        record["outcome"] = record["outcome"] or "served"
        body = b"" if entry.get("no_body") else entry["body"]
        _send_head(handler, entry.get("status", 200), entry, len(body))
        handler.wfile.write(body)
    handler.wfile.flush()


def _send_head(handler, status, entry, length, extra=()):
    handler.send_response_only(status)
    names = set()
    for k, v in list(extra) + [tuple(p) for p in entry.get("headers", [])]:
        handler.send_header(k, v)
        names.add(k.lower())
    if "content-type" not in names:
        handler.send_header("Content-Type", "application/octet-stream")
    handler.send_header("Content-Length", str(length))
    if handler.close_connection:
        handler.send_header("Connection", "close")
    handler.end_headers()


def _hold(handler, record):
    # Held downloads share the SOAP calls' list, so /release and /wait_held
    # work on both.
    state = handler.server.state
    held = _Held(record)
    with state.lock:
        state.held.append(held)
        state.changed.notify_all()
    gone = False
    while not held.event.wait(0.05):
        if handler.peer_gone():
            gone = True
            break
    with state.lock:
        if held in state.held:
            state.held.remove(held)
        state.changed.notify_all()
    if gone or held.aborted:
        record["outcome"] = "held, client disconnected" if gone else "held, reset"
        handler.drop_connection()
        return False
    record["outcome"] = "held, released"
    return True


def _trickle(handler, record, entry):
    body = entry["body"]
    chunk = max(1, int(entry.get("chunk", 1)))
    interval = max(0, int(entry.get("interval_ms", 1000))) / 1000.0
    _send_head(handler, entry.get("status", 200), entry, len(body))
    handler.wfile.flush()
    sent = 0
    try:
        while sent < len(body):
            handler.wfile.write(body[sent:sent + chunk])
            handler.wfile.flush()
            sent += chunk
            if sent < len(body):
                deadline = time.monotonic() + interval
                while time.monotonic() < deadline:
                    if handler.peer_gone():
                        record["outcome"] = "trickle, client disconnected"
                        handler.drop_connection()
                        return
                    time.sleep(min(0.05, interval))
    except OSError:
        record["outcome"] = "trickle, client disconnected"
        handler.close_connection = True
        return
    record["outcome"] = "trickled"
