// What the server calls for every request it does not answer itself.
#pragma once

#include "sorvel/http/request.h"
#include "sorvel/http/response.h"

namespace sorvel::http {

class Handler {
 public:
  virtual ~Handler() = default;
  // Runs on the connection's fiber; returns when the answer is complete.
  virtual void serve(Request& req, Response& resp) = 0;
};

}  // namespace sorvel::http
