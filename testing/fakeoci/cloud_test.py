"""How the fake picks its answers: scripts, shorthands, its own realistic answers, and the
strict reading of scenarios."""

import json
import os
import sys
import unittest
from unittest import mock

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from cloud import Cloud, Request  # noqa: E402
from scenario import Scenario, ScenarioError  # noqa: E402

IDENTITY = "identity.xx-test-1.oci.example.test"
COMPUTE = "iaas.xx-test-1.example.test"
LIMITS = "limits.xx-test-1.example.test"
AVAILABILITY = "/20181025/services/compute/limits/%s/resourceAvailability?compartmentId=c"
LIST_TARGET = "/20160918/instances?compartmentId=c&limit=2&page="


def request(host, method, target, body=b"", headers=()):
    return Request(1, True, "h2", host, method, target, list(headers), body)


def launch(domain):
    return request(COMPUTE, "POST", "/20160918/instances", json.dumps(
        {"availabilityDomain": domain, "compartmentId": "c", "shape": "s"}).encode())


def cloud_with(scenario):
    cloud = Cloud()
    cloud.load(Scenario(dict({"verify_signatures": False}, **scenario)))
    return cloud


def answer(cloud, req):
    reply, operation, _ = cloud.answer(req)
    return reply.status, json.loads(reply.body) if reply.body else None, operation


