// The access logger: one line per request that runs a handler chain, on
// standard output, coloured when standard output is a terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sorvel/router/context.h"
#include "sorvel/router/line_buffer.h"

namespace sorvel::router {

inline constexpr std::string_view kAccessTag = "[access] ";

// What one access line shows.
struct AccessLineValues {
  std::string_view end;  // local end time, as format_access_stamp writes it
  int status = 200;
  int64_t latency = 0;  // nanoseconds
  std::string_view client;
  std::string_view method;
  std::string_view path;       // decoded
  std::string_view raw_query;  // shown after "?" when not empty
  std::string_view errors;     // the private entries' text form, "" for none
};

using AccessLineBuffer = LineBuffer<512>;

// Colour when the terminal-attribute query on fd succeeds and term (the TERM
// value, nullptr when unset) is not "dumb".
bool decide_colour(int fd, const char* term);

// Renders the access line (with its final line feed and the error text).
void format_access_line(AccessLineBuffer& out, const AccessLineValues& v, bool colour);
std::string access_line(const AccessLineValues& v, bool colour);

// Creates the access-logger middleware (decides the colour once, here).
HandlerFunc make_access_logger();
// The same with the colour decided by the caller.
HandlerFunc make_access_logger(bool colour);

}  // namespace sorvel::router
