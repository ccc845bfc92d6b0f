"""The services behind the proxy: which operation a request is, its signature's verdict, and the
answer, scripted or the fake's own realistic one.

Hosts: identity.* is the Identity service, iaas.* the Compute service (the region is the second
label); any other host is an ntfy server. Operations: GET /20160918/availabilityDomains
(ListAvailabilityDomains), GET /20160918/instances (ListInstances), POST /20160918/instances
(LaunchInstance), POST /<topic> on an ntfy host (ntfy).
"""

import datetime
import email.utils
import json
import threading
import time
import urllib.parse

import signature
from scenario import Scenario

API = "/20160918"
AUTH_CODE = "NotAuthenticated"
AUTH_MESSAGE = ("The required information to complete authentication was not provided or was "
                "incorrect.")
NOT_FOUND_CODE = "NotAuthorizedOrNotFound"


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
    return None


def region_of(host):
    labels = hostname(host).split(".")
    return labels[1] if len(labels) > 1 else ""


def operation_of(request):
    service = service_of(request.host)
    if service == "Identity":
        if request.method == "GET" and request.path == API + "/availabilityDomains":
            return "ListAvailabilityDomains"
    elif service == "Compute":
        if request.path == API + "/instances":
            return {"GET": "ListInstances", "POST": "LaunchInstance"}.get(request.method)
    elif request.method == "POST" and request.path.count("/") == 1 and len(request.path) > 1:
        return "ntfy"
    return None


def _json(value):
    return json.dumps(value, separators=(",", ":")).encode()


def _error_body(code, message):
    return _json({"code": code, "message": message})


def _filler(size):
    if size < 2:
        return b"x" * size
    return b'"' + b"x" * (size - 2) + b'"'


def _now_rfc3339():
    now = datetime.datetime.now(datetime.timezone.utc)
    return now.strftime("%Y-%m-%dT%H:%M:%S.") + "%03dZ" % (now.microsecond // 1000)


class _Refusal(Exception):
    def __init__(self, status, code, message):
        super().__init__(message)
        self.status, self.code, self.message = status, code, message


class Cloud:
    def __init__(self):
        self._lock = threading.Lock()
        self._counter = 0
        self.scenario = Scenario()
        self._launched = []

    def load(self, scenario):
        """Replaces the scenario; instances launched under the old one are forgotten."""
        with self._lock:
            self.scenario = scenario
            self._launched = []

    def _next(self):
        with self._lock:
            self._counter += 1
            return self._counter

    def answer(self, request):
        """(reply, operation, verdict as JSON) for `request`."""
        scenario = self.scenario
        service = service_of(request.host)
        operation = operation_of(request)
        verdict = {"checked": False, "valid": None, "reason": "", "key_id": None}
        headers = [("Content-Type", "application/json"),
                   ("Date", email.utils.formatdate(usegmt=True))]
        if service is not None:
            number = self._next()
            client_id = request.header("opc-request-id")
            headers.append(("opc-request-id", ("%s/%032X" % (client_id, number)) if client_id
                            else "%032X" % number))
            checked = signature.verify(request.method, request.target, request.host,
                                       request.headers, request.body, scenario.keys,
                                       scenario.clock_skew)
            verdict = checked.to_json()
            if scenario.verify_signatures and not checked.valid:
                return Reply(401, headers, _error_body(AUTH_CODE, AUTH_MESSAGE)), operation, verdict
        if operation is None:
            if service is None:
                return Reply(404, headers, _json({"code": 40401, "http": 404,
                                                  "error": "page not found"})), None, verdict
            return (Reply(404, headers, _error_body(NOT_FOUND_CODE, "Unknown resource " +
                                                    request.path)), None, verdict)
        return self._scripted(scenario, request, operation, headers), operation, verdict

    def _scripted(self, scenario, request, operation, headers):
        domain = None
        if operation == "LaunchInstance":
            try:
                domain = json.loads(request.body).get("availabilityDomain")
            except (ValueError, AttributeError):
                pass
        with self._lock:
            answer = scenario.next_answer(operation,
                                          domain if isinstance(domain, str) else None)
        status = answer.status if answer else 200
        if answer and answer.huge_body is not None:
            body = _filler(answer.huge_body)
        elif answer and answer.body is not None:
            body = answer.body
        elif answer and answer.error is not None:
            body = _error_body(*answer.error)
        elif 200 <= status < 300:
            try:
                body, extra = self._own(scenario, request, operation)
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

    def _own(self, scenario, request, operation):
        """The realistic success body of `operation` and its extra headers."""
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
        if operation == "LaunchInstance":
            return self._launch(request)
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
            records = [r for r in scenario.instances + self._launched
                       if r.get("compartmentId", compartment) == compartment]
        try:
            start = int(query.get("page", [""])[0] or 0)
            limit = int(query.get("limit", [""])[0] or len(records) or 1)
        except ValueError:
            raise _Refusal(400, "InvalidParameter", "limit and page must be numbers")
        page = records[start:start + limit]
        extra = []
        if start + limit < len(records):
            extra.append(("opc-next-page", str(start + limit)))
        return _json(page), extra

    def _launch(self, request):
        try:
            details = json.loads(request.body)
        except ValueError:
            raise _Refusal(400, "InvalidParameter", "The launch details are not JSON")
        if not isinstance(details, dict):
            raise _Refusal(400, "InvalidParameter", "The launch details are not an object")
        for member in ("availabilityDomain", "compartmentId", "shape"):
            if not isinstance(details.get(member), str):
                raise _Refusal(400, "InvalidParameter", "%s is required" % member)
        region = region_of(request.host)
        number = self._next()
        instance = {
            "availabilityDomain": details["availabilityDomain"],
            "compartmentId": details["compartmentId"],
            "displayName": details.get("displayName", ""),
            "faultDomain": "FAULT-DOMAIN-1",
            "id": "ocid1.instance.oc1.%s.fake%06d" % (region, number),
            "lifecycleState": "PROVISIONING",
            "metadata": details.get("metadata", {}),
            "region": region,
            "shape": details["shape"],
            "shapeConfig": details.get("shapeConfig", {}),
            "sourceDetails": details.get("sourceDetails", {}),
            "timeCreated": _now_rfc3339(),
        }
        with self._lock:
            self._launched.append(dict(instance, lifecycleState="RUNNING"))
        return _json(instance), [
            ("etag", "%032x" % number),
            ("opc-work-request-id", "ocid1.coreservicesworkrequest.oc1.%s.fake%06d" %
             (region, number))]
