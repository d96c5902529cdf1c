/*
 * Tests the reading of a request head in two stages: HeadParser turns bytes into a Request, then
 * interpret_head() applies the rules on version, Host, framing and closing. The helpers join both
 * into one Outcome, so a table row need not say which stage refuses a head. Buffers are fed again
 * from their first byte as they grow, and a last feed with the end-of-input flag settles heads
 * that are still incomplete. The tables run whole and split at all positions; the later tests look
 * at the request's parts and at CRLFs left after a POST.
 */
#include "sorvel/http/head_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sorvel/http/head_rules.h"

using namespace sorvel::http;

namespace {

// What reading a head came to: the parser's status, then the head rules'
// verdict on a complete head.
struct Outcome {
  HeadStatus status;
  HeadFault fault = HeadFault::none;
  BodyKind body = BodyKind::none;
};

// A parser failure keeps the parser's fault, and a head that is not done has nothing to interpret.
// A complete head that breaks a rule is reported as failed as well, with the rule's fault.
// interpret_head() also changes req, so checks on req after this see the final request.
Outcome outcome(HeadStatus st, const HeadParser& p, Request& req) {
  if (st == HeadStatus::failed) return Outcome{st, p.fault()};
  if (st != HeadStatus::done) return Outcome{st};
  HeadMeaning m = interpret_head(req);
  return Outcome{m.fault == HeadFault::none ? st : HeadStatus::failed, m.fault, m.body};
}

// Feeds the head whole; the request's views point into buf and into p.
Outcome parse_with(HeadParser& p, std::string& buf, Request& req, bool after_post = false) {
  clear_request(req);
  p.reset(after_post);
  HeadStatus st = p.feed(std::span<char>(buf.data(), buf.size()), false, req);
  // The second feed passes the same bytes again, now marked as the end of input. That turns an
  // unfinished head into a failure, and an empty one into closed.
  if (st == HeadStatus::need_more) st = p.feed(std::span<char>(buf.data(), buf.size()), true, req);
  return outcome(st, p, req);
}

// The parser ends with this function, and views in req may point into it. After the call use just
// plain values such as req.close; tests that read names, paths or fields keep their own parser and
// call parse_with().
Outcome parse(std::string& buf, Request& req, bool after_post = false) {
  HeadParser p;
  return parse_with(p, buf, req, after_post);
}

// Feeds the head in two pieces split at at, then at eof.
Outcome parse_split(const std::string& head, size_t at, bool after_post = false) {
  HeadParser p;
  Request req;
  p.reset(after_post);
  std::string buf = head;
  HeadStatus st = p.feed(std::span<char>(buf.data(), at), false, req);
  // The span starts at the beginning again and includes the first piece; the parser is not given
  // the new bytes alone. A head already refused in the first piece skips this step and keeps its
  // status.
  if (st == HeadStatus::need_more) st = p.feed(std::span<char>(buf.data(), buf.size()), false, req);
  if (st == HeadStatus::need_more) st = p.feed(std::span<char>(buf.data(), buf.size()), true, req);
  return outcome(st, p, req);
}

// A head, the reply it gets, and why: many faults share the 400 reply, so
// the fault pins that a head is refused for the right reason.
struct Case {
  const char* name;
  std::string head;
  HeadStatus status;
  HeadError error;
  HeadFault fault;
};

const HeadStatus ok = HeadStatus::done, bad = HeadStatus::failed;
const HeadError none = HeadError::none, e400 = HeadError::bad_request;
using F = HeadFault;

std::vector<Case> cases() {
  // Some rows break two rules at once to pin the order of the checks: transfer coding before
  // length, length before version, version before Host. An HTTP/3.0 request with the length "x"
  // therefore reports bad_length. 9223372036854775807 is the largest signed 64-bit number and
  // passes, one more is refused. HTTP/1.0 and CONNECT need no Host, and neither does the bare
  // preface, but a preface with other fields does.
  return {
      {"plain GET", "GET / HTTP/1.1\r\nHost: a\r\n\r\n", ok, none, F::none},
      {"LF only", "GET / HTTP/1.1\nHost: a\n\n", ok, none, F::none},
      {"HTTP/1.0 without Host", "GET / HTTP/1.0\r\n\r\n", ok, none, F::none},
      {"HTTP/1.5 served", "GET / HTTP/1.5\r\nHost: a\r\n\r\n", ok, none, F::none},
      {"preface", "PRI * HTTP/2.0\r\n\r\n", ok, none, F::none},
      {"preface with fields needs Host", "PRI * HTTP/2.0\r\nX: 1\r\n\r\n", bad, HeadError::missing_host,
       F::missing_host},
      {"CONNECT without Host", "CONNECT example.com:443 HTTP/1.1\r\n\r\n", ok, none, F::none},
      {"no version", "GET /\r\n\r\n", bad, e400, F::too_few_blanks},
      {"one blank only", "GET /x\r\nHost: a\r\n\r\n", bad, e400, F::too_few_blanks},
      {"empty method", " / HTTP/1.1\r\nHost: a\r\n\r\n", bad, e400, F::bad_method},
      {"method with slash", "G/T / HTTP/1.1\r\nHost: a\r\n\r\n", bad, e400, F::bad_method},
      {"version lower case", "GET / http/1.1\r\nHost: a\r\n\r\n", bad, e400, F::bad_version_syntax},
      {"version 10.0", "GET / HTTP/10.0\r\nHost: a\r\n\r\n", bad, e400, F::bad_version_syntax},
      {"blank in version", "GET / HTTP/1.1 x\r\nHost: a\r\n\r\n", bad, e400, F::bad_version_syntax},
      {"HTTP/2.0 GET", "GET / HTTP/2.0\r\nHost: a\r\n\r\n", bad, HeadError::bad_version, F::unsupported_version},
      {"HTTP/3.0", "GET / HTTP/3.0\r\nHost: a\r\n\r\n", bad, HeadError::bad_version, F::unsupported_version},
      {"HTTP/0.9", "GET / HTTP/0.9\r\nHost: a\r\n\r\n", bad, HeadError::bad_version, F::unsupported_version},
      {"relative target", "GET x HTTP/1.1\r\nHost: a\r\n\r\n", bad, e400, F::bad_target},
      {"bad escape", "GET /%zz HTTP/1.1\r\nHost: a\r\n\r\n", bad, e400, F::bad_target},
      {"cut escape", "GET /%4 HTTP/1.1\r\nHost: a\r\n\r\n", bad, e400, F::bad_target},
      {"control byte in target", std::string("GET /\x01 HTTP/1.1\r\nHost: a\r\n\r\n"), bad, e400, F::bad_target},
      {"host alone for GET", "GET example.com HTTP/1.1\r\nHost: a\r\n\r\n", bad, e400, F::bad_target},
      {"scheme starting with a digit", "GET 1a:443 HTTP/1.1\r\nHost: a\r\n\r\n", bad, e400, F::bad_target},
      {"colon first", "GET :443 HTTP/1.1\r\nHost: a\r\n\r\n", bad, e400, F::bad_target},
      {"missing Host", "GET / HTTP/1.1\r\n\r\n", bad, HeadError::missing_host, F::missing_host},
      {"Host with blank", "GET / HTTP/1.1\r\nHost: a b\r\n\r\n", bad, HeadError::malformed_host, F::malformed_host},
      {"empty Host passes", "GET / HTTP/1.1\r\nHost:\r\n\r\n", ok, none, F::none},
      {"two Hosts", "GET / HTTP/1.1\r\nHost: a\r\nHost: a\r\n\r\n", bad, e400, F::several_hosts},
      {"name with blank", "GET / HTTP/1.1\r\nHost: a\r\nBad Name: x\r\n\r\n", bad, HeadError::invalid_header_name,
       F::invalid_header_name},
      {"name with slash", "GET / HTTP/1.1\r\nHost: a\r\nBad/Name: x\r\n\r\n", bad, e400, F::bad_field_name},
      {"empty name", "GET / HTTP/1.1\r\nHost: a\r\n: x\r\n\r\n", bad, e400, F::bad_field_name},
      {"value with byte 1", std::string("GET / HTTP/1.1\r\nHost: a\r\nX: a\x01b\r\n\r\n"), bad, e400,
       F::bad_field_value},
      {"value with DEL", "GET / HTTP/1.1\r\nHost: a\r\nX: a\x7f\r\n\r\n", bad, e400, F::bad_field_value},
      {"value with CR", "GET / HTTP/1.1\r\nHost: a\r\nX: a\rb\r\n\r\n", bad, e400, F::bad_field_value},
      {"value with tab", "GET / HTTP/1.1\r\nHost: a\r\nX: a\tb\r\n\r\n", ok, none, F::none},
      {"continuation of blanks only", "GET / HTTP/1.1\r\nHost: a\r\nX: 1\r\n \t\r\n\r\n", ok, none, F::none},
      {"line without colon", "GET / HTTP/1.1\r\nHost: a\r\nNoColon\r\n\r\n", bad, e400, F::field_without_colon},
      {"first field starts with blank", "GET / HTTP/1.1\r\n Host: a\r\n\r\n", bad, e400, F::field_starts_with_blank},
      {"gzip on 1.1", "POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: gzip\r\n\r\n", bad, HeadError::unsupported_te,
       F::unsupported_transfer_coding},
      {"two chunked", "POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n",
       bad, HeadError::unsupported_te, F::unsupported_transfer_coding},
      {"gzip on 1.0 ignored", "POST / HTTP/1.0\r\nTransfer-Encoding: gzip\r\n\r\n", ok, none, F::none},
      {"same lengths", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\nContent-Length: 5\r\n\r\n", ok, none,
       F::none},
      {"different lengths", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n", bad, e400,
       F::conflicting_lengths},
      {"negative length", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: -1\r\n\r\n", bad, e400, F::bad_length},
      {"1e3 length", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 1e3\r\n\r\n", bad, e400, F::bad_length},
      {"empty length", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length:\r\n\r\n", bad, e400, F::bad_length},
      {"2^63 length", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 9223372036854775808\r\n\r\n", bad, e400,
       F::bad_length},
      {"2^63-1 length", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 9223372036854775807\r\n\r\n", ok, none, F::none},
      {"framing checked before version", "GET / HTTP/3.0\r\nContent-Length: x\r\n\r\n", bad, e400, F::bad_length},
      {"version checked before Host", "GET / HTTP/3.0\r\n\r\n", bad, HeadError::bad_version, F::unsupported_version},
      {"TE checked before length", "GET / HTTP/1.1\r\nTransfer-Encoding: x\r\nContent-Length: x\r\n\r\n", bad,
       HeadError::unsupported_te, F::unsupported_transfer_coding},
      {"empty line first", "\r\nGET / HTTP/1.1\r\nHost: a\r\n\r\n", bad, e400, F::too_few_blanks},
      {"cut after first byte", "G", bad, e400, F::cut_off},
      {"cut in fields", "GET / HTTP/1.1\r\nHost: a\r\n", bad, e400, F::cut_off},
  };
}

}  // namespace

TEST(HeadParser, OutcomesWholeAndAtEverySplit) {
  for (const Case& c : cases()) {
    Request req;
    // feed() takes a span of writable chars, so the parser gets a copy and the table entry stays
    // as it is for the splits below.
    std::string buf = c.head;
    Outcome o = parse(buf, req);
    EXPECT_EQ(o.status, c.status) << c.name;
    EXPECT_EQ(o.fault, c.fault) << c.name;
    // The reply depends on the fault alone, so checking it once per row is enough.
    EXPECT_EQ(head_error(o.fault), c.error) << c.name;
    // Position 0 feeds an empty first piece, and position size() the complete head without the
    // end-of-input flag.
    for (size_t at = 0; at <= c.head.size(); ++at) {
      Outcome s = parse_split(c.head, at);
      // The assertion ends the test at the first bad split instead of reporting one failure for
      // each position.
      ASSERT_EQ(s.status, c.status) << c.name << " split at " << at;
      ASSERT_EQ(s.fault, c.fault) << c.name << " split at " << at;
    }
  }
}

TEST(HeadParser, EveryProperPrefixNeedsMore) {
  // Holds places where a cut looks like an error: "/a%2" ends inside an escape, and a cut after
  // "X-A: 1\r\n" hides the continuation line. Without the end-of-input flag the parser has to wait
  // in all of them.
  std::string head = "POST /a%20b?x=1 HTTP/1.1\r\nHost: h\r\nX-A: 1\r\n  two\r\nContent-Length: 3\r\n\r\n";
  // Starts at 1, since empty input has a test of its own, and stops one byte short of the full
  // head.
  for (size_t n = 1; n < head.size(); ++n) {
    HeadParser p;
    Request req;
    p.reset(false);
    std::string buf = head.substr(0, n);
    EXPECT_EQ(p.feed(std::span<char>(buf.data(), buf.size()), false, req), HeadStatus::need_more) << n;
  }
}

TEST(HeadParser, EmptyInputAtEofIsAClose) {
  HeadParser p;
  Request req;
  p.reset(false);
  std::string buf;
  // A peer that leaves before sending a byte is no error, whereas the single byte "G" in the table
  // is a cut-off request.
  EXPECT_EQ(p.feed(std::span<char>(buf.data(), 0), true, req), HeadStatus::closed);
}

TEST(HeadParser, FieldsAndRequestParts) {
  Request req;
  std::string head =
      "get http://Ex.com:81/a%2Fb%7e?q=%20#f HTTP/1.0\r\n"
      "content-type:  text/x  \r\n"
      "X-Long: one\r\n"
      " two\r\n"
      "\tthree  \r\n"
      "Host: ignored.example\r\n"
      "Pragma: no-cache\r\n"
      "x-1a: v\r\n"
      "Content-Length: 7\r\n"
      "Content-Length:  7 \r\n"
      "Connection: keep-alive\r\n"
      "\r\n";
  // Declared here so that the views in req stay valid through all the checks below.
  HeadParser parser;
  ASSERT_EQ(parse_with(parser, head, req).status, HeadStatus::done);
  // Methods are case-sensitive and stay as sent.
  EXPECT_EQ(req.method, "get");
  EXPECT_EQ(req.target, "http://Ex.com:81/a%2Fb%7e?q=%20#f");
  EXPECT_EQ(req.scheme, "http");
  EXPECT_EQ(req.url_host, "Ex.com:81");
  // The host in an absolute target wins over the Host field, which named ignored.example.
  EXPECT_EQ(req.host, "Ex.com:81");
  // path has its escapes decoded, %2F to a slash and %7e to a tilde. raw_path keeps the difference
  // between an escaped slash and a real one.
  EXPECT_EQ(req.path, "/a/b~");
  EXPECT_EQ(req.raw_path, "/a%2Fb%7e");
  // The query is everything after the question mark, undecoded, and "#f" stays part of it.
  EXPECT_EQ(req.raw_query, "q=%20#f");
  EXPECT_TRUE(req.has_query);
  EXPECT_EQ(req.major, 1);
  EXPECT_EQ(req.minor, 0);
  EXPECT_EQ(req.content_length, 7);
  // HTTP/1.0 closes by default; the keep-alive field is what turns this off.
  EXPECT_FALSE(req.close);
  std::vector<std::pair<std::string, std::string>> got;
  for (const Field& f : req.header.fields()) got.emplace_back(f.name, f.value);
  std::vector<std::pair<std::string, std::string>> want = {
      {"Content-Type", "text/x"}, {"X-Long", "one two three"},  {"Pragma", "no-cache"},        {"X-1a", "v"},
      {"Content-Length", "7"},    {"Connection", "keep-alive"}, {"Cache-Control", "no-cache"},
  };
  EXPECT_EQ(got, want);
}

TEST(HeadParser, CloseRequested) {
  struct Row {
    const char* version;
    const char* fields;  // field lines after Host
    bool close;
  };
  // Connection values are compared as whole list items without regard to case, so "closed" does
  // not count. Close wins over keep-alive wherever it stands, and keep-alive counts in a second
  // field too.
  const Row rows[] = {
      {"HTTP/1.1", "", false},
      {"HTTP/1.1", "Connection: close\r\n", true},
      {"HTTP/1.1", "Connection: Keep-Alive, CLOSE\r\n", true},
      {"HTTP/1.1", "Connection: closed\r\n", false},
      {"HTTP/1.1", "Connection: keep-alive\r\nConnection: close\r\n", true},
      {"HTTP/1.0", "", true},
      {"HTTP/1.0", "Connection: keep-alive\r\n", false},
      {"HTTP/1.0", "Connection: keep-alive, close\r\n", true},
      {"HTTP/1.0", "Connection: close, keep-alive\r\n", true},
      {"HTTP/1.0", "Connection: keep-alive\r\nConnection: close\r\n", true},
      {"HTTP/1.0", "Connection: x\r\nConnection: keep-alive\r\n", false},
      {"HTTP/1.0", "Connection: Keep-Alive\r\n", false},
      // Framing that a peer on the way may read otherwise.
      {"HTTP/1.1", "Transfer-Encoding: chunked\r\n", false},
      {"HTTP/1.1", "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n", true},
      {"HTTP/1.1", "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n", true},
      {"HTTP/1.0", "Connection: keep-alive\r\nTransfer-Encoding: chunked\r\n", true},
      {"HTTP/1.0", "Connection: keep-alive\r\nTransfer-Encoding: gzip\r\nContent-Length: 5\r\n", true},
  };
  for (const Row& r : rows) {
    // The last CRLF is the empty line that ends the head, so each entry in fields has to bring its
    // own line end.
    std::string head = std::string("POST / ") + r.version + "\r\nHost: a\r\n" + r.fields + "\r\n";
    Request req;
    // The rows with doubtful framing are accepted as well; they differ just in that the connection
    // must not be reused.
    ASSERT_EQ(parse(head, req).status, HeadStatus::done) << head;
    EXPECT_EQ(req.close, r.close) << head;
  }
}

TEST(HeadParser, BodyFraming) {
  Request req;
  HeadParser p;
  std::string head = "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 9\r\nTransfer-Encoding: Chunked\r\n\r\n";
  p.reset(false);
  ASSERT_EQ(p.feed(std::span<char>(head.data(), head.size()), false, req), HeadStatus::done);
  EXPECT_EQ(interpret_head(req).body, BodyKind::chunked);
  // Chunked framing overrides the length of 9. The number is reset to -1 and both framing fields
  // leave the header, so a handler cannot act on a length that does not describe the body.
  EXPECT_EQ(req.content_length, -1);
  EXPECT_FALSE(req.header.has("Content-Length"));
  EXPECT_FALSE(req.header.has("Transfer-Encoding"));
  EXPECT_FALSE(req.header.has("Host"));

  std::string preface = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";
  // The request and the parser are used a second time, so both have to be cleared of the first
  // head.
  clear_request(req);
  p.reset(false);
  ASSERT_EQ(p.feed(std::span<char>(preface.data(), preface.size()), false, req), HeadStatus::done);
  // The request line takes 16 bytes with its CRLF, and the empty line two more. "SM" and what
  // follows are not part of the head and stay for whoever reads next.
  EXPECT_EQ(p.length(), 18u);
  EXPECT_EQ(interpret_head(req).body, BodyKind::none);
  EXPECT_EQ(req.content_length, -1);
  EXPECT_TRUE(req.close);
}

TEST(HeadParser, CrLfAfterPost) {
  struct Row {
    std::string bytes;
    bool after_post;
    HeadStatus status;
  };
  // After a POST up to two empty lines before the next request are skipped, also when ended by a
  // bare LF; a third is refused, as is the first when no POST came before. If nothing but such
  // line ends arrives before the end of input, it counts as a close and not as a request cut off.
  Row rows[] = {
      {"\r\nGET / HTTP/1.1\r\nHost: a\r\n\r\n", true, HeadStatus::done},
      {"\r\n\r\nGET / HTTP/1.1\r\nHost: a\r\n\r\n", true, HeadStatus::done},
      {"\r\n\r\n\r\nGET / HTTP/1.1\r\nHost: a\r\n\r\n", true, HeadStatus::failed},
      {"\nGET / HTTP/1.1\r\nHost: a\r\n\r\n", true, HeadStatus::done},
      {"\r\nGET / HTTP/1.1\r\nHost: a\r\n\r\n", false, HeadStatus::failed},
      {"\r\n\r\n", true, HeadStatus::closed},
  };
  for (const Row& r : rows) {
    Request req;
    std::string buf = r.bytes;
    EXPECT_EQ(parse(buf, req, r.after_post).status, r.status) << r.bytes;
  }
}
