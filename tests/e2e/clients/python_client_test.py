"""Python's http.client over every kind of answer the server gives, all on
one kept-alive connection, plus pipelined requests read back strictly."""

import http.client
import socket
import unittest

import sorvel_fixture as fx
from suite_support import FIVE, NOT_FOUND_BODY, ReplyChecks, WireReader, expected_page, parse_multipart
import suite_support


def setUpModule():
    suite_support.start_module_server()


def tearDownModule():
    suite_support.stop_module_server()


LM = fx.FIXTURE_LAST_MODIFIED
ONE_SECOND_EARLIER = "Thu, 02 Jan 2020 03:04:04 GMT"

# method, target, request headers, status, checks on the answer.
CASES = [
    ("GET", "/", {}, 200, {"Content-Type": "text/html; charset=utf-8", "body": "page"}),
    ("HEAD", "/", {}, 404, {"Content-Type": "text/plain", "Content-Length": "18", "body": b""}),
    ("GET", "/missing", {}, 404, {"Content-Type": "text/plain", "body": NOT_FOUND_BODY}),
    ("POST", "/", {"Content-Length": "5"}, 404, {"body": NOT_FOUND_BODY, "send": b"hello"}),
    ("GET", "/assets", {}, 301, {"Location": "/assets/", "body": b'<a href="/assets/">Moved Permanently</a>.\n\n',
                                 "six": False}),
    ("HEAD", "/assets", {}, 307, {"Location": "/assets/", "body": b"", "six": False}),
    ("GET", "//", {}, 301, {"Location": "/", "six": False}),
    ("GET", "/assets/docs", {}, 301, {"Location": "docs/", "body": b""}),
    ("GET", "/assets/index.css", {}, 200, {"Content-Type": "text/css; charset=utf-8", "body": fx.STYLESHEET}),
    ("HEAD", "/assets/large.js", {}, 200, {"Content-Length": str(len(fx.LARGE_JS)), "body": b""}),
    ("GET", "/assets/large.js", {}, 200, {"body": fx.LARGE_JS}),
    ("GET", "/assets/ten.txt", {"Range": "bytes=2-4"}, 206, {"Content-Range": "bytes 2-4/10", "body": b"234"}),
    ("GET", "/assets/ten.txt", {"Range": "bytes=0-0,-1"}, 206, {"body": "multipart"}),
    ("GET", "/assets/ten.txt", {"If-Modified-Since": LM}, 304, {"Last-Modified": LM, "body": b""}),
    ("GET", "/assets/ten.txt", {"If-None-Match": "*"}, 304, {"body": b""}),
    ("GET", "/assets/ten.txt", {"If-Unmodified-Since": ONE_SECOND_EARLIER}, 412, {"body": b""}),
    ("GET", "/assets/ten.txt", {"If-Match": '"abc"'}, 412, {"body": b""}),
    ("GET", "/assets/ten.txt", {"Range": "bytes=10-"}, 416,
     {"Content-Range": "bytes */10", "body": b"invalid range: failed to overlap\n", "six": "five"}),
    ("GET", "/assets/ten.txt", {"Range": "items=0-1"}, 416, {"body": b"invalid range\n", "six": "five"}),
    ("GET", "/assets/", {}, 200, {"body": fx.ASSETS_INDEX}),
    ("GET", "/assets/nothing", {}, 404, {"Content-Length": "0", "body": b""}),
    ("OPTIONS", "*", {}, 200, {"Content-Length": "0", "body": b"", "six": False}),
    ("OPTIONS", "/", {}, 404, {"body": NOT_FOUND_BODY}),
]


class OneConnection(ReplyChecks):
    def check(self, resp, body, status, expect):
        self.assertEqual(resp.status, status)
        self.assertEqual(resp.version, 11)
        headers = resp.getheaders()
        six = expect.get("six", True)
        if six is True:
            self.assertSix(headers)
        elif six == "five":
            self.assertSix(headers, present=FIVE, absent=["Cache-Control"])
        else:
            self.assertNoSix(headers)
        self.assertDate(resp.getheader("Date"))
        for name, value in expect.items():
            if name[0].isupper():
                self.assertEqual(resp.getheader(name), value, name)
        want = expect.get("body")
        if want == "page":
            self.assertEqual(body, expected_page())
        elif want == "multipart":
            parts = parse_multipart(resp.getheader("Content-Type"), body)
            self.assertEqual([data for _, data in parts], [b"0", b"9"])
        elif want is not None:
            self.assertEqual(body, want)

    def test_every_kind_of_answer_on_one_connection(self):
        conn = http.client.HTTPConnection("127.0.0.1", fx.PORT, timeout=10)
        conn.connect()
        first_sock = conn.sock
        for method, target, headers, status, expect in CASES:
            with self.subTest(method=method, target=target, headers=headers):
                conn.request(method, target, body=expect.get("send"), headers=headers)
                resp = conn.getresponse()
                body = resp.read()
                self.check(resp, body, status, expect)
                self.assertFalse(resp.will_close)
                self.assertIs(conn.sock, first_sock, "connection was not kept")
        conn.close()

    def test_http10_closes_unless_keep_alive(self):
        for extra, will_close in (({}, True), ({"Connection": "keep-alive"}, False)):
            with self.subTest(headers=extra):
                conn = http.client.HTTPConnection("127.0.0.1", fx.PORT, timeout=10)
                conn._http_vsn, conn._http_vsn_str = 10, "HTTP/1.0"
                conn.request("GET", "/assets/large.js", headers=extra)
                resp = conn.getresponse()
                self.assertEqual(resp.version, 10)
                self.assertEqual(resp.read(), fx.LARGE_JS)
                self.assertEqual(resp.will_close, will_close)
                conn.close()


class Pipelining(ReplyChecks):
    def test_pipelined_requests_answered_in_order(self):
        requests = [("GET", "/"), ("GET", "/assets/large.js"), ("HEAD", "/assets/ten.txt"), ("GET", "/missing"),
                    ("GET", "/assets"), ("GET", "/assets/ten.txt")]
        wire = b"".join(b"%s %s HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" % (m.encode(), p.encode()) for m, p in requests)
        with socket.create_connection(("127.0.0.1", fx.PORT), timeout=10) as sock:
            sock.sendall(wire * 5)
            reader = WireReader(sock)
            for _ in range(5):
                got = [reader.read(head_request=(m == "HEAD")) for m, _ in requests]
                self.assertEqual([s for s, _, _ in got],
                                 ["HTTP/1.1 200 OK", "HTTP/1.1 200 OK", "HTTP/1.1 200 OK", "HTTP/1.1 404 Not Found",
                                  "HTTP/1.1 301 Moved Permanently", "HTTP/1.1 200 OK"])
                self.assertEqual([b for _, _, b in got],
                                 [expected_page(), fx.LARGE_JS, b"", NOT_FOUND_BODY,
                                  b'<a href="/assets/">Moved Permanently</a>.\n\n', fx.TEN])
            sock.settimeout(0.3)
            with self.assertRaises(socket.timeout):
                sock.recv(1)  # nothing more, and the connection stays open


if __name__ == "__main__":
    unittest.main(verbosity=2)
