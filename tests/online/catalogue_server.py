#!/usr/bin/env python3
"""A catalogue server for the online tests, on 127.0.0.1 only.

Usage: catalogue_server.py ROOT LOG

Serves the files under ROOT. Every request is appended to LOG as one JSON line
(method, path as received, user agent, accept, whether a login was sent).
  /check.php?...      the body of ROOT/check-answer (missing: "0")
  /status/<code>      an empty answer with that status
  /slow/<seconds>     answers "late" after that many seconds (at most 30)
  /trickle/<seconds>  one byte every half second for that long (at most 30)
  /stream/<seconds>   4 KB every tenth of a second for that long (at most 30)
  /redirect/<path>    a 302 to /<path>
  /redirect?to=<url>  a 302 to that address (another server)
A request line naming a whole address (as a client sends it to a proxy) is served
from its path, so the same server stands in as the proxy. Prints "PORT <n>" when
ready and ends by itself after five idle minutes.
"""
import json
import os
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

ROOT, LOG = sys.argv[1], sys.argv[2]
last_request = time.monotonic()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body=b"", headers=None):
        self.send_response(status)
        for k, v in (headers or {}).items():
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        global last_request
        last_request = time.monotonic()
        with open(LOG, "a", encoding="utf-8") as log:
            log.write(json.dumps({
                "method": self.command,
                "path": self.path,
                "agent": self.headers.get("User-Agent", ""),
                "accept": self.headers.get("Accept", ""),
                "encoding": self.headers.get("Accept-Encoding", ""),
                "login": self.headers.get("Authorization", ""),
            }) + "\n")
        path = self.path
        if not path.startswith("/") and "://" in path:
            path = "/" + path.split("://", 1)[1].split("/", 1)[1] if "/" in path.split("://", 1)[1] else "/"
        route, _, query = path.partition("?")
        if route == "/check.php":
            try:
                with open(os.path.join(ROOT, "check-answer"), "rb") as f:
                    return self.answer(200, f.read())
            except OSError:
                return self.answer(200, b"0")
        if route.startswith("/status/"):
            return self.answer(int(route[len("/status/"):]))
        if route.startswith("/slow/"):
            time.sleep(min(float(route[len("/slow/"):]), 30))
            return self.answer(200, b"late")
        if route == "/redirect":
            to = urllib.parse.parse_qs(query).get("to", ["/"])[0]
            return self.answer(302, headers={"Location": to})
        if route.startswith("/trickle/") or route.startswith("/stream/"):
            kind, _, seconds = route[1:].partition("/")
            ticks, chunk, pause = (2, b"x", 0.5) if kind == "trickle" else (10, b"x" * 4096, 0.1)
            ticks *= int(min(float(seconds), 30))
            self.send_response(200)
            self.send_header("Content-Length", str(ticks * len(chunk)))
            self.end_headers()
            try:
                for _ in range(ticks):
                    self.wfile.write(chunk)
                    self.wfile.flush()
                    time.sleep(pause)
            except OSError:
                pass  # the client gave up
            return None
        if route.startswith("/redirect/"):
            return self.answer(302, headers={"Location": "/" + route[len("/redirect/"):]})
        name = urllib.parse.unquote(route.lstrip("/"))
        full = os.path.realpath(os.path.join(ROOT, name))
        if not full.startswith(os.path.realpath(ROOT) + os.sep) or not os.path.isfile(full):
            return self.answer(404, b"not found")
        with open(full, "rb") as f:
            return self.answer(200, f.read())


def watchdog(server):
    while time.monotonic() - last_request < 300:
        time.sleep(5)
    server.shutdown()


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
threading.Thread(target=watchdog, args=(server,), daemon=True).start()
print("PORT", server.server_address[1], flush=True)
server.serve_forever()
