/*
 * Drives a chunked-body decoder with literal byte strings and compares the status, the decoded
 * data and the number of bytes used. A helper steps the decoder over a prefix of the input and
 * then over the whole, so one table of inputs can be replayed at every split point. A second test
 * calls the decoder more directly to check its bounds on line length, framing and data per step.
 */
#include "sorvel/http/chunked.h"

#include <gtest/gtest.h>

#include <string>

using namespace sorvel::http;

namespace {

struct Result {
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
    ChunkStep s = d.step(std::string_view(buf).substr(pos));
    pos += s.consumed;
    r.data.append(s.data);
    if (s.status != ChunkStatus::more) {
      r.status = s.status;
      break;
    }
    // With `more`, a step that uses nothing needs bytes beyond the buffer. The first time, the
    // whole input replaces the prefix, and pos stays right because the prefix is unchanged. The
    // second time the input is exhausted, and r.status keeps its default `more`.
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
  struct Row {
    const char* name;
    std::string input;
    ChunkStatus status;
    std::string data;
  };
  const Row rows[] = {
      {"two chunks", "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n", ChunkStatus::done, "abcde"},
      {"upper hex, extension, LF lines", "A;x=y\nabcdefghij\r\n0\n\r\n", ChunkStatus::done, "abcdefghij"},
      {"trailer", "1\r\nz\r\n0\r\nX-T: 1\r\n\r\n", ChunkStatus::done, "z"},
      {"trailing blanks on size", "1 \t\r\nz\r\n0\r\n\r\n", ChunkStatus::done, "z"},
      {"pipelined bytes stay", "0\r\n\r\nGET", ChunkStatus::done, ""},
      {"bad hex", "x\r\n", ChunkStatus::failed, ""},
      {"empty size", "\r\n", ChunkStatus::failed, ""},
      {"blank inside size", "1 ;x\r\nz\r\n", ChunkStatus::failed, ""},
      {"17 hex digits", "00000000000000001\r\n", ChunkStatus::failed, ""},
      {"data not followed by CRLF", "1\r\nzz\r\n", ChunkStatus::failed, "z"},
      {"trailer without colon", "0\r\nbad\r\n\r\n", ChunkStatus::failed, ""},
      {"incomplete", "5\r\nab", ChunkStatus::more, "ab"},
  };
  for (const Row& r : rows) {
    for (size_t at = 0; at <= r.input.size(); ++at) {
      Result got = decode(r.input, at);
      ASSERT_EQ(got.status, r.status) << r.name << " split at " << at;
      ASSERT_EQ(got.data, r.data) << r.name << " split at " << at;
    }
  }
  // The input has 8 bytes, so a split at 9 hands over all of it. Consumption must stop after the 5
  // bytes of the last chunk and leave GET.
  EXPECT_EQ(decode("0\r\n\r\nGET", 9).consumed, 5u);
}

TEST(Chunked, LimitsFramingAndLines) {
  // A size line longer than the line limit.
  EXPECT_EQ(decode(std::string(ChunkedDecoder::kMaxLine + 10, '0'), 0).status, ChunkStatus::failed);
  // Many empty extensions: framing without data.
  std::string noisy;
  // Each round spends 67 bytes to carry one byte of data, so 400 rounds make 26800 bytes of input
  // for 400 of data.
  for (int i = 0; i < 400; ++i) noisy += "1;" + std::string(60, 'e') + "\r\nz\r\n";
  EXPECT_EQ(decode(noisy, 0).status, ChunkStatus::failed);
  // The data taken in one step stops at max_data.
  ChunkedDecoder d;
  std::string in = "8\r\nabcdefgh\r\n0\r\n\r\n";
  ChunkStep s = d.step(in);
  EXPECT_EQ(s.consumed, 3u);
  // The first step used only the size line, 3 bytes, so this one starts at the data and may take 5
  // of its 8 bytes.
  s = d.step(std::string_view(in).substr(3), 5);
  EXPECT_EQ(s.data, "abcde");
}
