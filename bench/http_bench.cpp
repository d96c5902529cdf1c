// Microbenchmarks of the HTTP server's hot path: reading a head and
// producing an answer's head and body.
#include <benchmark/benchmark.h>

#include <string>

#include "envelope.h"
#include "header_middleware.h"
#include "memory_wire.h"
#include "sorvel/http/head_parser.h"
#include "sorvel/http/head_rules.h"

using namespace sorvel::http;

namespace {

const std::string kWrkHead = "GET / HTTP/1.1\r\nHost: 127.0.0.1:8080\r\n\r\n";
const std::string kBrowserHead =
    "GET /assets/css/site.css?v=3 HTTP/1.1\r\nHost: example.com\r\nUser-Agent: Mozilla/5.0 (X11; Linux x86_64) "
    "Gecko/20100101 Firefox/120.0\r\nAccept: text/css,*/*;q=0.1\r\nAccept-Language: en-US,en;q=0.5\r\n"
    "Accept-Encoding: gzip, deflate, br\r\nConnection: keep-alive\r\nReferer: https://example.com/\r\n"
    "Sec-Fetch-Dest: style\r\nSec-Fetch-Mode: no-cors\r\nIf-Modified-Since: Tue, 05 Dec 2023 10:00:00 GMT\r\n\r\n";

void parse(benchmark::State& state, const std::string& head) {
  HeadParser p;
  Request req;
  // feed takes a span of writable chars, so the constant head is copied once, outside the timed
  // loop.
  std::string buf = head;
  for (auto _ : state) {
    // Request and parser are reused, so both are reset before the same bytes are fed again.
    clear_request(req);
    p.reset(false);
    benchmark::DoNotOptimize(p.feed(std::span<char>(buf.data(), buf.size()), false, req));
    benchmark::DoNotOptimize(interpret_head(req));
  }
  // Gives bytes per second: the wrk head is 40 bytes, so 1,000 iterations count as 40,000.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * head.size()));
}
BENCHMARK_CAPTURE(parse, wrk, kWrkHead);
BENCHMARK_CAPTURE(parse, browser, kBrowserHead);

// Parses the head once, before timing, so the loop measures the answer alone.
void page_answer(benchmark::State& state) {
  HeadParser p;
  Request req;
  // The request's fields are views into this buffer, so it must stay alive and unchanged while the
  // loop uses req.
  std::string buf = kWrkHead;
  p.reset(false);
  p.feed(std::span<char>(buf.data(), buf.size()), false, req);
  interpret_head(req);
  sorvel::bench::MemoryWire wire;
  // Clearing the string keeps this capacity, so answers up to 4096 bytes are appended without
  // reallocating.
  wire.out.reserve(4096);
  auto env = std::make_unique<detail::Envelope>();
  const std::string page(539, 'x');
  for (auto _ : state) {
    wire.out.clear();
    env->begin(wire, req, false);
    auto& h = env->header();
    // Six separate set calls by name, where HeaderMiddleware stores its prebuilt fields in one.
    for (const auto& [name, value] : sorvel::site::kPageHeaders) h.set(name, value);
    h.set("Content-Type", "text/html; charset=utf-8");
    env->write_header(200);
    env->write(page);
    env->finish();
  }
}
BENCHMARK(page_answer);

}  // namespace
