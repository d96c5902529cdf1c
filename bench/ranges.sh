#!/usr/bin/env bash
# Many byte ranges in one request: the server with one worker answers a
# Range header of 60,000 single-byte pieces (every other byte of a
# 200,000-byte file) REQUESTS times in a row, while a second connection asks
# GET / once a millisecond. Prints the server's CPU time per ranged request
# and the p50, p99 and maximum latency of the small requests meanwhile. Not
# a test: a measurement (figures in bench/README.md).
#
# Environment:
#   SORVEL_BIN   the server binary (default: <repo>/build/cmd/sorvel/sorvel)
#   SERVER_CPU   the one CPU the server may use (default 0)
#   PIECES       pieces in the Range header (default 60000)
#   REQUESTS     ranged requests measured (default 10)
#   OWN_NETNS    1 (default, when root): run in a private network namespace,
#                so that port 8080 of the host stays free; 0: use the host's
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/own_netns.sh"

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(dirname "$here")"
SORVEL_BIN="${SORVEL_BIN:-$repo/build/cmd/sorvel/sorvel}"
[[ -x "$SORVEL_BIN" ]] || { echo "ranges.sh: no server binary at $SORVEL_BIN" >&2; exit 2; }

tmp=$(mktemp -d /tmp/sorvel-ranges.XXXXXX)
pid=
cleanup() {
  if [[ -n "$pid" ]]; then kill "$pid" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
mkdir "$tmp/assets"
head -c 200000 /dev/urandom >"$tmp/assets/data.bin"
(cd "$tmp" && SORVEL_MODE=release exec taskset -c "${SERVER_CPU:-0}" "$SORVEL_BIN" >/dev/null 2>"$tmp/err.txt") &
pid=$!

PIECES="${PIECES:-60000}" REQUESTS="${REQUESTS:-10}" python3 - "$pid" <<'PY'
import os, socket, sys, threading, time

pid = int(sys.argv[1])
pieces, requests = int(os.environ["PIECES"]), int(os.environ["REQUESTS"])
ranged = ("GET /assets/data.bin HTTP/1.1\r\nHost: x\r\nRange: bytes=" +
          ",".join(f"{2 * i}-{2 * i}" for i in range(pieces)) + "\r\n\r\n").encode()

def connect():
    for _ in range(200):
        try:
            return socket.create_connection(("127.0.0.1", 8080))
        except ConnectionRefusedError:
            time.sleep(0.01)
    sys.exit("ranges.sh: the server does not listen on 8080")

def answer(s, buf):
    while b"\r\n\r\n" not in buf:
        buf += s.recv(1 << 20) or sys.exit("ranges.sh: connection closed")
    head, _, rest = buf.partition(b"\r\n\r\n")
    length = int(head.split(b"\r\nContent-Length: ")[1].split(b"\r\n")[0])
    while len(rest) < length:
        rest += s.recv(1 << 20) or sys.exit("ranges.sh: connection closed")
    return head, rest[length:]

def cpu_seconds():
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

big = connect()
head, _ = answer(big, big.sendall(ranged) or b"")  # warm-up: the content-type table loads
if not head.startswith(b"HTTP/1.1 206"):
    sys.exit("ranges.sh: not a multipart answer: " + head.split(b"\r\n")[0].decode())

latencies, done = [], False
def small():
    s, buf = connect(), b""
    while not done:
        t = time.perf_counter()
        s.sendall(b"GET / HTTP/1.1\r\nHost: x\r\n\r\n")
        _, buf = answer(s, buf)
        latencies.append(time.perf_counter() - t)
        time.sleep(0.001)
asker = threading.Thread(target=small)
asker.start()
time.sleep(0.2)
before = cpu_seconds()
for _ in range(requests):
    big.sendall(ranged)
    answer(big, b"")
used = cpu_seconds() - before
done = True
asker.join()
latencies.sort()
ms = lambda q: 1000 * latencies[min(len(latencies) - 1, int(q * len(latencies)))]
print(f"{pieces} pieces: server CPU per ranged request {1000 * used / requests:.1f} ms "
      f"(the small requests included; clock ticks of 10 ms over {requests} requests)")
print(f"GET / meanwhile: {len(latencies)} answers, p50 {ms(0.5):.2f} ms, p99 {ms(0.99):.2f} ms, "
      f"max {1000 * latencies[-1]:.2f} ms")
PY
