"""Load and fault runs against one or more builds of the server.

  tests/stress/run --short            the CI run (well under a minute a build)
  tests/stress/run --long             the soak, by hand
  tests/stress/run --binary PATH ...  the builds to run (default: the ASan
                                      build and the release build, as present)

Every run: wrk at 1,024 connections mixed with misbehaving clients, then
descriptor exhaustion, a closed standard output, and files that change while
they are served. Afterwards each build must show no sanitizer report, the same
descriptor count as before, its memory back near where it was, and GET "/"
answered at once.
"""

import argparse
import os
import re
import resource
import socket
import subprocess
import sys
import threading
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e", "clients"))
import faults  # noqa: E402
import sorvel_fixture as fx  # noqa: E402
from suite_support import WireReader, expected_page  # noqa: E402

MODES = {
    "short": dict(load_seconds=6, slow_readers=16, flood=2000, exhaust_clients=300, big_file_mib=16),
    "long": dict(load_seconds=120, slow_readers=128, flood=20000, exhaust_clients=2000, big_file_mib=256),
}


class Run:
    """Findings of one build: figures and failures."""

    def __init__(self, binary):
        self.binary = binary
        self.figures = []
        self.failures = []

    def figure(self, text):
        self.figures.append(text)
        print("  " + text, flush=True)

    def fail(self, text):
        self.failures.append(text)
        print("  FAIL " + text, flush=True)

    def check(self, ok, text):
        if not ok:
            self.fail(text)


def get_once(path="/", timeout=5):
    """One GET on a fresh connection; returns (status line, body, seconds)."""
    start = time.monotonic()
    with socket.create_connection(("127.0.0.1", fx.PORT), timeout=timeout) as s:
        s.sendall(faults.get(path))
        status, _, body = WireReader(s).read()
    return status, body, time.monotonic() - start


def wait_fds(server, target, seconds):
    deadline = time.monotonic() + seconds
    count = fx.fd_count(server.pid)
    while count > target and time.monotonic() < deadline:
        time.sleep(0.1)
        count = fx.fd_count(server.pid)
    return count


def loop_fault(name, fn, stop, tally, run):
    while not stop.is_set():
        try:
            outcome = fn()
            tally[name + ":" + outcome] = tally.get(name + ":" + outcome, 0) + 1
        except (AssertionError, OSError, EOFError, ValueError) as e:
            tally[name + ":error"] = tally.get(name + ":error", 0) + 1
            if tally[name + ":error"] <= 3:
                run.fail("%s: %s: %s" % (name, type(e).__name__, e))


