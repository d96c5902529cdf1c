"""curl against the running server: page and assets by GET and HEAD, HTTP/1.0
with and without keep-alive, byte ranges, conditional requests, redirects
followed with -L, and several URLs over one reused HTTP/1.1 connection."""

import os
import re
import subprocess
import tempfile
import unittest

import sorvel_fixture as fx
from suite_support import FIVE, NOT_FOUND_BODY, SIX, ReplyChecks, expected_page, parse_multipart
import suite_support

URL = fx.BASE_URL


def setUpModule():
    suite_support.start_module_server()


def tearDownModule():
    suite_support.stop_module_server()


def parse_heads(raw):
    """The heads curl saved with -D, one (status line, headers) per answer."""
    heads = []
    for block in raw.decode("latin-1").split("\r\n\r\n"):
        if not block:
            continue
        lines = block.split("\r\n")
        heads.append((lines[0], [tuple(line.split(": ", 1)) for line in lines[1:]]))
    return heads


def curl(*args):
    """Runs curl; returns (heads, body, verbose log, write-out text)."""
    with tempfile.TemporaryDirectory() as tmp:
        head_path = os.path.join(tmp, "head")
        command, bodies = ["curl", "-sS", "-v", "--max-time", "20", "-D", head_path], []
        for arg in args:
            if arg.startswith(URL):
                bodies.append(os.path.join(tmp, "body%d" % len(bodies)))
                command += ["-o", bodies[-1]]
            command.append(arg)
        proc = subprocess.run(command, capture_output=True, timeout=30)
        if proc.returncode != 0:
            raise AssertionError("curl %s failed (%d): %s" % (args, proc.returncode, proc.stderr.decode()))
        with open(head_path, "rb") as f:
            heads = parse_heads(f.read())
        body = b""
        if "-I" in args:
            bodies = []  # with -I curl writes the heads where the body would go
        for path in bodies:
            if os.path.exists(path):
                with open(path, "rb") as f:
                    body += f.read()
        return heads, body, proc.stderr.decode("latin-1"), proc.stdout.decode()


def header(headers, name):
    values = [v for n, v in headers if n.lower() == name.lower()]
    return values[0] if values else None


class Page(ReplyChecks):
    def test_get_page_head_in_order(self):
        heads, body, _, _ = curl("--http1.1", URL + "/")
        self.assertEqual(len(heads), 1)
        status, headers = heads[0]
        page = expected_page()
        self.assertEqual(status, "HTTP/1.1 200 OK")
        self.assertEqual([n for n, _ in headers],
                         ["Cache-Control", "Content-Type", "Expires", "Pragma", "X-Content-Type-Options",
                          "X-Frame-Options", "X-Xss-Protection", "Date", "Content-Length"])
        self.assertSix(headers)
        self.assertEqual(header(headers, "Content-Type"), "text/html; charset=utf-8")
        self.assertDate(header(headers, "Date"))
        self.assertEqual(header(headers, "Content-Length"), str(len(page)))
        self.assertEqual(body, page)

    def test_head_of_page_is_not_found(self):
        heads, body, _, _ = curl("-I", URL + "/")
        status, headers = heads[0]
        self.assertEqual(status, "HTTP/1.1 404 Not Found")
        self.assertSix(headers)
        self.assertEqual(header(headers, "Content-Type"), "text/plain")
        self.assertEqual(header(headers, "Content-Length"), "18")
        self.assertEqual(body, b"")

    def test_not_found_paths_and_methods(self):
        for args in (["/missing"], ["/blog"], ["-X", "POST", "-d", "x=1", "/"], ["-X", "DELETE", "/assets/ten.txt"]):
            with self.subTest(args=args):
                heads, body, _, _ = curl(*args[:-1], URL + args[-1])
                status, headers = heads[0]
                self.assertEqual(status, "HTTP/1.1 404 Not Found")
                self.assertSix(headers)
                self.assertEqual(header(headers, "Content-Type"), "text/plain")
                self.assertEqual(body, NOT_FOUND_BODY)

    def test_server_wide_options(self):
        heads, body, _, _ = curl("-X", "OPTIONS", "--request-target", "*", URL)
        status, headers = heads[0]
        self.assertEqual(status, "HTTP/1.1 200 OK")
        self.assertEqual([n for n, _ in headers], ["Content-Length", "Date"])
        self.assertEqual(header(headers, "Content-Length"), "0")
        self.assertEqual(body, b"")


