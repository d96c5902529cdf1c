#include "sorvel/http/status.h"

#include <array>
#include <cstdint>
#include <iterator>
#include <utility>

namespace sorvel::http {

namespace {
// Sorted by code.
constexpr std::pair<int, std::string_view> kReasons[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {103, "Early Hints"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Request Entity Too Large"},
    {414, "Request URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Requested Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
};

// For each code from 100 to 511, its row of kReasons plus one, 0 for none:
// a reason found with one look.
constexpr int kFirstReason = 100, kLastReason = 511;
constexpr auto kReasonRows = [] {
  std::array<uint8_t, kLastReason - kFirstReason + 1> rows{};
  for (size_t i = 0; i < std::size(kReasons); ++i)
    rows[static_cast<size_t>(kReasons[i].first - kFirstReason)] = static_cast<uint8_t>(i + 1);
  return rows;
}();
static_assert(std::size(kReasons) < 256);
}  // namespace

std::string_view reason_phrase(int code) {
  if (code < kFirstReason || code > kLastReason) return {};
  const uint8_t row = kReasonRows[static_cast<size_t>(code - kFirstReason)];
  return row == 0 ? std::string_view() : kReasons[row - 1].second;
}

}  // namespace sorvel::http
