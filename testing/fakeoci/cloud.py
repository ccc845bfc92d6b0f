"""The services behind the proxy: which operation a request is, its signature's verdict, and the
answer, scripted or the fake's own realistic one.

Hosts: identity.* is the Identity service, iaas.* the Compute service, limits.* the Limits
service (the region is the second label), auth.* the federation endpoint, 169.254.169.254 the instance metadata service; any other
host is an ntfy server. Operations: GET /20160918/availabilityDomains (ListAvailabilityDomains),
GET /20160918/instances (ListInstances), POST /20160918/instances (LaunchInstance), the reads
GET /20160918/subnets/<id> (GetSubnet), /images/<id> (GetImage), /images/<id>/shapes
(ListImageShapeCompatibilityEntries) and /bootVolumes/<id> (GetBootVolume), GET /20160918/shapes
(ListShapes), what follows a launch: GET /20160918/instances/<id> (GetInstance),
GET /20160918/vnicAttachments (ListVnicAttachments) and GET /20160918/vnics/<id> (GetVnic),
POST /20160918/computeCapacityReports (CreateComputeCapacityReport),
GET /20181025/services/compute/limits/<name>/resourceAvailability on a limits host
(GetResourceAvailability), POST /v1/x509 on an auth host (Federation), GET /opc/v1/... or
/opc/v2/... of a
known metadata path (Metadata), POST /<topic> (ntfy) and GET /v1/health (NtfyHealth) on an ntfy
host. api.telegram.org, discord.com and hooks.slack.com are the chat services of chats.py.
"""

import collections
import datetime
import email.utils
import json
import threading
import time
import urllib.parse

import chats
import federation
import instances
import metadata
import signature
from instance_identity import InstanceCAs
from scenario import (CAPACITY_CODE, CAPACITY_MESSAGE, DEFAULT_TENANCY, DEFAULT_TOKEN_LIFETIME,
                      Scenario)

API = "/20160918"
AUTH_CODE = "NotAuthenticated"
AUTH_MESSAGE = ("The required information to complete authentication was not provided or was "
                "incorrect.")
NOT_FOUND_CODE = "NotAuthorizedOrNotFound"
NOT_FOUND_MESSAGE = "Authorization failed or requested resource not found."
NTFY_HEALTH_PATH = "/v1/health"
SHAPES_PATH = API + "/shapes"
LIMITS_PREFIX = "/20181025/services/compute/limits/"
LIMITS_SUFFIX = "/resourceAvailability"
# What GetResourceAvailability answers for a limit the scenario's `limits` leaves out: plenty.
DEFAULT_AVAILABILITY = {"used": 0, "available": 1000, "fractionalUsage": 0.0,
                        "fractionalAvailability": 1.0, "effectiveQuotaValue": 1000}
CAPACITY_REPORTS_PATH = API + "/computeCapacityReports"
INSTANCES_PATH = API + "/instances"
VNIC_ATTACHMENTS_PATH = API + "/vnicAttachments"
# The reads of what a launch made: (operation, path prefix).
LAUNCHED_READS = (("GetInstance", INSTANCES_PATH + "/"), ("GetVnic", API + "/vnics/"))

# What ListShapes answers when the scenario has no `shapes`: OCI's ranges for the Ampere shape, the
# Always Free x86 shape and an x86 flexible shape, offered in every domain.
DEFAULT_SHAPES = (
    {"shape": "VM.Standard.A1.Flex", "isFlexible": True, "ocpus": 1, "memoryInGBs": 6,
     "ocpuOptions": {"min": 1, "max": 80},
     "memoryOptions": {"minInGBs": 1, "maxInGBs": 512, "defaultPerOcpuInGBs": 6,
                       "minPerOcpuInGBs": 1, "maxPerOcpuInGBs": 64},
     "quotaNames": ["standard-a1-core-count", "standard-a1-memory-count",
                    "standard-a1-core-regional-count", "standard-a1-memory-regional-count"]},
    {"shape": "VM.Standard.E2.1.Micro", "isFlexible": False, "ocpus": 1, "memoryInGBs": 1,
     "ocpuOptions": None, "memoryOptions": None,
     "quotaNames": ["vm-standard-e2-1-micro-count"]},
    {"shape": "VM.Standard.E4.Flex", "isFlexible": True, "ocpus": 1, "memoryInGBs": 16,
     "ocpuOptions": {"min": 1, "max": 64},
     "memoryOptions": {"minInGBs": 1, "maxInGBs": 1024, "defaultPerOcpuInGBs": 16,
                       "minPerOcpuInGBs": 1, "maxPerOcpuInGBs": 64},
     "quotaNames": ["standard-e4-core-ad-count", "standard-e4-memory-count"]},
)

