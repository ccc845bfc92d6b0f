"""Checks an OCI request signature (version 1, rsa-sha256) against what was received.

The signing string is rebuilt from the request as it arrived: the method, the request target
exactly as sent (path and raw query), the host, and the named headers. Nothing here trusts the
client's own idea of what it signed.
"""

import base64
import binascii
import datetime
import email.utils
import hashlib
import re

from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import padding, rsa
from cryptography.hazmat.primitives.serialization import load_pem_public_key

GET_HEADERS = ("date", "(request-target)", "host")
BODY_HEADERS = GET_HEADERS + ("content-length", "content-type", "x-content-sha256")
BODY_METHODS = ("POST", "PUT", "PATCH")
ITEMS = ("version", "headers", "keyId", "algorithm", "signature")

_ITEM = re.compile(r'([A-Za-z]+)="([^"]*)"')


class Verdict:
    def __init__(self, valid, reason="", key_id=None):
        self.valid = valid
        self.reason = reason
        self.key_id = key_id

    def to_json(self):
        return {"checked": True, "valid": self.valid, "reason": self.reason,
                "key_id": self.key_id}


class Refused(Exception):
    """Why a request's signature is refused; a key lookup may raise it with a reason of its own."""


def load_public_key(pem):
    """The RSA public key in `pem` (SubjectPublicKeyInfo); ValueError otherwise."""
    key = load_pem_public_key(pem.encode())
    if not isinstance(key, rsa.RSAPublicKey):
        raise ValueError("not an RSA public key")
    return key


def parse_authorization(value):
    """The five items of a "Signature ..." Authorization value, as a dict."""
    prefix = "Signature "
    if not value.startswith(prefix):
        raise Refused("authorization is not a signature")
    items = {}
    rest = value[len(prefix):]
    position = 0
    while True:
        match = _ITEM.match(rest, position)
        if match is None:
            raise Refused("malformed signature item at offset %d" % position)
        name, item = match.group(1), match.group(2)
        if name in items:
            raise Refused("signature item %s repeated" % name)
        items[name] = item
        position = match.end()
        if position == len(rest):
            break
        if rest[position] != ",":
            raise Refused("signature items must be separated by commas")
        position += 1
    missing = [name for name in ITEMS if name not in items]
    if missing:
        raise Refused("signature lacks " + ", ".join(missing))
    return items


def _header(headers, name):
    for header_name, value in headers:
        if header_name.lower() == name:
            return value
    return None


def expected_headers(method, headers):
    names = list(BODY_HEADERS if method.upper() in BODY_METHODS else GET_HEADERS)
    if _header(headers, "opc-obo-token") is not None:
        names.insert(names.index("host") + 1, "opc-obo-token")
    return names


def signing_string(method, target, host, headers, names):
    lines = []
    for name in names:
        if name == "(request-target)":
            value = method.lower() + " " + target
        elif name == "host":
            value = host
        else:
            value = _header(headers, name)
            if value is None:
                raise Refused("signed header %s is missing" % name)
        lines.append(name + ": " + value)
    return "\n".join(lines)


def _check_body(headers, body):
    digest = base64.b64encode(hashlib.sha256(body).digest()).decode()
    if _header(headers, "x-content-sha256") != digest:
        raise Refused("x-content-sha256 is not the SHA-256 of the body")
    if _header(headers, "content-length") != str(len(body)):
        raise Refused("content-length is not the length of the body")


def _check_date(headers, clock_skew, now):
    try:
        sent = email.utils.parsedate_to_datetime(_header(headers, "date"))
    except (TypeError, ValueError):
        raise Refused("date cannot be read")
    if sent.tzinfo is None:
        raise Refused("date has no zone")
    if abs((now - sent).total_seconds()) > clock_skew:
        raise Refused("date is more than %g s away from the clock" % clock_skew)


def verify(method, target, host, headers, body, keys, clock_skew=None, now=None):
    """The verdict on one request.

    method, target (path and query as received), host (Host or :authority), headers (name and
    value pairs as received), body (bytes), keys (keyId to RSA public key). clock_skew: the
    largest difference in seconds allowed between the Date header and `now`; None skips it.
    """
    key_id = None
    try:
        authorization = _header(headers, "authorization")
        if authorization is None:
            raise Refused("no authorization header")
        items = parse_authorization(authorization)
        key_id = items["keyId"]
        if items["version"] != "1":
            raise Refused("version is not 1")
        if items["algorithm"] != "rsa-sha256":
            raise Refused("algorithm is not rsa-sha256")
        names = items["headers"].split(" ")
        expected = expected_headers(method, headers)
        if names != expected:
            raise Refused("signed headers are %r, expected %r" % (" ".join(names),
                                                                  " ".join(expected)))
        key = keys.get(key_id)
        if key is None:
            raise Refused("unknown keyId")
        text = signing_string(method, target, host, headers, names)
        try:
            signature = base64.b64decode(items["signature"], validate=True)
        except binascii.Error:
            raise Refused("signature is not Base64")
        try:
            key.verify(signature, text.encode(), padding.PKCS1v15(), hashes.SHA256())
        except InvalidSignature:
            raise Refused("signature does not match the signing string")
        if method.upper() in BODY_METHODS:
            _check_body(headers, body)
        if clock_skew is not None:
            _check_date(headers, clock_skew,
                        now or datetime.datetime.now(datetime.timezone.utc))
    except Refused as refusal:
        return Verdict(False, str(refusal), key_id)
    return Verdict(True, "", key_id)
