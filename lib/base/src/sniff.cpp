/*
 * Guesses a MIME type from the first bytes of some data by trying a table of signatures in order.
 * The kind of a row selects the matching function, and a flag says whether that function sees the
 * data with its leading whitespace removed. The last row takes data free of binary control bytes
 * as plain text; what fails there too is reported as application/octet-stream. Nothing is kept
 * between calls.
 */
#include "sorvel/base/sniff.h"

#include <cstdint>

namespace sorvel {
namespace {

// Rows of kind mp4 and text carry no pattern, because their tests are written out in code.
enum class Kind : uint8_t { html, masked, exact, mp4, text };

// One row of the signature table. For masked rows, data byte i matches when
// (data[i] & mask[i]) == pattern[i]; an empty mask means every byte must be
// equal. Rows with skip_ws match after the leading whitespace.
struct Signature {
  Kind kind;
  std::string_view pattern;
  // For masked rows this must be as long as the pattern, since match_masked indexes both with one
  // counter.
  std::string_view mask;
  bool skip_ws;
  // Refers to a string literal, so the view returned to the caller outlives the data that was
  // examined.
  std::string_view type;
};

using namespace std::string_view_literals;

constexpr std::string_view kHtml = "text/html; charset=utf-8";

// Tags must be given in upper case: match_html folds the letters of the data, not those of the
// tag.
constexpr Signature html(std::string_view tag) { return {Kind::html, tag, {}, true, kHtml}; }
// A pattern with a zero byte needs the sv suffix, because a view made from a plain character
// pointer ends at the first zero.
constexpr Signature exact(std::string_view pattern, std::string_view type) {
  return {Kind::exact, pattern, {}, false, type};
}
// Pattern bits outside the mask must be zero, or the row could never match.
constexpr Signature masked(std::string_view pattern, std::string_view mask, std::string_view type,
                           bool skip_ws = false) {
  return {Kind::masked, pattern, mask, skip_ws, type};
}

// The table, tried in order; the first row that matches decides.
constexpr Signature kSignatures[] = {
    html("<!DOCTYPE HTML"),
    html("<HTML"),
    html("<HEAD"),
    html("<SCRIPT"),
    html("<IFRAME"),
    html("<H1"),
    html("<DIV"),
    html("<FONT"),
    html("<TABLE"),
    html("<A"),
    html("<STYLE"),
    html("<TITLE"),
    html("<B"),
    html("<BODY"),
    html("<BR"),
    html("<P"),
    html("<!--"),
    masked("<?xml", "\xFF\xFF\xFF\xFF\xFF", "text/xml; charset=utf-8", true),
    exact("%PDF-", "application/pdf"),
    exact("%!PS-Adobe-", "application/postscript"),
    masked("\xFE\xFF\x00\x00"sv, "\xFF\xFF\x00\x00"sv, "text/plain; charset=utf-16be"),
    masked("\xFF\xFE\x00\x00"sv, "\xFF\xFF\x00\x00"sv, "text/plain; charset=utf-16le"),
    masked("\xEF\xBB\xBF\x00"sv, "\xFF\xFF\xFF\x00"sv, "text/plain; charset=utf-8"),
    exact("\x00\x00\x01\x00"sv, "image/x-icon"),
    exact("\x00\x00\x02\x00"sv, "image/x-icon"),
    exact("BM", "image/bmp"),
    exact("GIF87a", "image/gif"),
    exact("GIF89a", "image/gif"),
    masked("RIFF\x00\x00\x00\x00WEBPVP"sv, "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF"sv, "image/webp"),
    exact("\x89PNG\x0D\x0A\x1A\x0A", "image/png"),
    exact("\xFF\xD8\xFF", "image/jpeg"),
    masked("FORM\x00\x00\x00\x00"
           "AIFF"sv,
           "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, "audio/aiff"),
    masked("ID3", "\xFF\xFF\xFF", "audio/mpeg"),
    exact("OggS\x00"sv, "application/ogg"),
    exact("MThd\x00\x00\x00\x06"sv, "audio/midi"),
    masked("RIFF\x00\x00\x00\x00"
           "AVI "sv,
           "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, "video/avi"),
    masked("RIFF\x00\x00\x00\x00WAVE"sv, "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, "audio/wave"),
    {Kind::mp4, {}, {}, false, "video/mp4"},
    exact("\x1A\x45\xDF\xA3", "video/webm"),
    masked("\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
           "\x00\x00\x00\x00\x00\x00\x00\x00LP"sv,
           "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
           "\x00\x00\x00\x00\x00\x00\x00\x00\xFF\xFF"sv,
           "application/vnd.ms-fontobject"),
    exact("\x00\x01\x00\x00"sv, "font/ttf"),
    exact("OTTO", "font/otf"),
    exact("ttcf", "font/collection"),
    exact("wOFF", "font/woff"),
    exact("wOF2", "font/woff2"),
    exact("\x1F\x8B\x08", "application/x-gzip"),
    exact("PK\x03\x04", "application/zip"),
    exact("Rar!\x1A\x07\x00"sv, "application/x-rar-compressed"),
    exact("Rar!\x1A\x07\x01\x00"sv, "application/x-rar-compressed"),
    exact("\x00"
          "asm"sv,
          "application/wasm"),
    {Kind::text, {}, {}, false, "text/plain; charset=utf-8"},
};

constexpr bool is_ws(unsigned char c) { return c == '\t' || c == '\n' || c == '\x0c' || c == '\r' || c == ' '; }

bool match_html(std::string_view tag, std::string_view d) {
  // The tag must be followed by one more byte, a space or ">".
  if (d.size() < tag.size() + 1) return false;
  for (size_t i = 0; i < tag.size(); ++i) {
    auto t = static_cast<unsigned char>(tag[i]);
    auto b = static_cast<unsigned char>(d[i]);
    // Clearing bit 0x20 turns 'h' (0x68) into 'H' (0x48). This is done only where the tag has a
    // letter; the '1' of "<H1" would otherwise change from 0x31 to 0x11 and never match.
    if (t >= 'A' && t <= 'Z') b &= 0xDF;
    if (t != b) return false;
  }
  // The end check keeps short tags from claiming longer ones: "<body>" fails the "<B" row at its
  // "o" and is taken by "<BODY".
  char end = d[tag.size()];
  return end == ' ' || end == '>';
}

bool match_masked(const Signature& s, std::string_view d) {
  // Bytes with a zero mask may have any value but must be present, so the UTF-16 rows need four
  // bytes of data although they compare two.
  if (d.size() < s.pattern.size()) return false;
  for (size_t i = 0; i < s.pattern.size(); ++i)
    if ((static_cast<unsigned char>(d[i]) & static_cast<unsigned char>(s.mask[i])) !=
        static_cast<unsigned char>(s.pattern[i]))
      return false;
  return true;
}

uint32_t be32(std::string_view d) {
  // Each byte is widened before the shift; as a promoted int, a high first byte shifted by 24
  // would reach the sign bit.
  return static_cast<uint32_t>(static_cast<unsigned char>(d[0])) << 24 |
         static_cast<uint32_t>(static_cast<unsigned char>(d[1])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(d[2])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(d[3]));
}

bool match_mp4(std::string_view d) {
  // Twelve bytes hold the box length, the box type and the major brand.
  if (d.size() < 12) return false;
  uint64_t box = be32(d);
  // The whole box must lie within the data, which keeps every substr below in range. With a box of
  // 20 bytes the loop tests the brands at 8 and 16.
  if (d.size() < box || box % 4 != 0) return false;
  if (d.substr(4, 4) != "ftyp") return false;
  for (uint64_t st = 8; st < box; st += 4) {
    if (st == 12) continue;  // the major brand's version
    if (d.substr(st, 3) == "mp4") return true;
  }
  return false;
}

// Tab, line feed, form feed, carriage return and escape (0x1B) pass, and so does every byte from
// 0x20 up, so the encoding is not checked. Empty data passes too and is reported as text.
bool match_text(std::string_view d) {
  for (unsigned char b : d)
    if (b <= 0x08 || b == 0x0B || (b >= 0x0E && b <= 0x1A) || (b >= 0x1C && b <= 0x1F)) return false;
  return true;
}

}  // namespace

std::string_view sniff_content_type(std::string_view data) {
  data = data.substr(0, kSniffLen);
  size_t ws = 0;
  while (ws < data.size() && is_ws(static_cast<unsigned char>(data[ws]))) ++ws;
  const std::string_view trimmed = data.substr(ws);

  for (const Signature& s : kSignatures) {
    std::string_view d = s.skip_ws ? trimmed : data;
    bool hit = false;
    switch (s.kind) {
      case Kind::html:
        hit = match_html(s.pattern, d);
        break;
      case Kind::masked:
        hit = match_masked(s, d);
        break;
      case Kind::exact:
        // Data shorter than the pattern yields a shorter view, which compares unequal.
        hit = d.substr(0, s.pattern.size()) == s.pattern;
        break;
      case Kind::mp4:
        hit = match_mp4(d);
        break;
      case Kind::text:
        // Trimming does not alter the outcome here, since match_text accepts every byte that is_ws
        // does.
        hit = match_text(trimmed);
        break;
    }
    if (hit) return s.type;
  }
  return "application/octet-stream";
}

}  // namespace sorvel
