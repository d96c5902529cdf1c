// IP address text forms, the trusted-proxy setting and the client-address walk.
#include "sorvel/router/trusted_proxies.h"

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "sorvel/http/head_parser.h"
#include "sorvel/router/client_ip.h"

namespace sorvel::router {
namespace {

// Tests address handling from the bottom up: IP text to IpAddr and back, membership in a
// TrustedProxies setting, splitting host from port, and the client address drawn from all of
// these. client() writes a request head, runs it through the head parser and passes the result to
// client_address() with a peer and a setting. If the peer is trusted, X-Forwarded-For is read from
// its right end past trusted addresses, with X-Real-IP and then the peer as fallbacks.
std::string roundtrip(std::string_view text) {
  std::optional<IpAddr> ip = parse_ip(text);
  if (!ip) return "-";
  IpText buf;
  return std::string(format_ip(*ip, buf));
}

// Output is lower case without leading zeros, and "::" replaces the first longest run of two or
// more zero groups. IPv4-mapped addresses print as IPv4, even from hex: 0102:0304 is 1.2.3.4. A
// dotted tail counts as two groups, so it needs six before it, or a "::". "1:2:3:4:5:6:7::8" fails
// because eight groups leave nothing for "::" to stand for.
TEST(IpAddr, ParseAndFormat) {
  struct Case {
    const char* in;
    const char* out;  // "-": not an address
  } cases[] = {
      {"127.0.0.1", "127.0.0.1"},
      {"0.0.0.0", "0.0.0.0"},
      {"255.255.255.255", "255.255.255.255"},
      {"256.0.0.1", "-"},
      {"01.2.3.4", "-"},
      {"1.2.3.04", "-"},
      {"1.2.3", "-"},
      {"1.2.3.4.5", "-"},
      {"1..2.3", "-"},
      {"1.2.3.4.", "-"},
      {".1.2.3", "-"},
      {"1.2.3.4 ", "-"},
      {"", "-"},
      {"junk", "-"},
      {"::", "::"},
      {"::1", "::1"},
      {"1::", "1::"},
      {"2001:DB8:0:0:0:0:0:1", "2001:db8::1"},
      {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},     // first longest run
      {"2001:0:0:1:0:0:0:1", "2001:0:0:1::1"},           // longer run wins
      {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"},  // a single zero group stays
      {"0:0:0:0:0:0:0:0", "::"},
      {"fe80::0001", "fe80::1"},
      {"::ffff:1.2.3.4", "1.2.3.4"},
      {"::ffff:0102:0304", "1.2.3.4"},
      {"::1.2.3.4", "::102:304"},
      {"1:2:3:4:5:6:1.2.3.4", "1:2:3:4:5:6:102:304"},
      {"1:2:3:4:5:1.2.3.4", "-"},
      {"::ffff:01.2.3.4", "-"},
      {"fe80::1%eth0", "-"},
      {"fe80::1%", "-"},
      {"1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7:8"},
      {"1:2:3:4:5:6:7:8:9", "-"},
      {"1:2:3:4:5:6:7::8", "-"},
      {"1::2::3", "-"},
      {":1", "-"},
      {"1:", "-"},
      {"12345::", "-"},
      {"[::1]", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(roundtrip(c.in), c.out);
  }
}

// The parse result is dereferenced unchecked, so ip must be a valid address.
bool trusts(const TrustedProxies& t, const char* ip) { return t.contains(*parse_ip(ip)); }

TEST(TrustedProxies, RangesAndSingleAddresses) {
  TrustedProxies t;
  EXPECT_TRUE(t.empty());
  EXPECT_FALSE(t.trusts_all());
  EXPECT_FALSE(trusts(t, "127.0.0.1"));
  ASSERT_FALSE(t.set({"10.0.0.0/8", "192.168.1.7", "2001:db8::/32", "::1"}));
  EXPECT_TRUE(trusts(t, "10.0.0.5"));
  EXPECT_TRUE(trusts(t, "10.255.255.255"));
  EXPECT_TRUE(trusts(t, "::ffff:10.1.2.3"));  // IPv4-mapped counts as IPv4
  EXPECT_FALSE(trusts(t, "11.0.0.1"));
  EXPECT_TRUE(trusts(t, "192.168.1.7"));
  EXPECT_FALSE(trusts(t, "192.168.1.8"));
  EXPECT_TRUE(trusts(t, "2001:db8:ffff::1"));
  EXPECT_FALSE(trusts(t, "2001:db9::1"));
  EXPECT_TRUE(trusts(t, "::1"));
  EXPECT_FALSE(trusts(t, "::2"));
  EXPECT_FALSE(t.trusts_all());
  // Host bits of the range are ignored.
  ASSERT_FALSE(t.set({"10.1.2.3/8"}));
  EXPECT_TRUE(trusts(t, "10.9.9.9"));
}

TEST(TrustedProxies, BadEntriesKeepTheSetting) {
  TrustedProxies t;
  ASSERT_FALSE(t.set({"10.0.0.0/8"}));
  for (const char* bad : {"10.0.0.0/33", "::/129", "junk", "10.0.0.0/", "10.0.0.0/x", "fe80::1%eth0", "010.0.0.1"}) {
    SCOPED_TRACE(bad);
    Error err = t.set({"127.0.0.1", bad});
    EXPECT_TRUE(err);
    EXPECT_TRUE(trusts(t, "10.0.0.5"));
    EXPECT_FALSE(trusts(t, "127.0.0.1"));
  }
}

TEST(TrustedProxies, TrustsAll) {
  struct Case {
    const char* entry;
    bool all;
  } cases[] = {
      {"0.0.0.0/0", true}, {"::/0", true},       {"0.0.0.0", true}, {"::", true},
      {"0.0.0.0/8", true}, {"1.0.0.0/8", false}, {"::1", false},    {"::ffff:0.0.0.0/96", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    TrustedProxies t;
    ASSERT_FALSE(t.set({c.entry}));
    EXPECT_EQ(t.trusts_all(), c.all);
  }
  // A range of all IPv6 addresses does not hold IPv4 ones.
  TrustedProxies v6;
  ASSERT_FALSE(v6.set({"::/0"}));
  EXPECT_FALSE(trusts(v6, "1.2.3.4"));
}

// The port is required but may be empty, as in "host:". An IPv6 host needs brackets, since in
// "::1:80" the port cannot be told apart. The host is not checked as an address here, so a zone
// such as %eth0 is kept.
TEST(ClientIp, SplitHostPort) {
  struct Case {
    const char* in;
    const char* host;  // nullptr: fails
  } cases[] = {
      {"1.2.3.4:80", "1.2.3.4"},
      {"[::1]:80", "::1"},
      {"[fe80::1%eth0]:80", "fe80::1%eth0"},
      {":80", ""},
      {"host:", "host"},
      {"1.2.3.4", nullptr},
      {"::1:80", nullptr},
      {"[::1]", nullptr},
      {"[::1]x:80", nullptr},
      {"[::1:80", nullptr},
      {"a[b:80", nullptr},
      {"a]b:80", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    auto hp = split_host_port(c.in);
    if (c.host == nullptr) {
      EXPECT_FALSE(hp.has_value());
    } else {
      ASSERT_TRUE(hp.has_value());
      EXPECT_EQ(hp->host, c.host);
    }
  }
}

TEST(ClientIp, TrimSpace) {
  EXPECT_EQ(trim_space(" \t1.2.3.4\r\n"), "1.2.3.4");
  // Unicode spaces go too: these bytes are a no-break space and an ideographic space in UTF-8. The
  // next check keeps \xff, which is not valid UTF-8, and removes only the blank.
  EXPECT_EQ(trim_space("\xc2\xa0x\xe3\x80\x80"), "x");
  EXPECT_EQ(trim_space("\xff "), "\xff");
  EXPECT_EQ(trim_space("   "), "");
}

// nullptr leaves the field out, while "" sends it with an empty value. Cases fill the members by
// position, X-Forwarded-For first.
struct Headers {
  const char* xff = nullptr;
  const char* real = nullptr;
};

// The client address of a request read from its head by the real head
// parser, the forwarding fields written under the given names.
std::string client(const char* peer, const TrustedProxies& t, Headers h = {}, const char* xff_name = "X-Forwarded-For",
                   const char* real_name = "X-Real-IP") {
  std::string head = "GET / HTTP/1.1\r\nHost: a\r\n";
  if (h.xff) head += std::string(xff_name) + ": " + h.xff + "\r\n";
  if (h.real) head += std::string(real_name) + ": " + h.real + "\r\n";
  head += "\r\n";
  http::HeadParser parser;
  http::Request req;
  parser.reset(false);
  // No case expects "<refused>", so a head the parser does not accept shows up as a mismatch.
  if (parser.feed(std::span<char>(head.data(), head.size()), true, req) != http::HeadStatus::done) return "<refused>";
  // The peer belongs to the connection and not to the head, so it is filled in by hand.
  req.peer_addr = peer;
  IpText buf;
  return std::string(client_address(req, t, buf));
}

TEST(ClientIp, PeerInStandardForm) {
  TrustedProxies none;
  struct Case {
    const char* peer;
    const char* out;
  } cases[] = {
      {"127.0.0.1:5000", "127.0.0.1"},
      {"[::1]:5000", "::1"},
      {"[::ffff:127.0.0.1]:5000", "127.0.0.1"},
      {"[2001:DB8:0::1]:5000", "2001:db8::1"},
      {"[fe80::1%eth0]:5000", ""},
      {" 127.0.0.1:5000 ", "127.0.0.1"},
      {"localhost:5000", ""},
      {"127.0.0.1", ""},
      {"", ""},
      // In a row on one thread, as a worker serves them: each thread keeps
      // the last peer host it read, and no order of peers may change an address.
      {"127.0.0.1:5000", "127.0.0.1"},
      {"127.0.0.1:5001", "127.0.0.1"},
      {"127.0.0.10:5001", "127.0.0.10"},
      {"127.0.0.1:", "127.0.0.1"},
      {"127.0.0.1:80x", "127.0.0.1"},
      {"127.0.0.1:5:6", ""},
      {"127.0.0.1:7", "127.0.0.1"},
      {"[::1]:80", "::1"},
      {"[::1]:81", "::1"},
      {"::1:80", ""},
      {"localhost:1", ""},
      {"localhost:2", ""},
      {"127.0.0.1:8", "127.0.0.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.peer);
    // Both headers are sent each time and must have no effect with an empty setting. A peer that
    // is not an address gives "", not a value from the headers.
    EXPECT_EQ(client(c.peer, none, {"203.0.113.7", "198.51.100.1"}), c.out);
  }
}

TEST(ClientIp, ForwardingHeadersFromTrustedPeer) {
  TrustedProxies t;
  ASSERT_FALSE(t.set({"10.0.0.0/8"}));
  struct Case {
    Headers h;
    const char* out;
  } cases[] = {
      {{"203.0.113.7, 10.0.0.9"}, "203.0.113.7"},
      {{"1.2.3.4, junk"}, "10.0.0.5"},
      {{"1.2.3.4, junk", "198.51.100.1"}, "198.51.100.1"},
      {{"10.0.0.7, 10.0.0.8"}, "10.0.0.7"},
      {{"203.0.113.7,"}, "10.0.0.5"},
      {{",203.0.113.7"}, "203.0.113.7"},
      {{",10.0.0.7"}, "10.0.0.5"},
      {{"  203.0.113.7  ,10.0.0.9 "}, "203.0.113.7"},
      {{"1.1.1.1, 2.2.2.2, 10.0.0.9"}, "2.2.2.2"},
      {{"2001:DB8::1"}, "2001:DB8::1"},  // written as the header has it
      {{""}, "10.0.0.5"},
      {{"", "198.51.100.1"}, "198.51.100.1"},
      {{nullptr, " 198.51.100.1 "}, "198.51.100.1"},
      {{nullptr, "junk"}, "10.0.0.5"},
  };
  for (const Case& c : cases) {
    // A null pointer must not be added to a std::string, hence the "(none)".
    SCOPED_TRACE(std::string(c.h.xff ? c.h.xff : "(none)") + " / " + (c.h.real ? c.h.real : "(none)"));
    EXPECT_EQ(client("10.0.0.5:1234", t, c.h), c.out);
  }
  // A peer outside every range: the headers are not read.
  EXPECT_EQ(client("192.0.2.1:1234", t, {"203.0.113.7"}), "192.0.2.1");
}

// Field names are matched whatever letter case the client sends them in.
TEST(ClientIp, ForwardingHeadersInAnyLetterCase) {
  TrustedProxies t;
  ASSERT_FALSE(t.set({"10.0.0.0/8"}));
  for (const char* name : {"X-Real-IP", "X-Real-Ip", "x-real-ip", "X-REAL-IP"}) {
    SCOPED_TRACE(name);
    // X-Forwarded-For is left out so that X-Real-IP decides. A name that was not recognized would
    // give the peer, 10.0.0.5.
    EXPECT_EQ(client("10.0.0.5:1234", t, {nullptr, "198.51.100.1"}, "X-Forwarded-For", name), "198.51.100.1");
  }
  for (const char* name : {"X-Forwarded-For", "x-forwarded-for", "X-FORWARDED-FOR"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(client("10.0.0.5:1234", t, {"203.0.113.7"}, name), "203.0.113.7");
  }
}

}  // namespace
}  // namespace sorvel::router
