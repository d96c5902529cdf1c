#include "sorvel/base/header_name.h"

namespace sorvel {

std::string canonical_header_name(std::string_view name) {
  std::string out(name);
  if (is_token(name)) canonicalise_header_name(out);  // any other name is used unchanged
  return out;
}

}  // namespace sorvel
