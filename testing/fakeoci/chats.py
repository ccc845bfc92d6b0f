"""The chat services a launcher can notify beside ntfy, as their public APIs answer: Telegram's Bot
API on api.telegram.org, Discord's webhooks on discord.com and Slack's incoming webhooks on
hooks.slack.com (Mattermost and Rocket.Chat speak the same). Which operation a request is, and the
service's own answer for it under the scenario's `telegram`, `discord` and `slack` members.
"""

import collections
import datetime
import json
import re
import time
import urllib.parse

TELEGRAM_HOST = "api.telegram.org"
DISCORD_HOST = "discord.com"
SLACK_HOST = "hooks.slack.com"
SERVICES = {TELEGRAM_HOST: "Telegram", DISCORD_HOST: "Discord", SLACK_HOST: "Slack"}

TELEGRAM_METHODS = {"sendMessage": "TelegramSendMessage", "getMe": "TelegramGetMe",
                    "getChat": "TelegramGetChat"}
OPERATIONS = tuple(TELEGRAM_METHODS.values()) + ("DiscordWebhook", "DiscordWebhookGet",
                                                 "SlackWebhook")

# Telegram refuses longer message texts; Discord longer contents.
TELEGRAM_TEXT_LIMIT = 4096
DISCORD_CONTENT_LIMIT = 2000

_TELEGRAM_PATH = re.compile(r"^/bot([^/]+)/([^/]+)$")
# Discord serves its API with and without a version in the path.
_DISCORD_PATH = re.compile(r"^/api(?:/v\d+)?/webhooks/([^/]+)/([^/]+)$")
_SLACK_PREFIX = "/services/"

# The fake's own answer: a status and a body, in the service's Content-Type.
OwnAnswer = collections.namedtuple("OwnAnswer", "status body")


def _json(value):
    return json.dumps(value, separators=(",", ":")).encode()


def service_of(host):
    """The chat service at `host`: "Telegram", "Discord", "Slack", or None."""
    name = host.rpartition(":")[0] if host.count(":") == 1 else host
    return SERVICES.get(name.lower())


def operation_of(service, method, path):
    if service == "Telegram":
        match = _TELEGRAM_PATH.match(path)
        if match and method in ("GET", "POST"):
            return TELEGRAM_METHODS.get(match.group(2))
    elif service == "Discord":
        if _DISCORD_PATH.match(path):
            return {"POST": "DiscordWebhook", "GET": "DiscordWebhookGet"}.get(method)
    elif service == "Slack":
        if method == "POST" and path.startswith(_SLACK_PREFIX) and len(path) > len(_SLACK_PREFIX):
            return "SlackWebhook"
    return None


def content_type(service):
    """The Content-Type of the service's answers: Slack answers in plain words."""
    return "text/plain; charset=utf-8" if service == "Slack" else "application/json"


def not_found(service):
    """The service's answer to a request that is none of its operations."""
    if service == "Telegram":
        return _telegram_error(404, "Not Found")
    if service == "Discord":
        return OwnAnswer(404, _json({"message": "404: Not Found", "code": 0}))
    return OwnAnswer(404, b"no_service")


def own(scenario, request, operation, next_number):
    """The service's own answer to `operation` under the scenario's `telegram`, `discord` and
    `slack`; `next_number` hands out message ids."""
    if operation.startswith("Telegram"):
        return _telegram(scenario.telegram, request, operation, next_number)
    if operation.startswith("Discord"):
        return _discord(scenario.discord, request, operation, next_number)
    return _slack(scenario.slack, request)


def _telegram_error(status, description):
    return OwnAnswer(status, _json({"ok": False, "error_code": status,
                                    "description": description}))


def _telegram_parameters(request):
    """The method's parameters: the query's, then a JSON or form body's over them, as the Bot API
    takes either."""
    parameters = {k: v[0] for k, v in urllib.parse.parse_qs(request.query).items()}
    kind = (request.header("content-type") or "").split(";")[0].strip().lower()
    try:
        if kind == "application/json":
            body = json.loads(request.body)
            if not isinstance(body, dict):
                return None
            parameters.update(body)
        elif kind == "application/x-www-form-urlencoded":
            parameters.update({k: v[0] for k, v in
                               urllib.parse.parse_qs(request.body.decode()).items()})
    except (ValueError, UnicodeDecodeError):
        return None
    return parameters


