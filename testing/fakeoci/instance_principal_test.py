"""The fake as an instance: the metadata service, the federation endpoint and service requests
signed under security tokens. Requests are signed here with the cryptography package, from the
certificate and key the fake's metadata service hands out, as the program does."""

import base64
import datetime
import email.utils
import hashlib
import json
import time
import os
import sys
import unittest

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding, rsa
from cryptography.x509.oid import NameOID

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from cloud import Cloud, Request  # noqa: E402
from scenario import Scenario, ScenarioError  # noqa: E402

METADATA = "169.254.169.254"
AUTH = "auth.us-ashburn-1.oraclecloud.com"
COMPUTE = "iaas.us-ashburn-1.oraclecloud.com"
LIST_TARGET = "/20160918/instances?compartmentId=c"
TENANCY = "ocid1.tenancy.oc1..t"
API_KEY_ID = TENANCY + "/ocid1.user.oc1..u/aa:bb"
V2 = [("Authorization", "Bearer Oracle")]
OBO = [("opc-obo-token", "obo-1")]

SESSION_KEY = rsa.generate_private_key(public_exponent=65537, key_size=2048)
OTHER_KEY = rsa.generate_private_key(public_exponent=65537, key_size=2048)
# One fake for the whole file: its CAs take a while to make, and every load starts afresh.
CLOUD = Cloud()


def load(**principal):
    CLOUD.load(Scenario({"instance_principal": principal}))


def get_metadata(path, headers=()):
    reply, operation, verdict = CLOUD.answer(
        Request(1, False, "http/1.1", METADATA, "GET", path, list(headers), b""))
    return reply, operation, verdict


def metadata_text(path):
    reply, _, _ = get_metadata("/opc/v2/" + path, V2)
    assert reply.status == 200, (path, reply.status)
    return reply.body


def signed(key, key_id, host, method, target, body=b"", extra=(), when=None):
    """A request signed as OCI's signature version 1 wants, dated `when` (seconds since 1970,
    now when None); `extra` headers are signed right after host."""
    headers = [("date", email.utils.formatdate(when, usegmt=True))] + list(extra)
    names = ["date", "(request-target)", "host"] + [name for name, _ in extra]
    if method == "POST":
        headers += [("content-length", str(len(body))), ("content-type", "application/json"),
                    ("x-content-sha256", base64.b64encode(hashlib.sha256(body).digest()).decode())]
        names += ["content-length", "content-type", "x-content-sha256"]
    values = dict(headers, **{"(request-target)": method.lower() + " " + target, "host": host})
    text = "\n".join(name + ": " + values[name] for name in names)
    signature = base64.b64encode(key.sign(text.encode(), padding.PKCS1v15(), hashes.SHA256()))
    headers.append(("authorization",
                    'Signature version="1",headers="%s",keyId="%s",algorithm="rsa-sha256",'
                    'signature="%s"' % (" ".join(names), key_id, signature.decode())))
    return Request(1, True, "h2", host, method, target, headers, body)


def der_text(pem):
    certificate = x509.load_pem_x509_certificate(pem)
    return base64.b64encode(certificate.public_bytes(serialization.Encoding.DER)).decode()


def colon_hex(digest):
    return ":".join("%02X" % b for b in digest)


