/*
 * Carries one request through its handler chain and gathers what the handlers report. reset()
 * binds a context to a request and response, and next() then walks the chain with an index kept in
 * the context. A handler that calls next() itself runs the remaining handlers inside its own call,
 * so its code after that call sees their results. Errors recorded on the way stay in the list
 * until the following reset().
 */
#include "sorvel/router/context.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "sorvel/base/format.h"
#include "sorvel/http/status.h"
#include "sorvel/router/router.h"
#include "sorvel/templating/template_set.h"

namespace sorvel::router {

// An entry is kept when it shares at least one bit with flags; kAny skips the test and copies the
// whole list.
ErrorList ErrorList::by_type(uint64_t flags) const {
  if (entries_.empty() || flags == ErrorEntry::kAny) return *this;
  ErrorList out;
  for (const ErrorEntry& e : entries_)
    if (e.type & flags) out.entries_.push_back(e);
  return out;
}

namespace {
// any_cast matches the exact stored type, so an unsigned number or a string_view ends up as
// "<value>".
std::string meta_text(const std::any& meta) {
  if (const auto* s = std::any_cast<std::string>(&meta)) return *s;
  if (const auto* s = std::any_cast<const char*>(&meta)) return *s;
  if (const auto* i = std::any_cast<int>(&meta)) return std::to_string(*i);
  if (const auto* i = std::any_cast<int64_t>(&meta)) return std::to_string(*i);
  return "<value>";
}
}  // namespace

// Numbers count the entries of this list, so after by_type() they start again at 01, as in "Error
// #01: ...".
std::string ErrorList::text() const {
  std::string out;
  int n = 0;
  for (const ErrorEntry& e : entries_) {
    out += strprintf("Error #%02d: %s\n", ++n, e.err.text().c_str());
    if (e.meta.has_value()) out += "     Meta: " + meta_text(e.meta) + "\n";
  }
  return out;
}

Context::Context(Router* router, size_t max_params) : router_(router) { params_.reserve(max_params); }

// The index starts at -1 because next() increments before it calls. clear() keeps the capacity
// that the constructor reserved for the parameters, and with a null handlers_ next() runs nothing
// until a chain is set.
void Context::reset(http::Request* req, http::Response* resp) {
  own_writer_.reset(resp);
  writer_ = &own_writer_;
  request_ = req;
  params_.clear();
  handlers_ = nullptr;
  index_ = -1;
  full_path_ = nullptr;
  errors_.entries().clear();
  wall_read_ = false;
}

// With handlers 0, 1 and 2, where only 0 calls next(), the inner call runs 1 and 2 and leaves the
// index at 3. Back in the outer loop it becomes 4, so no handler runs twice.
void Context::next() {
  index_ = static_cast<int8_t>(index_ + 1);
  // Both sides are compared as int: a negative index converted to size_t would become huge and end
  // the loop silently, before the range check below.
  while (handlers_ != nullptr && static_cast<int>(index_) < static_cast<int>(handlers_->size())) {
    // Only a position that wrapped past 127 (a handler passing control over
    // and over) is negative here; it names no handler.
    if (index_ < 0) throw std::out_of_range("handler chain position " + std::to_string(index_) + " is out of range");
    (*handlers_)[static_cast<size_t>(index_)](*this);
    index_ = static_cast<int8_t>(index_ + 1);
  }
}

void Context::abort_with_status(int code) {
  status(code);
  writer_->commit();
  abort();
}

namespace {
// An empty text removes the header instead of sending it blank. The value is passed on in its own
// type, next to its text, so set() receives a prepared HeaderValue as such.
template <class Name, class Value>
void set_or_delete(http::HeaderSet& h, const Name& name, const Value& value, std::string_view text) {
  if (text.empty()) {
    h.del(name);
  } else {
    h.set(name, value);
  }
}
}  // namespace

void Context::set_header(std::string_view name, std::string_view value) {
  set_or_delete(writer_->header(), name, value, value);
}

void Context::set_header(const http::HeaderName& name, std::string_view value) {
  set_or_delete(writer_->header(), name, value, value);
}

void Context::set_header(const http::HeaderName& name, const http::HeaderValue& value) {
  set_or_delete(writer_->header(), name, value, value.view());
}

std::string_view Context::param(std::string_view name) const {
  for (const Param& p : params_)
    if (p.key == name) return p.value;
  return {};
}

// An empty error throws and records nothing. The returned reference points into the vector, so it
// may dangle after another error is recorded.
ErrorEntry& Context::record_error(Error err) {
  if (!err) throw NoErrorToRecord();
  errors_.entries().push_back(ErrorEntry{std::move(err), ErrorEntry::kPrivate, {}});
  return errors_.entries().back();
}

namespace {
// Template output straight into the response writer.
class WriterOutput final : public templating::Output {
 public:
  explicit WriterOutput(ResponseWriter& w) : w_(w) {}
  Error write(std::string_view bytes) override {
    http::WriteResult r = w_.write(bytes);
    if (!r.err) return Error();  // nothing to move out of the result
    return std::move(r.err);
  }

 private:
  ResponseWriter& w_;
};

}  // namespace

// A status that allows no body returns before the template set is looked up, so a missing set is
// no error there. Output goes to the writer as it is rendered, so a render that fails late may
// already have written part of the page.
void Context::html(int code, std::string_view name, const templating::Data& data) {
  status(code);
  static constexpr http::HeaderName kContentType("Content-Type");
  static constexpr http::HeaderValue kHtml("text/html; charset=utf-8");
  writer_->header().set_if_absent(kContentType, kHtml);
  if (!http::body_allowed_for_status(code)) {
    writer_->commit();
    return;
  }
  Error err;
  if (templating::TemplateSet* set = router_->html_templates()) {
    WriterOutput out(*writer_);
    err = set->execute(out, name, data);
  } else {
    err = Error("html/template: no template set installed");
  }
  if (err) {
    record_error(std::move(err));
    abort();
  }
}

}  // namespace sorvel::router
