/*
 * Puts the request's local year into a record that the template reads by name.
 */
#include "index_handler.h"

#include "sorvel/base/local_second.h"

namespace sorvel::site {

bool IndexPageData::field(std::string_view name, std::string& out) const {
  // Any other name returns false and leaves out untouched.
  if (name != "Year") return false;
  out = Year;
  return true;
}

void IndexHandler(router::Context& c) {
  IndexPageData data;
  data.Year = local_second(c.wall_time()).year();
  c.html(200, "index.html", data);
}

}  // namespace sorvel::site