class Instance:
    """What the program learns from the metadata service."""

    def __init__(self):
        self.cert_pem = metadata_text("identity/cert.pem")
        self.intermediate_pem = metadata_text("identity/intermediate.pem")
        self.key = serialization.load_pem_private_key(metadata_text("identity/key.pem"), None)
        self.leaf_der = x509.load_pem_x509_certificate(self.cert_pem).public_bytes(
            serialization.Encoding.DER)

    def key_id(self, sha256=False, tenancy=TENANCY):
        if sha256:
            return "%s/fed-x509-sha256/%s" % (tenancy,
                                              colon_hex(hashlib.sha256(self.leaf_der).digest()))
        return "%s/fed-x509/%s" % (tenancy, colon_hex(hashlib.sha1(self.leaf_der).digest()))

    def body(self, sha256=False, **changes):
        body = {"certificate": der_text(self.cert_pem),
                "publicKey": base64.b64encode(SESSION_KEY.public_key().public_bytes(
                    serialization.Encoding.DER,
                    serialization.PublicFormat.SubjectPublicKeyInfo)).decode(),
                "intermediateCertificates": [der_text(self.intermediate_pem)],
                "purpose": "DEFAULT"}
        if sha256:
            body["fingerprintAlgorithm"] = "SHA256"
        body.update(changes)
        return {name: value for name, value in body.items() if value is not None}

    def federate(self, body=None, key=None, key_id=None, raw=None, when=None):
        """(status, answer body, recorded verdict) of one federation request."""
        raw = raw if raw is not None else json.dumps(body or self.body()).encode()
        reply, operation, verdict = CLOUD.answer(signed(
            key or self.key, key_id or self.key_id(), AUTH, "POST", "/v1/x509", raw, when=when))
        assert operation == "Federation"
        return reply.status, json.loads(reply.body) if reply.body else None, verdict

    def token(self, **options):
        status, answer, verdict = self.federate(**options)
        assert status == 200, verdict
        return answer["token"]


def jwt_part(token, index):
    text = token.split(".")[index]
    return json.loads(base64.urlsafe_b64decode(text + "=" * (-len(text) % 4)))


def list_instances(token, key=SESSION_KEY, extra=()):
    """(status, verdict) of a service request signed under ST$<token>."""
    reply, _, verdict = CLOUD.answer(signed(key, "ST$" + token, COMPUTE, "GET", LIST_TARGET,
                                            extra=extra))
    return reply.status, verdict


def foreign_certificate():
    """A certificate of the same subject that the fake did not make, as Base64 DER."""
    leaf = x509.load_pem_x509_certificate(metadata_text("identity/cert.pem"))
    now = datetime.datetime.now(datetime.timezone.utc)
    certificate = (x509.CertificateBuilder().subject_name(leaf.subject).issuer_name(leaf.issuer)
                   .public_key(OTHER_KEY.public_key()).serial_number(leaf.serial_number)
                   .not_valid_before(now).not_valid_after(now + datetime.timedelta(days=1))
                   .sign(OTHER_KEY, hashes.SHA256()))
    return base64.b64encode(certificate.public_bytes(serialization.Encoding.DER)).decode()


