// The embedded template folder and the home page rendered from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <latch>
#include <thread>

#include "sorvel/templating/template_set.h"
#include "templates/embedded.h"

namespace sorvel::templating {
namespace {

using templates::SorvelTemplateFS;

// Answers only to "Year". Another name returns false and leaves out untouched.
struct YearData final : Data {
  std::string year;
  bool field(std::string_view name, std::string& out) const override {
    if (name != "Year") return false;
    out = year;
    return true;
  }
  std::string_view type_name() const override { return "IndexPageData"; }
};

// Keeps each write as its own string, so a test can check where one write ends and the next
// begins, not just the joined output.
struct Recorder final : Output {
  Error write(std::string_view bytes) override {
    writes.emplace_back(bytes);
    return {};
  }
  std::vector<std::string> writes;
};

// The result is dereferenced without a check, so the page has to be in the embedded folder.
std::string page_source() { return std::string(*SorvelTemplateFS.read_file("sorvel/index.html")); }

TEST(EmbeddedFolder, EntriesInStoredOrder) {
  std::vector<std::pair<std::string, bool>> got;
  for (const EmbeddedEntry& e : SorvelTemplateFS.entries()) got.emplace_back(e.name, e.folder);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, bool>>{{"sorvel/", true},
                                                            {"sorvel/blog/", true},
                                                            {"sorvel/index.html", false},
                                                            {"sorvel/blog/sqlite_sqlc.html", false}}));
  EXPECT_EQ(SorvelTemplateFS.read_dir("sorvel"), (std::vector<std::string>{"blog/", "index.html"}));
  // A file with no bytes is expected to read as an empty view.
  EXPECT_EQ(SorvelTemplateFS.read_file("sorvel/blog/sqlite_sqlc.html"), std::string_view());
}

TEST(EmbeddedFolder, BytesAreTheSourceFiles) {
  for (const char* name : {"index.html", "blog/sqlite_sqlc.html"}) {
    // Binary mode stops line ends from being translated, so the comparison is byte for byte.
    std::ifstream in(std::string(SORVEL_TEMPLATE_DIR) + "/" + name, std::ios::binary);
    ASSERT_TRUE(in) << name;
    std::string disk((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(SorvelTemplateFS.read_file(std::string("sorvel/") + name), disk) << name;
  }
}

TEST(HomePage, Source) {
  std::string src = page_source();
  EXPECT_EQ(src.size(), 544u);
  EXPECT_EQ(std::count(src.begin(), src.end(), '\n'), 23);
  EXPECT_EQ(src.back(), '\n');
  // Newline and 0x20 to 0x7e pass, so a carriage return, a tab or a non-ASCII byte fails the test.
  EXPECT_TRUE(std::all_of(src.begin(), src.end(), [](char c) { return c == '\n' || (c >= 0x20 && c < 0x7f); }));
  EXPECT_EQ(src.find("<!--"), std::string::npos);
  EXPECT_TRUE(src.starts_with("<!doctype html>\n<html lang=\"en\">\n"));
  EXPECT_EQ(src.find("{{.Year}}"), 484u);
  EXPECT_EQ(src.find("{{"), src.rfind("{{"));  // the one action
  // Leaving out the 484 bytes before the action and the 9 of {{.Year}} itself, 544 - 484 - 9 = 51
  // bytes follow it.
  EXPECT_EQ(src.size() - 484 - 9, 51u);
  for (const char* part :
       {"<title>Tavrine Vorle</title>", "<link rel=\"stylesheet\" href=\"/assets/index.css\" />",
        "<a href=\"/blog\">Blog</a>", "<a href=\"/about\">About</a>", "<a href=\"/contact\">Contact</a>",
        "<header></header>", "<h1>Tavrine Vorle</h1>", "<p>&copy; {{.Year}} Tavrine Vorle</p>"})
    EXPECT_NE(src.find(part), std::string::npos) << part;
}

TEST(HomePage, RendersInThreeWrites) {
  TemplateSet set("");
  ASSERT_FALSE(set.parse_fs(SorvelTemplateFS, {"sorvel/*.html"}));
  // The pattern does not reach into blog/, and the template is named by the last path element
  // alone.
  EXPECT_EQ(set.names(), std::vector<std::string>{"index.html"});
  YearData data;
  data.year = "2026";
  Recorder out;
  ASSERT_FALSE(set.execute(out, "index.html", data));
  std::string src = page_source();
  ASSERT_EQ(out.writes.size(), 3u);
  EXPECT_EQ(out.writes[0], src.substr(0, 484));
  EXPECT_EQ(out.writes[1], "2026");
  // The text resumes after the action, at 484 + 9 = 493.
  EXPECT_EQ(out.writes[2], src.substr(493));
  EXPECT_EQ(out.writes[0].size() + out.writes[1].size() + out.writes[2].size(), 539u);
}

TEST(HomePage, ConcurrentFirstExecutionsBothGetThePage) {
  std::string want = page_source();
  want.replace(484, 9, "2026");
  YearData data;
  data.year = "2026";
  for (int round = 0; round < 50; ++round) {
    // A new set in each round, because a set has only one first execution to race for.
    TemplateSet set("");
    ASSERT_FALSE(set.parse_fs(SorvelTemplateFS, {"sorvel/*.html"}));
    // Each thread counts down and then waits, so neither calls execute before both are running.
    std::latch start(2);
    // Each thread has its own output and error slot. They share only the set and the data, which
    // is read through a const method.
    Recorder outs[2];
    Error errs[2];
    auto render = [&](int i) {
      start.arrive_and_wait();
      errs[i] = set.execute(outs[i], "index.html", data);
    };
    std::thread a(render, 0), b(render, 1);
    // Both joins come before the slots are read and before the locals that render captured by
    // reference go away.
    a.join();
    b.join();
    for (int i = 0; i < 2; ++i) {
      EXPECT_FALSE(errs[i]) << errs[i].text();
      std::string got;
      for (const std::string& w : outs[i].writes) got += w;
      EXPECT_EQ(got, want);
    }
  }
}

}  // namespace
}  // namespace sorvel::templating
