"""One accepted connection: a CONNECT tunnel that the fake ends with TLS itself, plain-HTTP
proxy requests (absolute-form targets), or calls of the control API (origin-form /_fake/...,
described in README.md).
"""

import json
import socket
import ssl
import threading
import traceback
import urllib.parse

import http1
import http2
from cloud import Request
from http1 import BadRequest, Closed
from scenario import UNRESOLVABLE_CLOSE, Scenario, ScenarioError

# A client that opens a tunnel and never says hello should not hold a thread for ever.
HANDSHAKE_TIMEOUT_SECONDS = 30


def _split_authority(authority):
    if authority.startswith("["):
        host, _, rest = authority[1:].partition("]")
        port = rest[1:]
    else:
        host, _, port = authority.rpartition(":")
    if not host or not port.isdigit():
        raise BadRequest("bad CONNECT target")
    return host, int(port)


class _Reply:
    def __init__(self, status, body=b"", content_type="application/json"):
        self.status = status
        self.reason = None
        self.headers = [("Content-Type", content_type)] if body else []
        self.body = body
        self.delay = self.body_delay = 0
        self.drop = self.drop_mid_body = self.reset_mid_body = False
        self.drip = 0.0


class Proxy:
    def __init__(self, cloud, recorder, authority, stop, untrusted_authority=None):
        self.cloud = cloud
        self.recorder = recorder
        self.authority = authority
        self.untrusted_authority = untrusted_authority  # for scenarios with untrusted_certificate
        self.stop = stop
        self._open_lock = threading.Lock()
        self._open = {}  # the proxied connections still open: id(socket) -> a duplicate of it

    def handle(self, sock):
        """Serves one accepted connection until it ends; never raises."""
        try:
            self._serve(sock)
        except (Closed, BadRequest, OSError):
            pass
        except Exception:  # a fault of the fake itself: show it, keep serving others
            traceback.print_exc()
        finally:
            self._forget(sock)
            sock.close()

    def _remember(self, sock):
        with self._open_lock:
            if id(sock) not in self._open:
                # A duplicate, because wrapping the socket in TLS takes the original's descriptor.
                self._open[id(sock)] = sock.dup()

    def _forget(self, sock):
        with self._open_lock:
            duplicate = self._open.pop(id(sock), None)
        if duplicate is not None:
            duplicate.close()

    def disconnect(self):
        """Ends every proxied connection still open, as a restarting proxy or server does."""
        with self._open_lock:
            duplicates = list(self._open.values())
        for duplicate in duplicates:
            try:
                duplicate.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        return len(duplicates)

    def _unresolvable(self, sock, host, record):
        """Answers for a host the proxy cannot resolve, as the scenario says; True if it did."""
        how = self.cloud.scenario.unresolvable.get(host.lower())
        if how is None:
            return False
        self.recorder.update(record, refused=how)
        if how != UNRESOLVABLE_CLOSE:
            body = b"cannot resolve " + host.encode()
            sock.sendall(b"HTTP/1.1 %d %s\r\nContent-Type: text/plain\r\nContent-Length: %d\r\n"
                         b"Connection: close\r\n\r\n%s" %
                         (how, http1.phrase(how).encode(), len(body), body))
        return True

    def _serve(self, sock):
        reader = http1.SocketReader(sock)
        forward = None
        while True:
            head = http1.read_head(reader)
            if head is None:
                return
            if head.method == "CONNECT":
                self._remember(sock)
                self._tunnel(sock, reader, head)
                return
            if head.target.startswith("/"):
                keep = self._control(sock, reader, head)
            elif head.target.lower().startswith("http://"):
                url = urllib.parse.urlsplit(head.target)
                host = url.netloc.rpartition("@")[2]
                try:
                    port = url.port or 80
                except ValueError:
                    raise BadRequest("bad port")
                if forward is None:
                    self._remember(sock)
                    forward = self.recorder.connection("forward", url.hostname or host, port)
                if self._unresolvable(sock, url.hostname or host, forward):
                    return
                target = (url.path or "/") + ("?" + url.query if url.query else "")
                keep = self._exchange(sock, reader, head, forward, False, host, target)
            else:
                raise BadRequest("unsupported request target")
            if not keep:
                return

    def _tunnel(self, sock, reader, head):
        host, port = _split_authority(head.target)
        scenario = self.cloud.scenario
        record = self.recorder.connection("tunnel", host, port, head.headers)
        if self._unresolvable(sock, host, record):
            return
        if scenario.refuse_connect:
            self.recorder.update(record, refused=scenario.refuse_connect)
            sock.sendall(b"HTTP/1.1 %d %s\r\nContent-Length: 0\r\nConnection: close\r\n\r\n" %
                         (scenario.refuse_connect, http1.phrase(scenario.refuse_connect).encode()))
            return
        sock.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
        if reader.buffer:
            raise BadRequest("the client spoke before the tunnel was up")
        if scenario.handshake_delay:
            self.stop.wait(scenario.handshake_delay)
        authority = (self.untrusted_authority if scenario.untrusted_certificate
                     else self.authority)
        context = authority.server_context(host, scenario.alpn)
        sock.settimeout(HANDSHAKE_TIMEOUT_SECONDS)
        try:
            tls = context.wrap_socket(sock, server_side=True)
        except (ssl.SSLError, OSError) as e:
            self.recorder.update(record, handshake_error=str(e) or type(e).__name__)
            return
        try:
            tls.settimeout(None)
            protocol = tls.selected_alpn_protocol() or "http/1.1"
            self.recorder.update(record, tls=True, protocol=protocol)
            if protocol == "h2":
                http2.serve(tls, lambda *request: self._answer(record, "h2", *request),
                            self.stop)
                return
            tls_reader = http1.SocketReader(tls)
            while True:
                tls_head = http1.read_head(tls_reader)
                if tls_head is None:
                    return
                host_header = tls_head.header("host") or host
                if not self._exchange(tls, tls_reader, tls_head, record, True, host_header,
                                      tls_head.target):
                    return
        finally:
            tls.close()

    def _exchange(self, sock, reader, head, record, tls, host, target):
        """One HTTP/1.1 request through the proxy; whether the connection stays open."""
        body = http1.read_body(reader, head, sock.sendall)
        reply = self._answer(record, "http/1.1", host, head.method, target, head.headers, body,
                             tls)
        keep = head.keep_alive()
        http1.write_reply(sock, reply, self.stop, keep)
        return keep

    def _answer(self, record, protocol, host, method, target, headers, body, tls=True):
        request = Request(record["id"], tls, protocol, host, method, target, headers, body)
        reply, operation, verdict = self.cloud.answer(request)
        self.recorder.request({
            "connection": record["id"], "tls": tls, "protocol": protocol, "host": host,
            "method": method, "target": target, "path": request.path, "query": request.query,
            "headers": [[name, value] for name, value in headers],
            "body": body.decode("utf-8", "replace"), "operation": operation,
            "signature": verdict, "status": None if reply.drop else reply.status})
        return reply

    def _control(self, sock, reader, head):
        body = http1.read_body(reader, head, sock.sendall)
        route = (head.method, head.target)
        if route == ("PUT", "/_fake/scenario"):
            try:
                self.cloud.load(Scenario(json.loads(body)))
                reply = _Reply(204)
            except (ValueError, ScenarioError) as e:
                reply = _Reply(400, json.dumps({"error": str(e)}).encode())
        elif route == ("GET", "/_fake/requests"):
            reply = _Reply(200, self.recorder.requests_json())
        elif route == ("GET", "/_fake/connections"):
            reply = _Reply(200, self.recorder.connections_json())
        elif route == ("POST", "/_fake/disconnect"):
            reply = _Reply(200, json.dumps({"closed": self.disconnect()}).encode())
        elif route == ("POST", "/_fake/reset"):
            self.cloud.load(Scenario())
            self.recorder.reset()
            reply = _Reply(204)
        else:
            reply = _Reply(404, json.dumps({"error": "no control path " + head.target}).encode())
        keep = head.keep_alive()
        http1.write_reply(sock, reply, self.stop, keep)
        return keep