class ScriptTest(unittest.TestCase):
    def test_queue_then_default_then_own_answer(self):
        cloud = cloud_with({"operations": {"ListAvailabilityDomains": {
            "answers": [{"status": 429, "code": "TooManyRequests", "message": "slow down"}],
            "default": {"status": 200, "body": [{"name": "AD-9"}]}}}})
        target = "/20160918/availabilityDomains?compartmentId=c"
        self.assertEqual(answer(cloud, request(IDENTITY, "GET", target)),
                         (429, {"code": "TooManyRequests", "message": "slow down"},
                          "ListAvailabilityDomains"))
        for _ in range(2):
            self.assertEqual(answer(cloud, request(IDENTITY, "GET", target))[1],
                             [{"name": "AD-9"}])
        own = cloud_with({})
        self.assertEqual([d["name"] for d in answer(own, request(IDENTITY, "GET", target))[1]],
                         ["Fake:XX-TEST-1-AD-%d" % n for n in (1, 2, 3)])

    def test_launch_looks_at_the_domain_first(self):
        cloud = cloud_with({"operations": {"LaunchInstance": {
            "by_domain": {"AD-1": {"default": "out_of_capacity"}},
            "answers": [{"status": 500, "code": "InternalError", "message": "once"}]}}})
        capacity = {"code": "InternalError", "message": "Out of host capacity."}
        self.assertEqual(answer(cloud, launch("AD-1"))[:2], (500, capacity))
        self.assertEqual(answer(cloud, launch("AD-2"))[1]["message"], "once")
        status, instance, _ = answer(cloud, launch("AD-2"))
        self.assertEqual((status, instance["availabilityDomain"], instance["lifecycleState"]),
                         (200, "AD-2", "PROVISIONING"))
        self.assertEqual(answer(cloud, launch("AD-1"))[:2], (500, capacity))

    def test_answer_headers_replace_add_and_remove(self):
        cloud = cloud_with({"operations": {"ListInstances": {"default": {
            "headers": {"OPC-REQUEST-ID": "mine", "Date": None, "x-extra": "1"}}}}})
        reply, _, _ = cloud.answer(request(COMPUTE, "GET", LIST_TARGET))
        self.assertEqual([h for h in reply.headers if h[0].lower() != "content-type"],
                         [("OPC-REQUEST-ID", "mine"), ("x-extra", "1")])

    def test_launched_instances_are_listed_a_page_at_a_time(self):
        cloud = cloud_with({"instances": [{"displayName": "old", "compartmentId": "c"},
                                          {"displayName": "elsewhere", "compartmentId": "d"}]})
        for domain in ("AD-1", "AD-2"):
            answer(cloud, launch(domain))
        reply, _, _ = cloud.answer(request(COMPUTE, "GET", LIST_TARGET))
        first = json.loads(reply.body)
        self.assertEqual([(i["displayName"], i.get("lifecycleState")) for i in first],
                         [("old", None), ("", "RUNNING")])
        self.assertIn(("opc-next-page", "2"), reply.headers)
        reply, _, _ = cloud.answer(request(COMPUTE, "GET", LIST_TARGET + "2"))
        self.assertEqual([i["availabilityDomain"] for i in json.loads(reply.body)], ["AD-2"])
        self.assertNotIn("opc-next-page", [h[0] for h in reply.headers])

    def test_unsigned_requests_are_refused_only_when_verifying(self):
        strict, lenient = Cloud(), cloud_with({})
        self.assertEqual(answer(strict, request(COMPUTE, "GET", LIST_TARGET))[:2],
                         (401, {"code": "NotAuthenticated", "message": (
                             "The required information to complete authentication was not "
                             "provided or was incorrect.")}))
        self.assertEqual(answer(lenient, request(COMPUTE, "GET", LIST_TARGET))[0], 200)
        # ntfy has no OCI signature to check.
        self.assertEqual(answer(strict, request("ntfy.test", "POST", "/alerts", b"hi"))[1:],
                         ({"id": mock.ANY, "time": mock.ANY, "expires": mock.ANY,
                           "event": "message",
                           "topic": "alerts", "message": "hi"}, "ntfy"))

    def test_operations_by_host_method_and_path(self):
        cases = [
            (IDENTITY, "GET", "/20160918/availabilityDomains", "ListAvailabilityDomains"),
            (COMPUTE, "GET", "/20160918/instances", "ListInstances"),
            (COMPUTE, "POST", "/20160918/instances", "LaunchInstance"),
            ("iaas.us-x-1.example.test:443", "POST", "/20160918/instances", "LaunchInstance"),
            (COMPUTE, "GET", "/20160918/availabilityDomains", None),
            (IDENTITY, "GET", "/20160918/instances", None),
            ("ntfy.test:8080", "POST", "/topic", "ntfy"),
            ("ntfy.test", "POST", "/a/b", None),
            ("ntfy.test", "GET", "/topic", None),
            ("ntfy.test", "GET", "/v1/health", "NtfyHealth"),
            (COMPUTE, "GET", "/20160918/subnets/ocid1.subnet.oc1..s", "GetSubnet"),
            (COMPUTE, "GET", "/20160918/images/ocid1.image.oc1..i", "GetImage"),
            (COMPUTE, "GET", "/20160918/images/ocid1.image.oc1..i/shapes?limit=1",
             "ListImageShapeCompatibilityEntries"),
            (COMPUTE, "GET", "/20160918/bootVolumes/ocid1.bootvolume.oc1..b", "GetBootVolume"),
            (COMPUTE, "GET", "/20160918/shapes?compartmentId=c&availabilityDomain=AD-1",
             "ListShapes"),
            (COMPUTE, "POST", "/20160918/shapes", None),
            (IDENTITY, "GET", "/20160918/shapes?compartmentId=c", None),
            (COMPUTE, "POST", "/20160918/subnets/ocid1.subnet.oc1..s", None),
            (COMPUTE, "GET", "/20160918/subnets/", None),
            (IDENTITY, "GET", "/20160918/images/ocid1.image.oc1..i", None),
            (LIMITS, "GET", AVAILABILITY % "standard-a1-core-count", "GetResourceAvailability"),
            (LIMITS, "POST", AVAILABILITY % "standard-a1-core-count", None),
            (LIMITS, "GET", "/20181025/services/compute/limits/", None),
            (COMPUTE, "GET", AVAILABILITY % "standard-a1-core-count", None),
        ]
        cloud = cloud_with({})
        for host, method, path, operation in cases:
            with self.subTest(host=host, method=method, path=path):
                self.assertEqual(cloud.answer(request(host, method, path, b"{}"))[1], operation)


