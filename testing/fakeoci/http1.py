"""HTTP/1.1 on a blocking socket: reading request heads and bodies, writing scripted replies."""

import http
import socket
import struct

MAX_HEAD_BYTES = 64 * 1024
MAX_BODY_BYTES = 64 * 1024 * 1024


class Closed(Exception):
    """The peer closed the connection, or the fake decided to drop it."""


class BadRequest(Exception):
    pass


# How long a reset waits for the client to read what was sent before it: a reset drops the data
# the client has not read yet.
RESET_GRACE_SECONDS = 0.2


def reset(sock, stop):
    """Makes the coming close of `sock` reset the TCP connection (RST) instead of ending it,
    once the client had a moment to read what came before."""
    stop.wait(RESET_GRACE_SECONDS)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))


class SocketReader:
    def __init__(self, sock):
        self.sock = sock
        self.buffer = bytearray()

    def fill(self):
        data = self.sock.recv(65536)
        if not data:
            raise Closed()
        self.buffer += data

    def line(self):
        while True:
            end = self.buffer.find(b"\n")
            if end >= 0:
                line = bytes(self.buffer[:end + 1])
                del self.buffer[:end + 1]
                return line
            if len(self.buffer) > MAX_HEAD_BYTES:
                raise BadRequest("head too long")
            self.fill()

    def exact(self, size):
        while len(self.buffer) < size:
            self.fill()
        data = bytes(self.buffer[:size])
        del self.buffer[:size]
        return data


class Head:
    def __init__(self, method, target, version, headers):
        self.method = method
        self.target = target
        self.version = version
        self.headers = headers  # [(name, value)] as received

    def header(self, name):
        for header_name, value in self.headers:
            if header_name.lower() == name:
                return value
        return None

    def keep_alive(self):
        connection = (self.header("connection") or "").lower()
        if self.version == "HTTP/1.0":
            return connection == "keep-alive"
        return connection != "close"


def read_head(reader):
    """The next request's head, or None when the peer closed the connection between requests."""
    if not reader.buffer:
        try:
            reader.fill()
        except (Closed, ConnectionError):
            return None
    line = reader.line()
    while line in (b"\r\n", b"\n"):
        line = reader.line()
    parts = line.decode("latin-1").rstrip("\r\n").split(" ")
    if len(parts) != 3 or not parts[2].startswith("HTTP/1."):
        raise BadRequest("bad request line")
    headers = []
    while True:
        text = reader.line().decode("utf-8", "replace").rstrip("\r\n")
        if not text:
            break
        if text[0] in " \t" and headers:
            name, value = headers[-1]
            headers[-1] = (name, value + " " + text.strip(" \t"))
            continue
        name, colon, value = text.partition(":")
        if not colon or not name:
            raise BadRequest("bad header line")
        headers.append((name, value.strip(" \t")))
    return Head(parts[0], parts[1], parts[2], headers)


def read_body(reader, head, send):
    length = head.header("content-length")
    chunked = "chunked" in (head.header("transfer-encoding") or "").lower()
    if length is None and not chunked:
        return b""
    if (head.header("expect") or "").lower() == "100-continue":
        send(b"HTTP/1.1 100 Continue\r\n\r\n")
    if not chunked:
        if not length.isdigit() or int(length) > MAX_BODY_BYTES:
            raise BadRequest("bad content-length")
        return reader.exact(int(length))
    body = bytearray()
    while True:
        size = int(reader.line().split(b";")[0].strip(), 16)
        if size == 0:
            while reader.line() not in (b"\r\n", b"\n"):
                pass
            return bytes(body)
        body += reader.exact(size)
        reader.line()
        if len(body) > MAX_BODY_BYTES:
            raise BadRequest("body too long")


def phrase(status):
    try:
        return http.HTTPStatus(status).phrase
    except ValueError:
        return ""


def write_reply(sock, reply, stop, keep_alive):
    """Sends `reply`, honouring its delays and drops; Closed when the connection must end."""
    if reply.delay:
        stop.wait(reply.delay)
    if reply.drop:
        raise Closed()
    reason = reply.reason if reply.reason is not None else phrase(reply.status)
    lines = ["HTTP/1.1 %d %s" % (reply.status, reason)]
    names = {name.lower() for name, _ in reply.headers}
    lines += ["%s: %s" % header for header in reply.headers]
    if "content-length" not in names:
        lines.append("Content-Length: %d" % len(reply.body))
    if not keep_alive:
        lines.append("Connection: close")
    head = ("\r\n".join(lines) + "\r\n\r\n").encode()
    half = len(reply.body) // 2
    if reply.drop_mid_body or reply.reset_mid_body:
        sock.sendall(head + reply.body[:half])
        if reply.reset_mid_body:
            reset(sock, stop)
        raise Closed()
    if reply.drip:
        sock.sendall(head)
        for i in range(len(reply.body)):
            if stop.wait(reply.drip):
                raise Closed()
            sock.sendall(reply.body[i:i + 1])
    elif reply.body_delay:
        sock.sendall(head + reply.body[:half])
        stop.wait(reply.body_delay)
        sock.sendall(reply.body[half:])
    else:
        sock.sendall(head)
        sock.sendall(reply.body)
    if not keep_alive:
        raise Closed()