# The read-only Compute operations: (operation, path prefix, path suffix, scenario member).
READS = (("ListImageShapeCompatibilityEntries", API + "/images/", "/shapes", "image_shapes"),
         ("GetSubnet", API + "/subnets/", "", "subnets"),
         ("GetImage", API + "/images/", "", "images"),
         ("GetBootVolume", API + "/bootVolumes/", "", "boot_volumes"))


def limit_of(path):
    """The limit name of a GetResourceAvailability path, or None."""
    if path.startswith(LIMITS_PREFIX) and path.endswith(LIMITS_SUFFIX):
        name = path[len(LIMITS_PREFIX):len(path) - len(LIMITS_SUFFIX)]
        if name and "/" not in name:
            return urllib.parse.unquote(name)
    return None


def launched_read_of(path):
    """(operation, object id) of a GetInstance or GetVnic path, or None."""
    for operation, prefix in LAUNCHED_READS:
        object_id = path[len(prefix):]
        if path.startswith(prefix) and object_id and "/" not in object_id:
            return operation, urllib.parse.unquote(object_id)
    return None


def read_of(path):
    """(operation, object id, scenario member) of a read's path, or None."""
    for operation, prefix, suffix, member in READS:
        if path.startswith(prefix) and path.endswith(suffix):
            object_id = path[len(prefix):len(path) - len(suffix)]
            if object_id and "/" not in object_id:
                return operation, urllib.parse.unquote(object_id), member
    return None


class Request:
    """One received request, as either protocol delivered it."""

    def __init__(self, connection, tls, protocol, host, method, target, headers, body):
        self.connection = connection  # the connection record's id
        self.tls = tls
        self.protocol = protocol  # "h2" or "http/1.1"
        self.host = host  # Host header or :authority, port included when sent
        self.method = method
        self.target = target  # path and query, exactly as received
        self.headers = headers  # [(name, value)] as received, pseudo-headers left out
        self.body = body  # bytes
        self.path, _, self.query = target.partition("?")

    def header(self, name):
        for header_name, value in self.headers:
            if header_name.lower() == name:
                return value
        return None


class Reply:
    def __init__(self, status, headers, body, answer=None):
        self.status = status
        self.reason = answer.reason if answer else None
        self.headers = headers  # [(name, value)]
        self.body = body
        self.delay = answer.delay if answer else 0.0
        self.body_delay = answer.body_delay if answer else 0.0
        self.drop = answer.drop if answer else False
        self.drop_mid_body = answer.drop_mid_body if answer else False
        self.reset_mid_body = answer.reset_mid_body if answer else False
        self.drip = answer.drip if answer else 0.0


def hostname(host):
    if host.startswith("["):
        return host[1:].partition("]")[0]
    return host.rpartition(":")[0] if host.count(":") == 1 else host


def service_of(host):
    name = hostname(host)
    if name.startswith("identity."):
        return "Identity"
    if name.startswith("iaas."):
        return "Compute"
    if name.startswith("auth."):
        return "Auth"
    if name.startswith("limits."):
        return "Limits"
    if name == metadata.HOST:
        return "Metadata"
    return None


def region_of(host):
    labels = hostname(host).split(".")
    return labels[1] if len(labels) > 1 else ""


