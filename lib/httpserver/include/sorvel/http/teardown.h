// The unwinding that ends a connection's task when the task is torn down
// while it waits (its loop goes away): code that catches every exception on
// the request path must let it pass.
#pragma once

namespace sorvel::http {

// Inside a catch block only: true when the exception being handled is that
// unwinding, which the handler must rethrow at once (throw;).
bool handling_task_teardown();

}  // namespace sorvel::http
