// The response's header set against a plain model: the values in the order
// they were set, sorted by name with a stable sort (the order of the head's
// lines), over a long fixed series of set, add and delete calls with names
// and values as text and fixed.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "sorvel/base/byte_classes.h"
#include "sorvel/base/header_name.h"
#include "sorvel/http/headers.h"

namespace sorvel::http {
namespace {

using Model = std::vector<std::pair<std::string, std::string>>;  // canonical name, value; in insertion order

// Replaces as a set call should: the first entry of that name keeps its place and takes the new
// value, and later ones go. From A=1, B=2, A=3, setting A to 9 leaves A=9, B=2. Names are compared
// exactly, so callers pass the canonical form.
void model_set(Model& m, const std::string& name, const std::string& value) {
  auto first = std::find_if(m.begin(), m.end(), [&](const auto& e) { return e.first == name; });
  if (first == m.end()) {
    m.emplace_back(name, value);
    return;
  }
  first->second = value;
  m.erase(std::remove_if(first + 1, m.end(), [&](const auto& e) { return e.first == name; }), m.end());
}

void model_del(Model& m, const std::string& name) {
  std::erase_if(m, [&](const auto& e) { return e.first == name; });
}

// Takes the model by value because sorting it in place would lose the insertion order that later
// steps build on. The sort must be stable: values added under one name have to come out in the
// order of the add calls. std::string compares bytes as unsigned, so the empty name sorts first
// and the name starting with byte 0xC3 after "Zeta".
void expect_same(const HeaderSet& set, Model model) {
  std::stable_sort(model.begin(), model.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  auto entries = set.entries();
  // Fatal, since the loop below indexes entries by the model's size.
  ASSERT_EQ(entries.size(), model.size());
  for (size_t i = 0; i < model.size(); ++i) {
    EXPECT_EQ(entries[i].name(), model[i].first) << i;
    EXPECT_EQ(entries[i].value(), model[i].second) << i;
    // Each entry carries its own answer to whether the name is a token; it must agree with
    // is_token however the entry got there.
    EXPECT_EQ(entries[i].is_token(), is_token(model[i].first)) << i;
  }
}

TEST(HeaderSet, SortedAsTheStableSortOfWhatWasSet) {
  // Spellings of a few names, names that are no token, and names that share
  // a first letter or a prefix.
  const std::vector<std::string> names = {"Content-Type",
                                          "content-type",
                                          "Content-Length",
                                          "Connection",
                                          "X-A",
                                          "x-a",
                                          "X-Ab",
                                          "Bad Name",
                                          "",
                                          "A",
                                          "a",
                                          "Ab",
                                          "Date",
                                          "zeta",
                                          "\xc3\xa9t\xc3\xa9"};
  // Content-Type is also in the list above, so text and fixed calls meet on the same entries;
  // X-Xss-Protection is reached through fixed names only.
  const HeaderName& fixed_type = canonical_name<"content-type">;
  const HeaderName& fixed_xss = canonical_name<"X-XSS-Protection">;
  // The standard defines this generator's output, so a fixed seed repeats the same calls on each
  // run and a failing step can be reproduced.
  std::mt19937 random(20261229);
  HeaderSet set;
  Model model;
  for (int step = 0; step < 4000; ++step) {
    SCOPED_TRACE(step);
    const std::string& name = names[random() % names.size()];
    // The set gets the spelling as drawn, the model the canonical one, so "content-type" and
    // "Content-Type" must end up as one name.
    const std::string canonical = canonical_header_name(name);
    // A value unique to the step shows which call an entry came from.
    const std::string value = "v" + std::to_string(step);
    switch (random() % 10) {
      case 0:
      case 1:
        set.set(name, value);
        model_set(model, canonical, value);
        break;
      case 2:
      case 3:
        set.add(name, value);
        model.emplace_back(canonical, value);
        break;
      case 4:
        set.del(name);
        model_del(model, canonical);
        break;
      case 5: {
        const HeaderName& fixed = random() % 2 ? fixed_type : fixed_xss;
        if (random() % 2) {
          set.set(fixed, value);
          model_set(model, std::string(fixed.view()), value);
        } else {
          static constexpr HeaderValue kFixed("1; mode=block");
          set.set(fixed, kFixed);
          model_set(model, std::string(fixed.view()), std::string(kFixed.view()));
        }
        break;
      }
      case 6:
        set.del(fixed_type);
        model_del(model, "Content-Type");
        break;
      case 7: {
        static constexpr HeaderValue kHtml("text/html; charset=utf-8");
        const HeaderName& fixed = random() % 2 ? fixed_type : fixed_xss;
        // Taken from the model, as the expected return value: set_if_absent reports true only when
        // it stored the value, and otherwise leaves all values of that name as they are.
        const bool absent =
            std::none_of(model.begin(), model.end(), [&](const auto& e) { return e.first == fixed.view(); });
        EXPECT_EQ(set.set_if_absent(fixed, kHtml), absent);
        if (absent) model_set(model, std::string(fixed.view()), std::string(kHtml.view()));
        break;
      }
      case 8: {
        static constexpr HeaderValue kHtml("text/html; charset=utf-8"), kBlock("1; mode=block");
        static constexpr FixedFields<2> kBoth{
            {{{&canonical_name<"content-type">, kHtml}, {&canonical_name<"X-XSS-Protection">, kBlock}}}};
        set.set(kBoth);
        model_set(model, "Content-Type", std::string(kHtml.view()));
        model_set(model, "X-Xss-Protection", std::string(kBlock.view()));
        break;
      }
      default:
        // Reached by one draw in ten and then one in sixteen, so about 25 of the 4,000 steps clear
        // the set, and it has time to fill up in between.
        if (random() % 16 == 0) {
          set.clear();
          model.clear();
        }
        break;
    }
    expect_same(set, model);
    // With several values under one name, get must return the one set earliest, whatever spelling
    // it is asked with.
    auto first = std::find_if(model.begin(), model.end(), [&](const auto& e) { return e.first == canonical; });
    std::optional<std::string_view> got = set.get(name);
    ASSERT_EQ(got.has_value(), first != model.end());
    if (got) {
      EXPECT_EQ(*got, first->second);
    }
    // A fatal failure inside expect_same ends only that function; without this check the loop
    // would go on and report the same difference at each further step.
    if (HasFatalFailure()) return;
  }
}

TEST(HeaderSet, FixedNamesInCanonicalForm) {
  static_assert(canonical_name<"X-XSS-Protection">.view() == "X-Xss-Protection");
  static_assert(canonical_name<"content-type">.view() == "Content-Type");
  static_assert(HeaderName("Cache-Control").view() == "Cache-Control");
  static_assert(HeaderValue("no-cache, no-store").view() == "no-cache, no-store");
  HeaderSet set;
  // Set as lower-case text and then by fixed name: one entry with the second value must remain.
  set.set("x-xss-protection", "0");
  set.set(canonical_name<"X-XSS-Protection">, "1; mode=block");
  ASSERT_EQ(set.entries().size(), 1u);
  EXPECT_EQ(*set.get("X-XSS-Protection"), "1; mode=block");
}

// Fixed fields in one go: into a fresh set, into a cleared one (its entries
// kept for reuse) and into one that holds some of the names already.
TEST(HeaderSet, FixedFieldsInOneGo) {
  static constexpr HeaderValue kOne("1"), kTwo("2");
  static constexpr FixedFields<2> kFields{{{{&canonical_name<"Expires">, kOne}, {&canonical_name<"Pragma">, kTwo}}}};
  const Model both = {{"Expires", "1"}, {"Pragma", "2"}};
  HeaderSet set;
  set.set(kFields);
  expect_same(set, both);
  // Three entries are left behind and two are set, so nothing of "A", "Zeta" or the value "old"
  // may show through.
  set.clear();
  set.add("A", "x");
  set.add("Zeta", "z");
  set.add("Pragma", "old");
  set.clear();
  set.set(kFields);
  expect_same(set, both);
  set.clear();
  for (std::string_view name : {"A", "B", "C", "D", "E"}) set.add(name, "x");
  set.clear();
  set.add("Pragma", "3");
  set.add("A", "x");
  set.set(kFields);
  expect_same(set, {{"A", "x"}, {"Expires", "1"}, {"Pragma", "2"}});
}

}  // namespace
}  // namespace sorvel::http
