// Temporary: replaced by the real server.
#include "sorvel/http/server.h"

namespace sorvel::http {
Error serve(std::string_view, Handler&) { return Error("not implemented"); }
}  // namespace sorvel::http
