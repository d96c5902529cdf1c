// The template set: templates parsed from an embedded file system by glob
// pattern, contextually escaped on first execution (under the set's lock),
// executed as literal runs and escaped values.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sorvel/base/embed_fs.h"
#include "sorvel/base/error.h"

namespace sorvel::templating {

// The data value a template reads its fields from, by name.
class Data {
 public:
  virtual ~Data() = default;
  // The text of the named field; false when there is no such field.
  virtual bool field(std::string_view name, std::string& out) const = 0;
  // Type name shown in execution errors.
  virtual std::string_view type_name() const = 0;
};

// Where execution writes: one call per literal run and per escaped value.
class Output {
 public:
  virtual ~Output() = default;
  virtual Error write(std::string_view bytes) = 0;
};

class TemplateSet {
 public:
  // An empty set whose root template (never given content by the files
  // parsed here unless one is named like it) has the given name.
  explicit TemplateSet(std::string name);
  ~TemplateSet();
  TemplateSet(const TemplateSet&) = delete;
  TemplateSet& operator=(const TemplateSet&) = delete;

  // Parses every file of fs matching one of the patterns into the set, each
  // as a template named after the file's last path element. Refused once the
  // set has been executed.
  Error parse_fs(const EmbedFS& fs, const std::vector<std::string_view>& patterns);
  // Executes the named template with data into out. The first execution of a
  // template works out its escaping; an escaping error is kept and returned
  // by every later call.
  Error execute(Output& out, std::string_view name, const Data& data);
  // Names of the templates that have content (an unfilled root excluded), sorted.
  std::vector<std::string> names() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sorvel::templating