def operation_of(request):
    service = service_of(request.host)
    chat = chats.service_of(request.host)
    if chat:
        return chats.operation_of(chat, request.method, request.path)
    if service == "Identity":
        if request.method == "GET" and request.path == API + "/availabilityDomains":
            return "ListAvailabilityDomains"
    elif service == "Compute":
        if request.path == INSTANCES_PATH:
            return {"GET": "ListInstances", "POST": "LaunchInstance"}.get(request.method)
        if request.path == VNIC_ATTACHMENTS_PATH:
            return "ListVnicAttachments" if request.method == "GET" else None
        launched = launched_read_of(request.path)
        if launched:
            return launched[0] if request.method == "GET" else None
        if request.path == SHAPES_PATH:
            return "ListShapes" if request.method == "GET" else None
        if request.path == CAPACITY_REPORTS_PATH:
            return "CreateComputeCapacityReport" if request.method == "POST" else None
        read = read_of(request.path)
        if request.method == "GET" and read:
            return read[0]
    elif service == "Limits":
        if request.method == "GET" and limit_of(request.path):
            return "GetResourceAvailability"
    elif service == "Auth":
        if request.method == "POST" and request.path == federation.PATH:
            return "Federation"
    elif service == "Metadata":
        if metadata.is_served(request.method, request.path):
            return "Metadata"
    elif request.method == "POST" and request.path.count("/") == 1 and len(request.path) > 1:
        return "ntfy"
    elif request.method == "GET" and request.path == NTFY_HEALTH_PATH:
        return "NtfyHealth"
    return None


def _json(value):
    return json.dumps(value, separators=(",", ":")).encode()


def _error_body(code, message):
    return _json({"code": code, "message": message})


