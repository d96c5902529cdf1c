// The router: global middleware chain, route tables per method, dispatch,
// the not-found answer, trailing-slash redirects, the context pool and the
// run operation.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sorvel/http/handler.h"
#include "sorvel/router/context.h"
#include "sorvel/router/trusted_proxies.h"

namespace sorvel::templating {
class TemplateSet;
}

namespace sorvel::router {

inline constexpr size_t kMaxChain = 62;

struct Route {
  std::string method;
  std::string pattern;     // "/" or "/assets/*filepath"
  std::string fixed;       // pattern up to the "*" (the whole pattern when fixed)
  std::string param_name;  // catch-all name, "" for a fixed pattern
  HandlersChain chain;
  std::string display_name;
};

struct RouteTable {
  std::string method;
  std::vector<std::unique_ptr<Route>> routes;
};

struct LookupResult {
  const Route* route = nullptr;
  bool trailing_slash_redirect = false;  // the path with one final "/" more or less has a route
};

class Router final : public http::Handler {
 public:
  // A router without middleware (the access logger and recovery come with
  // create_default()).
  Router();
  ~Router() override;
  // Create router with its default middleware: in debug mode, the warnings
  // about the attached middleware and about debug mode; then the access
  // logger and the failure recovery.
  static std::unique_ptr<Router> create_default();

  // Append middleware (which is also the not-found chain). Past the limit,
  // the error "too many handlers" and nothing appended.
  Error use(std::vector<HandlerFunc> handlers);
  // Register route; on a failed check, the error and nothing registered.
  Error add_route(std::string_view method, std::string_view path, std::vector<HandlerFunc> handlers,
                  std::string_view display_name);
  void set_html_templates(templating::TemplateSet* set) { templates_ = set; }
  templating::TemplateSet* html_templates() const { return templates_; }

  TrustedProxies& trusted_proxies() { return trusted_; }
  const TrustedProxies& trusted_proxies() const { return trusted_; }

  // Looks a path up in a method's table.
  LookupResult lookup(const RouteTable& table, std::string_view path, std::vector<Param>& params) const;
  const RouteTable* table(std::string_view method) const;

  // http::Handler: dispatch of one request.
  void serve(http::Request& req, http::Response& resp) override;

  // The run operation: in debug mode, the trust-all-proxies warning (when it
  // applies) and the listening line; then serve; on failure, the debug-mode
  // error line on standard error, and the error returned.
  Error run(std::string_view address);

 private:
  Context* acquire();
  void release(Context* c);
  std::unique_ptr<Context> new_context();
  void handle_not_found(Context& c);

  HandlersChain global_;  // the middleware; also the whole not-found chain
  std::vector<RouteTable> tables_;
  templating::TemplateSet* templates_ = nullptr;
  TrustedProxies trusted_;
  size_t max_params_ = 0;
  uint64_t id_;  // keys this router's per-thread context pools
};

}  // namespace sorvel::router
