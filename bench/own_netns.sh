# Sourced first by the benchmark scripts that start the site binary, which
# always listens on port 8080: when run as root with OWN_NETNS unset or 1,
# the script starts again inside a private network namespace with its
# loopback up, so that the host's port 8080 stays free.
if [[ "${OWN_NETNS:-1}" == 1 && "$(id -u)" == 0 && -z "${SORVEL_BENCH_NETNS:-}" ]] &&
  command -v unshare >/dev/null && command -v ip >/dev/null; then
  exec unshare -n env SORVEL_BENCH_NETNS=1 bash "${BASH_SOURCE[1]}" "$@"
fi
if [[ -n "${SORVEL_BENCH_NETNS:-}" ]]; then ip link set lo up; fi
