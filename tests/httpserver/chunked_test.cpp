/*
 * Runs ChunkedDecoder over a table of chunked bodies and compares status, decoded data and
 * stopping point. The helper decode() plays the connection: it gives the decoder a first piece,
 * steps until nothing more is consumed, then swaps in the full input and goes on from the same
 * position. The table test tries each body at all split points, so the outcome must not depend on
 * where the bytes were cut. A second test covers the limits on framing and on the data taken per
 * step.
 */
#include "sorvel/http/chunked.h"

#include <gtest/gtest.h>

#include <string>

#include "server_limits.h"

using namespace sorvel::http;

namespace {

struct Result {
  // Stays at more when the input runs out before the decoder reaches done or failed.
  ChunkStatus status = ChunkStatus::more;
  std::string data;
  size_t consumed = 0;
};

// Decodes input that arrives in two pieces split at `at`.
Result decode(const std::string& input, size_t at) {
  ChunkedDecoder d;
  Result r;
  std::string buf = input.substr(0, at);
  size_t pos = 0;
  bool all = false;
  for (;;) {
    // The decoder keeps its state between steps but not the bytes, so the view starts at the first
    // byte not yet consumed. pos stays valid when buf becomes the full input, because the first
    // piece is a prefix of it.
    ChunkStep s = d.step(std::string_view(buf).substr(pos));
    pos += s.consumed;
    r.data.append(s.data);
    if (s.status != ChunkStatus::more) {
      r.status = s.status;
      break;
    }
    // A step that consumes nothing is stuck on what it has: the first time the rest arrives, the
    // second time the input is at its end.
    if (s.consumed == 0) {
      if (all) break;
      buf = input;
      all = true;
    }
  }
  r.consumed = pos;
  return r;
}

}  // namespace

