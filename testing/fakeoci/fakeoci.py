#!/usr/bin/python3
"""The fake cloud: a loopback HTTP proxy that plays OCI's Identity and Compute services, an
instance's metadata service and OCI's federation endpoint, an ntfy server, and Telegram, Discord
and a Slack-style webhook host, for end-to-end tests, the demo and the benchmarks.

  fakeoci.py --ca-dir DIR [--port N] [--reuse-ca] [--scenario FILE] [--watch-stdin]

Listens on 127.0.0.1 (port 0, the default, lets the system choose), writes its fresh test CA
as DIR/ca.pem and DIR/ca.der (and its server certificates beside them), then prints the port
alone on one line of standard output; with --reuse-ca it keeps the CA a former run left in DIR,
as a restarted server keeps its certificate. A client reaches it only as its proxy (HTTPS_PROXY,
https_proxy, http_proxy) and trusts it only through OCI_DEFAULT_CERTS_PATH=DIR/ca.pem.
--scenario loads a scenario at start; --watch-stdin ends the fake when its standard input
reaches end of file, so it dies with a parent that holds the other end. SIGTERM and SIGINT end
it at once. Scenarios, the control API and the records: README.md.
"""

import argparse
import json
import os
import signal
import socket
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from certs import CertificateAuthority  # noqa: E402
from cloud import Cloud  # noqa: E402
from proxy import Proxy  # noqa: E402
from records import Recorder  # noqa: E402
from scenario import Scenario, ScenarioError  # noqa: E402


def _exit_now(*_):
    os._exit(0)


def _watch_stdin():
    while sys.stdin.buffer.read(4096):
        pass
    _exit_now()


def main():
    parser = argparse.ArgumentParser(description="The fake cloud for end-to-end tests.")
    parser.add_argument("--ca-dir", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--reuse-ca", action="store_true")
    parser.add_argument("--scenario")
    parser.add_argument("--watch-stdin", action="store_true")
    args = parser.parse_args()

    signal.signal(signal.SIGTERM, _exit_now)
    signal.signal(signal.SIGINT, _exit_now)
    cloud = Cloud()
    if args.scenario:
        try:
            with open(args.scenario, encoding="utf-8") as f:
                cloud.load(Scenario(json.load(f)))
        except (OSError, ValueError, ScenarioError) as e:
            sys.exit("fakeoci: scenario %s: %s" % (args.scenario, e))
    proxy = Proxy(cloud, Recorder(), CertificateAuthority(args.ca_dir, args.reuse_ca),
                  threading.Event(), CertificateAuthority(args.ca_dir, trusted=False))

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", args.port))
    listener.listen(128)
    if args.watch_stdin:
        threading.Thread(target=_watch_stdin, daemon=True).start()
    print(listener.getsockname()[1], flush=True)
    while True:
        client, _ = listener.accept()
        client.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        threading.Thread(target=proxy.handle, args=(client,), daemon=True).start()


if __name__ == "__main__":
    main()
