// Temporary: replaced by the redirects.
#include "sorvel/router/redirect.h"

namespace sorvel::router {
void redirect_trailing_slash(Context& c) {
  std::string p(c.request().path);
  if (p.size() > 1 && p.back() == '/') p.pop_back(); else p.push_back('/');
  redirect(c.request(), c.writer(), p, c.request().method == "GET" ? 301 : 307);
  c.writer().commit();
}
void redirect(http::Request&, http::Response& resp, std::string target, int code) {
  resp.header().set("Location", target);
  resp.write_header(code);
}
}  // namespace sorvel::router
