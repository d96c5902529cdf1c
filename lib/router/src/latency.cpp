/*
 * Turns nanosecond counts into short texts such as "1.5ms" or "1h2m3s". The text is built from the
 * end of the caller's buffer towards its front, so units are written before their numbers and the
 * returned view starts somewhere inside that buffer.
 */
#include "sorvel/router/latency.h"

namespace sorvel::router {

namespace {

constexpr uint64_t kMicro = 1000, kMilli = 1000 * kMicro, kSecond = 1000 * kMilli;
constexpr int64_t kMinute = 60 * static_cast<int64_t>(kSecond);

// Writes the prec fractional digits of v before position w, dropping
// trailing zeros and the point with them; returns the new w and v / 10^prec.
size_t put_fraction(char* buf, size_t w, uint64_t& v, int prec) {
  // Turns true at the first nonzero digit from the right. With v = 1500 and prec = 3 the two zeros
  // are dropped, ".5" is written and v becomes 1.
  bool print = false;
  for (int i = 0; i < prec; ++i) {
    char digit = static_cast<char>(v % 10);
    print = print || digit != 0;
    if (print) buf[--w] = static_cast<char>('0' + digit);
    v /= 10;
  }
  if (print) buf[--w] = '.';
  return w;
}

size_t put_int(char* buf, size_t w, uint64_t v) {
  // The loop below would write nothing for zero, and "1m0s" needs its digit.
  if (v == 0) {
    buf[--w] = '0';
    return w;
  }
  while (v > 0) {
    buf[--w] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  return w;
}

}  // namespace

std::string_view duration_text(int64_t nanos, LatencyText& out) {
  char* buf = out.data();
  size_t w = out.size();
  bool neg = nanos < 0;
  // Subtracting as unsigned gives the right magnitude even for the smallest int64_t.
  uint64_t u = neg ? 0 - static_cast<uint64_t>(nanos) : static_cast<uint64_t>(nanos);
  if (u < kSecond) {
    int prec = 0;
    buf[--w] = 's';
    if (u == 0) {
      buf[--w] = '0';
      return {buf + w, out.size() - w};
    }
    if (u < kMicro) {
      buf[--w] = 'n';
    } else if (u < kMilli) {
      prec = 3;
      // The two UTF-8 bytes go in last byte first, like everything else here.
      buf[--w] = '\xb5';  // U+00B5, the micro sign
      buf[--w] = '\xc2';
    } else {
      prec = 6;
      buf[--w] = 'm';
    }
    w = put_fraction(buf, w, u, prec);
    w = put_int(buf, w, u);
  } else {
    buf[--w] = 's';
    w = put_fraction(buf, w, u, 9);
    w = put_int(buf, w, u % 60);
    u /= 60;
    if (u > 0) {
      buf[--w] = 'm';
      w = put_int(buf, w, u % 60);
      u /= 60;
      if (u > 0) {
        buf[--w] = 'h';
        w = put_int(buf, w, u);
      }
    }
  }
  if (neg) buf[--w] = '-';
  return {buf + w, out.size() - w};
}

std::string_view latency_text(int64_t nanos, LatencyText& buf) {
  // Above one minute the fraction of a second is cut, not rounded: 61.9 s prints as "1m1s".
  // Exactly one minute needs no cut.
  if (nanos > kMinute) nanos -= nanos % static_cast<int64_t>(kSecond);
  return duration_text(nanos, buf);
}

}  // namespace sorvel::router
