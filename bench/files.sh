#!/usr/bin/env bash
# File-serving benchmark: sorvel against nginx and lighttpd configured alike
# (same files, the same six response headers, an access log written to a
# file, 4 workers pinned to the same CPUs; wrk runs on other CPUs).
#
# Scenarios:
#   small: GET of a 2 KiB asset, 256 connections  (target: >= 1.0 x the faster of nginx and lighttpd)
#   large: GET of a 1 MiB asset, 64 connections   (target: >= 1.0 x nginx's throughput)
# and the number of open descriptors of the sorvel process before and after
# the load (must be equal).
#
# Environment:
#   SORVEL_BIN   the server binary (default: <repo>/build/cmd/sorvel/sorvel)
#   DURATION     seconds per measured run (default 10)
#   WARMUP       seconds of warm-up per run (default 2)
#   SERVER_CPUS  CPUs for the servers (default: the first 4 of this process's affinity list)
#   CLIENT_CPUS  CPUs for wrk (default: the rest of the affinity list)
#   SERVERS      which servers to measure (default: "sorvel nginx lighttpd")
# Exit status: 0 when every target holds, 1 when one is missed, 2 on a setup error.
#   OWN_NETNS    1 (default, when root): run everything in a private network
#                namespace, so that port 8080 of the host stays free; 0: use the host's
# sorvel always listens on port 8080: nothing else may hold it while this runs.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/own_netns.sh"

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(dirname "$here")"
SORVEL_BIN="${SORVEL_BIN:-$repo/build/cmd/sorvel/sorvel}"
DURATION="${DURATION:-10}"
WARMUP="${WARMUP:-2}"
NGINX_PORT=18081
LIGHTTPD_PORT=18082

die() { echo "files.sh: $*" >&2; exit 2; }

read -r -a servers <<<"${SERVERS:-sorvel nginx lighttpd}"
has() { [[ " ${servers[*]} " == *" $1 "* ]]; }
if has sorvel; then [[ -x "$SORVEL_BIN" ]] || die "no server binary at $SORVEL_BIN (set SORVEL_BIN)"; fi
command -v wrk >/dev/null || die "wrk is missing"
command -v taskset >/dev/null || die "taskset is missing"
command -v curl >/dev/null || die "curl is missing"

