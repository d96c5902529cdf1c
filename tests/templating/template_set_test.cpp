// The template set over small fixture file systems: parsing by pattern, the
// escaping contexts, execution and its errors.
#include "sorvel/templating/template_set.h"

#include <gtest/gtest.h>

#include <map>

namespace sorvel::templating {
namespace {

// Its type_name() is the "MapData" that ExecutionErrors expects in the message for a missing
// field, so renaming it there breaks that test.
class MapData final : public Data {
 public:
  explicit MapData(std::map<std::string, std::string, std::less<>> fields) : fields_(std::move(fields)) {}
  // An absent key returns false and leaves out untouched; the engine turns that false into its
  // "can't evaluate field" error. The transparent comparator of the map lets find take the
  // string_view without building a std::string.
  bool field(std::string_view name, std::string& out) const override {
    auto it = fields_.find(name);
    if (it == fields_.end()) return false;
    out = it->second;
    return true;
  }
  std::string_view type_name() const override { return "MapData"; }

 private:
  std::map<std::string, std::string, std::less<>> fields_;
};

// Records every write; fails the write numbered fail_at (from 1), if any.
class Recorder final : public Output {
 public:
  explicit Recorder(int fail_at = 0) : fail_at_(fail_at) {}
  Error write(std::string_view bytes) override {
    // The count is raised before the comparison, so writes are numbered from 1 and the default of
    // 0 matches none. A failed write is counted but not recorded, and only that one number fails:
    // a caller that carried on after the error would leave its later writes in the list.
    if (++count_ == fail_at_) return Error("write: broken pipe");
    writes.emplace_back(bytes);
    return {};
  }
  // Joining hides where one write ends and the next begins; tests that care about the boundaries
  // compare writes itself.
  std::string joined() const {
    std::string s;
    for (const std::string& w : writes) s += w;
    return s;
  }
  std::vector<std::string> writes;

 private:
  int fail_at_;
  int count_ = 0;
};

// A file system of one folder "t/" holding the given entries (a name with a
// final "/" is a folder).
class FixtureFS {
 public:
  FixtureFS(std::initializer_list<std::pair<std::string, std::string>> files) : files_(files) {
    entries_.push_back({"t/", true, {}});
    // Walks the member files_, not the parameter, because the initializer list's storage is gone
    // after construction. files_ must therefore stay declared before entries_. Names must not be
    // empty, since back() is called on each. Folders below "t/" exist as entries only when listed,
    // as "t/sub/" is.
    for (auto& [name, data] : files_) entries_.push_back({name, name.back() == '/', data});
  }
  // The span does not own the entries, so the fixture has to outlive any use made of it; the tests
  // keep it in a local beside the set.
  EmbedFS fs() const { return EmbedFS(std::span<const EmbeddedEntry>(entries_)); }

 private:
  std::vector<std::pair<std::string, std::string>> files_;
  std::vector<EmbeddedEntry> entries_;
};

// X carries a "<" so that escaping shows in the output as "a&lt;b"; Year has nothing to escape and
// comes out as it is.
const MapData kData({{"X", "a<b"}, {"Year", "2026"}});

// Parses one file "t/page.html" with the given text and executes it.
Error run(std::string_view text, Recorder& out, const Data& data = kData) {
  FixtureFS files{{"t/page.html", std::string(text)}};
  // A new set for each call, because a set refuses parsing once executed and keeps its escaping
  // errors.
  TemplateSet set("");
  if (Error err = set.parse_fs(files.fs(), {"t/*.html"})) return err;
  // The template goes by the last element of the path, "page.html" and not "t/page.html".
  return set.execute(out, "page.html", data);
}

// Each case puts the action where the scanner must be back in plain text, so a wrong guess about
// where a tag, comment or script ends shows up as an error. End tags match in any letter case and
// with space before ">", a quoted ">" does not close a tag, and a "<" that starts no tag stays
// text. Only the value is escaped: "1 < 2 {{.X}}" keeps its own "<".
TEST(TemplateSet, EscapesActionsInElementText) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"<p>{{.X}}</p>", "<p>a&lt;b</p>"},
      {"<title>{{.X}}</title>", "<title>a&lt;b</title>"},
      {"<textarea>{{.X}}</textarea>", "<textarea>a&lt;b</textarea>"},
      {"<script>a</script>{{.X}}", "<script>a</script>a&lt;b"},
      {"<SCRIPT>x</Script >{{.X}}", "<SCRIPT>x</Script >a&lt;b"},
      {"<style>p{}</style\n>{{.X}}", "<style>p{}</style\n>a&lt;b"},
      {"<!-- a -- b -->{{.X}}", "<!-- a -- b -->a&lt;b"},
      {"1 < 2 {{.X}}", "1 < 2 a&lt;b"},
      {"<{{.X}}", "<a&lt;b"},
      {"<p title=\"a>b\" data-x='c>d' e=f>{{.X}}", "<p title=\"a>b\" data-x='c>d' e=f>a&lt;b"},
      {"<br/><input disabled>{{.X}}", "<br/><input disabled>a&lt;b"},
      {"<!doctype html>{{.X}}", "<!doctype html>a&lt;b"},
      {"<a href=\"/\">{{.X}}</a>", "<a href=\"/\">a&lt;b</a>"},
  };
  for (const Case& c : cases) {
    Recorder out;
    Error err = run(c.text, out);
    EXPECT_FALSE(err) << c.text << ": " << err.text();
    EXPECT_EQ(out.joined(), c.want) << c.text;
  }
}

