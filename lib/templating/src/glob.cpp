#include "sorvel/templating/glob.h"

#include <algorithm>

#include "sorvel/base/quote.h"

namespace sorvel::templating {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The code point at the front of s (s not empty), an invalid byte reading as
// U+FFFD; width gets the bytes it takes.
char32_t next_char(std::string_view s, size_t& width) {
  int32_t r = decode_utf8(s, width);
  return r < 0 ? kReplacement : static_cast<char32_t>(r);
}

// A pattern splits into chunks: the stars in front of a run, and the run up
// to the next star outside a class.
struct Chunk {
  bool star = false;
  std::string_view text;
};

Chunk next_chunk(std::string_view& pattern) {
  Chunk c;
  while (!pattern.empty() && pattern[0] == '*') {
    pattern.remove_prefix(1);
    c.star = true;
  }
  bool in_class = false;
  size_t i = 0;
  for (; i < pattern.size(); ++i) {
    char ch = pattern[i];
    if (ch == '\\') {
      if (i + 1 < pattern.size()) ++i;
    } else if (ch == '[') {
      in_class = true;
    } else if (ch == ']') {
      in_class = false;
    } else if (ch == '*' && !in_class) {
      break;
    }
  }
  c.text = pattern.substr(0, i);
  pattern.remove_prefix(i);
  return c;
}

// One character of a class (possibly quoted). False for a malformed class.
bool class_char(std::string_view& chunk, char32_t& out) {
  if (chunk.empty() || chunk[0] == '-' || chunk[0] == ']') return false;
  if (chunk[0] == '\\') {
    chunk.remove_prefix(1);
    if (chunk.empty()) return false;
  }
  size_t width = 1;
  int32_t r = decode_utf8(chunk, width);
  if (r < 0) return false;
  out = static_cast<char32_t>(r);
  chunk.remove_prefix(width);
  return !chunk.empty();  // a class always needs its closing "]"
}

struct ChunkMatch {
  bool ok = false;
  std::string_view rest;  // of the name, after the chunk
  bool bad = false;       // malformed chunk
};

ChunkMatch malformed() {
  ChunkMatch m;
  m.bad = true;
  return m;
}

MatchResult matched_if(bool matched) {
  MatchResult r;
  r.matched = matched;
  return r;
}

MatchResult bad_pattern() {
  MatchResult r;
  r.err = Error(std::string(kBadPattern));
  return r;
}

// Matches a chunk (no stars) at the front of s. Once the match has failed the
// rest of the chunk is still read, so that a malformed one is always reported.
ChunkMatch match_chunk(std::string_view chunk, std::string_view s) {
  bool failed = false;
  while (!chunk.empty()) {
    if (!failed && s.empty()) failed = true;
    char c = chunk[0];
    if (c == '[') {
      char32_t r = 0;
      if (!failed) {
        size_t width = 1;
        r = next_char(s, width);
        s.remove_prefix(width);
      }
      chunk.remove_prefix(1);
      bool negated = !chunk.empty() && chunk[0] == '^';
      if (negated) chunk.remove_prefix(1);
      bool match = false;
      for (int ranges = 0;; ++ranges) {
        if (!chunk.empty() && chunk[0] == ']' && ranges > 0) {
          chunk.remove_prefix(1);
          break;
        }
        char32_t lo = 0, hi = 0;
        if (!class_char(chunk, lo)) return malformed();
        hi = lo;
        if (chunk[0] == '-') {
          chunk.remove_prefix(1);
          if (!class_char(chunk, hi)) return malformed();
        }
        if (lo <= r && r <= hi) match = true;
      }
      if (match == negated) failed = true;
    } else if (c == '?') {
      if (!failed) {
        if (s[0] == '/') failed = true;
        size_t width = 1;
        next_char(s, width);
        s.remove_prefix(width);
      }
      chunk.remove_prefix(1);
    } else {
      if (c == '\\') {
        chunk.remove_prefix(1);
        if (chunk.empty()) return malformed();
      }
      if (!failed) {
        if (chunk[0] != s[0]) failed = true;
        s.remove_prefix(1);
      }
      chunk.remove_prefix(1);
    }
  }
  if (failed) return {};
  ChunkMatch m;
  m.ok = true;
  m.rest = s;
  return m;
}

bool has_meta(std::string_view s) { return s.find_first_of("*?[\\") != std::string_view::npos; }

// A name the file system can hold: "." or elements joined by single slashes,
// none empty, "." or "..".
bool valid_name(std::string_view name) {
  if (name == ".") return true;
  for (;;) {
    size_t slash = name.find('/');
    std::string_view elem = name.substr(0, slash);
    if (elem.empty() || elem == "." || elem == "..") return false;
    if (slash == std::string_view::npos) return true;
    name.remove_prefix(slash + 1);
  }
}

bool exists(const EmbedFS& fs, std::string_view name) {
  if (!valid_name(name)) return false;
  if (name == ".") return true;
  for (const EmbeddedEntry& e : fs.entries()) {
    std::string_view stored = e.name;
    if (e.folder && !stored.empty() && stored.back() == '/') stored.remove_suffix(1);
    if (stored == name) return true;
  }
  return false;
}

// Matches the entries of one folder against one level of the pattern.
Error glob_folder(const EmbedFS& fs, const std::string& folder, std::string_view level, std::vector<std::string>& out) {
  if (!valid_name(folder)) return {};
  auto listed = fs.read_dir(folder);
  if (!listed) return {};
  std::vector<std::string> names;
  names.reserve(listed->size());
  for (std::string& n : *listed) {
    if (!n.empty() && n.back() == '/') n.pop_back();
    names.push_back(std::move(n));
  }
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    MatchResult m = glob_match(level, n);
    if (m.err) return m.err;
    if (m.matched) out.push_back(folder == "." ? n : folder + "/" + n);
  }
  return {};
}

