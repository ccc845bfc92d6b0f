"""Scenarios: what the fake cloud answers, read from JSON and checked strictly, so that a typo in a
test's scenario fails the load instead of silently changing the answers. The format is in
README.md.
"""

import collections
import json
import numbers

from instances import STATES, Step
from signature import load_public_key

OPERATIONS = ("ListAvailabilityDomains", "ListInstances", "LaunchInstance", "ntfy", "Metadata",
              "Federation", "GetSubnet", "GetImage", "ListImageShapeCompatibilityEntries",
              "GetBootVolume", "ListShapes", "NtfyHealth", "GetResourceAvailability",
              "CreateComputeCapacityReport", "TelegramSendMessage", "TelegramGetMe",
              "TelegramGetChat", "DiscordWebhook", "DiscordWebhookGet", "SlackWebhook",
              "GetInstance", "ListVnicAttachments", "GetVnic")
# Operations whose scripts branch on what a request names: the availability domain of a launch or
# of a capacity report, the metadata path below /opc/v1/ or /opc/v2/, the limit whose
# availability is read.
BRANCHES = {"LaunchInstance": "by_domain", "Metadata": "by_path",
            "GetResourceAvailability": "by_limit", "CreateComputeCapacityReport": "by_domain"}
OUT_OF_CAPACITY = "out_of_capacity"
CAPACITY_CODE = "InternalError"
CAPACITY_MESSAGE = "Out of host capacity."
DEFAULT_ALPN = ("h2", "http/1.1")
DEFAULT_TENANCY = "ocid1.tenancy.oc1..fakeinstancetenancy"
DEFAULT_TOKEN_LIFETIME = 1200
# What the chat services know when the scenario leaves them out: one bot and the chat it is in,
# one Discord webhook, one Slack webhook.
DEFAULT_TELEGRAM_TOKEN = "123456789:fake-telegram-token"
DEFAULT_TELEGRAM_CHAT = "987654321"
DEFAULT_DISCORD_ID = "111111111111111111"
DEFAULT_DISCORD_TOKEN = "fake-discord-token"
DEFAULT_SLACK_PATH = "/services/TFAKE0000/BFAKE0000/fakeslacksecret"


class ScenarioError(Exception):
    pass


class Answer:
    def __init__(self, status=200, reason=None, headers=(), body=None, error=None, delay=0.0,
                 body_delay=0.0, drop=False, drop_mid_body=False, huge_body=None,
                 text_body=False, drip=0.0, reset_mid_body=False, huge_shape="string"):
        self.status = status
        self.reason = reason
        self.headers = list(headers)  # (name, value or None)
        self.body = body  # bytes, or None for the fake's own body
        self.error = error  # (code, message) or None
        self.delay = delay
        self.body_delay = body_delay
        self.drop = drop
        self.drop_mid_body = drop_mid_body
        self.huge_body = huge_body
        self.huge_shape = huge_shape  # the JSON huge_body is made of
        self.text_body = text_body  # whether `body` was given as a text
        self.drip = drip  # seconds between the body's bytes, sent one at a time; 0: at once
        self.reset_mid_body = reset_mid_body


def _fail(where, what):
    raise ScenarioError("%s: %s" % (where, what))


def _expect(value, kinds, where, what):
    if isinstance(value, bool) and bool not in kinds:
        _fail(where, "must be " + what)
    if not isinstance(value, kinds):
        _fail(where, "must be " + what)
    return value


def _seconds(value, where):
    if isinstance(value, bool) or not isinstance(value, numbers.Real) or value < 0:
        _fail(where, "must be a number of seconds, 0 or more")
    return float(value)


def _only(obj, allowed, where):
    _expect(obj, (dict,), where, "an object")
    unknown = sorted(set(obj) - set(allowed))
    if unknown:
        _fail(where, "unknown member %s" % unknown[0])


HUGE_SHAPES = ("string", "objects", "nested", "members")
_ANSWER_MEMBERS = ("status", "reason", "headers", "code", "message", "body", "huge_body",
                   "huge_shape",
                   "delay", "body_delay", "drop", "drop_mid_body", "reset_mid_body", "drip")


