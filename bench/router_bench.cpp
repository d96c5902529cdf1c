// Dispatch of GET "/" through the router with and without the access logger
// and the failure recovery in front of the chain; the access lines go to
// /dev/null so that their write costs what a write to a file costs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "header_middleware.h"
#include "sorvel/base/console.h"
#include "sorvel/router/access_log.h"
#include "sorvel/router/recovery.h"
#include "sorvel/router/router.h"

namespace {

using namespace sorvel;

class NullResponse final : public http::Response {
 public:
  http::HeaderSet& header() override { return headers_; }
  void write_header(int code) override { status = code; }
  http::WriteResult write(std::string_view bytes) override { return {bytes.size(), {}}; }
  http::WriteResult write_file(int, int64_t, int64_t len) override { return {static_cast<size_t>(len), {}}; }
  void reset() {
    headers_.clear();
    status = 0;
  }
  int status = 0;

 private:
  http::HeaderSet headers_;
};

const std::string kPage(544, 'x');

void page(router::Context& c) {
  c.set_header("Content-Type", "text/html; charset=utf-8");
  (void)c.writer().write(kPage);
}

// Standard output goes to /dev/null while the benchmark runs.
struct QuietStdout {
  int saved = ::dup(1);
  QuietStdout() {
    int null_fd = ::open("/dev/null", O_WRONLY);
    ::dup2(null_fd, 1);
    ::close(null_fd);
  }
  ~QuietStdout() {
    ::dup2(saved, 1);
    ::close(saved);
  }
};

void dispatch(benchmark::State& state, bool defaults) {
  set_mode(Mode::release);
  router::Router r;
  if (defaults) r.use({router::make_access_logger(false), router::make_recovery()});
  r.use({site::HeaderMiddleware()});
  r.add_route("GET", "/", {page}, "page");
  http::Request req;
  req.method = "GET";
  req.target = "/";
  req.path = "/";
  req.proto = "HTTP/1.1";
  req.host = "localhost:8080";
  req.peer_addr = "127.0.0.1:54321";
  NullResponse resp;
  QuietStdout quiet;
  for (auto _ : state) {
    resp.reset();
    r.serve(req, resp);
    benchmark::DoNotOptimize(resp.status);
  }
}

void BM_DispatchIndexBare(benchmark::State& state) { dispatch(state, false); }
void BM_DispatchIndexWithLoggerAndRecovery(benchmark::State& state) { dispatch(state, true); }

// The access line alone, rendered but not written.
void BM_AccessLineFormat(benchmark::State& state) {
  router::AccessLineValues v;
  v.end = "2024/05/06 - 07:08:09";
  v.latency = 52'125;
  v.client = "127.0.0.1";
  v.method = "GET";
  v.path = "/";
  for (auto _ : state) {
    router::AccessLineBuffer line;
    router::format_access_line(line, v, false);
    benchmark::DoNotOptimize(line.view().data());
  }
}

// The one write per line that the access log makes (to /dev/null).
void BM_AccessLineWrite(benchmark::State& state) {
  const std::string line(90, 'x');
  QuietStdout quiet;
  for (auto _ : state) write_stdout(line);
}

BENCHMARK(BM_DispatchIndexBare);
BENCHMARK(BM_DispatchIndexWithLoggerAndRecovery);
BENCHMARK(BM_AccessLineFormat);
BENCHMARK(BM_AccessLineWrite);

}  // namespace
