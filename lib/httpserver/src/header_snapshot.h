// The handler's header set as it stood when the status was set: its lines,
// rendered in the set's order, by name (later changes to the set do not
// reach the wire), and the facts about it that the head's decisions read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sorvel/http/headers.h"

namespace sorvel::http::detail {

// The handler's fields that a head may leave out, as bits of a mask.
enum FieldBits : uint8_t {
  kContentLengthField = 1,
  kTransferEncodingField = 2,
  kConnectionField = 4,
  kContentTypeField = 8,
};

// What the snapshot found in the header set.
struct HeaderFacts {
  bool date = false;                  // a Date field
  bool content_length = false;        // a Content-Length field
  bool content_type = false;          // a Content-Type field, even an empty one
  bool content_encoding = false;      // a first Content-Encoding value that is not empty
  bool connection = false;            // a Connection field
  bool connection_is_close = false;   // the first Connection value is exactly "close"
  bool connection_has_close = false;  // the first Connection value holds the token "close"
  bool transfer_encoding = false;     // a first Transfer-Encoding value that is not empty
  bool transfer_chunked = false;      // the first Transfer-Encoding value is exactly "chunked"
  int64_t length = -1;                // the first Content-Length as a number of 0 or more, else -1
};

class HeaderSnapshot {
 public:
  HeaderSnapshot();
  // Replaces the snapshot by one of set (kept as it is when the set holds
  // the same fixed entries as the last one).
  void take(const HeaderSet& set);
  const HeaderFacts& facts() const { return facts_; }
  // Appends the lines, one per value, "Name: value\r\n", sorted by name,
  // except those of the fields in left_out (FieldBits); a name that is no
  // token is always left out.
  void append_lines(std::string& out, uint8_t left_out) const;

 private:
  struct Line {
    uint32_t begin, end;  // in lines_
    uint8_t field;        // its FieldBits, 0 for any other field
  };

  // A line's name and trimmed value while the snapshot is taken; clean: a
  // value that goes on the wire as it is.
  struct Part {
    std::string_view name, value;
    bool clean;
  };

  // The set of the snapshot standing, when all its entries were fixed: a set
  // with the same entries has the same lines and facts.
  struct FixedEntry {
    std::string_view name, value;
  };
  // The set holds the entries of fixed_ in the same order.
  bool same_fixed_entries(const HeaderSet& set) const;

  std::string lines_;
  std::vector<Line> refs_;
  std::vector<FixedEntry> fixed_;
  bool all_fixed_ = false;  // fixed_ lists the entries of the set the snapshot stands for
  uint8_t fields_ = 0;      // the FieldBits of all the lines
  std::vector<Part> parts_;
  HeaderFacts facts_;
};

}  // namespace sorvel::http::detail