def parse_answer(obj, where):
    if obj == OUT_OF_CAPACITY:
        return Answer(status=500, error=(CAPACITY_CODE, CAPACITY_MESSAGE))
    _only(obj, _ANSWER_MEMBERS, where)
    status = obj.get("status", 200)
    if isinstance(status, bool) or not isinstance(status, int) or not 100 <= status <= 599:
        _fail(where + ".status", "must be an integer from 100 to 599")
    if ("code" in obj or "message" in obj) and "status" not in obj:
        _fail(where, "an error code or message needs a status")
    headers = []
    for name, value in _expect(obj.get("headers", {}), (dict,), where + ".headers",
                               "an object").items():
        if value is not None:
            _expect(value, (str,), where + ".headers." + name, "a text or null")
        headers.append((name, value))
    body = obj.get("body")
    if body is not None:
        body = body.encode() if isinstance(body, str) else _json_bytes(body)
    error = None
    if "code" in obj or "message" in obj:
        error = (_expect(obj.get("code", ""), (str,), where + ".code", "a text"),
                 _expect(obj.get("message", ""), (str,), where + ".message", "a text"))
    if sum(bool(obj.get(name)) for name in ("drop_mid_body", "reset_mid_body", "drip")) > 1:
        _fail(where, "drop_mid_body, reset_mid_body and drip exclude each other")
    huge = obj.get("huge_body")
    if huge is not None and (isinstance(huge, bool) or not isinstance(huge, int) or huge < 0):
        _fail(where + ".huge_body", "must be a byte count")
    huge_shape = obj.get("huge_shape", "string")
    if huge_shape not in HUGE_SHAPES:
        _fail(where + ".huge_shape", "must be one of " + ", ".join(HUGE_SHAPES))
    return Answer(
        status=status,
        reason=_expect(obj.get("reason"), (str, type(None)), where + ".reason", "a text"),
        headers=headers, body=body, error=error,
        delay=_seconds(obj.get("delay", 0), where + ".delay"),
        body_delay=_seconds(obj.get("body_delay", 0), where + ".body_delay"),
        drop=_expect(obj.get("drop", False), (bool,), where + ".drop", "true or false"),
        drop_mid_body=_expect(obj.get("drop_mid_body", False), (bool,),
                              where + ".drop_mid_body", "true or false"),
        reset_mid_body=_expect(obj.get("reset_mid_body", False), (bool,),
                               where + ".reset_mid_body", "true or false"),
        drip=_seconds(obj.get("drip", 0), where + ".drip"),
        huge_body=huge, huge_shape=huge_shape, text_body=isinstance(obj.get("body"), str))


def _json_bytes(value):
    return json.dumps(value, separators=(",", ":")).encode()


class Script:
    """A queue of answers and a default, consumed by the requests of one operation."""

    def __init__(self, obj=None, where="", branch=None):
        self.answers = collections.deque()
        self.default = None
        self.branches = {}  # the scripts of `branch` (say, by_domain), by what a request names
        if obj is None:
            return
        _only(obj, ("answers", "default") + ((branch,) if branch else ()), where)
        answers = _expect(obj.get("answers", []), (list,), where + ".answers", "a list")
        for i, answer in enumerate(answers):
            self.answers.append(parse_answer(answer, "%s.answers[%d]" % (where, i)))
        if "default" in obj:
            self.default = parse_answer(obj["default"], where + ".default")
        if branch:
            branches = _expect(obj.get(branch, {}), (dict,), where + "." + branch, "an object")
            for name, script in branches.items():
                self.branches[name] = Script(script, "%s.%s.%s" % (where, branch, name))

    def take(self):
        if self.answers:
            return self.answers.popleft()
        return self.default


