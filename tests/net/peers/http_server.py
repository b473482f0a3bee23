#!/usr/bin/env python3
"""Local HTTP and HTTPS peer for the network tests and benchmarks.

Listens on 127.0.0.1 only, on ports chosen by the system. At start it makes a
self-signed certificate for 127.0.0.1/localhost with openssl in a temporary
folder, then prints one line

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
"""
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


class Handler(http.server.BaseHTTPRequestHandler):
    server_version = "TarvoTestPeer/1"

    def log_message(self, *args):
        pass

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
        return self._answer(404, b"no route")

    do_GET = do_POST = do_PUT = do_HEAD = do_DELETE = do_PATCH = _route


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 128


def make_certificate(folder):
    cert = os.path.join(folder, "peer-cert.pem")
    key = os.path.join(folder, "peer-key.pem")
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
         "-days", "1", "-subj", "/CN=127.0.0.1",
         "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost",
         "-addext", "basicConstraints=critical,CA:TRUE"],
        check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return cert, key


def main():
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
        if len(sys.argv) > 2 and sys.argv[1] == "--run":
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
                status = subprocess.run(sys.argv[2:], env=env).returncode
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
