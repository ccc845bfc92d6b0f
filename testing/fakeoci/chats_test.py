"""The chat services beside ntfy: Telegram's Bot API, Discord's webhooks and a Slack-style webhook
host, their own answers, their scripts and scenario members, and a tunnel to each of them."""

import json
import os
import sys
import tempfile
import unittest
from unittest import mock

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from cloud import Cloud, Request  # noqa: E402
from proxy_test import FakeProxy, read_head  # noqa: E402
from scenario import Scenario, ScenarioError  # noqa: E402

TELEGRAM = "api.telegram.org"
DISCORD = "discord.com"
SLACK = "hooks.slack.com"
BOT = "/bot123456789:fake-telegram-token/"
HOOK = "/api/webhooks/111111111111111111/fake-discord-token"
SLACK_HOOK = "/services/TFAKE0000/BFAKE0000/fakeslacksecret"
JSON = [("content-type", "application/json")]


def request(host, method, target, body=b"", headers=()):
    return Request(1, True, "h2", host, method, target, list(headers), body)


def post(host, target, value, headers=JSON):
    return request(host, "POST", target, json.dumps(value).encode(), headers)


def answer(cloud, req):
    """(status, body as JSON or as text when it is none, operation)."""
    reply, operation, _ = cloud.answer(req)
    try:
        body = json.loads(reply.body) if reply.body else None
    except ValueError:
        body = reply.body.decode()
    return reply.status, body, operation


def cloud_with(scenario):
    cloud = Cloud()
    cloud.load(Scenario(scenario))
    return cloud


def telegram_error(status, description):
    return {"ok": False, "error_code": status, "description": description}