def load_and_faults(run, cfg):
    server = fx.Server(run.binary, env={"SORVEL_MODE": "release"}, stdout=subprocess.DEVNULL).start()
    try:
        page = expected_page()
        big = open(os.path.join(server.assets, "big.bin"), "rb").read()
        # Warm every road once, so lazy tables and pools exist before the baseline.
        for path in ("/", "/assets/index.css", "/assets/ten.txt", "/missing", "/assets"):
            get_once(path)
        faults.unread_body(1000)
        faults.oversized_head(faults.HEAD_LIMIT + 1)
        time.sleep(1.0)
        fds0, rss0 = fx.fd_count(server.pid), fx.rss_kib(server.pid)
        run.figure("before load: %d descriptors, RSS %d KiB" % (fds0, rss0))

        stop, tally, peak = threading.Event(), {}, [rss0, fds0]
        clients = {
            "reset-mid-head": faults.reset_mid_head,
            "reset-mid-body": faults.reset_mid_body,
            "reset-mid-answer": faults.reset_mid_answer,
            "half-close": faults.half_close,
            "head-at-limit": lambda: faults.oversized_head(faults.HEAD_LIMIT),
            "head-over-limit": lambda: faults.oversized_head(faults.HEAD_LIMIT + 1),
            "head-many-fields": faults.many_fields_head,
            "body-below-limit": lambda: faults.unread_body(faults.BODY_LIMIT - 1),
            "body-at-limit": lambda: faults.unread_body(faults.BODY_LIMIT),
            "pipeline-flood": lambda: faults.pipeline_flood(cfg["flood"], page),
        }
        threads = [threading.Thread(target=loop_fault, args=(n, f, stop, tally, run)) for n, f in clients.items()]
        slow = []
        for i in range(cfg["slow_readers"]):
            seconds = cfg["load_seconds"] if i % 2 else cfg["load_seconds"] / 3
            slow.append(threading.Thread(target=loop_fault, args=(
                "slow-reader", lambda s=seconds: faults.slow_reader(s, big), stop, tally, run)))

        def sample():
            while not stop.is_set():
                peak[0] = max(peak[0], fx.rss_kib(server.pid))
                peak[1] = max(peak[1], fx.fd_count(server.pid))
                time.sleep(0.2)
        sampler = threading.Thread(target=sample)

        wrk = subprocess.Popen(["wrk", "-t4", "-c1024", "-d%ds" % cfg["load_seconds"], "--timeout", "10s",
                                "-s", os.path.join(HERE, "mix.lua"), fx.BASE_URL],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        for t in threads + slow + [sampler]:
            t.start()
        out, _ = wrk.communicate(timeout=cfg["load_seconds"] + 60)
        stop.set()
        for t in threads + slow + [sampler]:
            t.join(timeout=120)
        m = re.search(r"WRK_RESULT (.*)", out)
        if not m:
            run.fail("wrk gave no result:\n" + out)
        else:
            w = dict(kv.split("=") for kv in m.group(1).split())
            run.figure("wrk 1024 connections, %ds: %s requests (%.0f/s), p50 %.1f ms, p99 %.1f ms" % (
                cfg["load_seconds"], w["requests"], int(w["requests"]) / cfg["load_seconds"],
                int(w["p50_us"]) / 1000, int(w["p99_us"]) / 1000))
            run.figure("wrk errors: connect %s, read %s, write %s, timeout %s" % (
                w["connect"], w["read"], w["write"], w["timeout"]))
            for kind in ("connect", "read", "write", "timeout"):
                run.check(w[kind] == "0", "wrk reported %s %s errors" % (w[kind], kind))
        run.figure("fault clients: " + ", ".join("%s %d" % kv for kv in sorted(tally.items())))
        run.figure("peak during load: %d descriptors, RSS %d KiB" % (peak[1], peak[0]))

        fds1 = wait_fds(server, fds0, 15)
        time.sleep(1.0)
        rss1 = fx.rss_kib(server.pid)
        status, body, seconds = get_once("/")
        run.figure("after load: %d descriptors, RSS %d KiB; GET / in %.1f ms" % (fds1, rss1, seconds * 1000))
        run.check(fds1 <= fds0, "descriptors after load %d, before %d" % (fds1, fds0))
        limit = rss0 + max(32 * 1024, rss0 // 2)
        run.check(rss1 <= limit or sanitized(run.binary), "RSS after load %d KiB > %d KiB" % (rss1, limit))
        run.check(status == "HTTP/1.1 200 OK" and body == page, "GET / after load: %s" % status)
        run.check(seconds < 0.5, "GET / after load took %.3f s" % seconds)
        run.check(server.alive(), "server ended under load:\n" + server.err()[-4000:])
        report = server.sanitizer_report()
        run.check(not report, "sanitizer report:\n" + report[-8000:])
    finally:
        server.cleanup()


def sanitized(binary):
    libs = subprocess.run(["ldd", binary], capture_output=True, text=True).stdout
    return "libasan" in libs or "libtsan" in libs or "libubsan" in libs


def descriptor_exhaustion(run, cfg):
    limit = 96
    if sanitized(run.binary):
        # The sanitizer runtime needs descriptors of its own: UBSan's vptr
        # check probes memory through a pipe, and with none left it reports a
        # false "invalid vptr" and stops the process at the first failed accept.
        run.figure("descriptor exhaustion skipped: a sanitizer runtime cannot run without descriptors")
        return

    def low_limit():
        resource.setrlimit(resource.RLIMIT_NOFILE, (limit, limit))
    server = fx.Server(run.binary, env={"SORVEL_MODE": "release"}, preexec_fn=low_limit).start()
    try:
        held = []
        for _ in range(cfg["exhaust_clients"]):
            try:
                held.append(socket.create_connection(("127.0.0.1", fx.PORT), timeout=5))
            except OSError:
                break
        time.sleep(3.0)
        lines = [l for l in server.err().splitlines() if "http: Accept error:" in l]
        delays = [l.rsplit("retrying in ", 1)[1] for l in lines]
        run.figure("ulimit -n %d, %d clients held: %d accept-error lines, delays %s" % (
            limit, len(held), len(lines), " ".join(delays[:11])))
        want = ["5ms", "10ms", "20ms", "40ms", "80ms", "160ms", "320ms", "640ms", "1s"]
        run.check(delays[:9] == want, "accept back-off %s, expected %s" % (delays[:10], want))
        run.check(all(re.match(r"^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d http: Accept error: .+; retrying in \d+m?s$", l)
                      for l in lines), "accept-error line format: %r" % lines[:2])
        run.check(all("too many open files" in l for l in lines), "accept errors name EMFILE: %r" % lines[:1])
        for s in held:
            s.close()
        deadline, status = time.monotonic() + 5, None
        while time.monotonic() < deadline:
            try:
                status, _, seconds = get_once("/", timeout=3)
                break
            except OSError:
                time.sleep(0.2)
        run.check(status == "HTTP/1.1 200 OK", "GET / after the clients left: %s" % status)
        # A new run of failures starts again at 5ms.
        before = len(lines)
        held = [socket.create_connection(("127.0.0.1", fx.PORT), timeout=5) for _ in range(limit * 2)]
        time.sleep(0.5)
        lines = [l for l in server.err().splitlines() if "http: Accept error:" in l]
        run.check(len(lines) > before and lines[before].endswith("retrying in 5ms"),
                  "second run of accept errors starts with %r" % (lines[before:before + 1],))
        for s in held:
            s.close()
        time.sleep(1.5)
        status, _, _ = get_once("/")
        run.check(status == "HTTP/1.1 200 OK", "GET / after the second run: %s" % status)
        run.check(not server.sanitizer_report(), "sanitizer report:\n" + server.sanitizer_report()[-8000:])
    finally:
        server.cleanup()


def stdout_closed(run, cfg):
    reader = subprocess.Popen(["head", "-n", "1"], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
    server = fx.Server(run.binary, stdout=reader.stdin).start()
    reader.stdin.close()
    try:
        reader.wait(timeout=10)
        ok = 0
        for i in range(200):
            status, _, _ = get_once("/" if i % 2 else "/missing")
            ok += status in ("HTTP/1.1 200 OK", "HTTP/1.1 404 Not Found")
        run.figure("standard output closed by its reader: %d of 200 requests answered" % ok)
        run.check(ok == 200 and server.alive(), "server with closed stdout: %d answered, alive %s, status %s" % (
            ok, server.alive(), server.proc.returncode))
    finally:
        server.cleanup()


def changing_files(run, cfg):
    server = fx.Server(run.binary, env={"SORVEL_MODE": "release"}, stdout=subprocess.DEVNULL).start()
    try:
        size = cfg["big_file_mib"] << 20
        path = os.path.join(server.assets, "huge.bin")

        def start(headers=b""):
            with open(path, "wb") as f:
                f.write(b"h" * size)
            s = faults.connect(rcvbuf=16384, timeout=20)
            s.sendall(faults.get("/assets/huge.bin", headers))
            head = b""
            while b"\r\n\r\n" not in head:
                head += s.recv(4096)
            head, _, first = head.partition(b"\r\n\r\n")
            length = int(re.search(rb"Content-Length: (\d+)", head).group(1))
            body = bytearray(first)
            while len(body) < 1 << 20:
                body += s.recv(65536)
            return s, length, body

        def finish(s, body, length):
            """Reads until the announced length or the server's close."""
            while len(body) < length:
                try:
                    chunk = s.recv(1 << 20)
                except ConnectionResetError:
                    break
                if not chunk:
                    break
                body += chunk
            s.close()
            return body

        s, length, body = start()
        os.truncate(path, 2 << 20)
        body = finish(s, body, length)
        run.check(len(body) < length, "truncated file: %d of %d bytes and still open" % (len(body), length))
        run.figure("truncated while served: %d of %d bytes, then the connection ended" % (len(body), length))

        s, length, body = start(b"Range: bytes=0-0,-%d\r\n" % (size // 2))
        os.truncate(path, 1 << 20)
        body = finish(s, body, length)
        run.check(len(body) < length, "truncated multipart: %d of %d bytes" % (len(body), length))

        s, length, body = start()
        os.remove(path)
        body = finish(s, body, length)
        run.check(len(body) == length == size, "removed file: %d of %d bytes" % (len(body), length))
        status, _, _ = get_once("/assets/huge.bin")
        run.check(status == "HTTP/1.1 404 Not Found", "removed file asked again: %s" % status)

        s, length, body = start()
        with open(path + ".new", "wb") as f:
            f.write(b"n" * 100)
        os.rename(path + ".new", path)
        body = finish(s, body, length)
        run.check(len(body) == length == size and body.count(b"h") == size, "replaced file: %d bytes" % len(body))
        del body
        status, new_body, _ = get_once("/assets/huge.bin")
        run.check(new_body == b"n" * 100, "replaced file asked again: %s %r" % (status, new_body[:20]))
        run.figure("removed and replaced while served: the open file was sent whole; next request saw the change")

        status, _, seconds = get_once("/")
        run.check(status == "HTTP/1.1 200 OK" and server.alive(), "GET / after changing files: %s" % status)
        run.check(not server.sanitizer_report(), "sanitizer report:\n" + server.sanitizer_report()[-8000:])
    finally:
        server.cleanup()


def default_binaries():
    root = os.path.normpath(os.path.join(HERE, "..", ".."))
    found = [os.path.join(root, b, "cmd", "sorvel", "sorvel") for b in ("build-asan", "build-release")]
    return [b for b in found if os.path.exists(b)]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    group = parser.add_mutually_exclusive_group()
    group.add_argument("--short", action="store_const", dest="mode", const="short")
    group.add_argument("--long", action="store_const", dest="mode", const="long")
    parser.add_argument("--binary", action="append", default=[])
    parser.add_argument("--only", action="append", default=[], help="run only these scenarios")
    args = parser.parse_args()
    cfg = MODES[args.mode or "short"]
    binaries = [os.path.abspath(b) for b in args.binary] or default_binaries()
    if not binaries:
        sys.exit("no server build found; give --binary PATH")
    resource.setrlimit(resource.RLIMIT_NOFILE, (resource.getrlimit(resource.RLIMIT_NOFILE)[1],) * 2)
    scenarios = [load_and_faults, descriptor_exhaustion, stdout_closed, changing_files]
    runs = []
    for binary in binaries:
        run = Run(binary)
        runs.append(run)
        print("== %s (%s)" % (binary, args.mode or "short"), flush=True)
        for scenario in scenarios:
            if args.only and scenario.__name__ not in args.only:
                continue
            print("-- " + scenario.__name__, flush=True)
            try:
                scenario(run, cfg)
            except Exception as e:  # a scenario that breaks down is a failure, not a crash of the run
                where = traceback.extract_tb(e.__traceback__)[-1]
                run.fail("%s broke down at line %d (%s): %s: %s" % (scenario.__name__, where.lineno, where.line,
                                                                 type(e).__name__, e))
    failed = sum(len(r.failures) for r in runs)
    checks = sum(1 for r in runs)
    print("\n%d builds, %d failures" % (checks, failed))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
