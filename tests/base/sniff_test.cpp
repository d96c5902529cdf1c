// The content sniffer: every row of the signature table, its order, the
// whitespace and length rules and the 512-byte window.
#include "sorvel/base/sniff.h"

#include <gtest/gtest.h>

#include <string>

namespace sorvel {
namespace {

using namespace std::string_literals;

// The data is a std::string because many signatures contain NUL bytes. Rows with such bytes need
// the s suffix, or the conversion from a C string would cut them at the first NUL.
struct Case {
  std::string data;
  std::string_view type;
};

// Rows without a signature show the fallback: bytes such as 0x01, 0x0B, 0x1F and NUL make the data
// binary, while 0x1B, line ends and non-ASCII bytes leave it text. The row with 34 filler bytes
// places "LP" at offset 34, where that signature is looked for.
TEST(Sniff, SignatureTable) {
  // The box length 0x18 is 24, the exact size of this sample: 4 length bytes, "ftyp", "isom", 4
  // version bytes and two brands of 4. The literal is split after \x18 because the "f" that
  // follows would be read as another hex digit.
  const std::string mp4 =
      "\x00\x00\x00\x18"
      "ftypisom\x00\x00\x02\x00"
      "isommp41"s;
  const Case cases[] = {
      {"<!DOCTYPE HTML>", "text/html; charset=utf-8"},
      {"<!doctype html>", "text/html; charset=utf-8"},
      {" \t\r\n\x0c<html>", "text/html; charset=utf-8"},
      {"<HTML ", "text/html; charset=utf-8"},
      {"<head>", "text/html; charset=utf-8"},
      {"<script>", "text/html; charset=utf-8"},
      {"<iframe>", "text/html; charset=utf-8"},
      {"<h1>", "text/html; charset=utf-8"},
      {"<div>", "text/html; charset=utf-8"},
      {"<font>", "text/html; charset=utf-8"},
      {"<table>", "text/html; charset=utf-8"},
      {"<a href=x>", "text/html; charset=utf-8"},
      {"<style>", "text/html; charset=utf-8"},
      {"<title>", "text/html; charset=utf-8"},
      {"<b>", "text/html; charset=utf-8"},
      {"<body>", "text/html; charset=utf-8"},
      {"<br>", "text/html; charset=utf-8"},
      {"<p>", "text/html; charset=utf-8"},
      {"<!-- x -->", "text/html; charset=utf-8"},
      {"<html", "text/plain; charset=utf-8"},    // a tag needs one more byte
      {"<htmlx>", "text/plain; charset=utf-8"},  // and it must be a space or ">"
      {"<br/>", "text/plain; charset=utf-8"},
      {"<?xml version=\"1.0\"?>", "text/xml; charset=utf-8"},
      {"  <?xml", "text/xml; charset=utf-8"},
      {"<?XML", "text/plain; charset=utf-8"},  // case counts for xml
      {"%PDF-1.7", "application/pdf"},
      {" %PDF-1.7", "text/plain; charset=utf-8"},  // no whitespace skipping
      {"%!PS-Adobe-3.0", "application/postscript"},
      {"\xFE\xFF\x00\x41"s, "text/plain; charset=utf-16be"},
      {"\xFF\xFE\x41\x00"s, "text/plain; charset=utf-16le"},
      {"\xEF\xBB\xBFx", "text/plain; charset=utf-8"},
      {"\xFE\xFF"s, "text/plain; charset=utf-8"},  // a mark alone is not UTF-16
      {"\x00\x00\x01\x00"s, "image/x-icon"},
      {"\x00\x00\x02\x00"s, "image/x-icon"},
      {"BM\x00\x01"s, "image/bmp"},
      {"GIF87a", "image/gif"},
      {"GIF89a", "image/gif"},
      {"RIFF\x01\x02\x03\x04WEBPVP8 "s, "image/webp"},
      {"\x89PNG\x0D\x0A\x1A\x0A", "image/png"},
      {"\xFF\xD8\xFF\xE0", "image/jpeg"},
      {"FORM\x01\x02\x03\x04"
       "AIFF"s,
       "audio/aiff"},
      {"ID3\x03", "audio/mpeg"},
      {"OggS\x00\x02"s, "application/ogg"},
      {"MThd\x00\x00\x00\x06"s, "audio/midi"},
      {"RIFF\x01\x02\x03\x04"
       "AVI LIST"s,
       "video/avi"},
      {"RIFF\x01\x02\x03\x04WAVEfmt "s, "audio/wave"},
      {mp4, "video/mp4"},
      {"\x1A\x45\xDF\xA3\x01", "video/webm"},
      {std::string(34, '\x01') + "LP", "application/vnd.ms-fontobject"},
      {"\x00\x01\x00\x00"s, "font/ttf"},
      {"OTTO", "font/otf"},
      {"ttcf", "font/collection"},
      {"wOFF", "font/woff"},
      {"wOF2", "font/woff2"},
      {"\x1F\x8B\x08\x00"s, "application/x-gzip"},
      {"PK\x03\x04", "application/zip"},
      {"Rar!\x1A\x07\x00"s, "application/x-rar-compressed"},
      {"Rar!\x1A\x07\x01\x00"s, "application/x-rar-compressed"},
      {"\x00"
       "asm\x01"s,
       "application/wasm"},
      {"", "text/plain; charset=utf-8"},
      {"plain words\n", "text/plain; charset=utf-8"},
      {"\x1B escape is text", "text/plain; charset=utf-8"},
      {"\xC3\xA9t\xC3\xA9", "text/plain; charset=utf-8"},
      {"text\x00"s, "application/octet-stream"},
      {"\x01\x02", "application/octet-stream"},
      {"\x0B", "application/octet-stream"},
      {"\x1F", "application/octet-stream"},
  };
  for (const Case& c : cases) {
    // PrintToString escapes the unprintable bytes, so a failing row can be recognised in the log.
    SCOPED_TRACE(testing::PrintToString(c.data));
    EXPECT_EQ(sniff_content_type(c.data), c.type);
  }
}

// Every variant changes one property of a valid box. The rejected ones are checked with EXPECT_NE,
// which leaves open what type they get instead.
TEST(Sniff, Mp4BoxRules) {
  const std::string good =
      "\x00\x00\x00\x18"
      "ftypisom\x00\x00\x02\x00"
      "isommp41"s;
  // The length becomes 0x1C, or 28, while just 24 bytes are present.
  std::string too_long = good;
  too_long[3] = '\x1C';  // box larger than the data
  // The length becomes 0x17, or 23, which fits in the data but is not a multiple of four.
  std::string not_mult = good;
  not_mult[3] = '\x17';
  // The box is 16 bytes long, so "mp42" at offsets 12 to 15 falls in the version field and "abcd"
  // lies outside the box. The major brand "isom" does not count as mp4 by itself.
  std::string brand_in_version =
      "\x00\x00\x00\x10"
      "ftypisommp42"s +
      "abcd";  // offset 12 is skipped
  // Here "mp42" sits at offset 8 as the major brand, which is enough without any compatible brand
  // in the box.
  std::string major_brand =
      "\x00\x00\x00\x10"
      "ftypmp42\x00\x00\x00\x00"
      "abcd"s;
  EXPECT_EQ(sniff_content_type(good), "video/mp4");
  EXPECT_NE(sniff_content_type(too_long), "video/mp4");
  EXPECT_NE(sniff_content_type(not_mult), "video/mp4");
  EXPECT_NE(sniff_content_type(brand_in_version), "video/mp4");
  EXPECT_EQ(sniff_content_type(major_brand), "video/mp4");
}

TEST(Sniff, OnlyTheFirst512BytesCount) {
  // The first check puts a NUL at index 512, just past the window, and the data stays text. Moving
  // it to index 511, the last byte inspected, turns the answer to binary.
  std::string text(512, 'a');
  EXPECT_EQ(sniff_content_type(text + std::string(1, '\0')), "text/plain; charset=utf-8");
  text[511] = '\0';
  EXPECT_EQ(sniff_content_type(text), "application/octet-stream");
  // An HTML tag whose terminating byte lies past the window does not count.
  std::string html = std::string(507, ' ') + "<html>";
  // The "<" is at index 507 and "html" fills 508 to 511, so the ">" at index 512 is cut off. What
  // remains is an unterminated tag, which counts as plain text.
  EXPECT_EQ(sniff_content_type(html), "text/plain; charset=utf-8");
}

// The last input has "WEBPVX" where the webp row of the table has "WEBPVP", so no RIFF type fits
// and its NUL bytes make it binary.
TEST(Sniff, OrderDecides) {
  // "<!--" comes before the xml row; a leading BOM is not whitespace.
  EXPECT_EQ(sniff_content_type("<!-- <?xml -->"), "text/html; charset=utf-8");
  // The mark matches its own row at offset zero, and that row gives plain text whatever follows.
  EXPECT_EQ(sniff_content_type("\xEF\xBB\xBF<html>"), "text/plain; charset=utf-8");
  // RIFF rows are told apart by their fourth word.
  EXPECT_EQ(sniff_content_type("RIFF\x00\x00\x00\x00WEBPVX"s), "application/octet-stream");
}

}  // namespace
}  // namespace sorvel
