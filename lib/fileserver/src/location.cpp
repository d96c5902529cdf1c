#include "sorvel/fileserver/location.h"

#include "sorvel/base/path_escape.h"

namespace sorvel::fileserver {

std::string relative_location(std::string_view from, std::string_view from_raw, std::string_view to) {
  size_t folders = 0;  // the folders of from that the client sees: one per "/" it wrote
  size_t shared = 0;   // how many of them, from the first, lie on the way to to as well
  size_t rest = 0;     // where the part of to below the last shared folder begins
  auto folder_ends = [&](size_t at) {
    ++folders;
    if (shared + 1 == folders && to.substr(0, at + 1) == from.substr(0, at + 1)) {
      ++shared;
      rest = at + 1;
    }
  };
  if (from_raw.empty()) {
    for (size_t at = 0; at < from.size(); ++at)
      if (from[at] == '/') folder_ends(at);
  } else {
    // Each escape stands for one decoded byte inside the client's segment,
    // an escaped "/" too.
    for (size_t i = 0, at = 0; i < from_raw.size() && at < from.size(); ++at) {
      if (from_raw[i] == '%') {
        i += 3;
        continue;
      }
      if (from_raw[i] == '/') folder_ends(at);
      ++i;
    }
  }

  std::string out;
  for (size_t i = shared; i < folders; ++i) out += "../";
  const std::string_view tail = to.substr(rest);
  const std::string_view first = tail.substr(0, tail.find('/'));
  if (out.empty() && (first.empty() || first.find(':') != std::string_view::npos)) out = "./";
  append_escaped_path(out, tail);
  return out;
}

}  // namespace sorvel::fileserver
