// A file answer with a Range header of many pieces: parsing the header
// against the size, laying out the multipart body and writing it from the
// file into a response that reads file bytes but sends nothing.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "sorvel/fileserver/content.h"
#include "sorvel/http/headers.h"

namespace {

using namespace sorvel;

class CountingResponse final : public http::Response {
 public:
  http::HeaderSet& header() override { return headers_; }
  void write_header(int code) override { status = code; }
  http::WriteResult write(std::string_view bytes) override {
    bytes_ += bytes.size();
    return {bytes.size(), {}};
  }
  // Reads the bytes, as the answer's envelope does before it sends them.
  http::WriteResult write_file(int fd, int64_t offset, int64_t len) override {
    size_t done = 0;
    while (len > 0) {
      ssize_t n = ::pread(fd, scratch_, static_cast<size_t>(std::min<int64_t>(len, sizeof scratch_)), offset);
      if (n <= 0) return {done, Error("short read")};
      done += static_cast<size_t>(n);
      offset += n;
      len -= n;
    }
    bytes_ += done;
    return {done, {}};
  }
  void reset() {
    headers_.clear();
    status = 0;
    bytes_ = 0;
  }
  int status = 0;
  size_t bytes() const { return bytes_; }

 private:
  http::HeaderSet headers_;
  size_t bytes_ = 0;
  char scratch_[16 * 1024];
};

// pieces single bytes, every other byte of a file twice as long.
void BM_MultipartRanges(benchmark::State& state) {
  const int64_t pieces = state.range(0);
  char path[] = "/tmp/sorvel-range-bench.XXXXXX";
  int fd = ::mkstemp(path);
  ::unlink(path);
  std::string data(static_cast<size_t>(2 * pieces), 'x');
  if (fd < 0 || ::write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size())) {
    state.SkipWithError("cannot write the file");
    return;
  }
  std::string range = "bytes=";
  for (int64_t i = 0; i < pieces; ++i) range += std::to_string(2 * i) + "-" + std::to_string(2 * i) + ",";
  http::RequestHeaders header;
  header.fields() = {{"Range", range}};
  fileserver::FileRequest req{"GET", "/data.bin", "", &header};
  fileserver::File file(fd);
  CountingResponse resp;
  for (auto _ : state) {
    resp.reset();
    fileserver::serve_content(resp, req, "data.bin", static_cast<int64_t>(data.size()), fileserver::ModTime{}, file);
    benchmark::DoNotOptimize(resp.bytes());
  }
  if (resp.status != 206) state.SkipWithError("not a multipart answer");
  state.counters["body_bytes"] = static_cast<double>(resp.bytes());
}
BENCHMARK(BM_MultipartRanges)->Arg(1000)->Arg(60000)->Unit(benchmark::kMillisecond);

}  // namespace
