"""What the Python client suites share: one server per suite, the answers'
fixed header tables, the expected home page, and a small wire parser."""

import os
import re
import time
import unittest

import sorvel_fixture

SIX = [
    ("Cache-Control", "no-cache, no-store, must-revalidate"),
    ("Pragma", "no-cache"),
    ("Expires", "0"),
    ("X-Content-Type-Options", "nosniff"),
    ("X-Frame-Options", "DENY"),
    ("X-Xss-Protection", "1; mode=block"),
]
SIX_NAMES = [name for name, _ in SIX]
# The file server's error pages keep five of the six.
FIVE = SIX[1:]
NOT_FOUND_BODY = b"404 page not found"
DATE_RE = re.compile(r"^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                     r"\d{4} \d\d:\d\d:\d\d GMT$")
BOUNDARY_RE = re.compile(r"^multipart/byteranges; boundary=([0-9a-f]{60})$")

SERVER = None


def expected_page():
    """The home page as the server must render it this year."""
    source = os.environ.get("SORVEL_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..", ".."))
    with open(os.path.join(source, "templates", "sorvel", "index.html"), "rb") as f:
        template = f.read()
    return template.replace(b"{{.Year}}", time.strftime("%Y").encode())


def start_module_server(**kwargs):
    global SERVER
    SERVER = sorvel_fixture.Server(sorvel_fixture.binary_from_env(), **kwargs).start()
    return SERVER


def stop_module_server():
    global SERVER
    if SERVER is None:
        return
    report = SERVER.sanitizer_report()
    alive = SERVER.alive()
    err = SERVER.err()
    SERVER.cleanup()
    SERVER = None
    if report:
        raise AssertionError("sanitizer report from the server:\n" + report)
    if not alive:
        raise AssertionError("the server ended during the suite:\n" + err)


class ReplyChecks(unittest.TestCase):
    """Assertions over a reply given as (status, [(name, value)...])."""

    def assertSix(self, headers, present=SIX, absent=()):
        got = {}
        for name, value in headers:
            got.setdefault(name, []).append(value)
        for name, value in present:
            self.assertEqual(got.get(name), [value], f"header {name} in {headers}")
        for name in absent:
            self.assertNotIn(name, got, f"header {name} in {headers}")

    def assertNoSix(self, headers):
        names = {n for n, _ in headers}
        for name in SIX_NAMES:
            self.assertNotIn(name, names)

    def assertDate(self, value):
        self.assertRegex(value, DATE_RE)


def parse_multipart(content_type, body):
    """Splits a multipart/byteranges body strictly; returns [(headers, data)]."""
    m = BOUNDARY_RE.match(content_type)
    if not m:
        raise ValueError("bad multipart content type %r" % content_type)
    boundary = m.group(1).encode()
    closing = b"\r\n--" + boundary + b"--\r\n"
    if not body.endswith(closing):
        raise ValueError("multipart body lacks its closing line")
    inner = body[: -len(closing)]
    first = b"--" + boundary + b"\r\n"
    if not inner.startswith(first):
        raise ValueError("multipart body lacks its opening line")
    parts = []
    for chunk in inner[len(first):].split(b"\r\n--" + boundary + b"\r\n"):
        head, sep, data = chunk.partition(b"\r\n\r\n")
        if not sep:
            raise ValueError("multipart part without a head")
        headers = [tuple(line.decode().split(": ", 1)) for line in head.split(b"\r\n")]
        parts.append((headers, data))
    return parts


class WireReader:
    """A strict reader of HTTP/1.x answers from a socket: CRLF line ends,
    one status line, name: value headers, framing by length or chunks."""

    def __init__(self, sock):
        self.sock = sock
        self.buf = b""

    def _fill(self):
        data = self.sock.recv(65536)
        if not data:
            raise EOFError("connection closed")
        self.buf += data

    def _line(self):
        while b"\r\n" not in self.buf:
            self._fill()
        line, _, self.buf = self.buf.partition(b"\r\n")
        if b"\n" in line or b"\r" in line:
            raise ValueError("bare CR or LF in %r" % line)
        return line.decode("latin-1")

    def _take(self, n):
        while len(self.buf) < n:
            self._fill()
        data, self.buf = self.buf[:n], self.buf[n:]
        return data

    def read(self, head_request=False):
        status = self._line()
        m = re.match(r"^HTTP/1\.[01] (\d{3}) ([^\r\n]*)$", status)
        if not m:
            raise ValueError("bad status line %r" % status)
        headers = []
        while True:
            line = self._line()
            if line == "":
                break
            name, sep, value = line.partition(": ")
            if not sep or not re.match(r"^[!#$%&'*+.^_`|~0-9A-Za-z-]+$", name):
                raise ValueError("bad header line %r" % line)
            headers.append((name, value))
        code = int(m.group(1))
        lengths = [v for n, v in headers if n.lower() == "content-length"]
        chunked = any(n.lower() == "transfer-encoding" and v == "chunked" for n, v in headers)
        if head_request or code in (204, 304) or 100 <= code < 200:
            body = b""
        elif chunked:
            body = b""
            while True:
                size = int(self._line(), 16)
                if size == 0:
                    if self._line() != "":
                        raise ValueError("trailer after the last chunk")
                    break
                body += self._take(size)
                if self._take(2) != b"\r\n":
                    raise ValueError("chunk not followed by CRLF")
        elif lengths:
            body = self._take(int(lengths[0]))
        else:
            body = self.buf
            try:
                while True:
                    self._fill()
                    body = self.buf
            except EOFError:
                self.buf = b""
        return status, headers, body
