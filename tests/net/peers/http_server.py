#!/usr/bin/env python3
"""Local HTTP and HTTPS peer for the network, download and hot-update tests
and the benchmarks.

    http_server.py [--root DIR]
    http_server.py [--root DIR] --run CMD...

Listens on 127.0.0.1 only, on ports chosen by the system. At start it makes a
self-signed certificate for 127.0.0.1/localhost (certificate.py) in a
temporary folder, then prints one line

    READY <http port> <https port> <certificate file>

and serves until its standard input closes (the test ends) or it gets
SIGTERM. With `--run CMD...` it instead runs CMD with TARVO_HTTP_PORT,
TARVO_HTTPS_PORT and TARVO_HTTPS_CA set and exits with CMD's status; the
WebSocket peer (ws_server.js beside this file) and the Socket.IO peer
(sio_server.js) are started too; their ports and certificate are passed as
TARVO_WS_PORT, TARVO_WSS_PORT, TARVO_WSS_CA and TARVO_SIO_PORT.

Routes (any method):
  /status/<code>        answers <code> with body "status <code>"
  /echo                 JSON: method, path, headers, body (latin-1 text)
  /redirect/<n>         302 to /redirect/<n-1>; /redirect/0 answers 200 "arrived"
  /redirect-to?url      302 to the given URL
  /slow/<ms>            waits <ms> ms, then 200 "slow"
  /bytes/<n>            n bytes 0..255 repeating (application/octet-stream)
  /json                 {"a":1,"b":[true,null]}
  /small                200 "ok"
  /file?size=N&seed=S[&ranges=1|lie|mixed][&etag=E][&delay=ms][&cut=K]
      N deterministic bytes, byte i = (i * 7 + S) % 251; ranges=1 announces
      "Accept-Ranges: bytes" and honours "Range: bytes=a-" with 206; "lie"
      announces ranges but answers every request with 200 and the whole
      body; "mixed" writes the header as "accept-ranges: BYTES". etag sets
      the ETag. delay slows each 16 KiB; cut=K drops the connection once byte
      K is sent.
  /fixtures/REL         a file under the --root folder (a name starting with
                        "slow" answers its GET after 3 s); 404 outside it
  /stats                JSON: most /file GET bodies in flight at once
                        ("max"), how many there were ("gets") and the Range
                        headers they came with, in order ("ranges")
"""
import functools
import http.server
import json
import os
import shutil
import socketserver
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

from certificate import make_certificate

ROOT = ""
LOCK = threading.Lock()
STATE = {"inflight": 0, "max": 0, "ranges": [], "gets": 0}