TEST(TemplateSet, ActionsOutsideElementTextAreEscapingErrors) {
  struct Case {
    const char* text;
    // Null marks the one case that must succeed: "<!---->" is already a complete comment, so the
    // following "-->" is text and so is the place of the action.
    const char* where;
  } cases[] = {
      {"<a href=\"{{.X}}\">", "an attribute value"},
      {"<a href='{{.X}}'>", "an attribute value"},
      {"<a href={{.X}}>", "an attribute value"},
      {"<a href= {{.X}}>", "an attribute value"},
      {"<a {{.X}}>", "a tag"},
      {"<a{{.X}}>", "a tag"},
      {"<a title='x' {{.X}}>", "a tag"},
      {"<a title{{.X}}>", "an attribute name"},
      {"<a title {{.X}}>", "an attribute name"},
      {"</p {{.X}}>", "a tag"},
      {"<!-- {{.X}} -->", "an HTML comment"},
      {"<!---->-->{{.X}}", nullptr},
      {"<script>var x = {{.X}}</script>", "a <script> element"},
      {"<script>\"</scriptx>\" {{.X}}", "a <script> element"},
      {"<style>{{.X}}</style>", "a <style> element"},
  };
  for (const Case& c : cases) {
    Recorder out;
    Error err = run(c.text, out);
    if (!c.where) {
      EXPECT_FALSE(err) << c.text << ": " << err.text();
      continue;
    }
    // The comma closes the match, so a longer description that merely begins with the expected
    // words does not pass.
    EXPECT_NE(err.text().find(std::string("stands in ") + c.where + ","), std::string::npos)
        << c.text << ": " << err.text();
    EXPECT_TRUE(out.writes.empty()) << c.text;  // nothing goes out unescaped
  }
}

TEST(TemplateSet, EscapingErrorIsKeptForLaterCalls) {
  FixtureFS files{{"t/page.html", "<p>ok</p>\n<a href=\"{{.X}}\">"}};
  TemplateSet set("");
  ASSERT_FALSE(set.parse_fs(files.fs(), {"t/*.html"}));
  const std::string want =
      "html/template:page.html:2:11: {{.X}} stands in an attribute value, a context this engine does not escape";
  for (int i = 0; i < 3; ++i) {
    Recorder out;
    EXPECT_EQ(set.execute(out, "page.html", kData).text(), want);
    // Even the sound first line is held back, on the repeated calls as well: the template is
    // checked as a whole before output starts.
    EXPECT_TRUE(out.writes.empty());
  }
}

TEST(TemplateSet, LookupErrors) {
  FixtureFS files{{"t/page.html", "x"}};
  TemplateSet set("");
  ASSERT_FALSE(set.parse_fs(files.fs(), {"t/*.html"}));
  Recorder out;
  EXPECT_EQ(set.execute(out, "nope.html", kData).text(), "html/template: \"nope.html\" is undefined");
  EXPECT_EQ(set.execute(out, "a\"b\n", kData).text(), "html/template: \"a\\\"b\\n\" is undefined");
  EXPECT_EQ(set.execute(out, "", kData).text(), "html/template: \"\" is an incomplete template");
  EXPECT_TRUE(out.writes.empty());
  // The failed lookups above have added no names to the set.
  EXPECT_EQ(set.names(), std::vector<std::string>{"page.html"});
}

// Templates executed in turn, sound and unsound, each by its own name.
TEST(TemplateSet, EachCallRunsTheNamedTemplate) {
  // The calls mix repeats, switches and failures on one set, so a result remembered from the
  // previous call would show. "a.htm" checks that a mere prefix of a known name is not found.
  FixtureFS files{{"t/a.html", "A{{.Year}}"}, {"t/b.html", "B"}, {"t/bad.html", "<a href=\"{{.X}}\">"}};
  TemplateSet set("");
  ASSERT_FALSE(set.parse_fs(files.fs(), {"t/*.html"}));
  const std::pair<std::string_view, std::string_view> calls[] = {
      {"a.html", "A2026"}, {"a.html", "A2026"}, {"b.html", "B"},  {"bad.html", ""}, {"b.html", "B"},
      {"a.htm", ""},       {"a.html", "A2026"}, {"bad.html", ""}, {"b.html", "B"},
  };
  for (const auto& [name, want] : calls) {
    Recorder out;
    Error err = set.execute(out, name, kData);
    EXPECT_EQ(out.joined(), want) << name;
    // An empty expected output stands for an expected error, so a template that validly prints
    // nothing cannot be put in this table.
    EXPECT_EQ(static_cast<bool>(err), want.empty()) << name;
  }
}

