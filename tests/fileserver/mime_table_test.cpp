// The content-type table: built-in rows, the globs2 reader, the mime.types
// fallback, the charset rewrite and case-insensitive lookups; all over
// fixture files.
#include "sorvel/fileserver/mime_table.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "sorvel/fileserver/media_type.h"

namespace sorvel::fileserver {
namespace {

namespace fs = std::filesystem;

// Each table is loaded from small files written to a scratch folder, then queried by extension.
// MimeTable::load takes two path lists: globs files, of which the first that opens ends the
// search, and mime.types files, which are read in order when no globs file opens. Both add to the
// built-in rows, but globs rows leave an existing extension alone while mime.types rows replace
// it. The last test covers the media-type parser and formatter without any files.
struct MimeTableTest : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    // The process id keeps parallel test processes apart. Tests within one process reuse the name,
    // so TearDown has to empty it between them.
    dir = fs::temp_directory_path() / ("sorvel-mime-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string write(const std::string& name, const std::string& content) {
    // The temporary stream closes at the end of this statement, so the content is on disk before a
    // test loads the path.
    std::ofstream(dir / name, std::ios::binary) << content;
    return (dir / name).string();
  }
  // Gives a path that was not written, to stand for a file that cannot be opened.
  std::string missing(const std::string& name) { return (dir / name).string(); }
};

TEST_F(MimeTableTest, BuiltinRows) {
  // With both lists empty, only built-in rows can answer, whatever type files the machine has.
  // Lookups need the leading dot, so "css" finds nothing while ".CSS" finds the .css row.
  MimeTable t = MimeTable::load({});
  struct {
    const char* ext;
    const char* type;
  } rows[] = {{".avif", "image/avif"},
              {".css", "text/css; charset=utf-8"},
              {".gif", "image/gif"},
              {".htm", "text/html; charset=utf-8"},
              {".html", "text/html; charset=utf-8"},
              {".jpeg", "image/jpeg"},
              {".jpg", "image/jpeg"},
              {".js", "text/javascript; charset=utf-8"},
              {".json", "application/json"},
              {".mjs", "text/javascript; charset=utf-8"},
              {".pdf", "application/pdf"},
              {".png", "image/png"},
              {".svg", "image/svg+xml"},
              {".wasm", "application/wasm"},
              {".webp", "image/webp"},
              {".xml", "text/xml; charset=utf-8"},
              {".CSS", "text/css; charset=utf-8"},
              {".Html", "text/html; charset=utf-8"},
              {".txt", ""},
              {"", ""},
              {"css", ""}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.ext);
    EXPECT_EQ(t.lookup(r.ext), r.type);
  }
}

TEST_F(MimeTableTest, GlobsFirstWins) {
  // A usable row has a weight, a valid type and a pattern of "*." plus a plain extension. Rows
  // with a further *, ? or [ in the pattern, with no "*." in front, or with an empty weight are
  // skipped. A fourth field such as "cs" does not stop a row from loading.
  std::string globs = write("globs2",
                            "# comment line\n"
                            "50:text/x-first:*.foo\n"
                            "40:text/x-second:*.foo\n"
                            "50:application/x-css-override:*.css\n"
                            "50:image/x-star:*.a*b\n"
                            "50:image/x-q:*.q?\n"
                            "50:image/x-br:*.[ab]\n"
                            "50:application/x-noglob:foo.bar\n"
                            "50:application/x-short:*.\n"
                            ":application/x-noweight:*.nw\n"
                            "#50:application/x-hash:*.hash\n"
                            "50:notatype:*.bad\n"
                            "50:application/x-Mixed:*.MiX\n"
                            "50:application/x-flags:*.flg:cs\n"
                            "50:text/plain; charset=latin1:*.lat\r\n"
                            "50:text/x-param; format=flowed:*.par\n");
  // Must stay unread: once globs2 opens, .never has to remain unknown.
  std::string types = write("mime.types", "application/x-never   never\n");
  // The first path does not exist, which shows that the search moves on to the next one instead of
  // giving up.
  MimeTable t = MimeTable::load({{missing("nope"), globs, missing("later")}, {types}});
  struct {
    const char* ext;
    // Text types without a charset gain utf-8, while latin1 on .lat is kept. Parameters come out
    // sorted by name, so charset lands before format on .par. The extension is matched without
    // case, but the subtype keeps its spelling, x-Mixed.
    const char* type;
  } rows[] = {{".foo", "text/x-first; charset=utf-8"},
              {".css", "text/css; charset=utf-8"},
              {".a*b", ""},
              {".q?", ""},
              {".[ab]", ""},
              {".bar", ""},
              {".nw", ""},
              {".hash", ""},
              {".bad", ""},
              {".MiX", "application/x-Mixed"},
              {".mix", "application/x-Mixed"},
              {".MIX", "application/x-Mixed"},
              {".flg", "application/x-flags"},
              {".lat", "text/plain; charset=latin1"},
              {".par", "text/x-param; charset=utf-8; format=flowed"},
              {".never", ""}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.ext);
    EXPECT_EQ(t.lookup(r.ext), r.type);
  }
}

