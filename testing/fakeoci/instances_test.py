"""What a launched instance does afterwards: the states GetInstance reads go through, per launch
and by time, its primary VNIC and addresses, the reads' refusals and scripts, and the scenario
members that script them."""

import email.utils
import json
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from cloud import Cloud, Request  # noqa: E402
from scenario import Scenario, ScenarioError  # noqa: E402

COMPUTE = "iaas.xx-test-1.example.test"
NOT_FOUND = {"code": "NotAuthorizedOrNotFound",
             "message": "Authorization failed or requested resource not found."}
LAUNCHED_AT = 1_800_000_000


def request(method, target, body=b"", when=None):
    headers = [] if when is None else [("date", email.utils.formatdate(when, usegmt=True))]
    return Request(1, True, "h2", COMPUTE, method, target, headers, body)


def cloud_with(scenario):
    cloud = Cloud()
    cloud.load(Scenario(dict({"verify_signatures": False}, **scenario)))
    return cloud


def call(cloud, req):
    reply, operation, _ = cloud.answer(req)
    return reply.status, json.loads(reply.body) if reply.body else None, operation


def launch(cloud, compartment="c", vnic=None, when=LAUNCHED_AT):
    details = {"availabilityDomain": "AD-1", "compartmentId": compartment, "shape": "s",
               "displayName": "box", "sourceDetails": {"sourceType": "image", "imageId": "img"}}
    if vnic is not None:
        details["createVnicDetails"] = vnic
    status, instance, _ = call(cloud, request("POST", "/20160918/instances",
                                              json.dumps(details).encode(), when))
    assert status == 200, instance
    return instance


def states(cloud, instance_id, reads, when=None):
    """The lifecycleState of `reads` GetInstance calls in a row (at the times in `when`)."""
    seen = []
    for i in range(reads):
        status, record, operation = call(cloud, request(
            "GET", "/20160918/instances/" + instance_id, when=None if when is None else when[i]))
        assert (status, operation) == (200, "GetInstance"), (status, record)
        seen.append(record["lifecycleState"])
    return seen


class LifeTest(unittest.TestCase):
    def test_reads_walk_the_life_and_the_last_state_stays(self):
        P, R, TG, TD = "PROVISIONING", "RUNNING", "TERMINATING", "TERMINATED"
        later = [LAUNCHED_AT + s for s in (0, 29, 30, 31, 3600)]
        cases = [
            ("default", {}, None, [P, R, R, R, R]),
            ("terminated", {"instance_life": [P, TG, TD]}, None, [P, TG, TD, TD, TD]),
            ("never settles", {"instance_life": [P]}, None, [P, P, P, P, P]),
            ("by time", {"instance_life": [{"state": P, "until": 30}, R]}, later,
             [P, P, R, R, R]),
            ("time then reads", {"instance_life": [{"state": P, "until": 30}, "STARTING", R]},
             later, [P, P, "STARTING", R, R]),
        ]
        for name, scenario, when, expected in cases:
            with self.subTest(name):
                cloud = cloud_with(scenario)
                instance = launch(cloud)
                self.assertEqual(instance["lifecycleState"], P)
                self.assertEqual(states(cloud, instance["id"], 5, when), expected)

    def test_each_launch_has_its_own_life_and_is_listed_where_it_ends(self):
        cloud = cloud_with({"instance_lives": [["PROVISIONING", "TERMINATED"]]})
        first, second = launch(cloud), launch(cloud)
        self.assertNotEqual(first["id"], second["id"])
        self.assertEqual(states(cloud, first["id"], 3),
                         ["PROVISIONING", "TERMINATED", "TERMINATED"])
        self.assertEqual(states(cloud, second["id"], 2), ["PROVISIONING", "RUNNING"])
        _, record, _ = call(cloud, request("GET", "/20160918/instances/" + second["id"]))
        self.assertEqual(record, dict(second, lifecycleState="RUNNING"))
        self.assertEqual(record["imageId"], "img")
        _, listed, _ = call(cloud, request("GET", "/20160918/instances?compartmentId=c"))
        self.assertEqual([(i["id"], i["lifecycleState"]) for i in listed],
                         [(first["id"], "TERMINATED"), (second["id"], "RUNNING")])

    def test_launches_beyond_the_lives_take_the_common_life(self):
        cloud = cloud_with({"instance_lives": [["RUNNING"]], "instance_life": ["STOPPED"]})
        ids = [launch(cloud)["id"] for _ in range(3)]
        self.assertEqual([states(cloud, i, 1)[0] for i in ids], ["RUNNING", "STOPPED", "STOPPED"])

    def test_a_scripted_failure_leaves_the_life_where_it_was_a_dropped_answer_does_not(self):
        # A dropped answer is one the fake made and lost on the way, as a server does.
        cloud = cloud_with({"instance_life": ["PROVISIONING", "STARTING", "RUNNING"],
                            "operations": {"GetInstance": {"answers": [
                                {"status": 500, "code": "InternalError", "message": "busy"},
                                {"drop": True}]}}})
        instance_id = launch(cloud)["id"]
        target = "/20160918/instances/" + instance_id
        self.assertEqual(call(cloud, request("GET", target)),
                         (500, {"code": "InternalError", "message": "busy"}, "GetInstance"))
        self.assertTrue(cloud.answer(request("GET", target))[0].drop)
        self.assertEqual(states(cloud, instance_id, 2), ["STARTING", "RUNNING"])


