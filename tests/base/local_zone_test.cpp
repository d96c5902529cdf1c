// The local time zone: zone-file reading and footer rules against the C
// library as an oracle, and the settling rules with fixture files.
#include "sorvel/base/local_zone.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "sorvel/base/zone_file.h"
#include "sorvel/base/zone_rule.h"

namespace sorvel {
namespace {

namespace fs = std::filesystem;

constexpr const char* kZoneinfo = "/usr/share/zoneinfo/";
constexpr int64_t kJuly2020 = 1593604800;  // 2020-07-01 12:00:00 UTC
constexpr int64_t kJan2020 = 1579089600;   // 2020-01-15 12:00:00 UTC

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_all(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The C library's offset at an instant under the given TZ value.
class Oracle {
 public:
  explicit Oracle(const std::string& tz) {
    const char* old = getenv("TZ");
    if (old) saved_ = old;
    had_ = old != nullptr;
    setenv("TZ", tz.c_str(), 1);
    tzset();
  }
  ~Oracle() {
    if (had_)
      setenv("TZ", saved_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  int offset(int64_t t) const {
    time_t tt = static_cast<time_t>(t);
    struct tm tm;
    localtime_r(&tt, &tm);
    return static_cast<int>(tm.tm_gmtoff);
  }

 private:
  bool had_ = false;
  std::string saved_;
};

constexpr int64_t k1800 = -5364662400;
constexpr int64_t k1970 = 0;

// Compares a zone with the oracle up to 2200: at samples a few hours apart,
// and on both sides of every change the samples reveal.
template <typename Zone>
void expect_matches_oracle(const Zone& zone, const Oracle& oracle, const std::string& label, int64_t from) {
  constexpr int64_t kTo = 7258118400;  // 2200-01-01
  constexpr int64_t kStep = 5 * 3600 + 13 * 60 + 17;
  int failures = 0;
  int prev = oracle.offset(from);
  for (int64_t t = from; t < kTo && failures < 5; t += kStep) {
    int want = oracle.offset(t);
    if (zone.offset_at(t) != want) {
      ADD_FAILURE() << label << " at " << t << ": got " << zone.offset_at(t) << ", want " << want;
      ++failures;
    }
    if (want != prev) {
      // Narrow down to the exact second of the change.
      int64_t lo = t - kStep, hi = t;
      while (hi - lo > 1) {
        int64_t mid = lo + (hi - lo) / 2;
        (oracle.offset(mid) == prev ? lo : hi) = mid;
      }
      for (int64_t at : {lo, hi}) {
        if (zone.offset_at(at) != oracle.offset(at)) {
          ADD_FAILURE() << label << " at change " << at << ": got " << zone.offset_at(at) << ", want "
                        << oracle.offset(at);
          ++failures;
        }
      }
      prev = want;
    }
  }
}

TEST(ZoneFile, MatchesTheCLibraryForHostZones) {
  for (const char* name : {"Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "Asia/Kolkata", "UTC",
                           "Europe/Dublin", "America/Sao_Paulo", "Africa/Casablanca", "America/Nuuk"}) {
    std::string path = std::string(kZoneinfo) + name;
    auto zone = ZoneFileRules::parse(read_all(path));
    ASSERT_NE(zone, nullptr) << name;
    Oracle oracle(path);
    expect_matches_oracle(*zone, oracle, name, k1800);
  }
}

TEST(ZoneRule, MatchesTheCLibraryForFooterRules) {
  for (const char* rule :
       {"CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0", "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0",
        "IST-1GMT0,M10.5.0,M3.5.0/1", "NZST-12NZDT,M9.5.0,M4.1.0/3", "<-03>3", "<+0545>-5:45",
        "<-02>2<-01>,M3.5.0/-1,M10.5.0/0", "AAA3BBB,J60/2,J300/2", "AAA3BBB,59/2,299/2",
        "AAA-2BBB-3:30,M4.5.6/1:30,M9.1.1/23:59:59", "XXX8YYY7,M3.4.0/2,M11.5.0/2"}) {
    auto parsed = PosixZoneRule::parse(rule);
    ASSERT_TRUE(parsed.has_value()) << rule;
    // The C library applies a bare rule to years before 1970 as if to 1970.
    Oracle oracle(rule);
    expect_matches_oracle(*parsed, oracle, rule, k1970);
  }
}

TEST(ZoneRule, RejectsMalformedRules) {
  for (const char* rule : {"", "C", "CE-1", "CET", "CET-", "CET-1CEST,M3.5.0", "CET-1CEST,M13.5.0,M10.5.0",
                           "CET-1CEST,M3.6.0,M10.5.0", "CET-1CEST,M3.5.7,M10.5.0", "CET-1CEST,J0,J365",
                           "CET-1CEST,M3.5.0,M10.5.0/3x", "<AB>1", "<ABC1", "CET-25", "CET-1CEST,M3.5.0/168,M10.5.0"}) {
    EXPECT_FALSE(PosixZoneRule::parse(rule).has_value()) << rule;
  }
}

TEST(ZoneRule, DaylightWithoutDatesUsesTheUnitedStatesDates) {
  auto rule = PosixZoneRule::parse("EST5EDT");
  ASSERT_TRUE(rule.has_value());
  EXPECT_EQ(rule->offset_at(kJuly2020), -4 * 3600);
  EXPECT_EQ(rule->offset_at(kJan2020), -5 * 3600);
  EXPECT_EQ(rule->offset_at(1583650799), -5 * 3600);  // 2020-03-08 01:59:59 EST
  EXPECT_EQ(rule->offset_at(1583650800), -4 * 3600);  // 02:00 EST: summer time begins
}

// A TZif file built from parts, to reach the corners the host's files do not.
struct Fixture {
  char version = '2';
  std::vector<std::pair<int64_t, uint8_t>> transitions;
  std::vector<std::pair<int32_t, uint8_t>> types;  // offset, dst
  std::string footer;
  bool with_footer = true;

  static void put(std::string& s, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  }
  std::string block(int time_size) const {
    std::string s = "TZif";
    s.push_back(version);
    s.append(15, '\0');
    for (uint64_t n :
         {uint64_t{0}, uint64_t{0}, uint64_t{0}, uint64_t{transitions.size()}, uint64_t{types.size()}, uint64_t{4}})
      put(s, n, 4);
    for (auto& [at, type] : transitions) put(s, static_cast<uint64_t>(at), time_size);
    for (auto& [at, type] : transitions) s.push_back(static_cast<char>(type));
    for (auto& [offset, dst] : types) {
      put(s, static_cast<uint32_t>(offset), 4);
      s.push_back(static_cast<char>(dst));
      s.push_back('\0');
    }
    s.append("ABC", 4);
    return s;
  }
  std::string bytes() const {
    if (version == '\0') return block(4);
    std::string s = block(4) + block(8);
    if (with_footer) s += "\n" + footer + "\n";
    return s;
  }
};

TEST(ZoneFile, ReadsFixtureFiles) {
  Fixture f;
  f.types = {{3600, 1}, {1800, 0}, {7200, 0}};
  f.transitions = {{1000, 2}, {-100000000000, 0}};  // out of order: refused
  EXPECT_EQ(ZoneFileRules::parse(f.bytes()), nullptr);

  f.transitions = {{-100000000000, 0}, {1000, 2}};
  f.footer = "AAA-5";
  auto zone = ZoneFileRules::parse(f.bytes());
  ASSERT_NE(zone, nullptr);
  EXPECT_EQ(zone->offset_at(-200000000000), 1800);  // before the first: first standard type
  EXPECT_EQ(zone->offset_at(-100000000000), 3600);
  EXPECT_EQ(zone->offset_at(999), 3600);
  EXPECT_EQ(zone->offset_at(1000), 5 * 3600);  // last transition and beyond: the footer

  f.footer = "not a rule";  // a rule that cannot be followed: the last type holds
  zone = ZoneFileRules::parse(f.bytes());
  ASSERT_NE(zone, nullptr);
  EXPECT_EQ(zone->offset_at(5000), 7200);
  f.with_footer = false;
  zone = ZoneFileRules::parse(f.bytes());
  ASSERT_NE(zone, nullptr);
  EXPECT_EQ(zone->offset_at(5000), 7200);

  f.transitions.clear();  // no transitions: the footer for every instant
  f.with_footer = true;
  f.footer = "AAA-5";
  zone = ZoneFileRules::parse(f.bytes());
  ASSERT_NE(zone, nullptr);
  EXPECT_EQ(zone->offset_at(-300000000000), 5 * 3600);

  f.version = '\0';  // version 1: 32-bit times, no footer
  f.transitions = {{-2000000000, 2}};
  zone = ZoneFileRules::parse(f.bytes());
  ASSERT_NE(zone, nullptr);
  EXPECT_EQ(zone->offset_at(-2000000001), 1800);
  EXPECT_EQ(zone->offset_at(kJuly2020), 7200);
}

TEST(ZoneFile, RefusesInvalidData) {
  Fixture good;
  good.types = {{3600, 0}};
  good.transitions = {{0, 0}};
  std::string bytes = good.bytes();
  ASSERT_NE(ZoneFileRules::parse(bytes), nullptr);

  EXPECT_EQ(ZoneFileRules::parse(""), nullptr);
  EXPECT_EQ(ZoneFileRules::parse("TZif2"), nullptr);
  EXPECT_EQ(ZoneFileRules::parse("TZjf" + bytes.substr(4)), nullptr);
  EXPECT_EQ(ZoneFileRules::parse(bytes.substr(0, bytes.size() - 12)), nullptr);  // cut in the 64-bit block
  EXPECT_EQ(ZoneFileRules::parse(bytes.substr(0, 60)), nullptr);                 // cut in the 32-bit block

  Fixture bad_index = good;
  bad_index.transitions = {{0, 1}};
  EXPECT_EQ(ZoneFileRules::parse(bad_index.bytes()), nullptr);
  Fixture no_types = good;
  no_types.types.clear();
  no_types.transitions.clear();
  EXPECT_EQ(ZoneFileRules::parse(no_types.bytes()), nullptr);
  Fixture bad_dst = good;
  bad_dst.types = {{3600, 2}};
  EXPECT_EQ(ZoneFileRules::parse(bad_dst.bytes()), nullptr);
}

class Settling : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("sorvel_zone_" + std::to_string(getpid()));
    fs::remove_all(root_);
    berlin_ = read_all(std::string(kZoneinfo) + "Europe/Berlin");
    kolkata_ = read_all(std::string(kZoneinfo) + "Asia/Kolkata");
    ASSERT_FALSE(berlin_.empty());
    ASSERT_FALSE(kolkata_.empty());
    write_all(root_ / "host/localtime", berlin_);
    write_all(root_ / "one/Test/Invalid", "TZif2 but nothing after it");
    write_all(root_ / "two/Test/Invalid", kolkata_);
    write_all(root_ / "one/Test/Folder/x", "");
    write_all(root_ / "two/Test/Folder", kolkata_);
    write_all(root_ / "two/Test/Kolkata", kolkata_);
    write_all(root_ / "one/UTC", kolkata_);
    std::string padded = berlin_;
    padded.resize(kMaxZoneFileSize, '\0');
    write_all(root_ / "one/Test/Limit", padded);
    padded.push_back('\0');
    write_all(root_ / "one/Test/Oversized", padded);
    write_all(root_ / "two/Test/Oversized", kolkata_);
    write_all(root_ / "one/Test/OnlyOversized", padded);
    one_ = (root_ / "one").string();
    two_ = (root_ / "two").string();
  }
  void TearDown() override { fs::remove_all(root_); }

  int settled(std::optional<std::string> tz, std::string host = "host/localtime") {
    std::string_view folders[] = {one_, two_};
    auto zone = settle_zone(tz ? std::optional<std::string_view>(*tz) : std::nullopt, folders, (root_ / host).string());
    return zone->offset_at(kJuly2020);
  }

  fs::path root_;
  std::string berlin_, kolkata_, one_, two_;
};

constexpr int kBerlin = 7200, kKolkata = 19800, kUtc = 0;

TEST_F(Settling, FollowsTheRules) {
  std::string abs = (root_ / "two/Test/Kolkata").string();
  struct Case {
    std::optional<std::string> tz;
    int want;
  } cases[] = {
      {std::nullopt, kBerlin},       // unset: the host's zone file
      {"", kUtc},                    // empty: UTC
      {":", kUtc},                   // nothing left after the ":"
      {"UTC", kUtc},                 // never looked up, though one/UTC exists
      {":UTC", kUtc},                //
      {"Test/Kolkata", kKolkata},    // found in the second folder
      {":Test/Kolkata", kKolkata},   //
      {abs, kKolkata},               // absolute path
      {":" + abs, kKolkata},         //
      {abs + ".missing", kUtc},      // absolute path, no file: folders not searched
      {"Test/Missing", kUtc},        // in no folder
      {"Test/Invalid", kKolkata},    // invalid data in the first folder: the second wins
      {"Test/Folder", kKolkata},     // a folder in the first: the second wins
      {"Test/Limit", kBerlin},       // exactly 10 MiB is accepted
      {"Test/Oversized", kKolkata},  // one byte more is refused
      {"Test/OnlyOversized", kUtc},  //
      {"Europe/Berlin", kUtc},       // the fixture folders do not have it
  };
  for (const Case& c : cases) EXPECT_EQ(settled(c.tz), c.want) << (c.tz ? "\"" + *c.tz + "\"" : "unset");
  EXPECT_EQ(settled(std::nullopt, "host/missing"), kUtc);
  EXPECT_EQ(settled(std::nullopt, "one/Test/Invalid"), kUtc);
}

TEST(LocalZone, HostFoldersFindZoneNames) {
  EXPECT_EQ(settle_zone("Asia/Kolkata", kZoneFolders, kHostZoneFile)->offset_at(kJan2020), kKolkata);
  EXPECT_EQ(settle_zone("Europe/Berlin", kZoneFolders, kHostZoneFile)->offset_at(kJan2020), 3600);
  EXPECT_EQ(settle_zone("No/Such_Zone", kZoneFolders, kHostZoneFile)->offset_at(kJan2020), kUtc);
}

TEST(LocalZone, SettledOnceFromTheEnvironment) {
  setenv("TZ", "Asia/Kolkata", 1);
  const LocalZone* seen[2] = {nullptr, nullptr};
  std::thread a([&] { seen[0] = &local_zone(); });
  std::thread b([&] { seen[1] = &local_zone(); });
  a.join();
  b.join();
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(local_zone().offset_at(kJuly2020), kKolkata);
  setenv("TZ", "Europe/Berlin", 1);  // not seen any more
  EXPECT_EQ(&local_zone(), seen[0]);
  EXPECT_EQ(local_zone().offset_at(kJuly2020), kKolkata);
}

}  // namespace
}  // namespace sorvel
