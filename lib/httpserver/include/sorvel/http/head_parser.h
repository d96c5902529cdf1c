// Reading a request head: a resumable, pure tokeniser over the bytes received
// so far. It checks the request line, the target and the header lines, in
// that order, and fills the request with views into the head's bytes (which
// it may rewrite in place: canonical names, joined continuation lines) and
// into the parser's own storage for decoded parts; they hold until the
// parser is reset. What the head means is interpret_head's (head_rules.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "sorvel/http/head_error.h"
#include "sorvel/http/request.h"
#include "sorvel/http/target.h"

namespace sorvel::http {

enum class HeadStatus : uint8_t {
  need_more,  // the head is not complete yet
  done,       // complete: the request is filled in, for interpret_head
  failed,     // refused: fault() says why
  closed,     // the peer closed before the head's first byte
};

// Empties the request for the next head, keeping the room of its lists.
void clear_request(Request& req);

class HeadParser {
 public:
  // Starts a new head; after a POST up to 4 leading CR/LF bytes are skipped.
  void reset(bool after_post);
  // buf holds every byte received since the head began (the same storage on
  // every call, possibly grown at its end); eof: nothing more will come.
  HeadStatus feed(std::span<char> buf, bool eof, Request& req);
  HeadFault fault() const { return fault_; }
  // Bytes the head took (skipped CR/LF included), once done.
  size_t length() const { return pos_; }

 private:
  HeadStatus fail(HeadFault f) {
    fault_ = f;
    return HeadStatus::failed;
  }
  HeadFault request_line(std::span<char> buf, size_t end, Request& req);
  HeadFault close_field(std::span<char> buf, Request& req);

  size_t pos_ = 0;   // first byte not yet taken
  size_t scan_ = 0;  // where the search for the next line feed resumes
  bool after_post_ = false;
  bool skipped_ = false;
  bool have_request_line_ = false;
  // The field whose line is complete but may still be continued.
  bool open_field_ = false;
  size_t field_begin_ = 0, field_end_ = 0;
  size_t field_colon_ = 0;  // the open field's first colon, from field_begin_
  HeadFault fault_ = HeadFault::none;
  TargetScratch scratch_;
};

}  // namespace sorvel::http
