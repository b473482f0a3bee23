"""A local FTP server for the log-upload tests: 127.0.0.1 only, one user,
plain or with TLS offered (AUTH TLS) over a self-signed certificate it makes.

    ftp_server.py <root> <user> <password> plain|tls <cert folder>

Prints "PORT <n>" once listening; ends when its standard input closes (the
test ends), and by itself after 120 s.
"""
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, TLS_DTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer

# The shared certificate maker lives beside the other peers.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "peers"))
from certificate import make_certificate  # noqa: E402


class EarlyHandshakeDTPHandler(TLS_DTPHandler):
    """Keeps a data connection whose TLS handshake starts before the
    transfer command (as libcurl does it) instead of closing it as idle."""

    def readable(self):
        if getattr(self, "_ssl_accepting", False) or self._ssl_want_read:
            return True
        return super().readable()


def main():
    root, user, password, mode, cert_folder = sys.argv[1:6]
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elw")
    if mode == "tls":
        cert_path, key_path = make_certificate(cert_folder)
        handler = TLS_FTPHandler
        handler.certfile = cert_path
        handler.keyfile = key_path
        handler.tls_control_required = False
        handler.tls_data_required = False
        handler.dtp_handler = EarlyHandshakeDTPHandler
    else:
        handler = FTPHandler
    handler.authorizer = authorizer
    handler.passive_ports = None
    server = FTPServer(("127.0.0.1", 0), handler)
    timer = threading.Timer(120, lambda: os._exit(3))
    timer.daemon = True
    timer.start()
    threading.Thread(target=lambda: (sys.stdin.read(), os._exit(0)), daemon=True).start()
    print("PORT %d" % server.address[1], flush=True)
    server.serve_forever(timeout=0.5)


if __name__ == "__main__":
    main()