@functools.lru_cache(maxsize=16)
def content(size, seed):
    period = bytes((i * 7 + seed) % 251 for i in range(251))
    return (period * (size // 251 + 1))[:size]


# The routes a download client fetches answer in HTTP/1.1, with persistent
# connections as a file server keeps them (a client that reuses one does not
# overlap its transfers in /stats); the others in HTTP/1.0.
PERSISTENT_ROUTES = ("/file", "/fixtures/", "/stats")


class Handler(http.server.BaseHTTPRequestHandler):
    server_version = "TarvoTestPeer/1"

    def log_message(self, *args):
        pass

    def parse_request(self):
        words = str(self.raw_requestline, "iso-8859-1").split()
        target = words[1] if len(words) > 1 else ""
        self.protocol_version = "HTTP/1.1" if target.startswith(PERSISTENT_ROUTES) else "HTTP/1.0"
        return super().parse_request()

    def _body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def _answer(self, code, body=b"", ctype="text/plain", extra=None):
        self.send_response(code)
        if code not in (204, 304):
            self.send_header("Content-Type", ctype)
            self.send_header("Content-Length", str(len(body)))
        for k, v in (extra or {}).items():
            self.send_header(k, v)
        self.send_header("X-Method", self.command)
        self.end_headers()
        if self.command != "HEAD" and code not in (204, 304):
            self.wfile.write(body)

    def _route(self):
        body = self._body()
        path, _, query = self.path.partition("?")
        parts = path.strip("/").split("/")
        if parts[0] == "status" and len(parts) == 2:
            code = int(parts[1])
            return self._answer(code, ("status %d" % code).encode())
        if parts[0] == "echo":
            data = {
                "method": self.command,
                "path": self.path,
                "headers": [[k, v] for k, v in self.headers.items()],
                "body": body.decode("latin-1"),
            }
            return self._answer(200, json.dumps(data).encode(), "application/json")
        if parts[0] == "redirect" and len(parts) == 2:
            n = int(parts[1])
            if n <= 0:
                return self._answer(200, b"arrived")
            return self._answer(302, b"", extra={"Location": "/redirect/%d" % (n - 1)})
        if parts[0] == "redirect-to":
            return self._answer(302, b"", extra={"Location": query})
        if parts[0] == "slow" and len(parts) == 2:
            time.sleep(int(parts[1]) / 1000.0)
            return self._answer(200, b"slow")
        if parts[0] == "bytes" and len(parts) == 2:
            n = int(parts[1])
            return self._answer(200, bytes(i % 256 for i in range(n)), "application/octet-stream")
        if parts[0] == "json":
            return self._answer(200, b'{"a":1,"b":[true,null]}', "application/json")
        if parts[0] == "small":
            return self._answer(200, b"ok")
        if path == "/stats":
            with LOCK:
                data = json.dumps(STATE).encode()
            return self._answer(200, data, "application/json")
        if parts[0] == "fixtures" and ROOT:
            target = os.path.realpath(os.path.join(ROOT, urllib.parse.unquote(path[len("/fixtures/"):])))
            if target.startswith(ROOT + os.sep) and os.path.isfile(target):
                if self.command == "GET" and os.path.basename(target).startswith("slow"):
                    time.sleep(3)
                with open(target, "rb") as f:
                    data = f.read()
                try:
                    return self._answer(200, data, "application/octet-stream")
                except (BrokenPipeError, ConnectionResetError):
                    return None
        if path == "/file":
            return self._file(dict(urllib.parse.parse_qsl(query)))
        return self._answer(404, b"no route")

    def _file(self, query):
        size = int(query.get("size", "1000"))
        seed = int(query.get("seed", "0"))
        ranges = query.get("ranges", "")
        delay = int(query.get("delay", "0")) / 1000.0
        cut = int(query.get("cut", "-1"))
        body = self.command != "HEAD"
        data = content(size, seed)
        start = 0
        requested = self.headers.get("Range")
        if body:
            with LOCK:
                STATE["ranges"].append(requested or "")
                STATE["gets"] += 1
        if requested and ranges in ("1", "mixed") and requested.startswith("bytes="):
            start = int(requested[6:].split("-")[0])
            self.send_response(206)
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, size - 1, size))
        else:
            self.send_response(200)
        if ranges in ("1", "lie"):
            self.send_header("Accept-Ranges", "bytes")
        elif ranges == "mixed":
            self.send_header("accept-ranges", "BYTES")
        if "etag" in query:
            self.send_header("ETag", '"%s"' % query["etag"])
        self.send_header("Content-Length", str(size - start))
        self.end_headers()
        if not body:
            return
        with LOCK:
            STATE["inflight"] += 1
            STATE["max"] = max(STATE["max"], STATE["inflight"])
        try:
            pos = start
            while pos < size:
                if 0 <= cut <= pos:
                    self.close_connection = True
                    self.connection.shutdown(2)
                    break
                end = pos + 16384 if cut < pos else min(pos + 16384, cut)
                chunk = data[pos:end]
                self.wfile.write(chunk)
                self.wfile.flush()
                pos += len(chunk)
                if delay:
                    time.sleep(delay)
        except (BrokenPipeError, ConnectionResetError):
            pass
        finally:
            with LOCK:
                STATE["inflight"] -= 1

    do_GET = do_POST = do_PUT = do_HEAD = do_DELETE = do_PATCH = _route


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 128


def main():
    global ROOT
    args = sys.argv[1:]
    if len(args) > 1 and args[0] == "--root":
        ROOT = os.path.realpath(args[1])
        args = args[2:]
    folder = tempfile.mkdtemp(prefix="tarvo-http-peer-")
    try:
        cert, key = make_certificate(folder)
        plain = Server(("127.0.0.1", 0), Handler)
        secure = Server(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        secure.socket = context.wrap_socket(secure.socket, server_side=True)
        for server in (plain, secure):
            threading.Thread(target=server.serve_forever, daemon=True).start()
        ports = (plain.server_address[1], secure.server_address[1])
        if len(args) > 1 and args[0] == "--run":
            env = dict(os.environ, TARVO_HTTP_PORT=str(ports[0]), TARVO_HTTPS_PORT=str(ports[1]),
                       TARVO_HTTPS_CA=cert)
            peers = []
            here = os.path.dirname(os.path.abspath(__file__))
            if shutil.which("node"):
                for script, names in (("ws_server.js", ("TARVO_WS_PORT", "TARVO_WSS_PORT", "TARVO_WSS_CA")),
                                      ("sio_server.js", ("TARVO_SIO_PORT", None, None))):
                    peer = subprocess.Popen(["node", os.path.join(here, script)], stdin=subprocess.PIPE,
                                            stdout=subprocess.PIPE, text=True)
                    peers.append(peer)
                    ready = peer.stdout.readline().split()
                    if len(ready) == 4 and ready[0] == "READY":
                        for name, value in zip(names, ready[1:]):
                            if name:
                                env[name] = value
            try:
                status = subprocess.run(args[1:], env=env).returncode
            finally:
                for peer in peers:
                    peer.stdin.close()
                    try:
                        peer.wait(timeout=5)
                    except subprocess.TimeoutExpired:
                        peer.terminate()
                        peer.wait()
        else:
            print("READY %d %d %s" % (ports[0], ports[1], cert), flush=True)
            sys.stdin.read()  # until the test closes our input
            status = 0
        plain.shutdown()
        secure.shutdown()
        return status
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
