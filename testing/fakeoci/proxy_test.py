"""The proxy's faults on real loopback sockets: hosts it cannot resolve, certificates from a CA the
client does not know, answers that drip or end in a reset, connections it ends on request, and a
CA kept across a restart. HTTP/1.1 inside the tunnels, as the scenario's alpn asks."""

import json
import os
import socket
import ssl
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from certs import CertificateAuthority  # noqa: E402
from cloud import Cloud  # noqa: E402
from proxy import Proxy  # noqa: E402
from records import Recorder  # noqa: E402
from scenario import Scenario  # noqa: E402

NTFY = "ntfy.example.test"
# Each test's sockets give up long before the test would hang.
SOCKET_TIMEOUT_SECONDS = 10


class FakeProxy:
    """The proxy on a loopback port of its own, serving each connection on a thread."""

    def __init__(self, folder):
        self.cloud = Cloud()
        self.authority = CertificateAuthority(folder)
        self.proxy = Proxy(self.cloud, Recorder(), self.authority, threading.Event(),
                           CertificateAuthority(folder, trusted=False))
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(16)
        self.port = self.listener.getsockname()[1]
        self.thread = threading.Thread(target=self._accept, daemon=True)
        self.thread.start()

    def _accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self.proxy.handle, args=(client,), daemon=True).start()

    def load(self, scenario):
        self.cloud.load(Scenario(dict({"alpn": ["http/1.1"]}, **scenario)))

    def stop(self):
        self.listener.shutdown(socket.SHUT_RDWR)
        self.listener.close()
        self.thread.join()

    def connect(self, host):
        """A socket through which CONNECT host:443 was sent, and the proxy's answer head."""
        sock = socket.create_connection(("127.0.0.1", self.port),
                                        timeout=SOCKET_TIMEOUT_SECONDS)
        sock.sendall(b"CONNECT %s:443 HTTP/1.1\r\nHost: %s:443\r\n\r\n" % (host.encode(),
                                                                             host.encode()))
        head = b""
        while b"\r\n\r\n" not in head:
            data = sock.recv(1)
            if not data:
                break
            head += data
        return sock, head.decode()

    def tunnel(self, host):
        """A TLS socket through the tunnel, trusting only the fake's CA."""
        sock, head = self.connect(host)
        assert head.startswith("HTTP/1.1 200"), head
        context = ssl.create_default_context(cafile=self.authority.pem_path)
        return context.wrap_socket(sock, server_hostname=host)

    def control(self, method, path):
        with socket.create_connection(("127.0.0.1", self.port),
                                      timeout=SOCKET_TIMEOUT_SECONDS) as sock:
            sock.sendall(b"%s %s HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n"
                         b"Connection: close\r\n\r\n" % (method.encode(), path.encode()))
            answer = b""
            while data := sock.recv(4096):
                answer += data
        return json.loads(answer.partition(b"\r\n\r\n")[2] or b"null")


class BioTunnel:
    """TLS over a socket through memory buffers, so that what happens to the TCP connection under
    it (an end or a reset) shows as it is, which the ssl module's own sockets blur."""

    def __init__(self, sock, cafile):
        self.sock = sock
        self.incoming, self.outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
        context = ssl.create_default_context(cafile=cafile)
        self.tls = context.wrap_bio(self.incoming, self.outgoing, server_hostname=NTFY)
        self._call(self.tls.do_handshake)

    def _call(self, step, *args):
        while True:
            try:
                result = step(*args)
                self.sock.sendall(self.outgoing.read())
                return result
            except ssl.SSLWantReadError:
                self.sock.sendall(self.outgoing.read())
                data = self.sock.recv(65536)  # raises ConnectionResetError on a reset
                if not data:
                    self.incoming.write_eof()
                self.incoming.write(data)

    def sendall(self, data):
        self._call(self.tls.write, data)

    def recv(self, size):
        return self._call(self.tls.read, size)


def post(tls, body=b"hi"):
    tls.sendall(b"POST /topic HTTP/1.1\r\nHost: %s\r\nContent-Length: %d\r\n\r\n%s" %
                (NTFY.encode(), len(body), body))


def read_head(tls):
    data = b""
    while b"\r\n\r\n" not in data:
        data += tls.recv(1)
    return data.decode()


class ProxyFaultTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.fake = FakeProxy(self.folder.name)

    def tearDown(self):
        self.fake.stop()
        self.folder.cleanup()

    def test_an_unresolvable_host_gets_a_proxy_error_or_a_closed_connection(self):
        cases = [(502, "HTTP/1.1 502 Bad Gateway\r\n"), (504, "HTTP/1.1 504 Gateway Timeout\r\n"),
                 ("close", "")]
        for how, head in cases:
            with self.subTest(how=how):
                self.fake.load({"unresolvable": {NTFY.upper(): how}})
                sock, answer = self.fake.connect(NTFY)
                sock.close()
                self.assertTrue(answer.startswith(head) if head else answer == "", answer)
                records = self.fake.proxy.recorder
                self.assertEqual(json.loads(records.connections_json())[-1]["refused"], how)
        # Other hosts are served as ever.
        self.fake.tunnel("iaas.xx-test-1.example.test").close()

    def test_an_untrusted_certificate_fails_the_clients_handshake(self):
        self.fake.load({"untrusted_certificate": True})
        with self.assertRaises(ssl.SSLCertVerificationError):
            self.fake.tunnel(NTFY)
        self.fake.load({})
        self.fake.tunnel(NTFY).close()

    def test_a_dripping_body_comes_one_byte_at_a_time(self):
        self.fake.load({"operations": {"ntfy": {"answers": [{"body": "abcd", "drip": 0.01}]}}})
        with self.fake.tunnel(NTFY) as tls:
            post(tls)
            self.assertIn("Content-Length: 4\r\n", read_head(tls))
            # Every byte is a TLS record of its own.
            self.assertEqual([tls.recv(100) for _ in range(4)], [b"a", b"b", b"c", b"d"])

    def test_a_reset_mid_body_resets_the_connection_after_half_the_body(self):
        self.fake.load({"operations": {"ntfy": {"answers": [{"body": "abcdef",
                                                             "reset_mid_body": True}]}}})
        sock, _ = self.fake.connect(NTFY)
        with sock:
            tls = BioTunnel(sock, self.fake.authority.pem_path)
            post(tls)
            read_head(tls)
            self.assertEqual(tls.recv(100), b"abc")
            with self.assertRaises(ConnectionResetError):
                tls.recv(100)

    def test_disconnect_ends_the_open_tunnels(self):
        self.fake.load({})
        with self.fake.tunnel(NTFY) as first, self.fake.tunnel(NTFY) as second:
            self.assertEqual(self.fake.control("POST", "/_fake/disconnect"), {"closed": 2})
            for tls in (first, second):
                self.assertEqual(tls.recv(100), b"", "the end of the stream")


class AuthorityTest(unittest.TestCase):
    def test_a_restart_keeps_the_ca_only_when_asked_to(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "ca.pem")
            CertificateAuthority(folder)
            with open(path, "rb") as f:
                first = f.read()
            CertificateAuthority(folder, reuse=True)
            with open(path, "rb") as f:
                self.assertEqual(f.read(), first)
            CertificateAuthority(folder)
            with open(path, "rb") as f:
                second = f.read()
            self.assertNotEqual(second, first)
            CertificateAuthority(folder, trusted=False)
            with open(path, "rb") as f:
                self.assertEqual(f.read(), second, "an untrusted CA writes nothing")


if __name__ == "__main__":
    unittest.main()