class VnicTest(unittest.TestCase):
    def test_public_ip_by_launch_subnet_and_scenario(self):
        subnets = {"subnets": {"private": {"prohibitPublicIpOnVnic": True},
                               "public": {"prohibitPublicIpOnVnic": False}}}
        cases = [
            ("asked for", {}, {"assignPublicIp": True}, "203.0.113.10"),
            ("refused", {}, {"assignPublicIp": False}, None),
            ("public subnet", subnets, {"subnetId": "public"}, "203.0.113.10"),
            ("private subnet", subnets, {"subnetId": "private"}, None),
            ("asked for in a private subnet", subnets,
             {"subnetId": "private", "assignPublicIp": True}, "203.0.113.10"),
            ("no VNIC details", {}, None, "203.0.113.10"),
            ("a subnet id that is no text", subnets, {"subnetId": ["private"]}, "203.0.113.10"),
            ("scenario forces none", {"public_ip": False}, {"assignPublicIp": True}, None),
            ("scenario forces one", {"public_ip": True}, {"assignPublicIp": False},
             "203.0.113.10"),
        ]
        for name, scenario, vnic, public_ip in cases:
            with self.subTest(name):
                cloud = cloud_with(scenario)
                instance = launch(cloud, vnic=vnic)
                status, attachments, operation = call(cloud, request(
                    "GET", "/20160918/vnicAttachments?compartmentId=c&instanceId=" +
                    instance["id"]))
                self.assertEqual((status, operation, len(attachments)),
                                 (200, "ListVnicAttachments", 1))
                status, vnic_record, operation = call(cloud, request(
                    "GET", "/20160918/vnics/" + attachments[0]["vnicId"]))
                self.assertEqual((status, operation), (200, "GetVnic"))
                self.assertEqual(vnic_record.get("publicIp"), public_ip)
                self.assertEqual((vnic_record["privateIp"], vnic_record["isPrimary"],
                                  vnic_record["lifecycleState"]), ("10.0.0.2", True, "AVAILABLE"))

    def test_attachments_of_the_compartment_and_instance_a_page_at_a_time(self):
        cloud = cloud_with({})
        ids = [launch(cloud)["id"] for _ in range(2)] + [launch(cloud, "other")["id"]]

        def attachments(query):
            reply, _, _ = cloud.answer(request("GET", "/20160918/vnicAttachments?" + query))
            return ([(a["instanceId"], a["lifecycleState"]) for a in json.loads(reply.body)],
                    dict(reply.headers).get("opc-next-page"))

        self.assertEqual(attachments("compartmentId=c&limit=1"), ([(ids[0], "ATTACHED")], "1"))
        self.assertEqual(attachments("compartmentId=c&limit=1&page=1"),
                         ([(ids[1], "ATTACHED")], None))
        self.assertEqual(attachments("compartmentId=c&instanceId=" + ids[2]), ([], None))
        self.assertEqual(attachments("compartmentId=other"), ([(ids[2], "ATTACHED")], None))
        vnics = [call(cloud, request("GET", "/20160918/vnics/" + i.replace(
            "ocid1.instance.", "ocid1.vnic.")))[1] for i in ids[:2]]
        self.assertEqual([v["privateIp"] for v in vnics], ["10.0.0.2", "10.0.0.3"])
        self.assertEqual([v["publicIp"] for v in vnics], ["203.0.113.10", "203.0.113.11"])


