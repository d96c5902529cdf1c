"""Misbehaving clients for the load run: each function is one client that
talks to 127.0.0.1:8080, returns a short outcome text, and raises
AssertionError when the server's answer is wrong or malformed."""

import os
import socket
import struct
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "e2e", "clients"))
from suite_support import WireReader  # noqa: E402

ADDR = ("127.0.0.1", 8080)
HEAD_LIMIT = 1_052_672
BODY_LIMIT = 262_144
REPLY_431 = (b"HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Type: text/plain; charset=utf-8\r\n"
             b"Connection: close\r\n\r\n431 Request Header Fields Too Large")


def connect(rcvbuf=None, timeout=20):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    if rcvbuf:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
    s.settimeout(timeout)
    s.connect(ADDR)
    return s


def reset(s):
    """Closes with a TCP reset instead of an orderly close."""
    s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    s.close()


def read_to_close(s):
    data = b""
    while True:
        chunk = s.recv(65536)
        if not chunk:
            return data
        data += chunk


def get(path, headers=b""):
    return b"GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\n%s\r\n" % (path.encode(), headers)


def expect_status(reply, status):
    if reply[0] != status:
        raise AssertionError("expected %r, got %r" % (status, reply[0]))


def reset_mid_head():
    s = connect()
    s.sendall(b"GET /assets/index.css HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Partial: abc")
    time.sleep(0.01)
    reset(s)
    return "reset"


def reset_mid_body():
    s = connect()
    s.sendall(b"POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100000\r\n\r\n" + b"x" * 5000)
    time.sleep(0.01)
    reset(s)
    return "reset"


def reset_mid_answer():
    s = connect(rcvbuf=8192)
    s.sendall(get("/assets/big.bin"))
    got = 0
    while got < 64 * 1024:
        chunk = s.recv(16384)
        if not chunk:
            raise AssertionError("closed after %d bytes of a large answer" % got)
        got += len(chunk)
    reset(s)
    return "reset"


def slow_reader(seconds, expected):
    """Reads the 1 MiB asset a little at a time; checks it when it finishes in time."""
    s = connect(rcvbuf=4096, timeout=seconds + 30)
    s.sendall(get("/assets/big.bin"))
    f = s.makefile("rb")
    status = f.readline()
    if status != b"HTTP/1.1 200 OK\r\n":
        raise AssertionError("slow reader got %r" % status)
    length = None
    while True:
        line = f.readline()
        if line == b"\r\n":
            break
        if line.lower().startswith(b"content-length:"):
            length = int(line.split(b":")[1])
    if length != len(expected):
        raise AssertionError("slow reader: Content-Length %r" % length)
    body, deadline = b"", time.monotonic() + seconds
    while len(body) < length and time.monotonic() < deadline:
        body += f.read1(4096)
        time.sleep(0.002)
    if len(body) == length and body != expected:
        raise AssertionError("slow reader: body differs")
    s.close()
    return "complete" if len(body) == length else "partial"


def half_close():
    s = connect()
    s.sendall(get("/assets/ten.txt"))
    s.shutdown(socket.SHUT_WR)
    reply = WireReader(s).read()
    expect_status(reply, "HTTP/1.1 200 OK")
    if reply[2] != b"0123456789":
        raise AssertionError("half-closed: body %r" % reply[2])
    s.settimeout(5)
    if s.recv(1) != b"":
        raise AssertionError("half-closed: more bytes after the answer")
    s.close()
    return "answered"


def pipeline_flood(count, expected_page):
    s = connect(timeout=60)
    wire = get("/") * count
    sender_error = []

    def send():
        try:
            s.sendall(wire)
        except OSError as e:
            sender_error.append(e)

    import threading
    t = threading.Thread(target=send)
    t.start()
    reader = WireReader(s)
    for i in range(count):
        reply = reader.read()
        expect_status(reply, "HTTP/1.1 200 OK")
        if reply[2] != expected_page:
            raise AssertionError("pipelined answer %d differs" % i)
    t.join()
    if sender_error:
        raise AssertionError("pipeline sender: %s" % sender_error[0])
    s.close()
    return "%d answers" % count


def head_of_size(total):
    """A GET / head of exactly total bytes, padded by one header field."""
    start = b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: "
    end = b"\r\n\r\n"
    return start + b"a" * (total - len(start) - len(end)) + end


def head_of_fields(total):
    """A GET / head of exactly total bytes made of as many tiny fields as fit
    (the most per-field bookkeeping a head can ask of the server)."""
    start = b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n"
    end = b"\r\n"
    room = total - len(start) - len(end)
    fields = b"a:\r\n" * (room // 4)
    pad = room % 4
    if pad:
        fields = fields[: len(fields) - 4] + b"a:" + b"b" * pad + b"\r\n"
    return start + fields + end


def many_fields_head():
    """A head at the limit made of minimal fields is answered like any other."""
    s = connect(timeout=30)
    s.sendall(head_of_fields(HEAD_LIMIT))
    reply = WireReader(s).read()
    expect_status(reply, "HTTP/1.1 200 OK")
    s.close()
    return "200"


def oversized_head(total):
    """Heads at and over the limit: the limit is read, one byte more gets 431."""
    s = connect(timeout=30)
    try:
        s.sendall(head_of_size(total))
    except (BrokenPipeError, ConnectionResetError):
        pass
    if total > HEAD_LIMIT:
        data = read_to_close(s)
        if data != REPLY_431:
            raise AssertionError("head of %d bytes: got %r" % (total, data[:200]))
        s.close()
        return "431"
    reply = WireReader(s).read()
    expect_status(reply, "HTTP/1.1 200 OK")
    s.close()
    return "200"


def unread_body(length):
    """A body nobody reads: below the limit it is dropped and the connection
    kept; at the limit the answer closes the connection at once."""
    s = connect(timeout=30)
    head = b"POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: %d\r\n\r\n" % length
    reader = WireReader(s)
    if length < BODY_LIMIT:
        s.sendall(head + b"b" * length)
        reply = reader.read()
        expect_status(reply, "HTTP/1.1 404 Not Found")
        if any(n == "Connection" for n, _ in reply[1]):
            raise AssertionError("body of %d: Connection field %r" % (length, reply[1]))
        s.sendall(get("/assets/ten.txt"))
        expect_status(reader.read(), "HTTP/1.1 200 OK")
        s.close()
        return "kept"
    s.sendall(head)
    reply = reader.read()
    expect_status(reply, "HTTP/1.1 404 Not Found")
    if ("Connection", "close") not in reply[1]:
        raise AssertionError("body of %d: no Connection: close in %r" % (length, reply[1]))
    # The lingering close shuts the sending side at once: the end of the
    # stream must follow the answer without waiting for the body.
    s.settimeout(3)
    try:
        rest = read_to_close(s)
    except ConnectionResetError:
        rest = b""
    except socket.timeout:
        raise AssertionError("body of %d: the connection did not end within 3 s of the answer" % length)
    if rest:
        raise AssertionError("body of %d: bytes after the answer %r" % (length, rest[:100]))
    s.close()
    return "closed"
