"""Runs the sorvel executable on port 8080 in a fresh folder with a fixture ./assets.

Used two ways:
  * as a module by the Python suites (start_server / Server);
  * as a wrapper for suites in other languages:
      python3 sorvel_fixture.py --binary PATH [--artifacts DIR] -- CMD ARGS...
    runs CMD with SORVEL_BASE_URL, SORVEL_WORKDIR and SORVEL_ARTIFACTS set,
    then ends the server and fails when it wrote a sanitizer report.
"""

import argparse
import calendar
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

PORT = 8080
BASE_URL = f"http://127.0.0.1:{PORT}"

# Modification time of the fixture files: Thu, 02 Jan 2020 03:04:05 GMT.
FIXTURE_MTIME = calendar.timegm((2020, 1, 2, 3, 4, 5))
FIXTURE_LAST_MODIFIED = "Thu, 02 Jan 2020 03:04:05 GMT"

STYLESHEET = b"body { background-color: rgb(250, 240, 230); }\nh1 { color: rgb(12, 34, 56); }\n"
TEN = b"0123456789"
ASSETS_INDEX = b"<!doctype html>\n<title>asset index</title>\n<p>assets</p>\n"
DOCS_INDEX = b"<!doctype html>\n<title>docs</title>\n<p>docs</p>\n"
# Larger than the server's 2,048-byte body buffer, so it is sent streamed.
LARGE_JS = b"".join(b"// line %05d of a script that is larger than one buffer\n" % i for i in range(2000))
BIG_SIZE = 1 << 20

SANITIZER_MARKS = ("AddressSanitizer", "LeakSanitizer", "ThreadSanitizer", "runtime error:",
                   "UndefinedBehaviorSanitizer")


def make_fixture(root):
    """Writes the fixture ./assets under root; returns the assets folder."""
    assets = os.path.join(root, "assets")
    os.makedirs(os.path.join(assets, "docs"))
    files = {
        "index.css": STYLESHEET,
        "ten.txt": TEN,
        "index.html": ASSETS_INDEX,
        "docs/index.html": DOCS_INDEX,
        "large.js": LARGE_JS,
        "empty": b"",
        "big.bin": bytes(range(256)) * (BIG_SIZE // 256),
    }
    for name, data in files.items():
        path = os.path.join(assets, name)
        with open(path, "wb") as f:
            f.write(data)
        os.utime(path, (FIXTURE_MTIME, FIXTURE_MTIME))
    return assets


def _listening_inodes():
    """Socket inodes listening on PORT, from the kernel's TCP tables."""
    inodes = set()
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                next(f)
                for line in f:
                    parts = line.split()
                    local, state, inode = parts[1], parts[3], parts[9]
                    if state == "0A" and local.rsplit(":", 1)[1] == "%04X" % PORT:
                        inodes.add(inode)
        except OSError:
            pass
    return inodes


def owns_port(pid):
    """True when process pid holds the socket that listens on PORT."""
    inodes = _listening_inodes()
    try:
        for fd in os.listdir(f"/proc/{pid}/fd"):
            try:
                link = os.readlink(f"/proc/{pid}/fd/{fd}")
            except OSError:
                continue
            if link.startswith("socket:[") and link[8:-1] in inodes:
                return True
    except OSError:
        return False
    return False


def fd_count(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


class Server:
    """One running server process in its own temporary working folder."""

    def __init__(self, binary, env=None, stdout=None, preexec_fn=None, keep_dir=False):
        self.dir = tempfile.mkdtemp(prefix="sorvel-e2e-")
        self.assets = make_fixture(self.dir)
        self.binary = binary
        self.keep_dir = keep_dir
        self.out_path = os.path.join(self.dir, "stdout.log")
        self.err_path = os.path.join(self.dir, "stderr.log")
        self._env = dict(os.environ)
        self._env.pop("SORVEL_MODE", None)
        for k, v in (env or {}).items():
            if v is None:
                self._env.pop(k, None)
            else:
                self._env[k] = v
        self._stdout = stdout
        self._preexec_fn = preexec_fn
        self.proc = None

    def start(self, timeout=90.0):
        """Starts the server and waits until it accepts on PORT. A port held
        by another process is waited for until the time-out."""
        deadline = time.monotonic() + timeout
        while True:
            self._spawn()
            if self._wait_listening(deadline):
                return self
            if time.monotonic() >= deadline or "address already in use" not in self.err():
                self.stop()
                raise RuntimeError("server did not start listening on %d:\n%s" % (PORT, self.err()[-2000:]))
            time.sleep(0.25)

    def _spawn(self):
        out = self._stdout if self._stdout is not None else open(self.out_path, "ab")
        err = open(self.err_path, "ab")
        self.proc = subprocess.Popen([self.binary], cwd=self.dir, env=self._env, stdin=subprocess.DEVNULL,
                                     stdout=out, stderr=err, preexec_fn=self._preexec_fn)
        if self._stdout is None:
            out.close()
        err.close()

    def _wait_listening(self, deadline):
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                return False
            try:
                with socket.create_connection(("127.0.0.1", PORT), timeout=0.5):
                    pass
                if owns_port(self.proc.pid):
                    return True
            except OSError:
                pass
            time.sleep(0.02)
        return False

    @property
    def pid(self):
        return self.proc.pid

    def out(self):
        try:
            with open(self.out_path, "rb") as f:
                return f.read().decode("utf-8", "replace")
        except OSError:
            return ""

    def err(self):
        with open(self.err_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def alive(self):
        return self.proc is not None and self.proc.poll() is None

    def sanitizer_report(self):
        err = self.err()
        return err if any(mark in err for mark in SANITIZER_MARKS) else ""

    def stop(self):
        """Ends the server by its PID; returns its exit status."""
        if self.proc is None:
            return None
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        return self.proc.returncode

    def cleanup(self):
        self.stop()
        if not self.keep_dir:
            shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.cleanup()


def binary_from_env():
    binary = os.environ.get("SORVEL_BINARY")
    if not binary:
        sys.exit("SORVEL_BINARY is not set")
    return binary


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--artifacts", default="")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if args.artifacts:
        os.makedirs(args.artifacts, exist_ok=True)
    server = Server(args.binary)
    try:
        server.start()
        env = dict(os.environ, SORVEL_BASE_URL=BASE_URL, SORVEL_WORKDIR=server.dir,
                   SORVEL_ARTIFACTS=args.artifacts, SORVEL_BINARY=args.binary)
        status = subprocess.call(command, env=env)
        if not server.alive():
            print("server ended during the suite:\n" + server.err(), file=sys.stderr)
            status = status or 1
        report = server.sanitizer_report()
        if report:
            print("sanitizer report from the server:\n" + report, file=sys.stderr)
            status = status or 1
    finally:
        server.cleanup()
    sys.exit(status)


if __name__ == "__main__":
    main()