TEST(TemplateSet, CannotParseAfterExecute) {
  FixtureFS files{{"t/page.html", "x"}};
  TemplateSet set("");
  ASSERT_FALSE(set.parse_fs(files.fs(), {"t/*.html"}));
  Recorder out;
  EXPECT_TRUE(set.execute(out, "missing", kData));  // a failed execution counts as use too
  // The same pattern parsed without error above, so the refusal comes from the execution in
  // between.
  EXPECT_EQ(set.parse_fs(files.fs(), {"t/*.html"}).text(), "html/template: cannot Parse after Execute");
  // Pattern errors come before the check.
  EXPECT_EQ(set.parse_fs(files.fs(), {"t/*.txt"}).text(), "template: pattern matches no files: `t/*.txt`");
}

TEST(TemplateSet, ParseErrors) {
  // The bad action sits on the second line of b.html, hence "b.html:2" in the expected text. The
  // folder is there to be named by a pattern: "t/sub" matches it and then fails on reading.
  FixtureFS files{{"t/a.html", "ok"}, {"t/b.html", "line\n{{if .X}}"}, {"t/sub/", ""}};
  struct Case {
    std::vector<std::string_view> patterns;
    std::string want;
  } cases[] = {
      {{"t/*.txt"}, "template: pattern matches no files: `t/*.txt`"},
      {{"t/a.html", "t/*.txt"}, "template: pattern matches no files: `t/*.txt`"},
      {{"t/x`y"}, "template: pattern matches no files: \"t/x`y\""},
      {{"t/x\ny"}, "template: pattern matches no files: \"t/x\\ny\""},
      {{"t/x\ty"}, "template: pattern matches no files: `t/x\ty`"},
      {{"t/["}, "syntax error in pattern"},
      {{"t/*.html"},
       "template: b.html:2: unsupported action \"{{if .X}}\": only a field of the data, such as {{.Name}}, is "
       "accepted"},
      {{"t/sub"}, "read t/sub: is a directory"},
      {{}, "html/template: no patterns given, no files to parse"},
  };
  // One pattern without a match fails the call even when another matches. Patterns are shown in
  // backquotes, a raw tab included, unless they hold a backquote or newline, which switches to
  // double quotes with escapes.
  for (const Case& c : cases) {
    TemplateSet set("");
    EXPECT_EQ(set.parse_fs(files.fs(), c.patterns).text(), c.want);
  }
}

TEST(TemplateSet, ExecutionWritesRunsAndValuesSeparately) {
  Recorder out;
  ASSERT_FALSE(run("<p>{{.X}} and {{.Year}}</p>", out));
  // This order is what a Recorder's fail_at counts along: the second write is the first value.
  EXPECT_EQ(out.writes, (std::vector<std::string>{"<p>", "a&lt;b", " and ", "2026", "</p>"}));
}

TEST(TemplateSet, ExecutionErrors) {
  Recorder missing;
  EXPECT_EQ(run("<p>\n  {{.Nope}}</p>", missing).text(),
            "template: page.html:2:4: executing \"page.html\" at <.Nope>: can't evaluate field Nope in type MapData");
  // A missing field is found only when the walk reaches it, so the text before it has already gone
  // out, unlike with escaping errors.
  EXPECT_EQ(missing.writes, std::vector<std::string>{"<p>\n  "});

  Recorder failing(2);  // the value's write fails: the walk ends there
  EXPECT_EQ(run("a{{.X}}b{{.Year}}c", failing).text(), "write: broken pipe");
  // Had the walk gone on, "b" would be recorded too, since only write 2 fails.
  EXPECT_EQ(failing.writes, std::vector<std::string>{"a"});
}

TEST(TemplateSet, NamesAndReplacement) {
  // Two patterns reach files of the same last element; blank text does not
  // replace a template with content, other text does.
  FixtureFS files{{"t/a.html", "first"}, {"t/b/a.html", "  \n"}, {"t/c/a.html", "third"}};
  TemplateSet set("");
  ASSERT_FALSE(set.parse_fs(files.fs(), {"t/a.html", "t/b/a.html"}));
  Recorder out;
  ASSERT_FALSE(set.execute(out, "a.html", kData));
  EXPECT_EQ(out.joined(), "first");

  // A second set is needed because the first has been executed and takes no more files.
  TemplateSet replaced("");
  ASSERT_FALSE(replaced.parse_fs(files.fs(), {"t/a.html", "t/c/a.html"}));
  Recorder out2;
  ASSERT_FALSE(replaced.execute(out2, "a.html", kData));
  EXPECT_EQ(out2.joined(), "third");

  // A file named like the root fills the root.
  TemplateSet rooted("a.html");
  // A root without content is not listed; its name appears once a file has filled it.
  EXPECT_TRUE(rooted.names().empty());
  ASSERT_FALSE(rooted.parse_fs(files.fs(), {"t/a.html"}));
  EXPECT_EQ(rooted.names(), std::vector<std::string>{"a.html"});
}

}  // namespace
}  // namespace sorvel::templating
