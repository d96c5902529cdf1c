#include "sorvel/base/zone_file.h"

#include <algorithm>

namespace sorvel {
namespace {

// Reads big-endian fields off the front of the remaining bytes.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : rest_(bytes) {}
  bool take(size_t n, std::string_view& out) {
    if (rest_.size() < n) return false;
    out = rest_.substr(0, n);
    rest_.remove_prefix(n);
    return true;
  }
  bool skip(size_t n) {
    std::string_view ignored;
    return take(n, ignored);
  }
  std::string_view rest() const { return rest_; }

 private:
  std::string_view rest_;
};

uint64_t big_endian(std::string_view b) {
  uint64_t v = 0;
  for (char c : b) v = (v << 8) | static_cast<unsigned char>(c);
  return v;
}

struct Header {
  char version = 0;
  uint32_t isutcnt = 0, isstdcnt = 0, leapcnt = 0, timecnt = 0, typecnt = 0, charcnt = 0;
};

bool read_header(Reader& r, Header& h) {
  std::string_view magic, version, counts;
  if (!r.take(4, magic) || magic != "TZif" || !r.take(1, version) || !r.skip(15) || !r.take(24, counts)) return false;
  h.version = version[0];
  uint32_t* fields[] = {&h.isutcnt, &h.isstdcnt, &h.leapcnt, &h.timecnt, &h.typecnt, &h.charcnt};
  for (size_t i = 0; i < 6; ++i) *fields[i] = static_cast<uint32_t>(big_endian(counts.substr(i * 4, 4)));
  // Indicator counts are either absent or one per type; there is at least one type.
  if (h.typecnt == 0 || h.charcnt == 0) return false;
  if ((h.isutcnt != 0 && h.isutcnt != h.typecnt) || (h.isstdcnt != 0 && h.isstdcnt != h.typecnt)) return false;
  return true;
}

// Size of a data block whose times take time_size bytes each.
uint64_t block_size(const Header& h, uint64_t time_size) {
  return uint64_t{h.timecnt} * time_size + h.timecnt + uint64_t{h.typecnt} * 6 + h.charcnt +
         uint64_t{h.leapcnt} * (time_size + 4) + h.isstdcnt + h.isutcnt;
}

}  // namespace

std::unique_ptr<const ZoneFileRules> ZoneFileRules::parse(std::string_view bytes) {
  Reader r(bytes);
  Header h;
  if (!read_header(r, h)) return nullptr;
  size_t time_size = 4;
  if (h.version != 0) {
    // Later versions repeat the data with 64-bit times after the 32-bit block.
    if (!r.skip(block_size(h, 4)) || !read_header(r, h)) return nullptr;
    time_size = 8;
  }
  std::string_view times, indices, types, chars;
  if (!r.take(size_t{h.timecnt} * time_size, times) || !r.take(h.timecnt, indices) ||
      !r.take(size_t{h.typecnt} * 6, types) || !r.take(h.charcnt, chars) ||
      !r.skip(size_t{h.leapcnt} * (time_size + 4) + h.isstdcnt + h.isutcnt))
    return nullptr;

  auto rules = std::make_unique<ZoneFileRules>();
  for (uint32_t i = 0; i < h.typecnt; ++i) {
    std::string_view t = types.substr(size_t{i} * 6, 6);
    auto offset = static_cast<int32_t>(static_cast<uint32_t>(big_endian(t.substr(0, 4))));
    auto dst = static_cast<unsigned char>(t[4]);
    auto abbr = static_cast<unsigned char>(t[5]);
    if (dst > 1 || abbr >= h.charcnt) return nullptr;
    rules->types_.push_back(Type{offset, dst == 1});
  }
  for (uint32_t i = 0; i < h.timecnt; ++i) {
    uint64_t raw = big_endian(times.substr(size_t{i} * time_size, time_size));
    int64_t at = time_size == 4 ? int64_t{static_cast<int32_t>(static_cast<uint32_t>(raw))} : static_cast<int64_t>(raw);
    auto type = static_cast<unsigned char>(indices[i]);
    if (type >= h.typecnt) return nullptr;
    if (!rules->transitions_.empty() && at <= rules->transitions_.back().at) return nullptr;
    rules->transitions_.push_back(Transition{at, type});
  }

  // Before the first transition: the first standard-time type.
  auto standard = std::find_if(rules->types_.begin(), rules->types_.end(), [](const Type& t) { return !t.dst; });
  rules->first_type_ = standard == rules->types_.end() ? 0 : static_cast<size_t>(standard - rules->types_.begin());

  if (h.version != 0) {
    // The footer, "\n" rule "\n"; without one (or with an empty one) the last
    // transition's type stays in force, as it does when the rule is malformed.
    std::string_view footer = r.rest();
    if (footer.size() > 2 && footer.front() == '\n' && footer.back() == '\n')
      rules->footer_ = PosixZoneRule::parse(footer.substr(1, footer.size() - 2));
  }
  return rules;
}

int ZoneFileRules::offset_at(int64_t unix_seconds) const {
  if (transitions_.empty()) return footer_ ? footer_->offset_at(unix_seconds) : types_[first_type_].offset;
  if (unix_seconds < transitions_.front().at) return types_[first_type_].offset;
  // The last transition at or before the instant.
  auto after = std::upper_bound(transitions_.begin(), transitions_.end(), unix_seconds,
                                [](int64_t t, const Transition& tr) { return t < tr.at; });
  if (after == transitions_.end() && footer_) return footer_->offset_at(unix_seconds);
  return types_[std::prev(after)->type].offset;
}

}  // namespace sorvel
