"""The instances the fake launched under the current scenario and their life after the launch:
the states GetInstance reads go through, and the primary VNIC that ListVnicAttachments and
GetVnic show."""

# OCI's instance states; a scripted life names only these, so that a typo fails the load.
STATES = ("MOVING", "PROVISIONING", "RUNNING", "STARTING", "STOPPING", "STOPPED",
          "CREATING_IMAGE", "TERMINATING", "TERMINATED")


class Step:
    """One stage of a life: `state` for one read (`until` None), or for every read made less
    than `until` seconds after the launch."""

    def __init__(self, state, until=None):
        self.state = state
        self.until = until


DEFAULT_LIFE = (Step("PROVISIONING"), Step("RUNNING"))


class Instance:
    """A launched instance: the launch's answer, where its life stands, its VNIC's addresses."""

    def __init__(self, record, number, launched_at, life, public_ip, subnet_id):
        self.record = record  # the launch's answer
        self.number = number  # 1 for the first launch under the scenario, 2 for the next, …
        self.launched_at = launched_at  # seconds since 1970, by the launch request's Date
        self.public_ip = public_ip  # a text, or None for a VNIC without one
        self.subnet_id = subnet_id
        self._life = tuple(life) or DEFAULT_LIFE
        self._at = 0

    @property
    def id(self):
        return self.record["id"]

    @property
    def settled_state(self):
        """Where the life ends: the state ListInstances shows."""
        return self._life[-1].state

    def read(self, when):
        """The state a GetInstance at `when` sees. A timed stage holds until its time is up; a
        stage without one is used up by the read; the last stage stays."""
        last = len(self._life) - 1
        while (self._at < last and self._life[self._at].until is not None
               and when - self.launched_at >= self._life[self._at].until):
            self._at += 1
        step = self._life[self._at]
        if step.until is None and self._at < last:
            self._at += 1
        return step.state

    def vnic_id(self):
        return self.id.replace("ocid1.instance.", "ocid1.vnic.", 1)

    def attachment(self):
        record = self.record
        return {"availabilityDomain": record["availabilityDomain"],
                "compartmentId": record["compartmentId"],
                "id": self.id.replace("ocid1.instance.", "ocid1.vnicattachment.", 1),
                "instanceId": self.id, "lifecycleState": "ATTACHED", "nicIndex": 0,
                "timeCreated": record["timeCreated"], "vnicId": self.vnic_id()}

    def vnic(self):
        record = self.record
        vnic = {"availabilityDomain": record["availabilityDomain"],
                "compartmentId": record["compartmentId"],
                "displayName": record["displayName"], "id": self.vnic_id(), "isPrimary": True,
                "lifecycleState": "AVAILABLE", "macAddress": "02:00:17:00:%02X:%02X" % (
                    self.number // 256 % 256, self.number % 256),
                "privateIp": private_ip(self.number), "subnetId": self.subnet_id,
                "timeCreated": record["timeCreated"]}
        if self.public_ip is not None:
            vnic["publicIp"] = self.public_ip
        return vnic


def private_ip(number):
    return "10.0.0.%d" % (2 + (number - 1) % 250)


def public_ip(number):
    """An address of the documentation range 203.0.113.0/24, one per launch."""
    return "203.0.113.%d" % (10 + (number - 1) % 240)