class OwnAnswerTest(unittest.TestCase):
    def test_operations_by_host_method_and_path(self):
        cases = [
            (TELEGRAM, "POST", BOT + "sendMessage", "TelegramSendMessage"),
            (TELEGRAM + ":443", "GET", BOT + "getMe", "TelegramGetMe"),
            (TELEGRAM, "GET", BOT + "getChat?chat_id=1", "TelegramGetChat"),
            (TELEGRAM, "POST", "/botX/getUpdates", None),
            (TELEGRAM, "DELETE", BOT + "getMe", None),
            (TELEGRAM, "POST", "/sendMessage", None),
            (DISCORD, "POST", HOOK, "DiscordWebhook"),
            (DISCORD, "POST", "/api/v10/webhooks/1/t?wait=true", "DiscordWebhook"),
            (DISCORD, "GET", HOOK, "DiscordWebhookGet"),
            (DISCORD, "PATCH", HOOK, None),
            (DISCORD, "POST", "/api/webhooks/1", None),
            (SLACK, "POST", SLACK_HOOK, "SlackWebhook"),
            (SLACK, "POST", "/services/", None),
            (SLACK, "GET", SLACK_HOOK, None),
            # Every other host is still an ntfy server, the chat services' paths included.
            ("ntfy.example", "POST", "/alerts", "ntfy"),
            ("ntfy.example", "GET", "/v1/health", "NtfyHealth"),
            ("telegram.example", "POST", "/sendMessage", "ntfy"),
            ("hooks.slack.com.example", "POST", "/services", "ntfy"),
        ]
        cloud = Cloud()
        for host, method, target, operation in cases:
            with self.subTest(host=host, method=method, target=target):
                self.assertEqual(cloud.answer(request(host, method, target, b"{}", JSON))[1],
                                 operation)

    def test_telegram(self):
        chat = {"id": 987654321, "type": "private", "first_name": "Fake",
                "username": "fake_user"}
        bot = {"id": 123456789, "is_bot": True, "first_name": "Fake Bot",
               "username": "fake_bot"}
        sent = {"ok": True, "result": {"message_id": mock.ANY, "from": bot, "chat": chat,
                                       "date": mock.ANY, "text": "Launched"}}
        form = [("Content-Type", "application/x-www-form-urlencoded; charset=utf-8")]
        cases = [
            (post(TELEGRAM, BOT + "sendMessage", {
                "chat_id": 987654321, "text": "Launched", "parse_mode": "HTML",
                "disable_notification": True}), 200, sent),
            (request(TELEGRAM, "POST", BOT + "sendMessage", b"chat_id=987654321&text=Launched",
                     form), 200, sent),
            (request(TELEGRAM, "GET", BOT + "getMe"), 200, {"ok": True, "result": bot}),
            (request(TELEGRAM, "GET", BOT + "getChat?chat_id=987654321"), 200,
             {"ok": True, "result": chat}),
            (post(TELEGRAM, BOT + "getChat", {"chat_id": "987654321"}), 200,
             {"ok": True, "result": chat}),
            (request(TELEGRAM, "GET", "/bot1:wrong/getMe"), 401,
             telegram_error(401, "Unauthorized")),
            (post(TELEGRAM, "/bot1:wrong/sendMessage", {"chat_id": 987654321, "text": "x"}), 401,
             telegram_error(401, "Unauthorized")),
            (post(TELEGRAM, BOT + "sendMessage", {"chat_id": 5, "text": "x"}), 400,
             telegram_error(400, "Bad Request: chat not found")),
            (request(TELEGRAM, "GET", BOT + "getChat?chat_id=@nobody"), 400,
             telegram_error(400, "Bad Request: chat not found")),
            (post(TELEGRAM, BOT + "sendMessage", {"text": "x"}), 400,
             telegram_error(400, "Bad Request: chat_id is empty")),
            (post(TELEGRAM, BOT + "sendMessage", {"chat_id": 987654321}), 400,
             telegram_error(400, "Bad Request: message text is empty")),
            (post(TELEGRAM, BOT + "sendMessage", {"chat_id": 987654321, "text": "x" * 4097}),
             400, telegram_error(400, "Bad Request: message is too long")),
            (request(TELEGRAM, "POST", BOT + "sendMessage", b"{", JSON), 400,
             telegram_error(400, "Bad Request: can't parse JSON object")),
            (request(TELEGRAM, "POST", BOT + "getUpdates"), 404, telegram_error(404, "Not Found")),
        ]
        cloud = Cloud()
        for req, status, body in cases:
            with self.subTest(target=req.target, body=req.body[:40]):
                self.assertEqual(answer(cloud, req)[:2], (status, body))
        longest = post(TELEGRAM, BOT + "sendMessage", {"chat_id": 987654321, "text": "é" * 4096})
        self.assertEqual(answer(cloud, longest)[0], 200)

    def test_discord(self):
        webhook = {"id": "111111111111111111", "type": 1, "avatar": None, "application_id": None,
                   "token": "fake-discord-token", "name": "Fake Webhook",
                   "channel_id": "222222222222222222", "guild_id": "333333333333333333"}
        message = {"id": mock.ANY, "type": 0, "content": "Launched",
                   "channel_id": "222222222222222222",
                   "author": {"id": "111111111111111111", "username": "Fake Webhook",
                              "bot": True},
                   "timestamp": mock.ANY, "webhook_id": "111111111111111111"}
        cases = [
            (post(DISCORD, HOOK, {"content": "Launched"}), 204, None),
            (post(DISCORD, HOOK, {"content": "é" * 2000}), 204, None),
            (post(DISCORD, HOOK + "?wait=true", {"content": "Launched"}), 200, message),
            (request(DISCORD, "GET", HOOK), 200, webhook),
            (post(DISCORD, "/api/webhooks/9/fake-discord-token", {"content": "x"}), 404,
             {"message": "Unknown Webhook", "code": 10015}),
            (request(DISCORD, "GET", "/api/webhooks/9/t"), 404,
             {"message": "Unknown Webhook", "code": 10015}),
            (post(DISCORD, "/api/webhooks/111111111111111111/wrong", {"content": "x"}), 401,
             {"message": "Invalid Webhook Token", "code": 50027}),
            (post(DISCORD, HOOK, {"content": "x" * 2001}), 400,
             {"content": ["Must be 2000 or fewer in length."]}),
            (post(DISCORD, HOOK, {"embeds": []}), 400,
             {"message": "Cannot send an empty message", "code": 50006}),
            (request(DISCORD, "POST", HOOK, b"content=x"), 400,
             {"message": "The request body contains invalid JSON.", "code": 50109}),
            (request(DISCORD, "DELETE", HOOK), 404, {"message": "404: Not Found", "code": 0}),
        ]
        cloud = Cloud()
        for req, status, body in cases:
            with self.subTest(method=req.method, target=req.target, body=req.body[:40]):
                self.assertEqual(answer(cloud, req)[:2], (status, body))

    def test_slack(self):
        cases = [
            (post(SLACK, SLACK_HOOK, {"text": "Launched"}), 200, "ok"),
            (post(SLACK, SLACK_HOOK, {"blocks": []}), 400, "invalid_payload"),
            (request(SLACK, "POST", SLACK_HOOK, b"text=x"), 400, "invalid_payload"),
            (post(SLACK, "/services/T/B/other", {"text": "x"}), 404, "no_service"),
            (request(SLACK, "GET", "/"), 404, "no_service"),
        ]
        cloud = Cloud()
        for req, status, body in cases:
            with self.subTest(method=req.method, target=req.target, body=req.body):
                reply, _, _ = cloud.answer(req)
                self.assertEqual((reply.status, reply.body.decode()), (status, body))
                self.assertIn(("Content-Type", "text/plain; charset=utf-8"), reply.headers)

    def test_the_scenario_names_tokens_chats_and_webhooks(self):
        cloud = cloud_with({
            "telegram": {"tokens": ["7:other"], "chats": {
                "@alerts": {"type": "channel", "title": "Alerts"},
                "-1001": {"type": "supergroup", "title": "Ops", "id": -1001}}},
            "discord": {"webhooks": {"42": {"token": "t42", "name": "Ops"}}},
            "slack": {"webhooks": ["/services/T1/B1/s1"]}})
        cases = [
            (request(TELEGRAM, "GET", BOT + "getMe"), 401, None),
            (request(TELEGRAM, "GET", "/bot7:other/getChat?chat_id=@alerts"), 200,
             {"ok": True, "result": {"id": "@alerts", "type": "channel", "title": "Alerts"}}),
            (post(TELEGRAM, "/bot7:other/getChat", {"chat_id": -1001}), 200,
             {"ok": True, "result": {"id": -1001, "type": "supergroup", "title": "Ops"}}),
            (request(TELEGRAM, "GET", "/bot7:other/getChat?chat_id=987654321"), 400, None),
            (request(DISCORD, "GET", HOOK), 404, None),
            (request(DISCORD, "GET", "/api/webhooks/42/t42"), 200, {
                "id": "42", "type": 1, "avatar": None, "application_id": None, "token": "t42",
                "name": "Ops", "channel_id": "222222222222222222",
                "guild_id": "333333333333333333"}),
            (post(SLACK, SLACK_HOOK, {"text": "x"}), 404, None),
            (post(SLACK, "/services/T1/B1/s1", {"text": "x"}), 200, None),
        ]
        for req, status, body in cases:
            with self.subTest(host=req.host, target=req.target):
                got = answer(cloud, req)
                self.assertEqual(got[0], status)
                if body is not None:
                    self.assertEqual(got[1], body)

    def test_scripted_rate_limits_then_the_own_answer(self):
        telegram_429 = {"ok": False, "error_code": 429,
                        "description": "Too Many Requests: retry after 7",
                        "parameters": {"retry_after": 7}}
        discord_429 = {"message": "You are being rate limited.", "retry_after": 0.5,
                       "global": False}
        cases = [
            ("TelegramSendMessage", {"status": 429, "body": telegram_429},
             post(TELEGRAM, BOT + "sendMessage", {"chat_id": 987654321, "text": "x"}), 200),
            ("DiscordWebhook", {"status": 429, "body": discord_429,
                                "headers": {"Retry-After": "1"}},
             post(DISCORD, HOOK, {"content": "x"}), 204),
            ("SlackWebhook", {"status": 429, "body": "rate_limited",
                              "headers": {"Retry-After": "30"}},
             post(SLACK, SLACK_HOOK, {"text": "x"}), 200),
        ]
        for operation, scripted, req, own_status in cases:
            with self.subTest(operation):
                cloud = cloud_with({"operations": {operation: {"answers": [scripted]}}})
                reply, recorded, _ = cloud.answer(req)
                self.assertEqual((reply.status, recorded), (429, operation))
                expected = scripted["body"]
                self.assertEqual(reply.body, expected.encode() if isinstance(expected, str)
                                 else json.dumps(expected, separators=(",", ":")).encode())
                for name, value in scripted.get("headers", {}).items():
                    self.assertIn((name, value), reply.headers)
                self.assertEqual(cloud.answer(req)[0].status, own_status)

    def test_a_scripted_success_without_body_keeps_the_services_own_answer(self):
        cloud = cloud_with({"operations": {"DiscordWebhook": {"default": {
            "headers": {"X-RateLimit-Remaining": "0"}}}}})
        reply, _, _ = cloud.answer(post(DISCORD, HOOK, {"content": "x"}))
        self.assertEqual((reply.status, reply.body), (204, b""))
        self.assertIn(("X-RateLimit-Remaining", "0"), reply.headers)
        refused = cloud.answer(post(DISCORD, HOOK, {"content": "x" * 2001}))[0]
        self.assertEqual(refused.status, 400)

    def test_chat_answers_carry_no_oci_headers(self):
        reply, _, verdict = Cloud().answer(request(TELEGRAM, "GET", BOT + "getMe"))
        self.assertEqual([name for name, _ in reply.headers], ["Content-Type", "Date"])
        self.assertFalse(verdict["checked"])

    def test_mistakes_name_where_they_are(self):
        cases = [
            ({"telegram": {"token": "x"}}, "telegram: unknown member token"),
            ({"telegram": {"tokens": "1:a"}}, "telegram.tokens: must be a list"),
            ({"telegram": {"tokens": [1]}}, "telegram.tokens[0]: must be a text"),
            ({"telegram": {"chats": {"1": "me"}}}, "telegram.chats.1: must be an object"),
            ({"discord": {"webhooks": {"1": {}}}}, "discord.webhooks.1.token: must be a text"),
            ({"discord": {"webhooks": []}}, "discord.webhooks: must be an object"),
            ({"slack": {"webhooks": ["/hooks/x"]}},
             "slack.webhooks[0]: must be a path under /services/"),
            ({"slack": []}, "slack: must be an object"),
            ({"operations": {"Telegram": {}}}, "operations: unknown operation Telegram"),
        ]
        for scenario, message in cases:
            with self.subTest(message):
                with self.assertRaises(ScenarioError) as raised:
                    Scenario(scenario)
                self.assertTrue(str(raised.exception).startswith(message), raised.exception)