class MetadataTest(unittest.TestCase):
    def test_new_and_old_instances(self):
        region = "/opc/v2/instance/region"
        cases = [
            # instance_principal, region answer, subject attribute of the tenancy, requests:
            # [(path, headers, status, operation)]
            ({"tenancy": TENANCY, "region": "us-ashburn-1"}, b"us-ashburn-1",
             NameOID.ORGANIZATIONAL_UNIT_NAME,
             [(region, V2, 200, "Metadata"),
              (region, [], 401, "Metadata"),
              (region, [("Authorization", "Bearer Other")], 401, "Metadata"),
              ("/opc/v1/instance/region", [], 200, "Metadata"),
              ("/opc/v2/instance/shape", V2, 404, None),
              ("/opc/v3/instance/region", V2, 404, None)]),
            ({"tenancy": TENANCY, "v1_only": True, "tenant_in": "O"}, b"iad",
             NameOID.ORGANIZATION_NAME,
             [(region, V2, 404, "Metadata"),
              ("/opc/v2/identity/cert.pem", V2, 404, "Metadata"),
              ("/opc/v1/identity/cert.pem", [], 200, "Metadata")]),
        ]
        for principal, region_text, attribute, requests in cases:
            load(**principal)
            for path, headers, status, operation in requests:
                with self.subTest(principal=principal, path=path, headers=headers):
                    reply, got_operation, verdict = get_metadata(path, headers)
                    self.assertEqual((reply.status, got_operation), (status, operation),
                                     reply.body)
                    self.assertIn(("Content-Type", "text/plain"), reply.headers)
                    self.assertFalse(verdict["checked"])
            with self.subTest(principal=principal):
                text = get_metadata("/opc/v1/instance/region")[0].body
                self.assertEqual(text, region_text)
                key_pem = get_metadata("/opc/v1/identity/key.pem")[0].body
                self.assertTrue(key_pem.startswith(b"-----BEGIN RSA PRIVATE KEY-----\n"))
                key = serialization.load_pem_private_key(key_pem, None)
                leaf = x509.load_pem_x509_certificate(
                    get_metadata("/opc/v1/identity/cert.pem")[0].body)
                intermediate = x509.load_pem_x509_certificate(
                    get_metadata("/opc/v1/identity/intermediate.pem")[0].body)
                intermediate.public_key().verify(leaf.signature, leaf.tbs_certificate_bytes,
                                                 padding.PKCS1v15(), hashes.SHA256())
                self.assertEqual(key.public_key().public_numbers(),
                                 leaf.public_key().public_numbers())
                self.assertEqual(key.key_size, 2048)
                tenants = [a.value for a in leaf.subject if a.value.startswith("opc-tenant:")]
                self.assertEqual(tenants, ["opc-tenant:" + TENANCY])
                self.assertEqual([a.value for a in leaf.subject.get_attributes_for_oid(
                    attribute) if a.value.startswith("opc-tenant:")], tenants)
                self.assertTrue(leaf.subject.get_attributes_for_oid(NameOID.COMMON_NAME))
                self.assertIn("opc-instance:ocid1.instance.oc1..fake", [
                    a.value for a in leaf.subject.get_attributes_for_oid(
                        NameOID.ORGANIZATIONAL_UNIT_NAME)])

    def test_no_instance_no_metadata(self):
        CLOUD.load(Scenario())
        for path, headers in (("/opc/v1/instance/region", []), ("/opc/v2/identity/cert.pem", V2)):
            with self.subTest(path):
                reply, operation, _ = get_metadata(path, headers)
                self.assertEqual((reply.status, operation), (404, "Metadata"))


class ScriptTest(unittest.TestCase):
    def test_metadata_and_federation_scripts(self):
        CLOUD.load(Scenario({"instance_principal": {"tenancy": TENANCY}, "operations": {
            "Metadata": {
                "by_path": {"identity/cert.pem": {"answers": [{"body": "garbage"},
                                                              {"status": 500}]}},
                "answers": [{"body": {"not": "text"}}]},
            "Federation": {"answers": [
                {"body": {"token": "not-a-jwt"}},
                {"status": 401, "code": "NotAuthenticated", "message": "scripted"}]}}}))
        reply, _, _ = get_metadata("/opc/v2/identity/cert.pem", V2)
        self.assertEqual((reply.status, reply.body), (200, b"garbage"))
        self.assertIn(("Content-Type", "text/plain"), reply.headers)
        # The v2 header is checked before any script is taken.
        self.assertEqual(get_metadata("/opc/v2/identity/cert.pem")[0].status, 401)
        self.assertEqual(get_metadata("/opc/v1/identity/cert.pem")[0].status, 500)
        # The path's script is spent: the operation's is next.
        reply, _, _ = get_metadata("/opc/v1/identity/cert.pem")
        self.assertEqual(reply.body, b'{"not":"text"}')
        self.assertIn(("Content-Type", "application/json"), reply.headers)

        instance = Instance()
        # A request the fake refuses takes no scripted answer.
        self.assertEqual(instance.federate(key=OTHER_KEY)[:2],
                         (401, {"code": "NotAuthenticated", "message": (
                             "The required information to complete authentication was not "
                             "provided or was incorrect.")}))
        self.assertEqual(instance.federate()[:2], (200, {"token": "not-a-jwt"}))
        self.assertEqual(list_instances("not-a-jwt")[1]["reason"], "unknown security token")
        self.assertEqual(instance.federate()[1]["message"], "scripted")
        self.assertEqual(list_instances(instance.token())[0], 200)


class FederationTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        CLOUD.load(Scenario({"keys": {API_KEY_ID: OTHER_KEY.public_key().public_bytes(
            serialization.Encoding.PEM,
            serialization.PublicFormat.SubjectPublicKeyInfo).decode()},
            "instance_principal": {"tenancy": TENANCY, "token_lifetime": 600,
                                   "obo_token": "obo-1"}}))
        cls.instance = Instance()

    def test_a_token_for_either_fingerprint(self):
        instance = self.instance
        cases = [("SHA-1", instance.body(), instance.key_id()),
                 ("SHA-1 in lower case", instance.body(), instance.key_id().lower()),
                 ("SHA-256", instance.body(sha256=True), instance.key_id(sha256=True))]
        for name, body, key_id in cases:
            with self.subTest(name):
                status, answer, verdict = instance.federate(body, key_id=key_id)
                self.assertEqual((status, verdict["valid"]), (200, True), verdict["reason"])
                token = answer["token"]
                self.assertRegex(token, r"^[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+$")
                header = jwt_part(token, 0)
                self.assertEqual((header["alg"], header["typ"]), ("RS256", "JWT"))
                payload = jwt_part(token, 1)
                self.assertEqual(payload["exp"] - payload["iat"], 600)
                self.assertEqual((payload["tenant"], payload["ptype"]), (TENANCY, "instance"))
                self.assertEqual(list_instances(token, extra=OBO)[0], 200)

    def test_refusals(self):
        instance = self.instance
        foreign = foreign_certificate()
        sha1_print = instance.key_id().rpartition("/")[2]
        cases = [
            # name, request options, status, reason
            ("not JSON", {"raw": b"{"}, 400, "not JSON"),
            ("no intermediates", {"body": instance.body(intermediateCertificates=[])}, 400,
             "intermediateCertificates"),
            ("purpose", {"body": instance.body(purpose="OTHER")}, 400, "purpose"),
            ("certificate as PEM", {"body": instance.body(
                certificate=instance.cert_pem.decode())}, 400, "certificate is not Base64"),
            ("session key not a key", {"body": instance.body(publicKey="AAAA")}, 400,
             "publicKey"),
            ("SHA256 named under fed-x509", {"body": instance.body(sha256=True)}, 400,
             "fingerprintAlgorithm"),
            ("SHA256 not named under fed-x509-sha256",
             {"key_id": instance.key_id(sha256=True)}, 400, "fingerprintAlgorithm"),
            ("a foreign certificate", {"body": instance.body(certificate=foreign)}, 401,
             "not the instance's current leaf"),
            ("a foreign intermediate",
             {"body": instance.body(intermediateCertificates=[foreign])}, 401,
             "intermediateCertificates"),
            ("the leaf as its own intermediate",
             {"body": instance.body(intermediateCertificates=[der_text(instance.cert_pem)])},
             401, "intermediateCertificates"),
            ("another tenancy", {"key_id": instance.key_id(tenancy="ocid1.tenancy.oc1..other")},
             401, "tenancy"),
            ("a wrong fingerprint", {"key_id": instance.key_id().replace(
                sha1_print, "00" + sha1_print[2:])}, 401, "fingerprint"),
            ("the SHA-1 fingerprint under fed-x509-sha256",
             {"key_id": TENANCY + "/fed-x509-sha256/" + sha1_print,
              "body": instance.body(sha256=True)}, 401, "fingerprint"),
            ("an API key id", {"key_id": API_KEY_ID}, 401, "key id is not"),
            ("signed with another key", {"key": OTHER_KEY}, 401, "does not match"),
            ("signed with the session key", {"key": SESSION_KEY}, 401, "does not match"),
        ]
        for name, options, status, reason in cases:
            with self.subTest(name):
                got, answer, verdict = instance.federate(**options)
                self.assertEqual(got, status, verdict)
                self.assertEqual(answer["code"], {400: "InvalidParameter",
                                                  401: "NotAuthenticated"}[status])
                self.assertFalse(verdict["valid"])
                self.assertIn(reason, verdict["reason"])

    def test_service_requests_under_a_token(self):
        token = self.instance.token()
        cases = [
            # name, token, signing key, extra headers, status, reason
            ("the session key", token, SESSION_KEY, OBO, 200, ""),
            ("the leaf key", token, self.instance.key, OBO, 401, "does not match"),
            ("an unknown token", token[:-4] + "AAAA", SESSION_KEY, OBO, 401,
             "unknown security token"),
            ("no delegation token", token, SESSION_KEY, [], 401, "opc-obo-token"),
            ("another delegation token", token, SESSION_KEY, [("opc-obo-token", "obo-2")], 401,
             "opc-obo-token"),
        ]
        for name, signed_token, key, extra, status, reason in cases:
            with self.subTest(name):
                got, verdict = list_instances(signed_token, key, extra)
                self.assertEqual(got, status, verdict)
                self.assertIn(reason, verdict["reason"])
                self.assertEqual(verdict["key_id"], "ST$" + signed_token)
        # API keys keep working, without a delegation token.
        reply, _, verdict = CLOUD.answer(signed(OTHER_KEY, API_KEY_ID, COMPUTE, "GET",
                                                LIST_TARGET))
        self.assertEqual(reply.status, 200, verdict)


