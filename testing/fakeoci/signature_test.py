"""The verifier's verdicts, on requests signed here with the cryptography package from signing
strings written out by hand, so that a fault in how the fake rebuilds them cannot hide."""

import base64
import datetime
import hashlib
import os
import sys
import unittest

from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import padding, rsa

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import signature  # noqa: E402

KEY = rsa.generate_private_key(public_exponent=65537, key_size=2048)
OTHER_KEY = rsa.generate_private_key(public_exponent=65537, key_size=2048)
KEY_ID = "ocid1.tenancy.oc1..t/ocid1.user.oc1..u/11:22:33"
DATE = "Tue, 14 May 2024 09:05:00 GMT"
HOST = "iaas.us-ashburn-1.oraclecloud.com"
GET_TARGET = "/20160918/instances?compartmentId=ocid1.tenancy.oc1..t&limit=78&page="
BODY = b'{"availabilityDomain":"AD-1"}'
BODY_SHA = base64.b64encode(hashlib.sha256(BODY).digest()).decode()

GET_SIGNING = ("date: " + DATE + "\n"
               "(request-target): get " + GET_TARGET + "\n"
               "host: " + HOST)
POST_SIGNING = ("date: " + DATE + "\n"
                "(request-target): post /20160918/instances\n"
                "host: " + HOST + "\n"
                "content-length: 29\n"
                "content-type: application/json\n"
                "x-content-sha256: " + BODY_SHA)
OBO_SIGNING = ("date: " + DATE + "\n"
               "(request-target): get " + GET_TARGET + "\n"
               "host: " + HOST + "\n"
               "opc-obo-token: token-1")


def sign(text, key=KEY):
    return base64.b64encode(key.sign(text.encode(), padding.PKCS1v15(),
                                     hashes.SHA256())).decode()


def authorization(names, signed, key_id=KEY_ID, algorithm="rsa-sha256", version="1"):
    return ('Signature version="%s",headers="%s",keyId="%s",algorithm="%s",signature="%s"' %
            (version, names, key_id, algorithm, signed))


GET_NAMES = "date (request-target) host"
POST_NAMES = "date (request-target) host content-length content-type x-content-sha256"


def get_request(auth=None, date=DATE, extra=()):
    auth = auth if auth is not None else authorization(GET_NAMES, sign(GET_SIGNING))
    headers = [("Date", date), ("Content-Type", "application/json"),
               ("Authorization", auth)] + list(extra)
    return ("GET", GET_TARGET, HOST, headers, b"")


def post_request(auth=None, body=BODY, length="29", sha=BODY_SHA):
    auth = auth if auth is not None else authorization(POST_NAMES, sign(POST_SIGNING))
    headers = [("date", DATE), ("content-type", "application/json"), ("content-length", length),
               ("x-content-sha256", sha), ("authorization", auth)]
    return ("POST", "/20160918/instances", HOST, headers, body)


def replaced(request, index, value):
    request = list(request)
    request[index] = value
    return tuple(request)


class VerifyTest(unittest.TestCase):
    keys = {KEY_ID: KEY.public_key()}

    def verdict(self, request, **options):
        return signature.verify(*request, keys=self.keys, **options)

    def test_valid_signatures(self):
        cases = {
            "get": get_request(),
            "post": post_request(),
            "get with a delegation token signed after host": get_request(
                auth=authorization("date (request-target) host opc-obo-token",
                                   sign(OBO_SIGNING)),
                extra=[("opc-obo-token", "token-1")]),
        }
        for name, request in cases.items():
            with self.subTest(name):
                verdict = self.verdict(request)
                self.assertTrue(verdict.valid, verdict.reason)
                self.assertEqual(verdict.key_id, KEY_ID)

    def test_refusals(self):
        cases = [
            ("path changed", replaced(get_request(), 1, "/20160918/instance?" +
                                      GET_TARGET.partition("?")[2]), "does not match"),
            ("query changed", replaced(get_request(), 1, GET_TARGET + "x"), "does not match"),
            ("host changed", replaced(get_request(), 2, "iaas.eu-frankfurt-1.oraclecloud.com"),
             "does not match"),
            ("date changed", get_request(date="Tue, 14 May 2024 09:05:01 GMT"), "does not match"),
            ("method changed", replaced(get_request(), 0, "DELETE"), "does not match"),
            ("body changed", post_request(body=b'{"availabilityDomain":"AD-2"}'), "SHA-256"),
            ("content length wrong", post_request(length="30"), "does not match"),
            ("post signing the get headers",
             post_request(auth=authorization(GET_NAMES, sign(GET_SIGNING))), "signed headers"),
            ("get signing the post headers",
             get_request(auth=authorization(POST_NAMES, sign(GET_SIGNING))), "signed headers"),
            ("headers in another order",
             get_request(auth=authorization("(request-target) date host", sign(GET_SIGNING))),
             "signed headers"),
            ("delegation token present but unsigned",
             get_request(extra=[("opc-obo-token", "token-1")]), "signed headers"),
            ("unknown key id",
             get_request(auth=authorization(GET_NAMES, sign(GET_SIGNING), key_id="a/b/c")),
             "unknown keyId"),
            ("signed by another key",
             get_request(auth=authorization(GET_NAMES, sign(GET_SIGNING, OTHER_KEY))),
             "does not match"),
            ("algorithm", get_request(auth=authorization(GET_NAMES, sign(GET_SIGNING),
                                                         algorithm="hmac-sha256")), "algorithm"),
            ("version", get_request(auth=authorization(GET_NAMES, sign(GET_SIGNING),
                                                       version="2")), "version"),
            ("signature not base64",
             get_request(auth=authorization(GET_NAMES, "!!!")), "not Base64"),
            ("no authorization", replaced(get_request(), 3, [("Date", DATE)]),
             "no authorization"),
            ("bearer instead of a signature", get_request(auth="Bearer abc"), "not a signature"),
            ("blanks between items",
             get_request(auth=authorization(GET_NAMES, sign(GET_SIGNING)).replace(",", ", ")),
             "malformed signature item"),
            ("an item missing",
             get_request(auth='Signature version="1",headers="%s",keyId="%s",signature="%s"' %
                         (GET_NAMES, KEY_ID, sign(GET_SIGNING))), "lacks algorithm"),
        ]
        for name, request, reason in cases:
            with self.subTest(name):
                verdict = self.verdict(request)
                self.assertFalse(verdict.valid)
                self.assertIn(reason, verdict.reason)

    def test_clock_skew_is_checked_only_when_asked(self):
        sent = datetime.datetime(2024, 5, 14, 9, 5, 0, tzinfo=datetime.timezone.utc)
        cases = [
            (None, sent + datetime.timedelta(days=1), True),
            (300, sent + datetime.timedelta(seconds=300), True),
            (300, sent - datetime.timedelta(seconds=301), False),
        ]
        for skew, now, valid in cases:
            with self.subTest(skew=skew, now=now):
                verdict = self.verdict(get_request(), clock_skew=skew, now=now)
                self.assertEqual(verdict.valid, valid, verdict.reason)


if __name__ == "__main__":
    unittest.main()