class TunnelTest(unittest.TestCase):
    """Each service through a CONNECT tunnel, with a certificate for its name from the fake's CA,
    and what the fake recorded of it."""

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.fake = FakeProxy(self.folder.name)
        self.fake.load({})

    def tearDown(self):
        self.fake.stop()
        self.folder.cleanup()

    def test_each_service_answers_and_is_recorded(self):
        cases = [
            (TELEGRAM, BOT + "sendMessage", {"chat_id": 987654321, "text": "hi"}, 200,
             "TelegramSendMessage"),
            (DISCORD, HOOK, {"content": "hi"}, 204, "DiscordWebhook"),
            (SLACK, SLACK_HOOK, {"text": "hi"}, 200, "SlackWebhook"),
            ("ntfy.example", "/alerts", "hi", 200, "ntfy"),
        ]
        for host, path, value, status, _ in cases:
            with self.subTest(host=host):
                body = value.encode() if isinstance(value, str) else json.dumps(value).encode()
                tls = self.fake.tunnel(host)
                tls.sendall(b"POST %s HTTP/1.1\r\nHost: %s\r\nContent-Type: application/json\r\n"
                            b"Content-Length: %d\r\nConnection: close\r\n\r\n%s" %
                            (path.encode(), host.encode(), len(body), body))
                self.assertTrue(read_head(tls).startswith("HTTP/1.1 %d " % status))
                tls.close()
        recorded = [(r["host"], r["method"], r["path"], r["body"], r["operation"], r["status"],
                     r["signature"]["checked"])
                    for r in self.fake.control("GET", "/_fake/requests")]
        self.assertEqual(recorded, [
            (host, "POST", path, value if isinstance(value, str) else json.dumps(value),
             operation, status, False)
            for host, path, value, status, operation in cases])


if __name__ == "__main__":
    unittest.main()