# CPU split: servers on four CPUs, the client on the others.
cpus=()
affinity="$(taskset -cp $$ | sed 's/.*: //')"
IFS=, read -r -a spans <<<"$affinity"
for span in "${spans[@]}"; do
  if [[ "$span" == *-* ]]; then
    for ((c = ${span%-*}; c <= ${span#*-}; c++)); do cpus+=("$c"); done
  else
    cpus+=("$span")
  fi
done
if [[ -z "${SERVER_CPUS:-}" ]]; then
  (( ${#cpus[@]} >= 5 )) || die "need at least 5 CPUs (have ${#cpus[@]}); set SERVER_CPUS and CLIENT_CPUS"
  SERVER_CPUS="$(IFS=,; echo "${cpus[*]:0:4}")"
  CLIENT_CPUS="$(IFS=,; echo "${cpus[*]:4}")"
fi
[[ -n "${CLIENT_CPUS:-}" ]] || die "CLIENT_CPUS is empty"
client_count=$(tr ',' '\n' <<<"$CLIENT_CPUS" | wc -l)
WRK_THREADS=$(( client_count < 8 ? client_count : 8 ))

listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
for p in 8080 $NGINX_PORT $LIGHTTPD_PORT; do
  if listening "$p"; then die "port $p is in use"; fi
done

work="$(mktemp -d /tmp/sorvel-files-bench.XXXXXX)"
chmod 755 "$work"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/www/assets"
head -c 2048 /dev/urandom | base64 -w 0 | head -c 2048 >"$work/www/assets/small.css"
head -c 1048576 /dev/urandom >"$work/www/assets/large.jpg"

# The six headers, as every server sends them.
six_names=("Cache-Control" "Pragma" "Expires" "X-Content-Type-Options" "X-Frame-Options" "X-XSS-Protection")
six_values=("no-cache, no-store, must-revalidate" "no-cache" "0" "nosniff" "DENY" "1; mode=block")

nginx_conf() {
  local adds=""
  for i in "${!six_names[@]}"; do adds+="      add_header ${six_names[$i]} \"${six_values[$i]}\" always;"$'\n'; done
  mkdir -p "$work/nginx"
  cat >"$work/nginx/nginx.conf" <<CONF
worker_processes 4;
daemon off;
master_process on;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 4096; }
http {
  include /etc/nginx/mime.types;
  default_type application/octet-stream;
  access_log $work/nginx/access.log;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 1000000;
  keepalive_timeout 75s;
  server {
    listen 127.0.0.1:$NGINX_PORT;
    root $work/www;
    location /assets/ {
$adds    }
  }
}
CONF
}

lighttpd_conf() {
  local adds=""
  for i in "${!six_names[@]}"; do adds+="  \"${six_names[$i]}\" => \"${six_values[$i]}\","$'\n'; done
  mkdir -p "$work/lighttpd"
  cat >"$work/lighttpd/lighttpd.conf" <<CONF
# Like sorvel, look at each file afresh on every request: no stat or descriptor cache.
server.stat-cache-engine = "disable"
server.modules = ("mod_setenv", "mod_accesslog")
server.document-root = "$work/www"
server.bind = "127.0.0.1"
server.port = $LIGHTTPD_PORT
server.max-worker = 4
server.max-fds = 16384
server.max-connections = 8192
server.max-keep-alive-requests = 1000000
server.errorlog = "$work/lighttpd/error.log"
server.username = "nobody"
server.groupname = "nogroup"
accesslog.filename = "$work/lighttpd/access.log"
mimetype.assign = (".css" => "text/css; charset=utf-8", ".jpg" => "image/jpeg")
setenv.add-response-header = (
$adds)
CONF
  # It opens its logs after dropping to nobody.
  if [[ "$(id -u)" == 0 ]]; then chown nobody:nogroup "$work/lighttpd"; fi
}

wait_ready() {  # url pid
  for _ in $(seq 1 100); do
    if curl -fsS -o /dev/null "$1" 2>/dev/null; then return 0; fi
    kill -0 "$2" 2>/dev/null || die "server $2 ended before it was ready ($1)"
    sleep 0.1
  done
  die "server not ready: $1"
}

start_server() {  # name -> sets server_pid, base_url
  case "$1" in
    sorvel)
      mkdir -p "$work/sorvel"
      (cd "$work/www" && SORVEL_MODE=release exec taskset -c "$SERVER_CPUS" "$SORVEL_BIN" \
        >"$work/sorvel/access.log" 2>"$work/sorvel/error.log") &
      server_pid=$!
      base_url="http://127.0.0.1:8080"
      ;;
    nginx)
      nginx_conf
      taskset -c "$SERVER_CPUS" nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" &
      server_pid=$!
      base_url="http://127.0.0.1:$NGINX_PORT"
      ;;
    lighttpd)
      lighttpd_conf
      taskset -c "$SERVER_CPUS" lighttpd -D -f "$work/lighttpd/lighttpd.conf" &
      server_pid=$!
      base_url="http://127.0.0.1:$LIGHTTPD_PORT"
      ;;
  esac
  pids+=("$server_pid")
  wait_ready "$base_url/assets/small.css" "$server_pid"
}

stop_server() {
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
}

check_headers() {  # name url
  local head
  head="$(curl -fsS -D - -o /dev/null "$2")"
  for n in "${six_names[@]}"; do
    grep -qi "^$n:" <<<"$head" || die "$1 does not send $n"
  done
}

fd_count() { ls "/proc/$1/fd" | wc -l; }

# run_wrk url connections -> prints "<requests/s> <bytes/s>"
run_wrk() {
  taskset -c "$CLIENT_CPUS" wrk -t"$WRK_THREADS" -c"$2" -d"${WARMUP}s" "$1" >/dev/null
  local out
  out="$(taskset -c "$CLIENT_CPUS" wrk -t"$WRK_THREADS" -c"$2" -d"${DURATION}s" "$1")"
  echo "$out" >>"$work/wrk.log"
  local rps bps
  rps="$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")"
  bps="$(awk '/^Transfer\/sec:/ {v=$2; u=v; gsub(/[0-9.]/,"",u); gsub(/[A-Za-z]/,"",v);
         m=1; if (u=="KB") m=1024; else if (u=="MB") m=1048576; else if (u=="GB") m=1073741824;
         printf "%.0f", v*m}' <<<"$out")"
  if grep -q "Non-2xx" <<<"$out"; then die "non-2xx answers from $1"; fi
  echo "$rps $bps"
}

declare -A rps bps

fd_before=0 fd_after=0
for s in "${servers[@]}"; do
  start_server "$s"
  check_headers "$s" "$base_url/assets/small.css"
  [[ "$s" == sorvel ]] && fd_before="$(fd_count "$server_pid")"
  read -r rps[$s,small] bps[$s,small] < <(run_wrk "$base_url/assets/small.css" 256)
  read -r rps[$s,large] bps[$s,large] < <(run_wrk "$base_url/assets/large.jpg" 64)
  if [[ "$s" == sorvel ]]; then
    sleep 1
    fd_after="$(fd_count "$server_pid")"
  fi
  stop_server
done

status=0
printf '%-10s %14s %16s\n' server "small req/s" "large MiB/s"
for s in "${servers[@]}"; do
  printf '%-10s %14.0f %16.1f\n' "$s" "${rps[$s,small]}" "$(awk -v b="${bps[$s,large]}" 'BEGIN{print b/1048576}')"
done
if has sorvel; then
  echo "sorvel descriptors: before $fd_before, after $fd_after"
  (( fd_before == fd_after )) || { echo "FAIL: descriptors leaked"; status=1; }
fi

if has sorvel && has nginx && has lighttpd; then
  best_small="$(awk -v a="${rps[nginx,small]}" -v b="${rps[lighttpd,small]}" 'BEGIN{print (a>b)?a:b}')"
  r_small="$(awk -v s="${rps[sorvel,small]}" -v b="$best_small" 'BEGIN{printf "%.2f", s/b}')"
  r_large="$(awk -v s="${bps[sorvel,large]}" -v n="${bps[nginx,large]}" 'BEGIN{printf "%.2f", s/n}')"
  echo "small: sorvel / faster of nginx and lighttpd = $r_small (target >= 1.0)"
  echo "large: sorvel / nginx throughput = $r_large (target >= 1.0)"
  awk -v r="$r_small" 'BEGIN{exit !(r>=1.0)}' || { echo "FAIL: small asset below target"; status=1; }
  awk -v r="$r_large" 'BEGIN{exit !(r>=1.0)}' || { echo "FAIL: large asset below target"; status=1; }
fi
exit $status