class Assets(ReplyChecks):
    def test_get_and_head_of_assets(self):
        for name, data, ctype in (("index.css", fx.STYLESHEET, "text/css; charset=utf-8"),
                                  ("large.js", fx.LARGE_JS, "text/javascript; charset=utf-8"),
                                  ("empty", b"", "text/plain; charset=utf-8")):
            with self.subTest(name=name):
                heads, body, _, _ = curl(URL + "/assets/" + name)
                status, headers = heads[0]
                self.assertEqual(status, "HTTP/1.1 200 OK")
                self.assertSix(headers)
                self.assertEqual(header(headers, "Content-Type"), ctype)
                self.assertEqual(header(headers, "Accept-Ranges"), "bytes")
                self.assertEqual(header(headers, "Last-Modified"), fx.FIXTURE_LAST_MODIFIED)
                self.assertEqual(header(headers, "Content-Length"), str(len(data)))
                self.assertEqual(body, data)
                hheads, hbody, _, _ = curl("-I", URL + "/assets/" + name)
                hstatus, hheaders = hheads[0]
                self.assertEqual(hstatus, status)
                without_date = lambda hs: [(n, v) for n, v in hs if n != "Date"]
                self.assertEqual(without_date(hheaders), without_date(headers))
                self.assertEqual(hbody, b"")

    def test_missing_asset_is_empty_404(self):
        heads, body, _, _ = curl(URL + "/assets/nothing.css")
        status, headers = heads[0]
        self.assertEqual(status, "HTTP/1.1 404 Not Found")
        self.assertSix(headers)
        self.assertIsNone(header(headers, "Content-Type"))
        self.assertEqual(header(headers, "Content-Length"), "0")
        self.assertEqual(body, b"")


class Http10(ReplyChecks):
    def test_without_keep_alive_the_connection_closes(self):
        heads, body, log, out = curl("--http1.0", "-w", "%{num_connects}\n", URL + "/", URL + "/assets/ten.txt")
        self.assertEqual([h[0] for h in heads], ["HTTP/1.0 200 OK", "HTTP/1.0 200 OK"])
        for _, headers in heads:
            self.assertIsNone(header(headers, "Connection"))
        self.assertEqual(out.split(), ["1", "1"])

    def test_keep_alive_keeps_the_connection(self):
        heads, body, log, out = curl("--http1.0", "-H", "Connection: keep-alive", "-w", "%{num_connects}\n",
                                     URL + "/", URL + "/assets/ten.txt", URL + "/missing")
        self.assertEqual([h[0] for h in heads], ["HTTP/1.0 200 OK", "HTTP/1.0 200 OK", "HTTP/1.0 404 Not Found"])
        for _, headers in heads:
            self.assertEqual(header(headers, "Connection"), "keep-alive")
            self.assertEqual(headers[-1], ("Connection", "keep-alive"))  # the server's own fields come last
        self.assertEqual(out.split(), ["1", "0", "0"])


class Ranges(ReplyChecks):
    def test_single_ranges(self):
        for range_text, content_range, data in (("0-4", "bytes 0-4/10", b"01234"), ("-3", "bytes 7-9/10", b"789"),
                                          ("5-", "bytes 5-9/10", b"56789"), ("2-100", "bytes 2-9/10", b"23456789")):
            with self.subTest(range=range_text):
                heads, body, _, _ = curl("-r", range_text, URL + "/assets/ten.txt")
                status, headers = heads[0]
                self.assertEqual(status, "HTTP/1.1 206 Partial Content")
                self.assertSix(headers)
                self.assertEqual(header(headers, "Content-Range"), content_range)
                self.assertEqual(header(headers, "Content-Length"), str(len(data)))
                self.assertEqual(body, data)

    def test_multipart_range(self):
        boundaries = set()
        for _ in range(2):
            heads, body, _, _ = curl("-r", "0-0,-1", URL + "/assets/ten.txt")
            status, headers = heads[0]
            self.assertEqual(status, "HTTP/1.1 206 Partial Content")
            self.assertSix(headers)
            self.assertEqual(header(headers, "Content-Length"), str(len(body)))
            ctype = header(headers, "Content-Type")
            parts = parse_multipart(ctype, body)
            boundaries.add(ctype)
            self.assertEqual(parts, [
                ([("Content-Range", "bytes 0-0/10"), ("Content-Type", "text/plain; charset=utf-8")], b"0"),
                ([("Content-Range", "bytes 9-9/10"), ("Content-Type", "text/plain; charset=utf-8")], b"9"),
            ])
        self.assertEqual(len(boundaries), 2)

    def test_range_beyond_the_end_is_416(self):
        heads, body, _, _ = curl("-r", "10-", URL + "/assets/ten.txt")
        status, headers = heads[0]
        self.assertEqual(status, "HTTP/1.1 416 Requested Range Not Satisfiable")
        self.assertSix(headers, present=FIVE, absent=["Cache-Control", "Last-Modified", "Accept-Ranges"])
        self.assertEqual(header(headers, "Content-Range"), "bytes */10")
        self.assertEqual(header(headers, "Content-Type"), "text/plain; charset=utf-8")
        self.assertEqual(body, b"invalid range: failed to overlap\n")


