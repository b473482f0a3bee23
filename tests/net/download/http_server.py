#!/usr/bin/env python3
"""Local HTTP peer of the downloader tests: prints "PORT n" and serves (over
TLS with a self-signed certificate written into the folder given as the
second argument, when there is one)

  /file?size=N&seed=S[&ranges=1|lie|mixed][&etag=E][&delay=ms]
      N deterministic bytes; ranges=1 announces "Accept-Ranges: bytes" and
      honours "Range: bytes=a-" with 206; cut=K drops the connection once
      byte K of the file is sent; "lie" announces ranges but answers
      every request with 200 and the whole body; "mixed" writes the header as
      "accept-ranges: BYTES". etag sets the ETag. delay slows each 16 KiB.
  /status/CODE  an empty answer with that status.
  /fixtures/REL a file under the folder given as the first argument (a name
                starting with "slow" answers its GET after 3 s).
  /stats        JSON: most GET bodies in flight at once, and the Range
                headers seen, in order.
"""
import functools
import json
import os
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

# The shared certificate maker lives beside the other peers.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "peers"))
from certificate import make_certificate  # noqa: E402

LOCK = threading.Lock()
ROOT = os.path.realpath(sys.argv[1]) if len(sys.argv) > 1 else ""
STATE = {"inflight": 0, "max": 0, "ranges": [], "gets": 0}


@functools.lru_cache(maxsize=16)
def content(size, seed):
    period = bytes((i * 7 + seed) % 251 for i in range(251))
    return (period * (size // 251 + 1))[:size]


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_HEAD(self):
        self.serve(False)

    def do_GET(self):
        self.serve(True)

    def serve(self, body):
        url = urllib.parse.urlparse(self.path)
        query = dict(urllib.parse.parse_qsl(url.query))
        if url.path == "/stats":
            with LOCK:
                data = json.dumps(STATE).encode()
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            if body:
                self.wfile.write(data)
            return
        if url.path.startswith("/fixtures/") and ROOT:
            rel = urllib.parse.unquote(url.path[len("/fixtures/"):])
            target = os.path.realpath(os.path.join(ROOT, rel))
            if target.startswith(ROOT + os.sep) and os.path.isfile(target):
                if body and os.path.basename(target).startswith("slow"):
                    time.sleep(3)
                with open(target, "rb") as f:
                    data = f.read()
                self.send_response(200)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                if body:
                    try:
                        self.wfile.write(data)
                    except (BrokenPipeError, ConnectionResetError):
                        pass
                return
        if url.path.startswith("/status/"):
            self.send_response(int(url.path[8:]))
            if int(url.path[8:]) != 204:
                self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if url.path != "/file":
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        size = int(query.get("size", "1000"))
        seed = int(query.get("seed", "0"))
        ranges = query.get("ranges", "")
        delay = int(query.get("delay", "0")) / 1000.0
        cut = int(query.get("cut", "-1"))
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


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if len(sys.argv) > 2:
        import ssl
        cert_path, key_path = make_certificate(sys.argv[2])
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert_path, key_path)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