Error glob_levels(const EmbedFS& fs, std::string_view pattern, std::vector<std::string>& out) {
  if (MatchResult m = glob_match(pattern, ""); m.err) return m.err;
  if (!has_meta(pattern)) {
    if (exists(fs, pattern)) out.emplace_back(pattern);
    return {};
  }
  size_t slash = pattern.rfind('/');
  std::string_view level = slash == std::string_view::npos ? pattern : pattern.substr(slash + 1);
  std::string_view folder = slash == std::string_view::npos ? "." : pattern.substr(0, slash);
  if (!has_meta(folder)) return glob_folder(fs, std::string(folder), level, out);
  std::vector<std::string> folders;
  if (Error err = glob_levels(fs, folder, folders)) return err;
  for (const std::string& f : folders)
    if (Error err = glob_folder(fs, f, level, out)) return err;
  return {};
}

}  // namespace

MatchResult glob_match(std::string_view pattern, std::string_view name) {
  while (!pattern.empty()) {
    Chunk chunk = next_chunk(pattern);
    if (chunk.star && chunk.text.empty()) return matched_if(name.find('/') == std::string_view::npos);
    ChunkMatch m = match_chunk(chunk.text, name);
    // The last chunk has to use up the name.
    if (m.ok && (m.rest.empty() || !pattern.empty())) {
      name = m.rest;
      continue;
    }
    if (m.bad) return bad_pattern();
    bool advanced = false;
    if (chunk.star) {
      // Let the star take one more character at a time, never a "/".
      for (size_t i = 0; i < name.size() && name[i] != '/'; ++i) {
        ChunkMatch later = match_chunk(chunk.text, name.substr(i + 1));
        if (later.ok) {
          if (pattern.empty() && !later.rest.empty()) continue;
          name = later.rest;
          advanced = true;
          break;
        }
        if (later.bad) return bad_pattern();
      }
    }
    if (advanced) continue;
    // No match; the rest of the pattern must still be well formed.
    while (!pattern.empty()) {
      Chunk rest = next_chunk(pattern);
      if (match_chunk(rest.text, "").bad) return bad_pattern();
    }
    return {};
  }
  return matched_if(name.empty());
}

Error glob_fs(const EmbedFS& fs, std::string_view pattern, std::vector<std::string>& out) {
  return glob_levels(fs, pattern, out);
}

}  // namespace sorvel::templating