class TokenLifeTest(unittest.TestCase):
    def test_tokens_expire_and_a_reload_forgets_them_and_rotates_the_leaf(self):
        load(tenancy=TENANCY, token_lifetime=0)
        before = Instance()
        token = before.token()
        payload = jwt_part(token, 1)
        self.assertEqual(payload["exp"], payload["iat"])
        self.assertEqual(list_instances(token)[1]["reason"], "security token expired")
        load(tenancy=TENANCY, token_lifetime=-60)
        self.assertEqual(list_instances(token)[1]["reason"], "unknown security token")
        after = Instance()
        self.assertNotEqual(after.leaf_der, before.leaf_der)
        self.assertEqual(before.federate()[0], 401)
        payload = jwt_part(after.token(), 1)
        self.assertEqual(payload["exp"] - payload["iat"], -60)

    def test_tokens_can_live_by_the_requests_clock(self):
        ahead = int(time.time()) + 86400
        for clock in ("fake", "request"):
            load(tenancy=TENANCY, token_lifetime=120, token_clock=clock)
            before = int(time.time())
            payload = jwt_part(Instance().token(when=ahead), 1)
            after = int(time.time())
            if clock == "fake":
                self.assertTrue(before <= payload["iat"] <= after, payload)
            else:  # the request's Date, however long the request took
                self.assertEqual(payload["iat"], ahead)
            self.assertEqual(payload["exp"] - payload["iat"], 120)


class InstancePrincipalScenarioTest(unittest.TestCase):
    def test_mistakes_name_where_they_are(self):
        cases = [
            ({"instance_principal": {"tenant_in": "OU "}},
             'instance_principal.tenant_in: must be "OU" or "O"'),
            ({"instance_principal": {"token_lifetime": 1.5}},
             "instance_principal.token_lifetime: must be an integer"),
            ({"instance_principal": {"v1_only": "yes"}},
             "instance_principal.v1_only: must be true or false"),
            ({"instance_principal": {"obo_token": 1}},
             "instance_principal.obo_token: must be a text or null"),
            ({"instance_principal": {"tenancy_id": "x"}},
             "instance_principal: unknown member tenancy_id"),
            ({"operations": {"Federation": {"by_path": {}}}},
             "operations.Federation: unknown member by_path"),
            ({"operations": {"Metadata": {"by_path": {"x": {"default": {"dely": 1}}}}}},
             "operations.Metadata.by_path.x.default: unknown member dely"),
        ]
        for scenario, message in cases:
            with self.subTest(message):
                with self.assertRaises(ScenarioError) as raised:
                    Scenario(scenario)
                self.assertTrue(str(raised.exception).startswith(message), raised.exception)

if __name__ == "__main__":
    unittest.main()
