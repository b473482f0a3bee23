"""The self-signed certificate the Python test peers serve TLS with."""
import os
import subprocess


def make_certificate(folder):
    """A self-signed certificate for 127.0.0.1 and localhost, made with
    openssl: folder/cert.pem, folder/key.pem. An elliptic-curve key: made in
    a moment where an RSA key takes a second on a loaded machine."""
    cert_path = os.path.join(folder, "cert.pem")
    key_path = os.path.join(folder, "key.pem")
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
         "-keyout", key_path, "-out", cert_path, "-days", "1", "-subj", "/CN=127.0.0.1",
         "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost",
         "-addext", "basicConstraints=critical,CA:TRUE"],
        check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return cert_path, key_path