TEST(Chunked, DecodesAtEverySplit) {
  constexpr size_t ok = std::string::npos;
  struct Row {
    const char* name;
    std::string input;
    ChunkStatus status;
    std::string data;
    size_t bad = ok;  // failed: the first byte that cannot belong to the body
  };
  const ChunkStatus done = ChunkStatus::done, more = ChunkStatus::more, failed = ChunkStatus::failed;
  // Failed rows list the data delivered before the refusal. For 8000000000000000 the first fifteen
  // digits make 2^59, and the sixteenth would make 2^63, so bad is 15; 7fffffffffffffff is 2^63-1
  // and passes.
  const Row rows[] = {
      {"two chunks", "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n", done, "abcde"},
      {"upper hex, extension", "A;x=y\r\nabcdefghij\r\n0\r\n\r\n", done, "abcdefghij"},
      {"extensions with blanks", "5 ; a = b ;c\t=\t\"q\\\"t\" ;d\r\nhello\r\n0\r\n\r\n", done, "hello"},
      {"blank before ;", "1 ;x\r\nz\r\n0\r\n\r\n", done, "z"},
      {"obs-text in a quoted value", "1;a=\"\x80\\\xff\"\r\nz\r\n0\r\n\r\n", done, "z"},
      {"leading zeros past 16 digits", "00000000000000000005\r\nhello\r\n0\r\n\r\n", done, "hello"},
      {"last chunk with zeros and extension", "000;x=1\r\n\r\n", done, ""},
      {"largest size", "7fffffffffffffff\r\nab", more, "ab"},
      {"trailers", "1\r\nz\r\n0\r\nX-T: 1\r\nY:\r\nZ:\ta b\t\r\n\r\n", done, "z"},
      {"pipelined bytes stay", "0\r\n\r\nGET", done, ""},
      {"incomplete", "5\r\nab", more, "ab"},
      {"open size line", "5;a=\"x", more, ""},
      // Sizes.
      {"bad hex", "x\r\n", failed, "", 0},
      {"empty size", "\r\n", failed, "", 0},
      {"hex prefix", "0x5\r\n", failed, "", 1},
      {"blank inside size", "1 2\r\n", failed, "", 2},
      {"size past 63 bits", "8000000000000000\r\n", failed, "", 15},
      // Line ends.
      {"blank before CRLF", "5 \r\nhello\r\n", failed, "", 2},
      {"tab before CRLF", "5\t\r\nhello\r\n", failed, "", 2},
      {"bare LF after size", "5\nhello\r\n", failed, "", 1},
      {"CR CR LF", "5\r\r\nhello\r\n", failed, "", 2},
      {"bare LF after last chunk", "0\n\r\n", failed, "", 1},
      {"data not followed by CRLF", "1\r\nzz\r\n", failed, "z", 4},
      {"bare LF after data", "1\r\nz\n0\r\n\r\n", failed, "z", 4},
      {"CR CR after data", "1\r\nz\r\r\n", failed, "z", 5},
      {"bare LF at the end", "0\r\n\n", failed, "", 3},
      {"bare LF after a trailer", "0\r\nX: 1\n\r\n", failed, "", 7},
      // Extensions.
      {"; without name", "5;\r\nhello\r\n", failed, "", 2},
      {"control byte in name", "5;a\x01\r\nhello\r\n", failed, "", 3},
      {"blank after name", "5;a \r\nhello\r\n", failed, "", 4},
      {"two names", "5;a b\r\n", failed, "", 4},
      {"empty name", "5;=b\r\n", failed, "", 2},
      {"empty value", "5;a=\r\n", failed, "", 4},
      {"blank in token value", "5;a=b c\r\n", failed, "", 6},
      {"CR in quoted value", "5;a=\"x\r\n", failed, "", 6},
      {"bytes after quote", "5;a=\"x\"y\r\n", failed, "", 7},
      {"escaped control byte", "5;a=\"\\\x01\"\r\n", failed, "", 6},
      // Trailers.
      {"trailer without colon", "0\r\nbad\r\n\r\n", failed, "", 6},
      {"trailer name with blank and slash", "0\r\nX T/: 1\r\n\r\n", failed, "", 4},
      {"trailer with blank before colon", "0\r\nX : 1\r\n\r\n", failed, "", 4},
      {"trailer starting with blank", "0\r\n X: 1\r\n\r\n", failed, "", 3},
      {"trailer with empty name", "0\r\n: 1\r\n\r\n", failed, "", 3},
      {"control byte in trailer value", "0\r\nX: a\x01\r\n\r\n", failed, "", 7},
      {"DEL in trailer value", "0\r\nX: \x7f\r\n\r\n", failed, "", 6},
  };
  for (const Row& r : rows) {
    // Split 0 starts with an empty piece; split size() delivers everything at once.
    for (size_t at = 0; at <= r.input.size(); ++at) {
      Result got = decode(r.input, at);
      ASSERT_EQ(got.status, r.status) << r.name << " split at " << at;
      ASSERT_EQ(got.data, r.data) << r.name << " split at " << at;
    }
    if (r.bad == ok) continue;
    // Refused at that byte, with no need of a line end; not before it.
    EXPECT_EQ(decode(r.input.substr(0, r.bad), r.bad).status, ChunkStatus::more) << r.name;
    // The input now ends with the bad byte itself, and consumed must stop just before it.
    Result cut = decode(r.input.substr(0, r.bad + 1), r.bad + 1);
    EXPECT_EQ(cut.status, ChunkStatus::failed) << r.name;
    EXPECT_EQ(cut.consumed, r.bad) << r.name;
  }
  // The body is five bytes long, so GET stays unconsumed for the next request. The split of 9
  // exceeds the eight bytes of input, and substr clamps it.
  EXPECT_EQ(decode("0\r\n\r\nGET", 9).consumed, 5u);
}

TEST(Chunked, LimitsFramingAndLines) {
  // A size line longer than the line limit.
  EXPECT_EQ(decode(std::string(detail::kChunkLineLimit + 10, '0'), 0).status, ChunkStatus::failed);
  // Many empty extensions: framing without data.
  std::string noisy;
  // A chunk here takes 67 bytes to carry one byte of data, so 400 of them are 26800 bytes for 400
  // of data.
  for (int i = 0; i < 400; ++i) noisy += "1;" + std::string(60, 'e') + "\r\nz\r\n";
  EXPECT_EQ(decode(noisy, 0).status, ChunkStatus::failed);
  // The data taken in one step stops at max_data.
  ChunkedDecoder d;
  std::string in = "8\r\nabcdefgh\r\n0\r\n\r\n";
  // The first step takes just the size line, 8 and CRLF, and leaves the data to the next call.
  ChunkStep s = d.step(in);
  EXPECT_EQ(s.consumed, 3u);
  // With max_data 5, five of the eight bytes in the chunk come back although all of them are in
  // the buffer.
  s = d.step(std::string_view(in).substr(3), 5);
  EXPECT_EQ(s.data, "abcde");
}