TEST_F(MimeTableTest, EmptyGlobsStillStopsTheSearch) {
  // Opening the file is what counts, not finding rows in it, so the mime.types file is not
  // consulted and .late stays unknown.
  std::string globs = write("globs2", "");
  std::string types = write("mime.types", "text/x-late late\n");
  MimeTable t = MimeTable::load({{globs}, {types}});
  EXPECT_EQ(t.lookup(".late"), "");
}

TEST_F(MimeTableTest, MimeTypesFallback) {
  // Everything from # to the end of the line is dropped, with or without a space after it, so
  // neither "trailing" nor "three" becomes an extension. A type with no extensions adds nothing,
  // and "bad/" is refused because its subtype is empty.
  std::string a = write("a.types",
                        "# comment\n"
                        "text/plain txt text  # trailing comment words\n"
                        "application/x-one one two #three\n"
                        "image/x-css css\n"
                        "lonely\n"
                        "bad/ badext\n"
                        "\tapplication/x-tab\ttab\n");
  std::string b = write("b.types", "application/x-two-again two\n");
  // No globs file opens, so every mime.types file that exists is read. The missing one in the
  // middle does not end the reading: b still moves .two from x-one to x-two-again, while .one
  // keeps its row from a.
  MimeTable t = MimeTable::load({{missing("g1"), missing("g2")}, {a, missing("c.types"), b}});
  struct {
    const char* ext;
    const char* type;
  } rows[] = {{".txt", "text/plain; charset=utf-8"},
              {".text", "text/plain; charset=utf-8"},
              {".trailing", ""},
              {".one", "application/x-one"},
              {".two", "application/x-two-again"},  // later files replace
              {".three", ""},
              {".css", "image/x-css"},  // replaces a built-in row
              {".badext", ""},
              {".tab", "application/x-tab"},
              {".TXT", "text/plain; charset=utf-8"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.ext);
    EXPECT_EQ(t.lookup(r.ext), r.type);
  }
}

TEST_F(MimeTableTest, UnicodeLowerCase) {
  // The extension is stored in lower case as C3 A4. Lowering ASCII letters alone would leave C3 84
  // unchanged in the upper-case lookup and miss the row.
  std::string a = write("a.types", "application/x-umlaut \xC3\xA4pfel\n");
  MimeTable t = MimeTable::load({{}, {a}});
  EXPECT_EQ(t.lookup(".\xC3\xA4pfel"), "application/x-umlaut");
  EXPECT_EQ(t.lookup(".\xC3\x84PFEL"), "application/x-umlaut");  // Ä lowered to ä
  EXPECT_EQ(lower_extension(".\xC3\x84X"), ".\xC3\xA4x");
  // A byte that is not UTF-8 becomes the replacement character EF BF BD, and the letters after it
  // are still lowered.
  EXPECT_EQ(lower_extension(".\xFFX"), ".\xEF\xBF\xBDx");
}

// Type and parameter names are lowered, but values keep their case, as in charset=UTF-8.
// Parameters are sorted, so "z=1; a=\"x y\"" comes out with a first, and its quotes stay because
// of the space. A repeated parameter is accepted when both values agree and refused when they
// differ. A lone trailing semicolon is allowed.
TEST(MediaType, Parse) {
  struct {
    const char* text;
    bool ok;
    const char* canonical;
  } cases[] = {{"text/plain", true, "text/plain"},
               {"Text/HTML ; Charset=UTF-8", true, "text/html; charset=UTF-8"},
               {"a/b; z=1; a=\"x y\"", true, "a/b; a=\"x y\"; z=1"},
               {"a/b;", true, "a/b"},
               {"a/b; x=1; x=1", true, "a/b; x=1"},
               {"a/b; x=1; x=2", false, ""},
               {"text", false, ""},
               {"/plain", false, ""},
               {"text/", false, ""},
               {"te xt/plain", false, ""},
               {"a/b; =1", false, ""},
               {"a/b; x", false, ""},
               {"a/b; x=\"open", false, ""},
               {"", false, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto m = parse_media_type(c.text);
    EXPECT_EQ(m.has_value(), c.ok);
    // Reading an empty optional is undefined, so a row that wrongly fails to parse is reported
    // above and goes no further.
    if (m) {
      EXPECT_EQ(format_media_type(*m), c.canonical);
    }
  }
}

}  // namespace
}  // namespace sorvel::fileserver
