#include "sorvel/templating/template_set.h"

#include <atomic>
#include <map>
#include <mutex>
#include <optional>

#include "sorvel/base/quote.h"
#include "sorvel/templating/glob.h"
#include "sorvel/templating/html_context.h"
#include "sorvel/templating/html_escape.h"
#include "sorvel/templating/parse.h"

namespace sorvel::templating {
namespace {

// The atomic member makes this type neither copyable nor movable, so entries are built in place in
// the map.
struct Template {
  enum class Escaping { pending, sound, failed };
  std::optional<std::vector<Node>> body;  // nothing until parsed
  // Written under the set's lock; read without it once it says sound.
  std::atomic<Escaping> escaping{Escaping::pending};
  // Kept so that later executes of a failed template return the same error; touched only under the
  // lock.
  Error escape_error;
};

Error exec_error(std::string_view name, const Node& n, std::string_view what) {
  return Error("template: " + std::string(name) + ":" + std::to_string(n.line) + ":" + std::to_string(n.column) +
               ": executing " + quote(name) + " at <." + n.text + ">: " + std::string(what));
}

}  // namespace

struct TemplateSet::Impl {
  std::string root;
  mutable std::mutex mu;  // guards everything below
  bool used = false;
  // Raised with used. From then on parsing is refused, so the map and the
  // bodies no longer change and a sound template is looked up without the lock.
  std::atomic<bool> frozen{false};
  std::map<std::string, Template, std::less<>> templates;
  // The template a lookup without the lock found sound last, looked at
  // before the map (a site executes the same few again and again). Set only
  // once frozen: its entry stays where it is and stays sound.
  using Entry = std::pair<const std::string, Template>;
  std::atomic<const Entry*> last_sound{nullptr};
};

TemplateSet::TemplateSet(std::string name) : impl_(std::make_unique<Impl>()) {
  impl_->root = name;
  // The entry has no body yet, so executing it before it is parsed reports an incomplete template
  // instead of an undefined one.
  impl_->templates.try_emplace(std::move(name));
}

TemplateSet::~TemplateSet() = default;

Error TemplateSet::parse_fs(const EmbedFS& fs, const std::vector<std::string_view>& patterns) {
  std::vector<std::string> files;
  for (std::string_view pattern : patterns) {
    size_t before = files.size();
    if (Error err = glob_fs(fs, pattern, files)) return err;
    // files collects the matches of all patterns, so an unchanged size shows that this pattern
    // added nothing.
    if (files.size() == before) return Error("template: pattern matches no files: " + quote_alt(pattern));
  }
  std::lock_guard lock(impl_->mu);
  if (impl_->used) return Error("html/template: cannot Parse after Execute");
  if (files.empty()) return Error("html/template: no patterns given, no files to parse");
  for (const std::string& file : files) {
    std::optional<std::string_view> text = fs.read_file(file);
    if (!text) return Error("read " + file + ": is a directory");
    // Templates go by base name: a/x.html and b/x.html both become x.html and share one entry.
    // Without a slash, rfind gives npos, and adding 1 wraps to 0, keeping the whole name.
    std::string name = file.substr(file.rfind('/') + 1);
    std::vector<Node> nodes;
    // An error here keeps the templates already stored from earlier files in the list.
    if (Error err = parse_template(name, *text, nodes)) return err;
    Template& t = impl_->templates[name];
    // Blank text does not replace a template that has content.
    if (t.body && is_blank(nodes) && !is_blank(*t.body)) continue;
    t.body = std::move(nodes);
    t.escaping = Template::Escaping::pending;
    t.escape_error = {};
  }
  return {};
}

Error TemplateSet::execute(Output& out, std::string_view name, const Data& data) {
  const std::vector<Node>* nodes = nullptr;
  if (impl_->frozen.load(std::memory_order_acquire)) {
    const Impl::Entry* last = impl_->last_sound.load(std::memory_order_acquire);
    if (last != nullptr && last->first == name) {
      nodes = &*last->second.body;
    } else if (auto it = impl_->templates.find(name);
               it != impl_->templates.end() &&
               it->second.escaping.load(std::memory_order_acquire) == Template::Escaping::sound) {
      nodes = &*it->second.body;
      impl_->last_sound.store(&*it, std::memory_order_release);
    }
  }
  if (nodes == nullptr) {
    std::lock_guard lock(impl_->mu);
    impl_->used = true;
    impl_->frozen.store(true, std::memory_order_release);
    auto it = impl_->templates.find(name);
    if (it == impl_->templates.end()) return Error("html/template: " + quote(name) + " is undefined");
    Template& t = it->second;
    if (t.escaping == Template::Escaping::failed) return t.escape_error;
    if (!t.body) return Error("html/template: " + quote(name) + " is an incomplete template");
    if (t.escaping == Template::Escaping::pending) {
      t.escape_error = attach_escapers(name, *t.body);
      t.escaping.store(t.escape_error ? Template::Escaping::failed : Template::Escaping::sound,
                       std::memory_order_release);
      if (t.escape_error) return t.escape_error;
    }
    nodes = &*t.body;
  }
  // The template is only read from here on: parsing is refused once used.
  std::string value, escaped;
  for (const Node& n : *nodes) {
    if (n.kind == Node::Kind::text) {
      if (Error err = out.write(n.text)) return err;
      continue;
    }
    if (!data.field(n.text, value))
      return exec_error(name, n, "can't evaluate field " + n.text + " in type " + std::string(data.type_name()));
    std::string_view written = value;
    if (n.escaper == Escaper::html_text && html_text_needs_escape(value)) {
      escaped.clear();
      append_html_text_escaped(escaped, value);
      written = escaped;
    }
    if (Error err = out.write(written)) return err;
  }
  return {};
}

// Names come in the map's sorted order, without entries that were never parsed.
std::vector<std::string> TemplateSet::names() const {
  std::lock_guard lock(impl_->mu);
  std::vector<std::string> out;
  for (const auto& [name, t] : impl_->templates)
    if (t.body) out.push_back(name);
  return out;
}

}  // namespace sorvel::templating