class InstancePrincipal:
    """What the fake plays when the program runs on an instance: the metadata service's answers
    and the security tokens of the federation endpoint."""

    def __init__(self, obj, where="instance_principal"):
        _only(obj, ("tenancy", "region", "v1_only", "tenant_in", "token_lifetime", "token_clock",
                    "obo_token"), where)
        self.tenancy = _expect(obj.get("tenancy", DEFAULT_TENANCY), (str,), where + ".tenancy",
                               "a text")
        self.region = _expect(obj.get("region", "iad"), (str,), where + ".region", "a text")
        self.v1_only = _expect(obj.get("v1_only", False), (bool,), where + ".v1_only",
                               "true or false")
        self.tenant_in = obj.get("tenant_in", "OU")
        if self.tenant_in not in ("OU", "O"):
            _fail(where + ".tenant_in", 'must be "OU" or "O"')
        self.token_lifetime = _expect(obj.get("token_lifetime", DEFAULT_TOKEN_LIFETIME), (int,),
                                      where + ".token_lifetime", "an integer number of seconds")
        self.token_clock = obj.get("token_clock", "fake")
        if self.token_clock not in ("fake", "request"):
            _fail(where + ".token_clock", 'must be "fake" or "request"')
        self.obo_token = _expect(obj.get("obo_token"), (str, type(None)), where + ".obo_token",
                                 "a text or null")


def _shapes(records):
    """The `shapes` member: None (the fake's own list) or shape records, each with a text `shape`
    and, when only some domains offer it, the fake-only `domains` that do."""
    if records is None:
        return None
    _expect(records, (list,), "shapes", "a list")
    for i, record in enumerate(records):
        where = "shapes[%d]" % i
        _expect(record, (dict,), where, "an object")
        _expect(record.get("shape"), (str,), where + ".shape", "a text")
        if "domains" in record:
            for j, name in enumerate(_expect(record["domains"], (list,), where + ".domains",
                                             "a list")):
                _expect(name, (str,), "%s.domains[%d]" % (where, j), "a text")
    return records


def _limits(records):
    """The `limits` member: {limit name: availability record}, a record optionally with
    `domains`, {domain: availability record} for an AD-scoped limit's domains."""
    _expect(records, (dict,), "limits", "an object")
    for name, record in records.items():
        where = "limits." + name
        _expect(record, (dict,), where, "an object")
        for domain, entry in _expect(record.get("domains", {}), (dict,), where + ".domains",
                                     "an object").items():
            _expect(entry, (dict,), "%s.domains.%s" % (where, domain), "an object")
    return records


class Telegram:
    """The bot tokens the Bot API accepts and the chats their bot is in."""

    def __init__(self, obj, where="telegram"):
        _only(obj, ("tokens", "chats"), where)
        self.tokens = _expect(obj.get("tokens", [DEFAULT_TELEGRAM_TOKEN]), (list,),
                              where + ".tokens", "a list")
        for i, token in enumerate(self.tokens):
            _expect(token, (str,), "%s.tokens[%d]" % (where, i), "a text")
        self.chats = _expect(obj.get("chats", {DEFAULT_TELEGRAM_CHAT: {
            "type": "private", "first_name": "Fake", "username": "fake_user"}}), (dict,),
                             where + ".chats", "an object")
        for chat_id, record in self.chats.items():
            _expect(record, (dict,), "%s.chats.%s" % (where, chat_id), "an object")


class Discord:
    """The webhooks Discord knows: {id: record with its `token`}."""

    def __init__(self, obj, where="discord"):
        _only(obj, ("webhooks",), where)
        webhooks = _expect(obj.get("webhooks", {DEFAULT_DISCORD_ID: {
            "token": DEFAULT_DISCORD_TOKEN}}), (dict,), where + ".webhooks", "an object")
        self.webhooks = {}
        for webhook_id, record in webhooks.items():
            at = "%s.webhooks.%s" % (where, webhook_id)
            _expect(record, (dict,), at, "an object")
            _expect(record.get("token"), (str,), at + ".token", "a text")
            self.webhooks[webhook_id] = dict({
                "name": "Fake Webhook", "channel_id": "222222222222222222",
                "guild_id": "333333333333333333"}, **record)