class RefusalTest(unittest.TestCase):
    def test_unknown_ids_and_missing_compartment(self):
        cloud = cloud_with({})
        instance = launch(cloud)
        vnic_id = instance["id"].replace("ocid1.instance.", "ocid1.vnic.")
        cases = [
            ("/20160918/instances/ocid1.instance.oc1..nothing", 404, NOT_FOUND),
            ("/20160918/vnics/ocid1.vnic.oc1..nothing", 404, NOT_FOUND),
            ("/20160918/vnics/" + instance["id"], 404, NOT_FOUND),
            ("/20160918/vnicAttachments?instanceId=" + instance["id"], 400,
             {"code": "InvalidParameter", "message": "compartmentId is required"}),
        ]
        for target, status, body in cases:
            with self.subTest(target):
                self.assertEqual(call(cloud, request("GET", target))[:2], (status, body))
        cloud.load(Scenario({"verify_signatures": False}))
        for target in ("/20160918/instances/" + instance["id"], "/20160918/vnics/" + vnic_id):
            with self.subTest("forgotten", target=target):
                self.assertEqual(call(cloud, request("GET", target))[:2], (404, NOT_FOUND))

    def test_operations_by_path_and_their_signatures_checked(self):
        cases = [
            ("GET", "/20160918/instances/ocid1.instance.oc1..i", "GetInstance"),
            ("POST", "/20160918/instances/ocid1.instance.oc1..i", None),
            ("GET", "/20160918/instances/i/vnics", None),
            ("GET", "/20160918/vnicAttachments?compartmentId=c", "ListVnicAttachments"),
            ("POST", "/20160918/vnicAttachments", None),
            ("GET", "/20160918/vnics/ocid1.vnic.oc1..v", "GetVnic"),
            ("GET", "/20160918/vnics/", None),
        ]
        strict = Cloud()
        for method, target, operation in cases:
            with self.subTest(method=method, target=target):
                reply, seen, verdict = strict.answer(request(method, target))
                self.assertEqual((seen, reply.status, verdict["checked"], verdict["valid"]),
                                 (operation, 401, True, False))


class ScenarioTest(unittest.TestCase):
    def test_lives_and_public_ip_are_read_strictly(self):
        cases = [
            ({"instance_life": []}, "instance_life: must name at least one state"),
            ({"instance_life": "RUNNING"}, "instance_life: must be a list"),
            ({"instance_life": ["RUNING"]}, "instance_life[0]: must be one of"),
            ({"instance_life": [{"state": "RUNNING"}]}, "instance_life[0]: needs until"),
            ({"instance_life": [{"state": "RUNNING", "until": -1}]},
             "instance_life[0].until: must be a number of seconds"),
            ({"instance_life": [{"state": "RUNNING", "until": 1, "x": 1}]},
             "instance_life[0]: unknown member x"),
            ({"instance_lives": [["RUNNING"], ["GONE"]]}, "instance_lives[1][0]: must be one of"),
            ({"instance_lives": ["RUNNING"]}, "instance_lives[0]: must be a list"),
            ({"public_ip": "yes"}, "public_ip: must be true, false or null"),
        ]
        for scenario, error in cases:
            with self.subTest(scenario=scenario):
                with self.assertRaises(ScenarioError) as caught:
                    Scenario(scenario)
                self.assertTrue(str(caught.exception).startswith(error), str(caught.exception))


if __name__ == "__main__":
    unittest.main()
