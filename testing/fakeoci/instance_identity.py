"""The identity of an instance, as OCI's instance metadata service hands it out: a leaf
certificate with its RSA key, signed by an intermediate CA, which a root CA signed in turn. The
root is never served; the leaf's subject names the tenancy (opc-tenant:<OCID>) in an
organizationalUnitName, or, on older instances, in the organizationName.

The root and the intermediate are made once per fake, every leaf at each scenario load, so a
reloaded scenario rotates the instance's certificate. An RSA-2048 key takes up to a second to
make on a busy machine: only the intermediate and the leaves have one, as OCI's do; the root,
never seen outside, has an EC key, made at once.
"""

import datetime
import threading

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec, rsa
from cryptography.x509.oid import NameOID

INSTANCE_ID = "ocid1.instance.oc1..fake"


def _rsa_key():
    return rsa.generate_private_key(public_exponent=65537, key_size=2048)


def _pem(certificate):
    return certificate.public_bytes(serialization.Encoding.PEM)


def _der(certificate):
    return certificate.public_bytes(serialization.Encoding.DER)


class InstanceIdentity:
    """One leaf, its key and the intermediate that signed it."""

    def __init__(self, tenancy, leaf, leaf_key, intermediate):
        self.tenancy = tenancy
        self.leaf = leaf
        self.leaf_key = leaf_key
        self.leaf_der = _der(leaf)
        self.intermediate_der = _der(intermediate)
        self.cert_pem = _pem(leaf)
        self.intermediate_pem = _pem(intermediate)
        # PKCS#1, "BEGIN RSA PRIVATE KEY", unencrypted, as the metadata service serves it.
        self.key_pem = leaf_key.private_bytes(serialization.Encoding.PEM,
                                              serialization.PrivateFormat.TraditionalOpenSSL,
                                              serialization.NoEncryption())


class InstanceCAs:
    """The fake's instance-identity CAs. The intermediate's key also signs the security
    tokens."""

    def __init__(self):
        self._lock = threading.Lock()
        self._serial = 1
        now = datetime.datetime.now(datetime.timezone.utc)
        # OCI's leaf certificates live for hours; a client clock a little off still accepts these.
        self._not_before = now - datetime.timedelta(hours=1)
        self._not_after = now + datetime.timedelta(days=7)
        root_key = ec.generate_private_key(ec.SECP256R1())
        root_name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME,
                                                  "fakeoci instance identity root")])
        self.intermediate_key = _rsa_key()
        self._intermediate_name = x509.Name([x509.NameAttribute(
            NameOID.COMMON_NAME, "fakeoci instance identity intermediate")])
        self.intermediate = (
            self._builder(self._intermediate_name, root_name,
                          self.intermediate_key.public_key())
            .add_extension(x509.BasicConstraints(ca=True, path_length=0), critical=True)
            .sign(root_key, hashes.SHA256()))

    def _builder(self, subject, signer_name, public_key):
        with self._lock:
            serial = self._serial
            self._serial += 1
        return (x509.CertificateBuilder()
                .subject_name(subject)
                .issuer_name(signer_name)
                .public_key(public_key)
                .serial_number(serial)
                .not_valid_before(self._not_before)
                .not_valid_after(self._not_after))

    def new_leaf(self, tenancy, tenant_in="OU"):
        """A new leaf for an instance of `tenancy`; tenant_in "OU" or "O" says where it goes."""
        key = _rsa_key()
        tenant = x509.NameAttribute(
            NameOID.ORGANIZATIONAL_UNIT_NAME if tenant_in == "OU" else NameOID.ORGANIZATION_NAME,
            "opc-tenant:" + tenancy)
        unit = NameOID.ORGANIZATIONAL_UNIT_NAME
        # The tenancy comes after the other opc- units, so a reader must pick it by its prefix.
        subject = x509.Name([
            x509.NameAttribute(NameOID.COMMON_NAME, INSTANCE_ID),
            x509.NameAttribute(unit, "opc-certtype:instance"),
            x509.NameAttribute(unit, "opc-compartment:" + tenancy),
            x509.NameAttribute(unit, "opc-instance:" + INSTANCE_ID),
            tenant,
        ])
        leaf = (self._builder(subject, self._intermediate_name, key.public_key())
                .add_extension(x509.BasicConstraints(ca=False, path_length=None), critical=True)
                .sign(self.intermediate_key, hashes.SHA256()))
        return InstanceIdentity(tenancy, leaf, key, self.intermediate)
