/*
 * Registers routes and serves requests from them. Each method has its own table; add_route()
 * checks a pattern against that table and stores it with a complete handler chain. serve() leases
 * a context from the calling thread's pool, looks up the path and then runs the route's chain,
 * redirects to the path's other slash form, or falls back to the not-found answer. Since routes
 * copy the global handlers when they are added, use() has to come before the routes it should
 * cover.
 */
#include "sorvel/router/router.h"

#include <algorithm>
#include <atomic>

#include "sorvel/base/console.h"
#include "sorvel/base/format.h"
#include "sorvel/base/mode.h"
#include "sorvel/base/path.h"
#include "sorvel/base/utf8.h"
#include "sorvel/http/server.h"
#include "sorvel/router/access_log.h"
#include "sorvel/router/recovery.h"
#include "sorvel/router/redirect.h"

namespace sorvel::router {

namespace {

// Pools are keyed by this number and not by the router's address. A later router could be given
// the address of a destroyed one and would then pick up contexts that still point to the old
// router.
std::atomic<uint64_t> g_router_ids{1};

// Contexts are pooled per worker thread, so taking one needs no lock. A
// thread serves one router, or a few: a short list to search.
struct ThreadPools {
  struct Pool {
    uint64_t router;
    std::vector<std::unique_ptr<Context>> idle;
  };
  std::vector<Pool> pools;