class ReadTest(unittest.TestCase):
    """The read-only Compute operations a setup check makes, and the ntfy health endpoint."""

    def test_records_by_id_else_not_found(self):
        cloud = cloud_with({
            "subnets": {"ocid1.subnet.oc1..s": {"availabilityDomain": None,
                                                "prohibitPublicIpOnVnic": True}},
            "images": {"ocid1.image.oc1..i": {"displayName": "Oracle-Linux-9"}},
            "boot_volumes": {"ocid1.bootvolume.oc1..b": {"lifecycleState": "AVAILABLE"}}})
        found = [
            ("/20160918/subnets/ocid1.subnet.oc1..s",
             {"id": "ocid1.subnet.oc1..s", "availabilityDomain": None,
              "prohibitPublicIpOnVnic": True}),
            ("/20160918/images/ocid1.image.oc1..i",
             {"id": "ocid1.image.oc1..i", "displayName": "Oracle-Linux-9"}),
            ("/20160918/bootVolumes/ocid1.bootvolume.oc1..b",
             {"id": "ocid1.bootvolume.oc1..b", "lifecycleState": "AVAILABLE"}),
        ]
        for target, record in found:
            with self.subTest(target):
                self.assertEqual(answer(cloud, request(COMPUTE, "GET", target))[:2], (200, record))
        for target in ("/20160918/subnets/ocid1.subnet.oc1..other",
                       "/20160918/images/ocid1.image.oc1..i/shapes",
                       "/20160918/bootVolumes/b"):
            with self.subTest(target):
                self.assertEqual(answer(cloud, request(COMPUTE, "GET", target))[:2], (404, {
                    "code": "NotAuthorizedOrNotFound",
                    "message": "Authorization failed or requested resource not found."}))

    def test_image_shapes_a_page_at_a_time(self):
        cloud = cloud_with({"image_shapes": {"i": [
            {"shape": "VM.Standard.A1.Flex", "ocpuConstraints": {"min": 1, "max": 80}},
            {"shape": "VM.Standard.A2.Flex"}]}})
        reply, _, _ = cloud.answer(request(COMPUTE, "GET", "/20160918/images/i/shapes?limit=1"))
        self.assertEqual(json.loads(reply.body), [
            {"imageId": "i", "shape": "VM.Standard.A1.Flex",
             "ocpuConstraints": {"min": 1, "max": 80}}])
        self.assertIn(("opc-next-page", "1"), reply.headers)
        reply, _, _ = cloud.answer(request(COMPUTE, "GET",
                                           "/20160918/images/i/shapes?limit=1&page=1"))
        self.assertEqual([e["shape"] for e in json.loads(reply.body)], ["VM.Standard.A2.Flex"])
        self.assertNotIn("opc-next-page", [h[0] for h in reply.headers])

    def test_shapes_by_domain_a_page_at_a_time(self):
        cloud = cloud_with({"shapes": [
            {"shape": "VM.Standard.A1.Flex", "isFlexible": True, "domains": ["AD-1"]},
            {"shape": "VM.Standard.E2.1.Micro", "ocpus": 1},
            {"shape": "VM.Standard.E4.Flex", "domains": []}]})

        def shapes(query):
            reply, operation, _ = cloud.answer(request(COMPUTE, "GET",
                                                       "/20160918/shapes?" + query))
            self.assertEqual((reply.status, operation), (200, "ListShapes"))
            return json.loads(reply.body), dict(reply.headers).get("opc-next-page")

        # The fake-only `domains` stays out of the answer; a record without it is in every domain.
        self.assertEqual(shapes("compartmentId=c&availabilityDomain=AD-1"), ([
            {"shape": "VM.Standard.A1.Flex", "isFlexible": True},
            {"shape": "VM.Standard.E2.1.Micro", "ocpus": 1}], None))
        self.assertEqual(shapes("compartmentId=c&availabilityDomain=AD-2"),
                         ([{"shape": "VM.Standard.E2.1.Micro", "ocpus": 1}], None))
        self.assertEqual(shapes("compartmentId=c&limit=2"), ([
            {"shape": "VM.Standard.A1.Flex", "isFlexible": True},
            {"shape": "VM.Standard.E2.1.Micro", "ocpus": 1}], "2"))
        self.assertEqual(shapes("compartmentId=c&limit=2&page=2"),
                         ([{"shape": "VM.Standard.E4.Flex"}], None))
        self.assertEqual(answer(cloud, request(COMPUTE, "GET", "/20160918/shapes"))[:2],
                         (400, {"code": "InvalidParameter",
                                "message": "compartmentId is required"}))

    def test_limits_by_name_and_domain_else_plenty(self):
        cloud = cloud_with({
            "limits": {"standard-a1-core-count": {"used": 4, "available": 0,
                                                  "domains": {"AD-2": {"available": 2}}}},
            "operations": {"GetResourceAvailability": {
                "by_limit": {"gone-count": {"default": {"status": 404,
                                                        "code": "NotAuthorizedOrNotFound",
                                                        "message": "no data"}}}}}})

        def read(name, domain=None):
            target = AVAILABILITY % name + ("&availabilityDomain=" + domain if domain else "")
            return answer(cloud, request(LIMITS, "GET", target))[:2]

        self.assertEqual(read("standard-a1-core-count", "AD-1"),
                         (200, {"used": 4, "available": 0}))
        self.assertEqual(read("standard-a1-core-count", "AD-2"), (200, {"available": 2}))
        self.assertEqual(read("standard-a1-memory-count")[1]["available"], 1000)
        self.assertEqual(read("gone-count")[0], 404)
        self.assertEqual(answer(cloud, request(
            LIMITS, "GET", "/20181025/services/compute/limits/x/resourceAvailability"))[0], 400)

    def test_own_shapes_carry_the_ranges_oci_lists(self):
        cloud = cloud_with({})
        status, shapes, _ = answer(cloud, request(
            COMPUTE, "GET", "/20160918/shapes?compartmentId=c&availabilityDomain=AD-3"))
        by_name = {s["shape"]: s for s in shapes}
        a1 = by_name["VM.Standard.A1.Flex"]
        self.assertEqual((status, a1["isFlexible"], a1["ocpuOptions"]),
                         (200, True, {"min": 1, "max": 80}))
        self.assertEqual([a1["memoryOptions"][k] for k in (
            "minInGBs", "maxInGBs", "minPerOcpuInGBs", "maxPerOcpuInGBs")], [1, 512, 1, 64])
        micro = by_name["VM.Standard.E2.1.Micro"]
        self.assertEqual((micro["isFlexible"], micro["ocpus"], micro["memoryInGBs"]),
                         (False, 1, 1))
        self.assertTrue(any(s["isFlexible"] and s["shape"].startswith("VM.Standard.E")
                            for s in shapes))
        scripted = cloud_with({"operations": {"ListShapes": {"answers": [
            {"status": 500, "code": "InternalError", "message": "busy"}]}}})
        self.assertEqual(answer(scripted, request(
            COMPUTE, "GET", "/20160918/shapes?compartmentId=c"))[0], 500)

    def test_ntfy_health_is_healthy_unless_scripted(self):
        self.assertEqual(answer(cloud_with({}), request("ntfy.test", "GET", "/v1/health")),
                         (200, {"healthy": True}, "NtfyHealth"))
        sick = cloud_with({"operations": {"NtfyHealth": {"default": {"body": {"healthy": False}}}}})
        self.assertEqual(answer(sick, request("ntfy.test", "GET", "/v1/health"))[1],
                         {"healthy": False})

    def test_huge_bodies_are_json_of_their_shape_and_size(self):
        expected = {"string": str, "objects": list, "nested": list, "members": dict}
        target = "/20160918/availabilityDomains?compartmentId=c"
        for shape, kind in expected.items():
            for size in (40, 1001):
                with self.subTest(shape=shape, size=size):
                    cloud = cloud_with({"operations": {"ListAvailabilityDomains": {"default": {
                        "huge_body": size, "huge_shape": shape}}}})
                    reply, _, _ = cloud.answer(request(IDENTITY, "GET", target))
                    self.assertEqual(len(reply.body), size)
                    self.assertIsInstance(json.loads(reply.body), kind)
        reply, _, _ = cloud_with({"operations": {"ListAvailabilityDomains": {"default": {
            "huge_body": 7, "huge_shape": "objects"}}}}).answer(request(IDENTITY, "GET", target))
        self.assertEqual(reply.body, b"[{},{}]")


