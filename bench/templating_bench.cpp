// The home page's per-request costs: executing a page-sized template, and the
// local-zone offset that every local time stamp needs.
#include <benchmark/benchmark.h>

#include <string>

#include "sorvel/base/local_zone.h"
#include "sorvel/templating/template_set.h"

namespace {

using namespace sorvel;

struct YearData final : templating::Data {
  bool field(std::string_view name, std::string& out) const override {
    if (name != "Year") return false;
    out = "2026";
    return true;
  }
  std::string_view type_name() const override { return "YearData"; }
};

struct CountingOutput final : templating::Output {
  Error write(std::string_view bytes) override {
    total += bytes.size();
    return {};
  }
  size_t total = 0;
};

// A page like the home page: 484 bytes, the year, 51 bytes.
const std::string kPage = "<p>" + std::string(477, 'x') + "</p>\n" + "{{.Year}}" + std::string(51, 'y');
const EmbeddedEntry kEntries[] = {{"t/", true, {}}, {"t/page.html", false, kPage}};

void BM_ExecutePage(benchmark::State& state) {
  templating::TemplateSet set("");
  if (set.parse_fs(EmbedFS(std::span<const EmbeddedEntry>(kEntries)), {"t/*.html"})) state.SkipWithError("parse");
  YearData data;
  CountingOutput out;
  for (auto _ : state) benchmark::DoNotOptimize(set.execute(out, "page.html", data));
  benchmark::DoNotOptimize(out.total);
}
BENCHMARK(BM_ExecutePage)->Threads(1)->Threads(4);

// Instants after the zone file's last transition go through its footer rule.
void BM_ZoneOffsetFooterRule(benchmark::State& state) {
  static const auto zone = settle_zone("Europe/Berlin", kZoneFolders, kHostZoneFile);
  int64_t t = 4102444800;  // 2100, beyond every transition of the file
  for (auto _ : state) benchmark::DoNotOptimize(zone->offset_at(t++));
}
BENCHMARK(BM_ZoneOffsetFooterRule);

// Instants within the transitions: a binary search.
void BM_ZoneOffsetTransitions(benchmark::State& state) {
  static const auto zone = settle_zone("Europe/Berlin", kZoneFolders, kHostZoneFile);
  int64_t t = 1000000000;  // 2001
  for (auto _ : state) benchmark::DoNotOptimize(zone->offset_at(t++));
}
BENCHMARK(BM_ZoneOffsetTransitions);

}  // namespace
