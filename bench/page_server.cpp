// A stand-in for the site when port 8080 is taken: the HTTP server alone
// serving the 539-byte page with the six headers, one console line per
// request on standard output. Usage: page_server PORT
#include <cstdio>
#include <cstdlib>
#include <string>

#include "header_middleware.h"
#include "sorvel/base/clock.h"
#include "sorvel/base/console.h"
#include "sorvel/http/server.h"

namespace {

class PageHandler final : public sorvel::http::Handler {
 public:
  void serve(sorvel::http::Request& req, sorvel::http::Response& resp) override {
    auto& h = resp.header();
    for (const auto& [name, value] : sorvel::site::kPageHeaders) h.set(name, value);
    h.set("Content-Type", "text/html; charset=utf-8");
    resp.write_header(200);
    resp.write(page_);
    char line[256];
    int n = std::snprintf(line, sizeof line, "[APP] %s | %3d | %13s | %15.*s | %-7.*s \"%.*s\"\n",
                          sorvel::access_stamp(sorvel::local_time(std::chrono::system_clock::now())).c_str(), 200,
                          "1.234µs", static_cast<int>(req.peer_addr.size()), req.peer_addr.data(),
                          static_cast<int>(req.method.size()), req.method.data(), static_cast<int>(req.path.size()),
                          req.path.data());
    sorvel::write_stdout(std::string_view(line, static_cast<size_t>(n)));
  }

 private:
  std::string page_ = std::string(539, 'x');
};

}  // namespace

int main(int argc, char** argv) {
  std::string address = std::string(":") + (argc > 1 ? argv[1] : "18080");
  PageHandler handler;
  sorvel::Error err = sorvel::http::serve(address, handler);
  std::fprintf(stderr, "page_server: %s\n", err.text().c_str());
  return 1;
}
