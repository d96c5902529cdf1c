#include "sorvel/router/access_log.h"

#include <termios.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "sorvel/base/console.h"
#include "sorvel/base/local_second.h"
#include "sorvel/base/quote.h"
#include "sorvel/base/utf8.h"
#include "sorvel/router/client_ip.h"
#include "sorvel/router/latency.h"
#include "sorvel/router/router.h"

namespace sorvel::router {

namespace {

constexpr std::string_view kReset = "\x1b[0m";

struct MethodColour {
  std::string_view method;
  std::string_view colour;
};
constexpr MethodColour kMethodColours[] = {
    {"GET", "\x1b[97;44m"},   {"POST", "\x1b[97;46m"}, {"PUT", "\x1b[90;43m"},     {"DELETE", "\x1b[97;41m"},
    {"PATCH", "\x1b[97;42m"}, {"HEAD", "\x1b[97;45m"}, {"OPTIONS", "\x1b[90;47m"},
};

// Codes under 100 fall through to the same colour as 500 and up.
std::string_view status_colour(int code) {
  if (code >= 100 && code < 200) return "\x1b[90;47m";
  if (code >= 200 && code < 300) return "\x1b[97;42m";
  if (code >= 300 && code < 400) return "\x1b[90;47m";
  if (code >= 400 && code < 500) return "\x1b[90;43m";
  return "\x1b[97;41m";
}

// A method outside the table gets the reset sequence, so its column prints plain.
std::string_view method_colour(std::string_view method) {
  for (const MethodColour& m : kMethodColours)
    if (m.method == method) return m.colour;
  return kReset;
}

// Writes in place at a cursor into room that the caller made sure of: no
// check per piece, and the cursor stays in a register.
struct Cursor {
  char* at;
  void append(std::string_view s) {
    if (!s.empty()) std::memcpy(at, s.data(), s.size());  // an empty view may have no data
    at += s.size();
  }
  void push_back(char c) { *at++ = c; }
  void fill(size_t n, char c) {
    std::memset(at, c, n);
    at += n;
  }
};

template <class Out>
void append_padded_left(Out& out, std::string_view s, size_t width) {
  out.fill(padding_to(s, width), ' ');
  out.append(s);
}

template <class Out>
void append_padded_right(Out& out, std::string_view s, size_t width) {
  out.append(s);
  out.fill(padding_to(s, width), ' ');
}

// The status in decimal, right-aligned in 3.
template <class Out>
void append_status(Out& out, int code) {
  char digits[12];
  size_t n = 0;
  unsigned u = code < 0 ? 0u - static_cast<unsigned>(code) : static_cast<unsigned>(code);
  do {
    digits[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u > 0);
  if (code < 0) digits[n++] = '-';
  if (n < 3) out.fill(3 - n, ' ');
  while (n > 0) out.push_back(digits[--n]);
}

// The line up to the opening quote of the path.
template <class Out>
void append_line_head(Out& out, const AccessLineValues& v, std::string_view latency, bool colour) {
  out.append(kAccessTag);
  out.append(v.end);
  out.append(" |");
  if (colour) out.append(status_colour(v.status));
  out.push_back(' ');
  append_status(out, v.status);
  out.push_back(' ');
  if (colour) out.append(kReset);
  out.append("| ");
  append_padded_left(out, latency, 13);
  out.append(" | ");
  append_padded_left(out, v.client, 15);
  out.append(" |");
  if (colour) out.append(method_colour(v.method));
  out.push_back(' ');
  append_padded_right(out, v.method, 7);
  out.push_back(' ');
  if (colour) out.append(kReset);
  out.append(" \"");
}

}  // namespace

// tcgetattr() succeeds only on a terminal, so output sent to a file or pipe stays free of escape
// codes. A null term still leaves the decision to that check.
bool decide_colour(int fd, const char* term) {
  if (term != nullptr && std::string_view(term) == "dumb") return false;
  termios attrs;
  return ::tcgetattr(fd, &attrs) == 0;
}

void format_access_line(AccessLineBuffer& out, const AccessLineValues& v, bool colour) {
  LatencyText buf;
  const std::string_view latency = latency_text(v.latency, buf);
  // More than the head can take: the texts, their paddings, the status with
  // its sign, the colours and the separators.
  const size_t most = 160 + v.end.size() + latency.size() + v.client.size() + v.method.size();
  if (char* at = out.room(most)) {
    Cursor cursor{at};
    append_line_head(cursor, v, latency, colour);
    out.wrote(cursor.at);
  } else {
    append_line_head(out, v, latency, colour);
  }
  append_quoted_body(out, v.path);
  if (!v.raw_query.empty()) {
    out.push_back('?');
    append_quoted_body(out, v.raw_query);
  }
  out.append("\"\n");
  out.append(v.errors);
}

std::string access_line(const AccessLineValues& v, bool colour) {
  AccessLineBuffer out;
  format_access_line(out, v, colour);
  return std::string(out.view());
}

HandlerFunc make_access_logger() { return make_access_logger(decide_colour(1, std::getenv("TERM"))); }

HandlerFunc make_access_logger(bool colour) {
  return [colour](Context& c) {
    // The stamp is the end's wall time: the request's wall time (read here,
    // where the chain begins, unless something before read it already) and
    // the time the chain took, measured on the steady clock.
    const WallTime began = c.wall_time();
    auto start = std::chrono::steady_clock::now();
    const http::Request& req = c.request();
    std::string_view path = req.path;
    std::string_view raw_query = req.raw_query;

    c.next();

    auto end = std::chrono::steady_clock::now();
    const WallTime wall = began + std::chrono::duration_cast<WallTime::duration>(end - start);
    AccessLineValues v;
    v.latency = std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count();
    IpText ip;
    v.client = client_address(req, c.router().trusted_proxies(), ip);
    v.method = req.method;
    v.status = c.writer().status();
    std::string errors;
    if (!c.errors().empty()) errors = c.errors().by_type(ErrorEntry::kPrivate).text();
    v.errors = errors;
    v.path = path;
    v.raw_query = raw_query;
    v.end = local_second(wall).access_stamp();

    AccessLineBuffer line;
    format_access_line(line, v, colour);
    write_stdout(line.view());
  };
}

}  // namespace sorvel::router
