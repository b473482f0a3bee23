"""A local FTP server for the log-upload tests: 127.0.0.1 only, one user,
plain or with TLS offered (AUTH TLS) over a self-signed certificate it makes.

    ftp_server.py <root> <user> <password> plain|tls <cert folder>

Prints "PORT <n>" once listening; ends by itself after 120 s.
"""
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, TLS_DTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer


class EarlyHandshakeDTPHandler(TLS_DTPHandler):
    """Keeps a data connection whose TLS handshake starts before the
    transfer command (as libcurl does it) instead of closing it as idle."""

    def readable(self):
        if getattr(self, "_ssl_accepting", False) or self._ssl_want_read:
            return True
        return super().readable()


def make_certificate(folder):
    from OpenSSL import crypto
    key = crypto.PKey()
    key.generate_key(crypto.TYPE_RSA, 2048)
    cert = crypto.X509()
    cert.set_version(2)
    cert.get_subject().CN = "127.0.0.1"
    cert.set_serial_number(int.from_bytes(os.urandom(8), "big"))
    cert.gmtime_adj_notBefore(-60)
    cert.gmtime_adj_notAfter(24 * 3600)
    cert.set_issuer(cert.get_subject())
    cert.set_pubkey(key)
    cert.add_extensions([
        crypto.X509Extension(b"basicConstraints", True, b"CA:TRUE"),
        crypto.X509Extension(b"keyUsage", True, b"keyCertSign, digitalSignature, keyEncipherment"),
        crypto.X509Extension(b"subjectAltName", False, b"IP:127.0.0.1"),
    ])
    cert.sign(key, "sha256")
    cert_path = os.path.join(folder, "cert.pem")
    key_path = os.path.join(folder, "key.pem")
    with open(cert_path, "wb") as f:
        f.write(crypto.dump_certificate(crypto.FILETYPE_PEM, cert))
    with open(key_path, "wb") as f:
        f.write(crypto.dump_privatekey(crypto.FILETYPE_PEM, key))
    return cert_path, key_path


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
    print("PORT %d" % server.address[1], flush=True)
    server.serve_forever(timeout=0.5)


if __name__ == "__main__":
    main()
