"""scripts/demo's side of the fake cloud's control API (testing/fakeoci/README.md).

  fake_cloud.py load PORT SCENARIO KEY_ID PUBLIC_KEY_PEM
      loads SCENARIO with the demo's key as the one whose signatures verify
  fake_cloud.py reset PORT
      forgets the scenario and every record (after the setup check, so the report shows the
      launcher's own calls)
  fake_cloud.py report PORT
      prints what reached the fake cloud: each cloud call with its answer, then every ntfy
      notification (address, the headers ntfy acts on, the message), every Telegram message
      (bot, chat, whether it was silent, the text) and every Discord message (webhook, the
      content); exits 1 when one of the three took no message, or when they did not all take
      as many (each message goes to every channel)

The control API is plain HTTP on the fake's own port and must never go through a proxy the
user may have set, so the opener has no proxy handler.
"""

import json
import sys
import urllib.request

# The headers of a notification that change what ntfy shows, in the order printed.
NTFY_HEADERS = ("Title", "Tags", "Priority", "Markdown", "Authorization")
# The fake's operations that carry a message rather than a cloud call.
MESSAGES = ("ntfy", "TelegramSendMessage", "DiscordWebhook")

_opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))


def _call(port, method, path, body=None):
    request = urllib.request.Request("http://127.0.0.1:%d%s" % (port, path), data=body,
                                     method=method)
    with _opener.open(request, timeout=10) as answer:
        return answer.read()


def load(port, scenario_path, key_id, public_key_path):
    with open(scenario_path, encoding="utf-8") as f:
        scenario = json.load(f)
    with open(public_key_path, encoding="ascii") as f:
        scenario["keys"] = {key_id: f.read()}
    _call(port, "PUT", "/_fake/scenario", json.dumps(scenario).encode())


def _header(record, name):
    for key, value in record["headers"]:
        if key.lower() == name.lower():
            return value
    return None


def _shown(name, value):
    if name == "Authorization" and value.startswith("Bearer "):
        return "Bearer " + value[7:11] + "…"  # enough to recognise the token, not to use it
    return value


def report(port):
    records = json.loads(_call(port, "GET", "/_fake/requests"))
    calls = [r for r in records if r["operation"] not in (None,) + MESSAGES]
    notes = [r for r in records if r["operation"] == "ntfy"]
    print("demo: the fake cloud answered %d call(s):" % len(calls))
    for r in calls:
        where = ""
        if r["operation"] == "LaunchInstance":
            where = " in " + json.loads(r["body"]).get("availabilityDomain", "?")
        verdict = "" if r["signature"]["valid"] else " (signature refused)"
        print("demo:   %s%s -> %s%s" % (r["operation"], where, r["status"], verdict))
    print("demo: the ntfy server received %d notification(s):" % len(notes))
    for r in notes:
        scheme = "https" if r["tls"] else "http"
        print("demo:   POST %s://%s%s (topic %s)" % (scheme, r["host"], r["path"], r["path"][1:]))
        for name in NTFY_HEADERS:
            value = _header(r, name)
            if value is not None:
                print("demo:   %s: %s" % (name, _shown(name, value)))
        _print_text(r["body"])
    telegram = _chat_messages(records, "TelegramSendMessage")
    print("demo: the Telegram chat received %d message(s):" % len(telegram))
    for r, body in telegram:
        # The path holds the bot's token; its number before the colon is the bot's public id.
        bot = r["path"][len("/bot"):].split(":", 1)[0]
        quiet = " without a sound" if body.get("disable_notification") else ""
        print("demo:   sendMessage by bot %s to chat %s%s -> %s"
              % (bot, body.get("chat_id"), quiet, r["status"]))
        _print_text(str(body.get("text", "")))
    discord = _chat_messages(records, "DiscordWebhook")
    print("demo: the Discord channel received %d message(s):" % len(discord))
    for r, body in discord:
        # /api/webhooks/<id>/<token>: the token is the webhook's secret.
        webhook = r["path"].split("/")[3]
        print("demo:   POST https://%s/api/webhooks/%s/… -> %s"
              % (r["host"], webhook, r["status"]))
        _print_text(str(body.get("content", "")))
    return 0 if notes and len(notes) == len(telegram) == len(discord) else 1


def _print_text(text):
    for line in text.split("\n"):
        print("demo:   | " + line)


def _chat_messages(records, operation):
    """The requests of `operation` the service took (answered 2xx), each with its JSON body."""
    taken = []
    for r in records:
        if r["operation"] == operation and r["status"] is not None and 200 <= r["status"] <= 299:
            try:
                body = json.loads(r["body"])
            except ValueError:
                body = {}
            taken.append((r, body if isinstance(body, dict) else {}))
    return taken


def main(argv):
    if len(argv) == 6 and argv[1] == "load":
        load(int(argv[2]), argv[3], argv[4], argv[5])
        return 0
    if len(argv) == 3 and argv[1] == "reset":
        _call(int(argv[2]), "POST", "/_fake/reset")
        return 0
    if len(argv) == 3 and argv[1] == "report":
        return report(int(argv[2]))
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
