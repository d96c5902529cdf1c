#include "sorvel/fileserver/mime_table.h"

#include <utf8proc.h>

#include <fstream>
#include <sstream>

#include "sorvel/base/ascii.h"
#include "sorvel/fileserver/media_type.h"

namespace sorvel::fileserver {
namespace {

struct Row {
  std::string_view ext;
  std::string_view type;
};

constexpr Row kBuiltin[] = {
    {".avif", "image/avif"},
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
};

// Lines longer than this end the reading of a table (what was read stays).
constexpr size_t kMaxLine = 64 * 1024;

// Views passed to f point into content. A final newline produces no extra empty line, since the
// loop ends once content is empty.
template <typename F>
void for_each_line(std::string_view content, F&& f) {
  while (!content.empty()) {
    size_t nl = content.find('\n');
    std::string_view line = content.substr(0, nl);
    if (line.size() > kMaxLine) return;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    f(line);
    if (nl == std::string_view::npos) return;
    content.remove_prefix(nl + 1);
  }
}

bool is_field_blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n'; }

std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_field_blank(line[i])) ++i;
    size_t j = i;
    while (j < line.size() && !is_field_blank(line[j])) ++j;
    if (j > i) out.push_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

bool read_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = std::move(ss).str();
  return true;
}

}  // namespace

MimeSources MimeSources::host() {
  return {{"/usr/local/share/mime/globs2", "/usr/share/mime/globs2"},
          {"/etc/mime.types", "/etc/apache2/mime.types", "/etc/apache/mime.types", "/etc/httpd/conf/mime.types"}};
}

std::string lower_extension(std::string_view ext) {
  bool ascii = true;
  for (unsigned char c : ext) ascii = ascii && c < 0x80;
  if (ascii) return lowered(ext);
  std::string out;
  out.reserve(ext.size());
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(ext.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(ext.size());
  while (left > 0) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    if (n <= 0) {
      cp = 0xFFFD;  // a byte that starts no valid sequence stands for the replacement character
      n = 1;
    } else {
      cp = utf8proc_tolower(cp);
    }
    utf8proc_uint8_t buf[4];
    utf8proc_ssize_t w = utf8proc_encode_char(cp, buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(w));
    p += n;
    left -= n;
  }
  return out;
}

MimeTable::MimeTable() {
  for (const Row& r : kBuiltin) {
    exact_.emplace(std::string(r.ext), std::string(r.type));
    lower_.emplace(std::string(r.ext), std::string(r.type));
  }
}

MimeTable MimeTable::load(const MimeSources& sources) {
  MimeTable t;
  std::string content;
  for (const std::string& path : sources.globs) {
    // Opening is enough: an empty globs file still ends the search and leaves only the built-in
    // rows.
    if (read_file(path, content)) {
      t.read_globs(content);
      return t;
    }
  }
  // Unlike the globs files, these add up, and a later file overrides earlier ones because add
  // replaces entries.
  for (const std::string& path : sources.type_files)
    if (read_file(path, content)) t.read_mime_types(content);
  return t;
}

// Rows whose type does not parse are dropped silently. A text type with a missing or empty charset
// is stored with utf-8; the empty one is erased first so that the parameter does not appear twice.
void MimeTable::add(std::string_view ext, std::string_view type) {
  std::optional<MediaType> m = parse_media_type(type);
  if (!m) return;
  std::string stored(type);
  if (type.substr(0, 5) == "text/" && (m->param("charset") == nullptr || m->param("charset")->empty())) {
    std::erase_if(m->params, [](const auto& p) { return p.first == "charset"; });
    m->params.emplace_back("charset", "utf-8");
    stored = format_media_type(*m);
  }
  exact_.insert_or_assign(std::string(ext), stored);
  lower_.insert_or_assign(lower_extension(ext), std::move(stored));
}

// The exact spelling goes first so that .C and .c can have different types. The returned view
// points into the table; it is empty when nothing matches.
std::string_view MimeTable::lookup(std::string_view ext) const {
  if (auto it = exact_.find(ext); it != exact_.end()) return it->second;
  if (auto it = lower_.find(lower_extension(ext)); it != lower_.end()) return it->second;
  return {};
}

void MimeTable::read_globs(std::string_view content) {
  for_each_line(content, [this](std::string_view line) {
    // weight:type:pattern[:more fields]
    std::string_view f[3];
    size_t count = 0;
    std::string_view rest = line;
    while (count < 3) {
      size_t colon = rest.find(':');
      f[count++] = rest.substr(0, colon);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
    // Checks the sizes before the next line indexes into the fields. Three characters is the
    // shortest usable pattern: 50:text/x-csrc:*.c gives the extension .c.
    if (count < 3 || f[0].empty() || f[2].size() < 3) return;
    if (f[0][0] == '#' || f[2][0] != '*' || f[2][1] != '.') return;
    std::string_view ext = f[2].substr(1);
    // Only literal suffixes can serve as map keys, so a pattern such as *.[ch] is passed over.
    if (ext.find_first_of("?*[") != std::string_view::npos) return;
    if (has_exact(ext)) return;  // the file is in weight order: the first row wins
    add(ext, f[1]);
  });
}

void MimeTable::read_mime_types(std::string_view content) {
  for_each_line(content, [this](std::string_view line) {
    std::vector<std::string_view> f = fields(line);
    if (f.size() < 2 || f[0][0] == '#') return;
    for (size_t i = 1; i < f.size(); ++i) {
      if (f[i][0] == '#') break;
      add("." + std::string(f[i]), f[0]);
    }
  });
}

namespace {
MimeSources& process_sources() {
  static MimeSources sources = MimeSources::host();
  return sources;
}
}  // namespace

void use_mime_sources_for_testing(MimeSources sources) { process_sources() = std::move(sources); }

std::string_view content_type_by_extension(std::string_view ext) {
  // Loaded at the first lookup; a concurrent first caller waits for it.
  static const MimeTable table = MimeTable::load(process_sources());
  return table.lookup(ext);
}

}  // namespace sorvel::fileserver
