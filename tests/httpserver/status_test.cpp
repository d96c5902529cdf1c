// Reason phrases of the status line: every code that has one, and the codes
// around them that have none.
#include "sorvel/http/status.h"

#include <gtest/gtest.h>

namespace sorvel::http {
namespace {

TEST(Status, ReasonPhrases) {
  struct Case {
    int code;
    std::string_view reason;
  } cases[] = {
      {100, "Continue"},
      {103, "Early Hints"},
      {200, "OK"},
      {226, "IM Used"},
      {308, "Permanent Redirect"},
      {404, "Not Found"},
      {418, "I'm a teapot"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {511, "Network Authentication Required"},
      // No reason: below, between and above the known codes.
      {-200, ""},
      {0, ""},
      {99, ""},
      {104, ""},
      {199, ""},
      {209, ""},
      {306, ""},
      {419, ""},
      {509, ""},
      {512, ""},
      {600, ""},
      {1000, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(reason_phrase(c.code), c.reason) << c.code;
  int with_reason = 0;
  for (int code = -1000; code < 2000; ++code) with_reason += !reason_phrase(code).empty();
  EXPECT_EQ(with_reason, 62);
}

}  // namespace
}  // namespace sorvel::http
