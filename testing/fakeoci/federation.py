"""OCI's federation endpoint for instance principals (POST /v1/x509 on auth.* hosts) and the
security tokens it hands out.

The instance signs the request with its leaf certificate's key under the key id
<tenancy>/fed-x509/<SHA-1 fingerprint of the leaf> (or fed-x509-sha256 and a SHA-256
fingerprint, with "fingerprintAlgorithm": "SHA256" in the body), and sends the leaf, the
intermediate and a session public key of its own. The answer is {"token": <JWT>}; from then on
the instance signs service requests with the session key under the key id ST$<token>.
"""

import base64
import binascii
import hashlib
import json
import threading
import time
import uuid

from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import padding, rsa
from cryptography.hazmat.primitives.serialization import load_der_public_key

import signature
from instance_identity import INSTANCE_ID

PATH = "/v1/x509"
TOKEN_PREFIX = "ST$"
# Key id form: (hash of the leaf's DER, the body's fingerprintAlgorithm).
_FORMS = {"fed-x509": (hashlib.sha1, None), "fed-x509-sha256": (hashlib.sha256, "SHA256")}


def fingerprint(der, digest):
    """Colon-separated lower-case hex pairs of digest(der)."""
    return ":".join("%02x" % b for b in digest(der).digest())


class Checked:
    """The verdict on one federation request: status None when it passed, else 400 (the body
    does not read) or 401 (authentication failed); session_key when the body read."""

    def __init__(self, verdict, status=None, session_key=None):
        self.verdict = verdict
        self.status = status
        self.session_key = session_key


class _Malformed(Exception):
    pass


def _base64_der(value, where):
    if not isinstance(value, str):
        raise _Malformed(where + " is not a text")
    try:
        return base64.b64decode(value, validate=True)
    except binascii.Error:
        raise _Malformed(where + " is not Base64")


def _read_body(body):
    """(leaf DER, [intermediate DER], session public key, fingerprintAlgorithm or None)."""
    try:
        request = json.loads(body)
    except ValueError:
        raise _Malformed("the body is not JSON")
    if not isinstance(request, dict):
        raise _Malformed("the body is not an object")
    leaf = _base64_der(request.get("certificate"), "certificate")
    intermediates = request.get("intermediateCertificates")
    if not isinstance(intermediates, list) or not intermediates:
        raise _Malformed("intermediateCertificates is not a non-empty list")
    intermediates = [_base64_der(value, "intermediateCertificates[%d]" % i)
                     for i, value in enumerate(intermediates)]
    try:
        key = load_der_public_key(_base64_der(request.get("publicKey"), "publicKey"))
    except ValueError:
        raise _Malformed("publicKey is not a DER SubjectPublicKeyInfo")
    if not isinstance(key, rsa.RSAPublicKey):
        raise _Malformed("publicKey is not an RSA key")
    if request.get("purpose") != "DEFAULT":
        raise _Malformed('purpose is not "DEFAULT"')
    return leaf, intermediates, key, request.get("fingerprintAlgorithm")


def _key_id(request):
    try:
        return signature.parse_authorization(request.header("authorization") or "")["keyId"]
    except signature.Refused:
        return None


def _form(key_id):
    """(tenancy, form, fingerprint) of a federation key id, or None."""
    parts = (key_id or "").split("/")
    if len(parts) != 3 or parts[1] not in _FORMS:
        return None
    return parts[0], parts[1], parts[2]


def check(request, identity, clock_skew=None):
    """Checks a federation request against the instance identity the fake made (None when the
    scenario has no instance principal): the body, then the certificates, the key id and the
    signature (with its date within clock_skew seconds, when not None), in this order; the
    first failure decides."""
    key_id = _key_id(request)
    form = _form(key_id)
    try:
        leaf, intermediates, session_key, algorithm = _read_body(request.body)
        if form is not None and algorithm != _FORMS[form[1]][1]:
            raise _Malformed("fingerprintAlgorithm %s does not suit a %s key id" %
                             (json.dumps(algorithm), form[1]))
    except _Malformed as e:
        return Checked(signature.Verdict(False, str(e), key_id), 400)

    def refused(reason):
        return Checked(signature.Verdict(False, reason, key_id), 401, session_key)

    if identity is None:
        return refused("the fake has no instance certificate (no instance_principal)")
    if leaf != identity.leaf_der:
        return refused("certificate is not the instance's current leaf")
    if intermediates != [identity.intermediate_der]:
        return refused("intermediateCertificates is not [the instance's intermediate]")
    if key_id is not None:
        if form is None:
            return refused("key id is not <tenancy>/fed-x509[-sha256]/<fingerprint>")
        tenancy, name, print_ = form
        if tenancy != identity.tenancy:
            return refused("key id names tenancy %s, the certificate %s" %
                           (tenancy, identity.tenancy))
        if print_.lower() != fingerprint(leaf, _FORMS[name][0]):
            return refused("key id fingerprint is not the certificate's")
    verdict = signature.verify(request.method, request.target, request.host, request.headers,
                               request.body,
                               {key_id: identity.leaf_key.public_key()} if key_id else {},
                               clock_skew)
    return Checked(verdict, None if verdict.valid else 401, session_key)


def _b64url(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


def _jwk(key):
    numbers = key.public_numbers()

    def integer(value):
        return _b64url(value.to_bytes((value.bit_length() + 7) // 8, "big"))

    return {"kid": "session", "kty": "RSA", "alg": "RS256", "use": "sig",
            "n": integer(numbers.n), "e": integer(numbers.e)}


class Tokens:
    """The security tokens handed out under one scenario, and the session keys they stand for."""

    def __init__(self):
        self._lock = threading.Lock()
        self._known = {}  # token: (session public key, tenancy, exp)

    def make(self, signing_key, session_key, tenancy, lifetime, issued_at=None):
        """A new JWT signed with `signing_key`, valid for `lifetime` seconds from `issued_at`
        (seconds since 1970; now when None)."""
        iat = int(time.time() if issued_at is None else issued_at)
        header = {"alg": "RS256", "typ": "JWT", "kid": "asw"}
        payload = {"iss": "authService.oracle.com", "sub": INSTANCE_ID, "tenant": tenancy,
                   "ptype": "instance", "ttype": "x509", "jti": str(uuid.uuid4()),
                   "iat": iat, "exp": iat + lifetime, "jwk": _jwk(session_key)}
        signed = (_b64url(json.dumps(header, separators=(",", ":")).encode()) + "." +
                  _b64url(json.dumps(payload, separators=(",", ":")).encode()))
        token = signed + "." + _b64url(signing_key.sign(signed.encode(), padding.PKCS1v15(),
                                                        hashes.SHA256()))
        with self._lock:
            self._known[token] = (session_key, tenancy, iat + lifetime)
        return token

    def key(self, token):
        """The session key of `token`; signature.Refused when the token is unknown or expired."""
        with self._lock:
            known = self._known.get(token)
        if known is None:
            raise signature.Refused("unknown security token")
        if time.time() >= known[2]:
            raise signature.Refused("security token expired")
        return known[0]


class ServiceKeys:
    """The keys of service requests: ST$<token> names a session key, other key ids the
    scenario's API keys."""

    def __init__(self, keys, tokens):
        self._keys = keys
        self._tokens = tokens

    def get(self, key_id):
        if key_id.startswith(TOKEN_PREFIX):
            return self._tokens.key(key_id[len(TOKEN_PREFIX):])
        return self._keys.get(key_id)