class Slack:
    """The paths of the incoming webhooks the Slack-style host serves."""

    def __init__(self, obj, where="slack"):
        _only(obj, ("webhooks",), where)
        self.webhooks = _expect(obj.get("webhooks", [DEFAULT_SLACK_PATH]), (list,),
                                where + ".webhooks", "a list")
        for i, path in enumerate(self.webhooks):
            if not isinstance(path, str) or not path.startswith("/services/"):
                _fail("%s.webhooks[%d]" % (where, i), "must be a path under /services/")


CAPACITY_STATUSES = ("AVAILABLE", "OUT_OF_HOST_CAPACITY", "HARDWARE_NOT_SUPPORTED")
CAPACITY_AVAILABLE = "AVAILABLE"


def _life(steps, where):
    """A launched instance's life: a non-empty list of stages, each a state (for one GetInstance)
    or {"state", "until"} (for the reads made less than `until` seconds after the launch)."""
    _expect(steps, (list,), where, "a list")
    if not steps:
        _fail(where, "must name at least one state")
    life = []
    for i, step in enumerate(steps):
        at = "%s[%d]" % (where, i)
        until = None
        if isinstance(step, dict):
            _only(step, ("state", "until"), at)
            if "until" not in step:
                _fail(at, "needs until")
            until = _seconds(step["until"], at + ".until")
            step = step.get("state")
            at += ".state"
        if step not in STATES:
            _fail(at, "must be one of " + ", ".join(STATES))
        life.append(Step(step, until))
    return tuple(life)


class DomainCapacity:
    """A domain's host capacity for every shape: `status` until the time `until` (seconds since
    1970; None: for ever), AVAILABLE from then on."""

    def __init__(self, obj, where):
        _only(obj, ("status", "until"), where)
        self.status = obj.get("status", CAPACITY_AVAILABLE)
        if self.status not in CAPACITY_STATUSES:
            _fail(where + ".status", "must be one of " + ", ".join(CAPACITY_STATUSES))
        until = obj.get("until")
        self.until = None if until is None else _seconds(until, where + ".until")

    def status_at(self, when):
        if self.until is not None and when >= self.until:
            return CAPACITY_AVAILABLE
        return self.status


_SCENARIO_MEMBERS = ("keys", "verify_signatures", "clock_skew", "alpn", "handshake_delay",
                     "refuse_connect", "unresolvable", "untrusted_certificate",
                     "availability_domains", "instances", "operations", "instance_principal",
                     "subnets", "images", "image_shapes", "boot_volumes", "shapes", "limits",
                     "capacity", "telegram", "discord", "slack", "instance_life",
                     "instance_lives", "public_ip")
UNRESOLVABLE_CLOSE = "close"