  // A thread's first request for a router adds its pool. That may move the vector's elements, so a
  // returned reference must not be kept across a call for another router.
  std::vector<std::unique_ptr<Context>>& idle(uint64_t router) {
    for (Pool& p : pools)
      if (p.router == router) return p.idle;
    return pools.emplace_back(Pool{router, {}}).idle;
  }
};
thread_local ThreadPools t_pools;

// Whether the route may stand beside those its method's table has already.
Error check_beside(const RouteTable& table, const Route& route) {
  for (const auto& other : table.routes) {
    if (other->pattern == route.pattern)
      return Error("handlers are already registered for path '" + route.pattern + "'");
    bool clash = (!route.param_name.empty() && other->pattern.starts_with(route.fixed)) ||
                 (!other->param_name.empty() && route.pattern.starts_with(other->fixed));
    if (clash)
      return Error("catch-all route '" + (route.param_name.empty() ? other->pattern : route.pattern) +
                   "' conflicts with the route '" + (route.param_name.empty() ? route.pattern : other->pattern) + "'");
  }
  return {};
}

}  // namespace

Router::Router() : id_(g_router_ids.fetch_add(1)) {}
Router::~Router() = default;

std::unique_ptr<Router> Router::create_default() {
  debug_line("[WARNING] Creating a router with the access logger and the failure recovery already attached.\n\n", true);
  debug_line(strprintf("[WARNING] Running in \"debug\" mode. Switch to \"release\" mode in production.\n"
                       " - using env:\texport %s=release\n"
                       " - using code:\tsorvel::set_mode(sorvel::Mode::release)\n\n",
                       std::string(kModeVariable).c_str()),
             true);
  auto r = std::make_unique<Router>();
  // The logger comes first and so encloses the recovery: a failure in a later handler is already
  // turned into a response when the logger reads the status and the errors.
  r->use({make_access_logger(), make_recovery()});  // two handlers: always within the limit
  return r;
}

// The size is checked before anything is moved, so a refused call adds no handler. Routes added
// earlier keep their chains, but the not-found answer runs global_ itself and includes handlers
// attached later.
Error Router::use(std::vector<HandlerFunc> handlers) {
  if (global_.size() + handlers.size() >= kMaxChain + 1) return Error("too many handlers");
  for (auto& h : handlers) global_.push_back(std::move(h));
  return {};
}

// The tables change only after the checks have passed, so a refused route leaves the router's
// routes as they were.
Error Router::add_route(std::string_view method, std::string_view path, std::vector<HandlerFunc> handlers,
                        std::string_view display_name) {
  std::string pattern = join_paths("/", path);
  HandlersChain chain = global_;
  for (auto& h : handlers) chain.push_back(std::move(h));
  // Context::next() counts positions in an int8_t, so the length of a chain has to stay within
  // that range.
  if (chain.size() >= kMaxChain + 1) return Error("too many handlers");
  if (pattern.empty() || pattern[0] != '/') return Error("path must begin with '/'");
  if (method.empty()) return Error("HTTP method can not be empty");
  if (chain.empty()) return Error("there must be at least one handler");

  debugf("%s %s --> %s (%zu handlers)\n", pad_right(method, 6).c_str(), pad_right(pattern, 25).c_str(),
         std::string(display_name).c_str(), chain.size());

  auto route = std::make_unique<Route>();
  route->method = std::string(method);
  route->pattern = pattern;
  size_t star = pattern.find('*');
  if (star != std::string::npos) {
    bool last_segment = pattern.find('/', star) == std::string::npos;
    if (pattern[star - 1] != '/' || !last_segment || star + 1 == pattern.size() ||
        pattern.find('*', star + 1) != std::string::npos)
      return Error("catch-all wildcard '*' must stand at the start of the last path segment and be named, in path '" +
                   pattern + "'");
    route->fixed = pattern.substr(0, star);
    route->param_name = pattern.substr(star + 1);
  } else {
    route->fixed = pattern;
  }
  auto table = std::find_if(tables_.begin(), tables_.end(), [&](const RouteTable& t) { return t.method == method; });
  if (table == tables_.end()) {
    table = tables_.insert(tables_.end(), RouteTable{std::string(method), {}});
  } else if (Error err = check_beside(*table, *route)) {
    return err;
  }
  route->chain = std::move(chain);
  route->display_name = std::string(display_name);
  auto params = std::ranges::count_if(pattern, [](char c) { return c == ':' || c == '*'; });
  // This only sets how much room new contexts reserve. Contexts pooled before a larger pattern was
  // added still work, as their vector grows when needed.
  max_params_ = std::max(max_params_, static_cast<size_t>(params));
  table->routes.push_back(std::move(route));
  return {};
}

const RouteTable* Router::table(std::string_view method) const {
  for (const RouteTable& t : tables_)
    if (t.method == method) return &t;
  return nullptr;
}

namespace {
const Route* match(const RouteTable& table, std::string_view path, std::vector<Param>* params) {
  for (const auto& r : table.routes) {
    if (r->param_name.empty()) {
      if (path == r->fixed) return r.get();
    } else if (path.starts_with(r->fixed)) {
      // The value keeps the slash before it: for the fixed part "/files/" and the path
      // "/files/a/b" it starts at index 6 and is "/a/b". A null params only asks whether a route
      // matches.
      if (params) params->push_back(Param{r->param_name, path.substr(r->fixed.size() - 1)});
      return r.get();
    }
  }
  return nullptr;
}
}  // namespace

LookupResult Router::lookup(const RouteTable& table, std::string_view path, std::vector<Param>& params) const {
  LookupResult res;
  res.route = match(table, path, &params);
  if (res.route) return res;
  if (!path.empty() && path.back() == '/') {
    res.trailing_slash_redirect = match(table, path.substr(0, path.size() - 1), nullptr) != nullptr;
  } else {
    std::string with_slash(path);
    with_slash.push_back('/');
    res.trailing_slash_redirect = match(table, with_slash, nullptr) != nullptr;
  }
  return res;
}

// The caller owns the returned context until it passes it to release(). It may still hold the
// previous request's state, so reset() must come before use.
Context* Router::acquire() {
  auto& idle = t_pools.idle(id_);
  if (idle.empty()) return new_context().release();
  Context* c = idle.back().release();
  idle.pop_back();
  return c;
}

std::unique_ptr<Context> Router::new_context() {
  return std::make_unique<Context>(this, std::max<size_t>(max_params_, 1));
}

// This takes ownership back into the pool of the calling thread, so a context should be released
// on the thread that acquired it.
void Router::release(Context* c) { t_pools.idle(id_).emplace_back(c); }

// The global handlers run here too, so a missing path is logged like others. The 404 is set before
// they run, which lets a handler replace it; the plain text is sent only if the status is still
// 404 and nothing has been written.
void Router::handle_not_found(Context& c) {
  c.set_chain(&global_);
  c.writer().set_held_status(404);
  c.next();
  ResponseWriter& w = c.writer();
  if (w.written()) return;
  if (w.status() == 404) {
    w.header().set("Content-Type", "text/plain");
    http::WriteResult r = w.write("404 page not found");
    if (r.err) debugf("cannot write message to writer during serve error: %s", r.err.text().c_str());
  } else {
    w.commit();
  }
}

void Router::serve(http::Request& req, http::Response& resp) {
  // The context goes back to the pool also when a failure escapes the chain.
  struct Lease {
    // The destructor runs on each way out of serve(), including the early returns.
    Router* r;
    Context* c;
    ~Lease() { r->release(c); }
  } lease{this, acquire()};
  Context& c = *lease.c;
  c.reset(&req, &resp);

  if (const RouteTable* t = table(req.method)) {
    LookupResult res = lookup(*t, req.path, c.params());
    if (res.route) {
      c.set_full_path(&res.route->pattern);
      c.set_chain(&res.route->chain);
      c.next();
      // A handler may set a status without writing a body; this commit completes such a response.
      c.writer().commit();
      return;
    }
    // The redirect is answered without running a chain, so handlers attached with use() do not see
    // it. "/" is left out because its other form would be an empty path.
    if (req.method != "CONNECT" && req.path != "/" && res.trailing_slash_redirect) {
      redirect_trailing_slash(c);
      return;
    }
  }
  handle_not_found(c);
}

Error Router::run(std::string_view address) {
  if (debug_mode() && trusted_.trusts_all())
    debug_line(
        "[WARNING] You trusted all proxies, this is NOT safe. We recommend you to set a value.\n"
        "Please read the server's documentation on trusted proxies before relying on forwarding headers.",
        false);
  debugf("Listening and serving HTTP on %s\n", std::string(address).c_str());
  Error err = http::serve(address, *this);
  // The error is returned in either mode; debug mode prints it as well.
  if (err && debug_mode()) write_stderr(std::string(kDebugTag) + "[ERROR] " + err.text() + "\n");
  return err;
}

}  // namespace sorvel::router
