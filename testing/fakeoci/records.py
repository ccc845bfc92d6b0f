"""What the fake saw: every proxied connection and every request, in arrival order, for tests to
read back through the control API. Connections to the control API itself are not recorded."""

import json
import threading


class Recorder:
    def __init__(self):
        self._lock = threading.Lock()
        self._next_connection = 1
        self._next_request = 1
        self._connections = []
        self._requests = []

    def connection(self, kind, host, port, connect_headers=None):
        """A new connection record; `update` fills in what the handshake learns."""
        with self._lock:
            record = {"id": self._next_connection, "kind": kind, "host": host, "port": port,
                      "connect_headers": [[name, value] for name, value in connect_headers or []],
                      "refused": None, "tls": False, "handshake_error": None, "protocol": None}
            self._next_connection += 1
            self._connections.append(record)
            return record

    def update(self, record, **members):
        with self._lock:
            record.update(members)

    def request(self, record):
        with self._lock:
            self._requests.append(dict(id=self._next_request, **record))
            self._next_request += 1

    def reset(self):
        """Forgets what was recorded; numbering goes on, so ids stay unique."""
        with self._lock:
            self._connections = []
            self._requests = []

    def requests_json(self):
        with self._lock:
            return json.dumps(self._requests).encode()

    def connections_json(self):
        with self._lock:
            return json.dumps(self._connections).encode()
