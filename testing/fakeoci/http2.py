"""HTTP/2 on a blocking TLS socket, with python3-h2. The connection's thread reads frames; each
request is answered on a thread of its own, so a delayed answer holds up only its own stream, as
with a real server (a client that gave up on a stream resets it and reuses the connection)."""

import socket
import threading

import http1

import h2.config
import h2.connection
import h2.events
import h2.exceptions

# Headers HTTP/2 forbids; a scenario may name them for HTTP/1.1.
_CONNECTION_HEADERS = {"connection", "keep-alive", "proxy-connection", "transfer-encoding",
                       "upgrade"}


class _Connection:
    def __init__(self, sock, answer, stop):
        self.sock = sock
        self.answer = answer
        self.stop = stop
        self.h2 = h2.connection.H2Connection(
            h2.config.H2Configuration(client_side=False, header_encoding="utf-8"))
        # Guards the h2 state and writes to the socket; notified when windows open, streams
        # are reset or the connection ends.
        self.lock = threading.Condition()
        self.streams = {}
        self.reset = set()
        self.closed = False

    def _flush(self):
        data = self.h2.data_to_send()
        if data:
            self.sock.sendall(data)

    def close(self, reset=False):
        """Ends the connection abruptly, as a server that drops it does; with `reset`, as one
        whose connection was reset (TCP RST, no end of stream)."""
        with self.lock:
            self.closed = True
            self.lock.notify_all()
        try:
            if reset:
                # Only the reading side is shut here, which sends nothing; the close that
                # follows when the reading thread ends sends the RST.
                http1.reset(self.sock, self.stop)
                socket.socket.shutdown(self.sock, socket.SHUT_RD)
            else:
                # The plain socket's shutdown, so the reading thread sees the end of the stream.
                socket.socket.shutdown(self.sock, socket.SHUT_RDWR)
        except OSError:
            pass

    def serve(self):
        with self.lock:
            self.h2.initiate_connection()
            self._flush()
        try:
            while True:
                data = self.sock.recv(65536)
                if not data:
                    return
                with self.lock:
                    if self.closed:
                        return
                    self._handle(self.h2.receive_data(data))
                    self._flush()
                    self.lock.notify_all()
        except (OSError, h2.exceptions.ProtocolError):
            pass
        finally:
            with self.lock:
                already = self.closed
            if not already:
                self.close()

    def _handle(self, events):
        for event in events:
            if isinstance(event, h2.events.RequestReceived):
                self.streams[event.stream_id] = (event.headers, bytearray())
            elif isinstance(event, h2.events.DataReceived):
                self.streams[event.stream_id][1].extend(event.data)
                self.h2.acknowledge_received_data(event.flow_controlled_length,
                                                  event.stream_id)
            elif isinstance(event, h2.events.StreamEnded):
                headers, body = self.streams.pop(event.stream_id)
                threading.Thread(target=self._respond, daemon=True,
                                 args=(event.stream_id, headers, bytes(body))).start()
            elif isinstance(event, h2.events.StreamReset):
                self.reset.add(event.stream_id)
                self.streams.pop(event.stream_id, None)

    def _gone(self, stream_id):
        return self.closed or stream_id in self.reset

    def _send(self, stream_id, data):
        """Sends `data` as the flow-control windows allow; False when the stream is gone."""
        view = memoryview(data)
        sent = 0
        with self.lock:
            while sent < len(data):
                if self._gone(stream_id):
                    return False
                window = min(self.h2.local_flow_control_window(stream_id),
                             self.h2.max_outbound_frame_size)
                if window <= 0:
                    self.lock.wait(1.0)
                    continue
                chunk = view[sent:sent + window]
                self.h2.send_data(stream_id, bytes(chunk))
                sent += len(chunk)
                self._flush()
        return True

    def _respond(self, stream_id, headers, body):
        try:
            self._reply(stream_id, headers, body)
        except (OSError, h2.exceptions.StreamClosedError, h2.exceptions.ProtocolError):
            pass

    def _reply(self, stream_id, headers, body):
        pseudo = {name: value for name, value in headers if name.startswith(":")}
        regular = [(name, value) for name, value in headers if not name.startswith(":")]
        host = pseudo.get(":authority") or next(
            (value for name, value in regular if name == "host"), "")
        reply = self.answer(host, pseudo.get(":method", ""), pseudo.get(":path", ""), regular,
                            body)
        if reply.delay:
            self.stop.wait(reply.delay)
        if reply.drop:
            self.close()
            return
        names = set()
        out = [(":status", str(reply.status))]
        for name, value in reply.headers:
            name = name.lower()
            if name not in _CONNECTION_HEADERS:
                out.append((name, value))
                names.add(name)
        if "content-length" not in names:
            out.append(("content-length", str(len(reply.body))))
        with self.lock:
            if self._gone(stream_id):
                return
            self.h2.send_headers(stream_id, out, end_stream=not reply.body)
            self._flush()
        if not reply.body:
            return
        half = len(reply.body) // 2
        if reply.drip:
            for i in range(len(reply.body)):
                if self.stop.wait(reply.drip) or not self._send(stream_id, reply.body[i:i + 1]):
                    return
        elif reply.drop_mid_body or reply.reset_mid_body or reply.body_delay:
            if not self._send(stream_id, reply.body[:half]):
                return
            if reply.drop_mid_body or reply.reset_mid_body:
                self.close(reset=reply.reset_mid_body)
                return
            self.stop.wait(reply.body_delay)
            if not self._send(stream_id, reply.body[half:]):
                return
        elif not self._send(stream_id, reply.body):
            return
        with self.lock:
            if not self._gone(stream_id):
                self.h2.end_stream(stream_id)
                self._flush()


def serve(sock, answer, stop):
    """Serves HTTP/2 on `sock` until the client goes away or a reply drops the connection.

    answer(host, method, target, headers, body) gives the reply of one request; it is called
    on the stream's own thread.
    """
    _Connection(sock, answer, stop).serve()
