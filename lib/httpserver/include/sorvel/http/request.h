// The parsed HTTP request handed to the handler. Every view points into
// storage owned by the connection and stays valid until the handler returns.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "sorvel/http/headers.h"

namespace sorvel::http {

struct Request {
  std::string_view method;     // as received, letter case kept
  std::string_view target;     // the request target as received
  std::string_view path;       // percent-decoded path ("" only for an absolute-form target without path)
  std::string_view raw_path;   // the path as written when it differs from the standard encoding of path, else ""
  std::string_view raw_query;  // after the first "?", not decoded
  bool has_query = false;      // the target held a "?" (also a bare one)
  std::string_view scheme;     // absolute-form targets only
  std::string_view url_host;   // absolute-form targets only
  std::string_view proto;      // version text as received, e.g. "HTTP/1.1"
  int major = 1;
  int minor = 1;
  // HTTP/1.1 rules apply: version 1.1 or later (the "PRI" preface's 2.0 included).
  bool at_least_11() const { return major > 1 || (major == 1 && minor >= 1); }
  RequestHeaders header;                            // canonical names; no "Host", no "Transfer-Encoding"
  std::string_view host;                            // url_host, else the Host value, else ""
  std::vector<std::string_view> transfer_encoding;  // codings as received (for the request dump)
  int64_t content_length = 0;                       // -1 for a chunked body
  std::string_view peer_addr;                       // "1.2.3.4:5678" or "[::1]:5678"
  bool close = false;  // the connection closes after the answer: asked for, or framing not to be trusted
};

}  // namespace sorvel::http
