/*
 * Renders a request head as text for the failure report. request_dump() writes the request line,
 * Host and Transfer-Encoding from the request's own members, then the remaining fields sorted by
 * name. The finished text passes through mask_lines(), which relies on each field taking exactly
 * one line.
 */
#include "sorvel/router/request_dump.h"

#include <algorithm>
#include <array>
#include <vector>

#include "sorvel/base/text.h"

namespace sorvel::router {

namespace {

// The first two are printed from members of the request, so listing them here avoids a second
// line; Trailer is left out altogether.
constexpr std::array<std::string_view, 3> kNotListed = {"Host", "Transfer-Encoding", "Trailer"};
// Lines whose values must not reach the log in the clear.
constexpr std::array<std::string_view, 3> kMasked = {"Authorization", "Proxy-Authorization", "Cookie"};

std::string_view trim_blanks(std::string_view s) { return trim(s, kBlanks); }

// CR and LF each become a space, so "a\r\nb" turns into "a  b". Otherwise a value could start a
// new line, and mask_lines() would read its second half as a separate field.
void append_value(std::string& out, std::string_view v) {
  std::string cleaned(v);
  std::replace(cleaned.begin(), cleaned.end(), '\r', ' ');
  std::replace(cleaned.begin(), cleaned.end(), '\n', ' ');
  out.append(trim_blanks(cleaned));
}

// Replaces each line whose text before its first ":" is a masked name.
std::string mask_lines(const std::string& dump) {
  // Names are compared byte for byte, so the entries of kMasked must match the spelling in the
  // dump. "Cookie: a=1" comes out as "Cookie: *".
  std::string out;
  out.reserve(dump.size());
  size_t pos = 0;
  while (true) {
    size_t end = dump.find("\r\n", pos);
    std::string_view line =
        std::string_view(dump).substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    // Without a colon, find() returns npos and the whole line is taken as the name.
    std::string_view name = line.substr(0, line.find(':'));
    if (std::find(kMasked.begin(), kMasked.end(), name) != kMasked.end()) {
      out.append(name).append(": *");
    } else {
      out.append(line);
    }
    // The dump ends in a line break, so the last pass sees an empty line and leaves without adding
    // another break.
    if (end == std::string::npos) break;
    out.append("\r\n");
    pos = end + 2;
  }
  return out;
}

}  // namespace

std::string request_dump(const http::Request& req) {
  std::string out;
  out.append(req.method.empty() ? std::string_view("GET") : req.method);
  out.push_back(' ');
  out.append(req.target);
  out.append(" HTTP/").append(std::to_string(req.major)).append(".").append(std::to_string(req.minor));
  out.append("\r\n");
  // A target in absolute form already names the host, so no Host line is added for it.
  if (!req.target.starts_with("http://") && !req.target.starts_with("https://") && !req.host.empty())
    out.append("Host: ").append(req.host).append("\r\n");
  if (!req.transfer_encoding.empty()) {
    out.append("Transfer-Encoding: ");
    for (size_t i = 0; i < req.transfer_encoding.size(); ++i) {
      if (i > 0) out.push_back(',');
      out.append(req.transfer_encoding[i]);
    }
    out.append("\r\n");
  }
  // Names in byte order; a stable sort keeps the values of one name in order of arrival.
  std::vector<const http::Field*> fields;
  fields.reserve(req.header.fields().size());
  // The list holds pointers into the request's header, which must not change until the loop below
  // has printed them.
  for (const http::Field& f : req.header.fields())
    if (std::find(kNotListed.begin(), kNotListed.end(), f.name) == kNotListed.end()) fields.push_back(&f);
  std::stable_sort(fields.begin(), fields.end(),
                   [](const http::Field* a, const http::Field* b) { return a->name < b->name; });
  for (const http::Field* f : fields) {
    out.append(f->name).append(": ");
    append_value(out, f->value);
    out.append("\r\n");
  }
  out.append("\r\n");
  return mask_lines(out);
}

}  // namespace sorvel::router