class Scenario:
    def __init__(self, obj=None):
        obj = {} if obj is None else obj
        _only(obj, _SCENARIO_MEMBERS, "scenario")
        self.keys = {}
        for key_id, pem in _expect(obj.get("keys", {}), (dict,), "keys", "an object").items():
            try:
                self.keys[key_id] = load_public_key(
                    _expect(pem, (str,), "keys." + key_id, "a PEM text"))
            except ValueError as e:
                _fail("keys." + key_id, "not an RSA public key in PEM (%s)" % e)
        self.verify_signatures = _expect(obj.get("verify_signatures", True), (bool,),
                                         "verify_signatures", "true or false")
        skew = obj.get("clock_skew")
        self.clock_skew = None if skew is None else _seconds(skew, "clock_skew")
        alpn = _expect(obj.get("alpn", list(DEFAULT_ALPN)), (list,), "alpn", "a list")
        if not alpn or any(p not in DEFAULT_ALPN for p in alpn):
            _fail("alpn", "must list some of %s" % list(DEFAULT_ALPN))
        self.alpn = tuple(alpn)
        self.handshake_delay = _seconds(obj.get("handshake_delay", 0), "handshake_delay")
        refuse = obj.get("refuse_connect")
        if refuse is not None and (isinstance(refuse, bool) or not isinstance(refuse, int)
                                   or not 300 <= refuse <= 599):
            _fail("refuse_connect", "must be a status from 300 to 599")
        self.refuse_connect = refuse
        self.unresolvable = {}
        for host, how in _expect(obj.get("unresolvable", {}), (dict,), "unresolvable",
                                 "an object").items():
            if how != UNRESOLVABLE_CLOSE and (isinstance(how, bool) or not isinstance(how, int)
                                              or not 300 <= how <= 599):
                _fail("unresolvable." + host, 'must be a status from 300 to 599 or "close"')
            self.unresolvable[host.lower()] = how
        self.untrusted_certificate = _expect(obj.get("untrusted_certificate", False), (bool,),
                                             "untrusted_certificate", "true or false")
        domains = obj.get("availability_domains")
        if domains is not None:
            _expect(domains, (list,), "availability_domains", "a list")
            for i, name in enumerate(domains):
                _expect(name, (str,), "availability_domains[%d]" % i, "a text")
        self.availability_domains = domains
        self.instances = _expect(obj.get("instances", []), (list,), "instances", "a list")
        for i, record in enumerate(self.instances):
            _expect(record, (dict,), "instances[%d]" % i, "an object")
        for member in ("subnets", "images", "boot_volumes"):
            records = _expect(obj.get(member, {}), (dict,), member, "an object")
            for object_id, record in records.items():
                _expect(record, (dict,), "%s.%s" % (member, object_id), "an object")
            setattr(self, member, records)
        self.image_shapes = _expect(obj.get("image_shapes", {}), (dict,), "image_shapes",
                                    "an object")
        for object_id, entries in self.image_shapes.items():
            _expect(entries, (list,), "image_shapes." + object_id, "a list")
            for i, entry in enumerate(entries):
                where = "image_shapes.%s[%d]" % (object_id, i)
                _expect(entry, (dict,), where, "an object")
                _expect(entry.get("shape"), (str,), where + ".shape", "a text")
        self.shapes = _shapes(obj.get("shapes"))
        self.limits = _limits(obj.get("limits", {}))
        self.capacity = {
            domain: DomainCapacity(entry, "capacity." + domain)
            for domain, entry in _expect(obj.get("capacity", {}), (dict,), "capacity",
                                         "an object").items()}
        operations = _expect(obj.get("operations", {}), (dict,), "operations", "an object")
        for name in operations:
            if name not in OPERATIONS:
                _fail("operations", "unknown operation %s" % name)
        self.scripts = {
            name: Script(operations.get(name), "operations." + name, BRANCHES.get(name))
            for name in OPERATIONS}
        principal = obj.get("instance_principal")
        self.instance_principal = (None if principal is None else
                                   InstancePrincipal(principal))
        self.telegram = Telegram(obj.get("telegram", {}))
        self.discord = Discord(obj.get("discord", {}))
        self.slack = Slack(obj.get("slack", {}))
        life = obj.get("instance_life")
        self.instance_life = None if life is None else _life(life, "instance_life")
        self.instance_lives = [
            _life(steps, "instance_lives[%d]" % i)
            for i, steps in enumerate(_expect(obj.get("instance_lives", []), (list,),
                                              "instance_lives", "a list"))]
        self.public_ip = _expect(obj.get("public_ip"), (bool, type(None)), "public_ip",
                                 "true, false or null")

    def life_of(self, number):
        """The life of the scenario's `number`th launch (1 first): its own in `instance_lives`,
        else `instance_life`, else None for the fake's default."""
        if number <= len(self.instance_lives):
            return self.instance_lives[number - 1]
        return self.instance_life

    def next_answer(self, operation, branch=None):
        """The scripted answer for this request, or None for the fake's own. `branch` picks the
        branch of the operation's script (its availability domain, its metadata path)."""
        script = self.scripts[operation]
        if branch is not None and branch in script.branches:
            answer = script.branches[branch].take()
            if answer is not None:
                return answer
        return script.take()

    def capacity_status(self, domain, when):
        """What the domain has for a request made at `when` (seconds since 1970)."""
        entry = self.capacity.get(domain)
        return entry.status_at(when) if entry else CAPACITY_AVAILABLE
