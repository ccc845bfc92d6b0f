"""The fake cloud's own certificate authority and the per-host server certificates it issues.

The CA is made fresh at every start and written as ca.pem and ca.der into the folder the fake is
given, with its key as ca-key.pem; the client under test trusts it only through
OCI_DEFAULT_CERTS_PATH. A fake started with reuse=True takes the CA already in the folder, as a
restarted server keeps its certificate. Server certificates are made on first use for each host
and kept, with their TLS contexts, for the life of the fake. An untrusted authority (trusted=False)
writes nothing: its certificates are those of a CA the client has never heard of.
"""

import datetime
import ipaddress
import os
import ssl
import threading

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import ExtendedKeyUsageOID, NameOID

CA_PEM_NAME = "ca.pem"
CA_DER_NAME = "ca.der"
CA_KEY_NAME = "ca-key.pem"


def _name(common_name):
    return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, common_name)])


def _san(host):
    try:
        return x509.IPAddress(ipaddress.ip_address(host))
    except ValueError:
        return x509.DNSName(host)


class CertificateAuthority:
    def __init__(self, folder, reuse=False, trusted=True):
        self._folder = folder
        self._prefix = "leaf-" if trusted else "untrusted-leaf-"
        self._lock = threading.Lock()
        self._contexts = {}
        self._serial = 1
        now = datetime.datetime.now(datetime.timezone.utc)
        # Hours on either side so that a client clock a little off still accepts them.
        self._not_before = now - datetime.timedelta(hours=1)
        self._not_after = now + datetime.timedelta(days=7)
        self._leaf_key = ec.generate_private_key(ec.SECP256R1())
        self._leaf_key_pem = self._leaf_key.private_bytes(
            serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
            serialization.NoEncryption())
        self._ca_name = _name("fakeoci test CA" if trusted else "fakeoci untrusted CA")
        self.pem_path = os.path.join(folder, CA_PEM_NAME)
        self.der_path = os.path.join(folder, CA_DER_NAME)
        key_path = os.path.join(folder, CA_KEY_NAME)
        if reuse and trusted and os.path.exists(key_path) and os.path.exists(self.pem_path):
            with open(key_path, "rb") as f:
                self._ca_key = serialization.load_pem_private_key(f.read(), None)
            with open(self.pem_path, "rb") as f:
                self.ca_certificate = x509.load_pem_x509_certificate(f.read())
            # Serial numbers go on from where the last run of the fake could not have reached.
            self._serial = int(now.timestamp() * 1000)
            return
        self._ca_key = ec.generate_private_key(ec.SECP256R1())
        self.ca_certificate = (
            self._builder(self._ca_name, self._ca_key.public_key())
            .add_extension(x509.BasicConstraints(ca=True, path_length=0), critical=True)
            .add_extension(x509.KeyUsage(
                digital_signature=False, content_commitment=False, key_encipherment=False,
                data_encipherment=False, key_agreement=False, key_cert_sign=True, crl_sign=True,
                encipher_only=False, decipher_only=False), critical=True)
            .add_extension(x509.SubjectKeyIdentifier.from_public_key(self._ca_key.public_key()),
                           critical=False)
            .sign(self._ca_key, hashes.SHA256()))
        if not trusted:
            return
        os.makedirs(folder, exist_ok=True)
        with open(key_path, "wb") as f:
            f.write(self._ca_key.private_bytes(
                serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                serialization.NoEncryption()))
        with open(self.pem_path, "wb") as f:
            f.write(self.ca_certificate.public_bytes(serialization.Encoding.PEM))
        with open(self.der_path, "wb") as f:
            f.write(self.ca_certificate.public_bytes(serialization.Encoding.DER))

    def _builder(self, subject, public_key):
        serial = self._serial
        self._serial += 1
        return (x509.CertificateBuilder()
                .subject_name(subject)
                .issuer_name(self._ca_name)
                .public_key(public_key)
                .serial_number(serial)
                .not_valid_before(self._not_before)
                .not_valid_after(self._not_after))

    def _leaf_pem(self, host):
        certificate = (
            self._builder(_name(host), self._leaf_key.public_key())
            .add_extension(x509.SubjectAlternativeName([_san(host)]), critical=False)
            .add_extension(x509.BasicConstraints(ca=False, path_length=None), critical=True)
            .add_extension(x509.ExtendedKeyUsage([ExtendedKeyUsageOID.SERVER_AUTH]),
                           critical=False)
            .add_extension(x509.AuthorityKeyIdentifier.from_issuer_public_key(
                self._ca_key.public_key()), critical=False)
            .sign(self._ca_key, hashes.SHA256()))
        return certificate.public_bytes(serialization.Encoding.PEM)

    def server_context(self, host, alpn):
        """A TLS server context presenting a certificate for `host` and offering `alpn`."""
        key = (host, tuple(alpn))
        with self._lock:
            context = self._contexts.get(key)
            if context is not None:
                return context
            # The ssl module loads certificates only from files.
            safe = "".join(c if c.isalnum() or c in ".-" else "_" for c in host)
            path = os.path.join(self._folder, self._prefix + safe + ".pem")
            with open(path, "wb") as f:
                f.write(self._leaf_key_pem + self._leaf_pem(host))
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(path)
            if alpn:
                context.set_alpn_protocols(list(alpn))
            self._contexts[key] = context
            return context
