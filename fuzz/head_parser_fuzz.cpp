// The request-head parser and the head rules on arbitrary bytes, fed whole
// and in two pieces.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sorvel/http/head_parser.h"
#include "sorvel/http/head_rules.h"

using namespace sorvel::http;

namespace {

// An empty view passes wherever it points; a non-empty one must lie wholly in buf or equal one of
// three fixed texts, compared by content because those live outside the buffer.
bool inside(std::string_view v, const std::string& buf) {
  if (v.empty()) return true;
  const char* b = buf.data();
  return (v.data() >= b && v.data() + v.size() <= b + buf.size()) || v == "no-cache" || v == "Cache-Control" ||
         v == "http";
}

void check(const Request& req, const std::string& buf) {
  for (std::string_view v : {req.method, req.target, req.proto, req.raw_path, req.raw_query})
    if (!inside(v, buf)) std::abort();
  for (const Field& f : req.header.fields())
    if (!inside(f.name, buf) || !inside(f.value, buf)) std::abort();
}

// The parser's status, and the fault that refused the head (the parser's or
// the head rules').
struct Outcome {
  HeadStatus status;
  HeadFault fault;
};

Outcome run(const std::string& input, size_t split, bool after_post, Request& req, std::string& buf, HeadParser& p) {
  buf = input;
  clear_request(req);
  p.reset(after_post);
  HeadStatus st = p.feed(std::span<char>(buf.data(), split), false, req);
  if (st == HeadStatus::need_more) st = p.feed(std::span<char>(buf.data(), buf.size()), false, req);
  if (st == HeadStatus::need_more) st = p.feed(std::span<char>(buf.data(), buf.size()), true, req);
  if (st == HeadStatus::need_more) std::abort();  // nothing more can come at eof
  if (st != HeadStatus::done) return Outcome{st, p.fault()};
  if (p.length() > buf.size()) std::abort();
  HeadMeaning m = interpret_head(req);
  check(req, buf);
  return Outcome{st, m.fault};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  size_t split = input.empty() ? 0 : data[0] % (input.size() + 1);
  bool after_post = data[0] & 0x80;
  Request a, b;
  std::string ba, bb;
  HeadParser pa, pb;
  Outcome whole = run(input, input.size(), after_post, a, ba, pa);
  Outcome parts = run(input, split, after_post, b, bb, pb);
  // Where the bytes are cut must not change the outcome.
  if (whole.status != parts.status || whole.fault != parts.fault) std::abort();
  return 0;
}
