-- wrk request mix: the page, assets, a range, a not-found and a redirect.
local paths = {
  {"/", nil},
  {"/assets/index.css", nil},
  {"/assets/large.js", nil},
  {"/assets/ten.txt", "bytes=0-4"},
  {"/assets/ten.txt", "bytes=0-0,-1"},
  {"/missing", nil},
  {"/assets", nil},
}
local i = 0

request = function()
  i = i % #paths + 1
  local p = paths[i]
  local headers = {}
  if p[2] then headers["Range"] = p[2] end
  return wrk.format("GET", p[1], headers)
end

done = function(summary, latency, requests)
  local e = summary.errors
  io.write(string.format("WRK_RESULT requests=%d connect=%d read=%d write=%d status=%d timeout=%d p50_us=%d p99_us=%d\n",
    summary.requests, e.connect, e.read, e.write, e.status, e.timeout,
    latency:percentile(50), latency:percentile(99)))
end
