/*
 * Formats a ModTime as an HTTP date from its seconds alone.
 */
#include "sorvel/fileserver/mod_time.h"

#include "sorvel/base/clock.h"

namespace sorvel::fileserver {

std::string http_date_of(ModTime t) { return http_date(t.sec); }

}  // namespace sorvel::fileserver