def capacity_report(domain, date=None, shapes=None):
    body = {"availabilityDomain": domain, "compartmentId": "c",
            "shapeAvailabilities": [{"instanceShape": "s"}] if shapes is None else shapes}
    headers = [("date", date)] if date else []
    return request(COMPUTE, "POST", "/20160918/computeCapacityReports",
                   json.dumps(body).encode(), headers)


def launch_at(domain, date):
    req = launch(domain)
    req.headers.append(("date", date))
    return req


class CapacityTest(unittest.TestCase):
    BEFORE, AFTER = "Sat, 01 Jan 2000 00:00:00 GMT", "Sat, 01 Jan 2000 01:00:00 GMT"
    OPENS = 946684800 + 1800  # half an hour after BEFORE

    def status(self, cloud, req):
        code, body, operation = answer(cloud, req)
        self.assertEqual((code, operation), (200, "CreateComputeCapacityReport"))
        return [s["availabilityStatus"] for s in body["shapeAvailabilities"]]

    def test_every_domain_is_available_by_default(self):
        cloud = cloud_with({})
        code, body, _ = answer(cloud, capacity_report("AD-1", shapes=[
            {"instanceShape": "s", "instanceShapeConfig": {"ocpus": 1, "memoryInGBs": 6}}]))
        self.assertEqual(body["shapeAvailabilities"], [{
            "availabilityStatus": "AVAILABLE", "availableCount": 1, "faultDomain": None,
            "instanceShape": "s", "instanceShapeConfig": {"ocpus": 1, "memoryInGBs": 6}}])
        self.assertEqual((body["availabilityDomain"], body["compartmentId"]), ("AD-1", "c"))

    def test_the_report_and_the_launch_agree_by_the_programs_clock(self):
        cloud = cloud_with({"capacity": {
            "AD-1": {"status": "OUT_OF_HOST_CAPACITY", "until": self.OPENS},
            "AD-2": {"status": "HARDWARE_NOT_SUPPORTED"}}})
        self.assertEqual(self.status(cloud, capacity_report("AD-1", self.BEFORE)),
                         ["OUT_OF_HOST_CAPACITY"])
        self.assertEqual(answer(cloud, launch_at("AD-1", self.BEFORE))[:2],
                         (500, {"code": "InternalError", "message": "Out of host capacity."}))
        self.assertEqual(self.status(cloud, capacity_report("AD-1", self.AFTER)), ["AVAILABLE"])
        self.assertEqual(answer(cloud, launch_at("AD-1", self.AFTER))[0], 200)
        for date in (self.BEFORE, self.AFTER):
            self.assertEqual(self.status(cloud, capacity_report("AD-2", date)),
                             ["HARDWARE_NOT_SUPPORTED"])
            self.assertEqual(answer(cloud, launch_at("AD-2", date))[1]["code"], "InvalidParameter")
        self.assertEqual(self.status(cloud, capacity_report("AD-3", self.BEFORE)), ["AVAILABLE"])

    def test_scripts_by_domain_and_refused_bodies(self):
        cloud = cloud_with({"operations": {"CreateComputeCapacityReport": {
            "by_domain": {"AD-1": {"default": {"status": 404, "code": "NotAuthorizedOrNotFound",
                                               "message": "no"}}}}}})
        self.assertEqual(answer(cloud, capacity_report("AD-1"))[0], 404)
        self.assertEqual(self.status(cloud, capacity_report("AD-2")), ["AVAILABLE"])
        for shapes in ([], [{"shape": "s"}], "s"):
            self.assertEqual(answer(cloud, capacity_report("AD-2", shapes=shapes))[:2],
                             (400, {"code": "InvalidParameter", "message":
                                    "shapeAvailabilities must list objects with instanceShape"}))


