/*
 * Holds the status back until the first body bytes or an explicit commit, so handlers can still
 * change it; later changes are dropped with a debug message.
 */
#include "sorvel/router/response_writer.h"

#include "sorvel/base/console.h"

namespace sorvel::router {

void ResponseWriter::reset(http::Response* resp) {
  resp_ = resp;
  size_ = -1;
  status_ = 200;
}

void ResponseWriter::write_header(int code) {
  if (code <= 0 || code == status_) return;
  if (written()) {
    debugf("[WARNING] Headers were already written. Wanted to override status code %d with %d",
           static_cast<int>(status_), code);
    return;
  }
  status_ = code;
}

void ResponseWriter::commit() {
  if (written()) return;
  // Has to leave -1 before body bytes are added: counting from 0, writes of 5 and 7 bytes give 12.
  size_ = 0;
  resp_->write_header(static_cast<int>(status_));
}

http::WriteResult ResponseWriter::write(std::string_view bytes) {
  commit();
  http::WriteResult r = resp_->write(bytes);
  size_ += static_cast<int64_t>(r.n);
  return r;
}

http::WriteResult ResponseWriter::write_file(int fd, int64_t offset, int64_t len) {
  commit();
  http::WriteResult r = resp_->write_file(fd, offset, len);
  size_ += static_cast<int64_t>(r.n);
  return r;
}

}  // namespace sorvel::router