class Conditions(ReplyChecks):
    def test_if_modified_since(self):
        heads, body, _, _ = curl("-z", fx.FIXTURE_LAST_MODIFIED, URL + "/assets/ten.txt")
        status, headers = heads[0]
        self.assertEqual(status, "HTTP/1.1 304 Not Modified")
        self.assertSix(headers, absent=["Content-Type", "Content-Length"])
        self.assertEqual(header(headers, "Last-Modified"), fx.FIXTURE_LAST_MODIFIED)
        self.assertEqual(body, b"")
        heads, body, _, _ = curl("-z", "Thu, 02 Jan 2020 03:04:04 GMT", URL + "/assets/ten.txt")
        self.assertEqual(heads[0][0], "HTTP/1.1 200 OK")
        self.assertEqual(body, fx.TEN)

    def test_if_unmodified_since_earlier_is_412(self):
        heads, body, _, _ = curl("-z", "-Thu, 02 Jan 2020 03:04:04 GMT", URL + "/assets/ten.txt")
        status, headers = heads[0]
        self.assertEqual(status, "HTTP/1.1 412 Precondition Failed")
        self.assertSix(headers)
        self.assertEqual(body, b"")


class Redirects(ReplyChecks):
    def test_trailing_slash_redirect_followed(self):
        heads, body, _, _ = curl("-L", URL + "/assets?x=1")
        self.assertEqual([h[0] for h in heads], ["HTTP/1.1 301 Moved Permanently", "HTTP/1.1 200 OK"])
        first = heads[0][1]
        self.assertEqual(header(first, "Location"), "/assets/?x=1")
        self.assertEqual(header(first, "Content-Type"), "text/html; charset=utf-8")
        self.assertNoSix(first)
        self.assertEqual(body, fx.ASSETS_INDEX)

    def test_redirect_body_and_head_redirect(self):
        heads, body, _, _ = curl(URL + "/assets")
        self.assertEqual(header(heads[0][1], "Content-Length"), "43")
        self.assertEqual(body, b'<a href="/assets/">Moved Permanently</a>.\n\n')
        heads, body, _, _ = curl("-I", "-L", URL + "/assets")
        self.assertEqual([h[0] for h in heads], ["HTTP/1.1 307 Temporary Redirect", "HTTP/1.1 200 OK"])
        self.assertEqual(body, b"")

    def test_file_server_redirects_followed(self):
        for path, location, data in (("/assets/docs", "docs/", fx.DOCS_INDEX),
                                     ("/assets/index.html", "./", fx.ASSETS_INDEX),
                                     ("/assets/ten.txt/", "../ten.txt", fx.TEN)):
            with self.subTest(path=path):
                heads, body, _, _ = curl("-L", URL + path)
                self.assertEqual([h[0] for h in heads], ["HTTP/1.1 301 Moved Permanently", "HTTP/1.1 200 OK"])
                self.assertSix(heads[0][1])
                self.assertEqual(header(heads[0][1], "Location"), location)
                self.assertEqual(body, data)


class Reuse(ReplyChecks):
    def test_several_urls_on_one_connection(self):
        paths = ["/", "/assets/index.css", "/missing", "/assets/large.js", "/assets/ten.txt", "/assets/nothing", "/"]
        heads, body, log, out = curl("--http1.1", "-w", "%{num_connects} %{http_code}\n", *[URL + p for p in paths])
        self.assertEqual(out.splitlines(), ["1 200", "0 200", "0 404", "0 200", "0 200", "0 404", "0 200"])
        self.assertEqual(len(re.findall(r"Re-using existing connection", log)), len(paths) - 1)
        page = expected_page()
        self.assertEqual(body, page + fx.STYLESHEET + NOT_FOUND_BODY + fx.LARGE_JS + fx.TEN + page)

    def test_connection_close_request(self):
        heads, _, _, out = curl("-H", "Connection: close", "-w", "%{num_connects}\n", URL + "/", URL + "/")
        for _, headers in heads:
            self.assertEqual(header(headers, "Connection"), "close")
        self.assertEqual(out.split(), ["1", "1"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