class ScenarioTest(unittest.TestCase):
    def test_mistakes_name_where_they_are(self):
        cases = [
            ([], "scenario: must be an object"),
            ({"operation": {}}, "scenario: unknown member operation"),
            ({"operations": {"Launch": {}}}, "operations: unknown operation Launch"),
            ({"operations": {"ListInstances": {"by_domain": {}}}},
             "operations.ListInstances: unknown member by_domain"),
            ({"operations": {"LaunchInstance": {"answers": [{"status": 700}]}}},
             "operations.LaunchInstance.answers[0].status: must be an integer from 100 to 599"),
            ({"operations": {"ntfy": {"default": {"code": "X"}}}},
             "operations.ntfy.default: an error code or message needs a status"),
            ({"operations": {"ntfy": {"default": {"dely": 1}}}},
             "operations.ntfy.default: unknown member dely"),
            ({"operations": {"ntfy": {"default": {"delay": -1}}}},
             "operations.ntfy.default.delay: must be a number of seconds, 0 or more"),
            ({"keys": {"k": "not pem"}}, "keys.k: not an RSA public key in PEM"),
            ({"alpn": ["h3"]}, "alpn: must list some of"),
            ({"refuse_connect": 200}, "refuse_connect: must be a status from 300 to 599"),
            ({"unresolvable": {"ntfy.test": "drop"}},
             'unresolvable.ntfy.test: must be a status from 300 to 599 or "close"'),
            ({"untrusted_certificate": 1}, "untrusted_certificate: must be true or false"),
            ({"operations": {"ntfy": {"default": {"drip": -1}}}},
             "operations.ntfy.default.drip: must be a number of seconds, 0 or more"),
            ({"operations": {"ntfy": {"default": {"drip": 1, "reset_mid_body": True}}}},
             "operations.ntfy.default: drop_mid_body, reset_mid_body and drip exclude each other"),
            ({"subnets": []}, "subnets: must be an object"),
            ({"images": {"i": "Oracle-Linux"}}, "images.i: must be an object"),
            ({"boot_volumes": {"b": None}}, "boot_volumes.b: must be an object"),
            ({"image_shapes": {"i": {}}}, "image_shapes.i: must be a list"),
            ({"image_shapes": {"i": [{"ocpus": 1}]}}, "image_shapes.i[0].shape: must be a text"),
            ({"operations": {"ntfy": {"default": {"huge_body": 9, "huge_shape": "tree"}}}},
             "operations.ntfy.default.huge_shape: must be one of string, objects, nested"),
            ({"shapes": {}}, "shapes: must be a list"),
            ({"shapes": ["VM.Standard.A1.Flex"]}, "shapes[0]: must be an object"),
            ({"shapes": [{"shape": None}]}, "shapes[0].shape: must be a text"),
            ({"shapes": [{"shape": "S", "domains": "AD-1"}]}, "shapes[0].domains: must be a list"),
            ({"shapes": [{"shape": "S", "domains": [None]}]},
             "shapes[0].domains[0]: must be a text"),
            ({"limits": []}, "limits: must be an object"),
            ({"limits": {"x-count": {"domains": {"AD-1": 0}}}},
             "limits.x-count.domains.AD-1: must be an object"),
            ({"capacity": {"AD-1": {"status": "FULL"}}},
             "capacity.AD-1.status: must be one of AVAILABLE, OUT_OF_HOST_CAPACITY"),
            ({"capacity": {"AD-1": {"until": "soon"}}},
             "capacity.AD-1.until: must be a number of seconds"),
        ]
        for scenario, message in cases:
            with self.subTest(message):
                with self.assertRaises(ScenarioError) as raised:
                    Scenario(scenario)
                self.assertTrue(str(raised.exception).startswith(message), raised.exception)


if __name__ == "__main__":
    unittest.main()