def _filler(size, shape="string"):
    """`size` bytes of JSON of the given shape (blanks pad it where the shape leaves room)."""
    if size < 2:
        return b"x" * size
    if shape == "objects":  # [{},{},…]
        count = max(1, (size - 1) // 3)
        body = b"[" + b",".join([b"{}"] * count) + b"]"
    elif shape == "nested":  # [[[…]]]
        depth = size // 2
        body = b"[" * depth + b"]" * depth
    elif shape == "members":  # {"0":0,"1":0,…}
        members, used, index = [], 2, 0
        while True:
            member = b'"%d":0' % index
            if used + len(member) + 1 > size:
                break
            members.append(member)
            used += len(member) + 1
            index += 1
        body = b"{" + b",".join(members) + b"}"
    else:  # "xxx…"
        return b'"' + b"x" * (size - 2) + b'"'
    return body[:-1] + b" " * max(0, size - len(body)) + body[-1:]


def _content_type(headers, value):
    return [(name, value if name == "Content-Type" else old) for name, old in headers]


def _request_time(request):
    """The request's Date as seconds since 1970, or None when it has none that reads."""
    try:
        return email.utils.parsedate_to_datetime(request.header("date")).timestamp()
    except (TypeError, ValueError):
        return None


def _now_rfc3339():
    now = datetime.datetime.now(datetime.timezone.utc)
    return now.strftime("%Y-%m-%dT%H:%M:%S.") + "%03dZ" % (now.microsecond // 1000)


# What the fake's own Metadata and Federation answers draw on: the instance identity and the token
# table of the scenario the request came under, and the session key of a checked federation
# request.
_Context = collections.namedtuple("_Context", "identity tokens session_key")


class _Refusal(Exception):
    def __init__(self, status, code, message):
        super().__init__(message)
        self.status, self.code, self.message = status, code, message


def _page(records, query):
    """One page of a listing and its extra headers: `limit` records (all by default) from the
    offset `page`, with `opc-next-page` when more remain."""
    try:
        start = int(query.get("page", [""])[0] or 0)
        limit = int(query.get("limit", [""])[0] or len(records) or 1)
    except ValueError:
        raise _Refusal(400, "InvalidParameter", "limit and page must be numbers")
    extra = []
    if start + limit < len(records):
        extra.append(("opc-next-page", str(start + limit)))
    return _json(records[start:start + limit]), extra


class Cloud:
    def __init__(self):
        self._lock = threading.Lock()
        self._counter = 0
        self.scenario = Scenario()
        self._launched = []  # instances.Instance, in launch order
        self._identity = None  # the instance's certificate and key under this scenario
        self._tokens = federation.Tokens()
        self._cas_lock = threading.Lock()
        self._cas = None

    def instance_cas(self):
        """The instance-identity CAs, made at first need."""
        with self._cas_lock:
            if self._cas is None:
                self._cas = InstanceCAs()
            return self._cas

    def load(self, scenario):
        """Replaces the scenario; instances launched and tokens handed out under the old one are
        forgotten, and an instance principal gets a new leaf certificate."""
        principal = scenario.instance_principal
        identity = (self.instance_cas().new_leaf(principal.tenancy, principal.tenant_in)
                    if principal else None)
        with self._lock:
            self.scenario = scenario
            self._launched = []
            self._identity = identity
            self._tokens = federation.Tokens()

    def _next(self):
        with self._lock:
            self._counter += 1
            return self._counter

    def answer(self, request):
        """(reply, operation, verdict as JSON) for `request`."""
        with self._lock:
            scenario, identity, tokens = self.scenario, self._identity, self._tokens
        service = service_of(request.host)
        chat = chats.service_of(request.host)
        operation = operation_of(request)
        verdict = {"checked": False, "valid": None, "reason": "", "key_id": None}
        headers = [("Content-Type", chats.content_type(chat)),
                   ("Date", email.utils.formatdate(usegmt=True))]
        if service == "Metadata":
            return (self._metadata(scenario, identity, request, operation, headers), operation,
                    verdict)
        session_key = None
        if service is not None:
            number = self._next()
            client_id = request.header("opc-request-id")
            headers.append(("opc-request-id", ("%s/%032X" % (client_id, number)) if client_id
                            else "%032X" % number))
        if operation == "Federation":
            checked = federation.check(request, identity, scenario.clock_skew)
            verdict = checked.verdict.to_json()
            if checked.status == 400:
                return (Reply(400, headers, _error_body("InvalidParameter",
                                                        checked.verdict.reason)),
                        operation, verdict)
            if scenario.verify_signatures and checked.status:
                return Reply(401, headers, _error_body(AUTH_CODE, AUTH_MESSAGE)), operation, verdict
            session_key = checked.session_key
        elif service in ("Identity", "Compute", "Limits"):
            checked = self._verify_service(scenario, tokens, request)
            verdict = checked.to_json()
            if scenario.verify_signatures and not checked.valid:
                return Reply(401, headers, _error_body(AUTH_CODE, AUTH_MESSAGE)), operation, verdict
        if operation is None:
            if chat:
                status, body = chats.not_found(chat)
                return Reply(status, headers, body), None, verdict
            if service is None:
                return Reply(404, headers, _json({"code": 40401, "http": 404,
                                                  "error": "page not found"})), None, verdict
            return (Reply(404, headers, _error_body(NOT_FOUND_CODE, "Unknown resource " +
                                                    request.path)), None, verdict)
        context = _Context(identity, tokens, session_key)
        return self._scripted(scenario, request, operation, headers, context), operation, verdict

    @staticmethod
    def _verify_service(scenario, tokens, request):
        """The verdict on an Identity or Compute request: signed with one of the scenario's
        API keys, or with the session key of a security token (ST$<token>)."""
        checked = signature.verify(request.method, request.target, request.host,
                                   request.headers, request.body,
                                   federation.ServiceKeys(scenario.keys, tokens),
                                   scenario.clock_skew)
        principal = scenario.instance_principal
        if (checked.valid and checked.key_id.startswith(federation.TOKEN_PREFIX) and principal
                and principal.obo_token is not None
                and request.header("opc-obo-token") != principal.obo_token):
            return signature.Verdict(False, "opc-obo-token is not the delegation token",
                                     checked.key_id)
        return checked

    def _metadata(self, scenario, identity, request, operation, headers):
        """The metadata service: text answers, no signatures, no opc-request-id."""
        headers = _content_type(headers, "text/plain")
        principal = scenario.instance_principal
        refused = metadata.refusal(request, principal)
        if refused is None and operation is None:
            refused = 404, b"Not Found"
        if refused:
            return Reply(refused[0], headers, refused[1])
        return self._scripted(scenario, request, operation, headers,
                              _Context(identity, None, None))

    def _scripted(self, scenario, request, operation, headers, context):
        branch = None
        if operation in ("LaunchInstance", "CreateComputeCapacityReport"):
            try:
                branch = json.loads(request.body).get("availabilityDomain")
            except (ValueError, AttributeError):
                pass
        elif operation == "Metadata":
            branch = metadata.split(request.path)[1]
        elif operation == "GetResourceAvailability":
            branch = limit_of(request.path)
        with self._lock:
            answer = scenario.next_answer(operation, branch if isinstance(branch, str) else None)
        if operation == "Metadata" and answer and (answer.error or (
                answer.body is not None and not answer.text_body)):
            headers = _content_type(headers, "application/json")
        status = answer.status if answer else 200
        if answer and answer.huge_body is not None:
            body = _filler(answer.huge_body, answer.huge_shape)
        elif answer and answer.body is not None:
            body = answer.body
        elif answer and answer.error is not None:
            body = _error_body(*answer.error)
        elif 200 <= status < 300 and operation in chats.OPERATIONS:
            status, body = chats.own(scenario, request, operation, self._next)
        elif 200 <= status < 300:
            try:
                body, extra = self._own(scenario, request, operation, context)
            except _Refusal as refusal:
                status, body, extra = refusal.status, _error_body(refusal.code,
                                                                  refusal.message), []
            headers = headers + extra
        else:
            body = b""
        if answer:
            for name, value in answer.headers:
                headers = [h for h in headers if h[0].lower() != name.lower()]
                if value is not None:
                    headers.append((name, value))
        return Reply(status, headers, body, answer)

    def _own(self, scenario, request, operation, context):
        """The realistic success body of `operation` and its extra headers."""
        if operation == "Metadata":
            return metadata.own(request.path, scenario.instance_principal, context.identity), []
        if operation == "Federation":
            principal = scenario.instance_principal
            tenancy, lifetime = ((principal.tenancy, principal.token_lifetime) if principal else
                                 (DEFAULT_TENANCY, DEFAULT_TOKEN_LIFETIME))
            issued_at = None
            if principal and principal.token_clock == "request":
                issued_at = _request_time(request)
            token = context.tokens.make(self.instance_cas().intermediate_key, context.session_key,
                                         tenancy, lifetime, issued_at)
            return _json({"token": token}), []
        query = urllib.parse.parse_qs(request.query, keep_blank_values=True)
        if operation == "ListAvailabilityDomains":
            compartment = self._required(query, "compartmentId")
            region = region_of(request.host)
            names = scenario.availability_domains
            if names is None:
                names = ["Fake:%s-AD-%d" % (region.upper(), n) for n in (1, 2, 3)]
            return _json([{"compartmentId": compartment,
                           "id": "ocid1.availabilitydomain.oc1..fake%d" % n, "name": name}
                          for n, name in enumerate(names, 1)]), []
        if operation == "ListInstances":
            return self._list_instances(scenario, query)
        if operation == "ListShapes":
            return self._list_shapes(scenario, query)
        if operation == "GetResourceAvailability":
            return self._availability(scenario, request, query)
        if operation == "LaunchInstance":
            return self._launch(scenario, request)
        if operation == "GetInstance":
            return self._get_instance(request)
        if operation == "ListVnicAttachments":
            return self._vnic_attachments(query)
        if operation == "GetVnic":
            return self._get_vnic(request)
        if operation == "CreateComputeCapacityReport":
            return self._capacity_report(scenario, request)
        if operation == "NtfyHealth":
            return _json({"healthy": True}), []
        read = read_of(request.path)
        if read:
            return self._read(scenario, query, *read)
        topic = request.path[1:]
        now = int(time.time())
        return _json({"id": "fake%08d" % self._next(), "time": now, "expires": now + 43200,
                      "event": "message", "topic": topic,
                      "message": request.body.decode("utf-8", "replace")}), []

    @staticmethod
    def _required(query, name):
        values = query.get(name)
        if not values or not values[0]:
            raise _Refusal(400, "InvalidParameter", "%s is required" % name)
        return values[0]

    def _list_instances(self, scenario, query):
        compartment = self._required(query, "compartmentId")
        with self._lock:
            launched = [dict(i.record, lifecycleState=i.settled_state) for i in self._launched]
            records = [r for r in scenario.instances + launched
                       if r.get("compartmentId", compartment) == compartment]
        return _page(records, query)

    def _list_shapes(self, scenario, query):
        """The scenario's shapes (else the default ones), those of the domain asked for when the
        query names one; the fake-only `domains` member stays out of the answer."""
        self._required(query, "compartmentId")
        domain = query.get("availabilityDomain", [None])[0]
        records = DEFAULT_SHAPES if scenario.shapes is None else scenario.shapes
        offered = [{name: value for name, value in r.items() if name != "domains"}
                   for r in records
                   if domain is None or "domains" not in r or domain in r["domains"]]
        return _page(offered, query)

    def _availability(self, scenario, request, query):
        """The scenario's record for the limit (its `domains` entry for the domain asked for,
        when it has one), sent as given but for `domains`; else plenty available."""
        self._required(query, "compartmentId")
        domain = query.get("availabilityDomain", [None])[0]
        record = scenario.limits.get(limit_of(request.path))
        if record is None:
            return _json(DEFAULT_AVAILABILITY), []
        record = record.get("domains", {}).get(domain, record)
        return _json({name: value for name, value in record.items() if name != "domains"}), []

    @staticmethod
    def _read(scenario, query, operation, object_id, member):
        """A read-only Compute operation: the scenario's record for the id, else 404 as OCI
        answers for an object that does not exist or that the user may not see."""
        records = getattr(scenario, member)
        if object_id not in records:
            raise _Refusal(404, NOT_FOUND_CODE, NOT_FOUND_MESSAGE)
        record = records[object_id]
        if operation != "ListImageShapeCompatibilityEntries":
            return _json(dict({"id": object_id}, **record)), []
        return _page([dict({"imageId": object_id}, **entry) for entry in record], query)

    @staticmethod
    def _details(request, what, members):
        """The request's JSON object, with text `members`; else 400 as OCI refuses it."""
        try:
            details = json.loads(request.body)
        except ValueError:
            raise _Refusal(400, "InvalidParameter", "The %s are not JSON" % what)
        if not isinstance(details, dict):
            raise _Refusal(400, "InvalidParameter", "The %s are not an object" % what)
        for member in members:
            if not isinstance(details.get(member), str):
                raise _Refusal(400, "InvalidParameter", "%s is required" % member)
        return details

    @staticmethod
    def _capacity_at(scenario, request, domain):
        """The domain's capacity when the request was made: by its Date, which is the program's
        clock (a program under a sped-up clock sees its domains open on its own time), else by
        the fake's."""
        when = _request_time(request)
        return scenario.capacity_status(domain, time.time() if when is None else when)

    def _capacity_report(self, scenario, request):
        details = self._details(request, "capacity report details",
                                ("availabilityDomain", "compartmentId"))
        shapes = details.get("shapeAvailabilities")
        if (not isinstance(shapes, list) or not shapes
                or not all(isinstance(s, dict) and isinstance(s.get("instanceShape"), str)
                           for s in shapes)):
            raise _Refusal(400, "InvalidParameter",
                           "shapeAvailabilities must list objects with instanceShape")
        status = self._capacity_at(scenario, request, details["availabilityDomain"])
        return _json({
            "availabilityDomain": details["availabilityDomain"],
            "compartmentId": details["compartmentId"],
            "shapeAvailabilities": [{
                "availabilityStatus": status,
                "availableCount": 1 if status == "AVAILABLE" else 0,
                "faultDomain": None,
                "instanceShape": s["instanceShape"],
                "instanceShapeConfig": s.get("instanceShapeConfig"),
            } for s in shapes],
            "timeCreated": _now_rfc3339(),
        }), []

    def _launched_by_id(self, object_id, of):
        """The launched instance whose id (or, with `of` "vnic", VNIC id) is `object_id`; else
        404 as OCI answers for an object that does not exist."""
        for instance in self._launched:
            if (instance.id if of == "instance" else instance.vnic_id()) == object_id:
                return instance
        raise _Refusal(404, NOT_FOUND_CODE, NOT_FOUND_MESSAGE)

    def _get_instance(self, request):
        when = _request_time(request)
        with self._lock:
            instance = self._launched_by_id(launched_read_of(request.path)[1], "instance")
            state = instance.read(time.time() if when is None else when)
        return _json(dict(instance.record, lifecycleState=state)), []

    def _vnic_attachments(self, query):
        """Every launched instance has its primary VNIC attached from the launch on."""
        compartment = self._required(query, "compartmentId")
        wanted = query.get("instanceId", [None])[0]
        with self._lock:
            records = [i.attachment() for i in self._launched
                       if i.record["compartmentId"] == compartment
                       and wanted in (None, i.id)]
        return _page(records, query)

    def _get_vnic(self, request):
        with self._lock:
            instance = self._launched_by_id(launched_read_of(request.path)[1], "vnic")
        return _json(instance.vnic()), []

    @staticmethod
    def _wants_public_ip(scenario, details):
        """Whether the launch's VNIC gets a public IP: the scenario's `public_ip` when set, else
        the launch's `assignPublicIp`; without that, as OCI does, unless the scenario's record
        of the subnet prohibits one."""
        if scenario.public_ip is not None:
            return scenario.public_ip
        vnic = details.get("createVnicDetails")
        vnic = vnic if isinstance(vnic, dict) else {}
        if isinstance(vnic.get("assignPublicIp"), bool):
            return vnic["assignPublicIp"]
        subnet = vnic.get("subnetId")
        record = scenario.subnets.get(subnet, {}) if isinstance(subnet, str) else {}
        return record.get("prohibitPublicIpOnVnic") is not True

    def _launch(self, scenario, request):
        details = self._details(request, "launch details",
                                ("availabilityDomain", "compartmentId", "shape"))
        status = self._capacity_at(scenario, request, details["availabilityDomain"])
        if status == "OUT_OF_HOST_CAPACITY":
            raise _Refusal(500, CAPACITY_CODE, CAPACITY_MESSAGE)
        if status == "HARDWARE_NOT_SUPPORTED":
            raise _Refusal(400, "InvalidParameter",
                           "Shape %s is not supported in %s" % (details["shape"],
                                                                details["availabilityDomain"]))
        region = region_of(request.host)
        number = self._next()
        source = details.get("sourceDetails", {})
        image = source.get("imageId") if isinstance(source, dict) else None
        vnic = details.get("createVnicDetails")
        subnet = vnic.get("subnetId") if isinstance(vnic, dict) else None
        subnet = subnet if isinstance(subnet, str) else details.get("subnetId")
        instance = {
            "availabilityDomain": details["availabilityDomain"],
            "compartmentId": details["compartmentId"],
            "displayName": details.get("displayName", ""),
            "faultDomain": "FAULT-DOMAIN-1",
            "id": "ocid1.instance.oc1.%s.fake%06d" % (region, number),
            "imageId": image,
            "lifecycleState": "PROVISIONING",
            "metadata": details.get("metadata", {}),
            "region": region,
            "shape": details["shape"],
            "shapeConfig": details.get("shapeConfig", {}),
            "sourceDetails": details.get("sourceDetails", {}),
            "timeCreated": _now_rfc3339(),
        }
        when = _request_time(request)
        with self._lock:
            place = len(self._launched) + 1
            self._launched.append(instances.Instance(
                instance, place, time.time() if when is None else when, scenario.life_of(place) or (),
                instances.public_ip(place) if self._wants_public_ip(scenario, details) else None,
                subnet))
        return _json(instance), [
            ("etag", "%032x" % number),
            ("opc-work-request-id", "ocid1.coreservicesworkrequest.oc1.%s.fake%06d" %
             (region, number))]