def _bot(token):
    number = token.partition(":")[0]
    return {"id": int(number) if number.isdigit() else 1, "is_bot": True,
            "first_name": "Fake Bot", "username": "fake_bot"}


def _chat(chats, chat_id):
    """The chat record the bot knows by `chat_id` (as sent: a number or a text), else None."""
    key = str(chat_id)
    if key not in chats:
        return None
    record = dict(chats[key])
    record.setdefault("id", int(key) if re.fullmatch(r"-?\d+", key) else key)
    return record


def _telegram(telegram, request, operation, next_number):
    token = _TELEGRAM_PATH.match(request.path).group(1)
    if token not in telegram.tokens:
        return _telegram_error(401, "Unauthorized")
    if operation == "TelegramGetMe":
        return OwnAnswer(200, _json({"ok": True, "result": _bot(token)}))
    parameters = _telegram_parameters(request)
    if parameters is None:
        return _telegram_error(400, "Bad Request: can't parse JSON object")
    chat_id = parameters.get("chat_id")
    if chat_id is None or chat_id == "":
        return _telegram_error(400, "Bad Request: chat_id is empty")
    chat = _chat(telegram.chats, chat_id)
    if chat is None:
        return _telegram_error(400, "Bad Request: chat not found")
    if operation == "TelegramGetChat":
        return OwnAnswer(200, _json({"ok": True, "result": chat}))
    text = parameters.get("text")
    if not isinstance(text, str) or not text.strip():
        return _telegram_error(400, "Bad Request: message text is empty")
    if len(text) > TELEGRAM_TEXT_LIMIT:
        return _telegram_error(400, "Bad Request: message is too long")
    return OwnAnswer(200, _json({"ok": True, "result": {
        "message_id": next_number(), "from": _bot(token), "chat": chat,
        "date": int(time.time()), "text": text}}))


def _discord(discord, request, operation, next_number):
    webhook_id, token = _DISCORD_PATH.match(request.path).groups()
    webhook = discord.webhooks.get(webhook_id)
    if webhook is None:
        return OwnAnswer(404, _json({"message": "Unknown Webhook", "code": 10015}))
    if token != webhook["token"]:
        return OwnAnswer(401, _json({"message": "Invalid Webhook Token", "code": 50027}))
    if operation == "DiscordWebhookGet":
        return OwnAnswer(200, _json(dict({"id": webhook_id, "type": 1, "avatar": None,
                                      "application_id": None}, **webhook)))
    try:
        message = json.loads(request.body)
    except ValueError:
        message = None
    if not isinstance(message, dict):
        return OwnAnswer(400, _json({"message": "The request body contains invalid JSON.",
                                 "code": 50109}))
    content = message.get("content")
    if not isinstance(content, str) or not content:
        return OwnAnswer(400, _json({"message": "Cannot send an empty message", "code": 50006}))
    if len(content) > DISCORD_CONTENT_LIMIT:
        return OwnAnswer(400, _json({"content": ["Must be 2000 or fewer in length."]}))
    query = urllib.parse.parse_qs(request.query)
    if query.get("wait", ["false"])[0].lower() != "true":
        return OwnAnswer(204, b"")
    now = datetime.datetime.now(datetime.timezone.utc)
    return OwnAnswer(200, _json({
        "id": str(next_number()), "type": 0, "content": content,
        "channel_id": webhook["channel_id"],
        "author": {"id": webhook_id, "username": webhook["name"], "bot": True},
        "timestamp": now.isoformat(timespec="microseconds"), "webhook_id": webhook_id}))


def _slack(slack, request):
    if request.path not in slack.webhooks:
        return OwnAnswer(404, b"no_service")
    try:
        payload = json.loads(request.body)
    except ValueError:
        payload = None
    if not isinstance(payload, dict) or not isinstance(payload.get("text"), str):
        return OwnAnswer(400, b"invalid_payload")
    return OwnAnswer(200, b"ok")
