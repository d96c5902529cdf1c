/*
 * Turns template text into an ordered list of nodes, each either literal text or one field
 * reference such as {{.Name}}. parse_template clears the output and runs a Parser, whose loop
 * finds the next opening delimiter, stores the literal before it, then skips a comment or checks a
 * single action. A trim request on an action's right side is carried in a flag to the next
 * literal. The first error ends the run, and nodes stored before it stay in the output. is_blank
 * works on a finished list.
 */
#include "sorvel/templating/parse.h"

#include <algorithm>

#include "sorvel/base/quote.h"

namespace sorvel::templating {
namespace {

constexpr std::string_view kOpen = "{{";
constexpr std::string_view kClose = "}}";
constexpr std::string_view kCommentOpen = "/*";
constexpr std::string_view kCommentClose = "*/";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool is_ident_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool is_ident_char(char c) { return is_ident_start(c) || (c >= '0' && c <= '9'); }

// Only ASCII letters, digits and underscores pass, so a nested name such as A.B fails on its dot.
bool is_identifier(std::string_view s) {
  return !s.empty() && is_ident_start(s[0]) && std::all_of(s.begin() + 1, s.end(), is_ident_char);
}

std::string_view trim_right(std::string_view s) {
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

int count_lines(std::string_view s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

class Parser {
 public:
  Parser(std::string_view name, std::string_view text) : name_(name), text_(text) {}

  Error run(std::vector<Node>& out) {
    size_t i = 0;
    bool trim_left = false;  // the action before asked to trim the text after it
    for (;;) {
      size_t open = text_.find(kOpen, i);
      std::string_view literal = text_.substr(i, open == std::string_view::npos ? std::string_view::npos : open - i);
      if (trim_left)
        while (!literal.empty() && is_space(literal[0])) literal.remove_prefix(1);
      if (open == std::string_view::npos) {
        push_text(out, literal);
        return {};
      }
      size_t p = open + kOpen.size();
      // The dash counts as a trim marker only with a blank after it; in {{-3}} it stays part of
      // the action.
      if (p + 1 < text_.size() && text_[p] == '-' && is_space(text_[p + 1])) {
        literal = trim_right(literal);
        p += 2;  // the marker and its blank
      }
      push_text(out, literal);
      int line = line_at(open);
      if (text_.substr(p).starts_with(kCommentOpen)) {
        Error err = comment(p, line, i, trim_left);
        if (err) return err;
        continue;
      }
      size_t close = text_.find(kClose, p);
      if (close == std::string_view::npos) return fail(line, "unclosed action");
      std::string_view body = text_.substr(p, close - p);
      // The blank before the dash is required: {{.Name -}} trims the text that follows, while
      // {{.Name-}} keeps the dash in the name and is refused as unsupported.
      trim_left = body.size() >= 2 && body.back() == '-' && is_space(body[body.size() - 2]);
      if (trim_left) body.remove_suffix(1);
      size_t lead = 0;
      while (lead < body.size() && is_space(body[lead])) ++lead;
      body = trim_right(body.substr(lead));
      if (body.empty()) return fail(line, "missing value for command");
      if (body[0] != '.' || !is_identifier(body.substr(1)))
        return fail(line, "unsupported action " + quote(text_.substr(open, close + kClose.size() - open)) +
                              ": only a field of the data, such as {{.Name}}, is accepted");
      size_t at = p + lead;
      Node n;
      n.kind = Node::Kind::field;
      n.text = std::string(body.substr(1));
      // Blanks inside an action may include newlines, so the field can sit on a later line than
      // the delimiter, whose line is used for errors.
      n.line = line_at(at);
      size_t line_start = text_.rfind('\n', at);
      // Columns are byte counts from zero: for a newline at offset 1 and the dot at offset 5, the
      // column is 3.
      n.column = static_cast<int>(line_start == std::string_view::npos ? at : at - line_start - 1);
      out.push_back(std::move(n));
      i = close + kClose.size();
    }
  }

 private:
  // A comment starting at p; on success i is past it.
  Error comment(size_t p, int line, size_t& i, bool& trim_left) {
    size_t end = text_.find(kCommentClose, p + kCommentOpen.size());
    if (end == std::string_view::npos) return fail(line, "unclosed comment");
    size_t q = end + kCommentClose.size();
    std::string_view after = text_.substr(q);
    trim_left = after.size() >= 2 + kClose.size() && is_space(after[0]) && after[1] == '-' &&
                after.substr(2).starts_with(kClose);
    if (trim_left) {
      q += 2;
    } else if (!after.starts_with(kClose)) {
      return fail(line, "comment ends before closing delimiter");
    }
    i = q + kClose.size();
    return {};
  }

  // literal is a part of text_.
  void push_text(std::vector<Node>& out, std::string_view literal) {
    if (literal.empty()) return;
    Node n;
    n.text = std::string(literal);
    // The line is that of the first byte kept, after any trimming on the left.
    n.line = line_at(static_cast<size_t>(literal.data() - text_.data()));
    out.push_back(std::move(n));
  }

  // The line of a byte offset; offsets are asked for in ascending order.
  int line_at(size_t offset) {
    // Going backwards would make the unsigned difference below wrap around, so counting restarts
    // at the top of the text.
    if (offset < counted_) {
      counted_ = 0;
      line_ = 1;
    }
    line_ += count_lines(text_.substr(counted_, offset - counted_));
    counted_ = offset;
    return line_;
  }

  Error fail(int line, std::string_view what) const {
    return Error("template: " + std::string(name_) + ":" + std::to_string(line) + ": " + std::string(what));
  }

  std::string_view name_;
  std::string_view text_;
  // line_ is the line of the byte at counted_; the two must change together.
  size_t counted_ = 0;
  int line_ = 1;
};

}  // namespace

Error parse_template(std::string_view name, std::string_view text, std::vector<Node>& out) {
  out.clear();
  return Parser(name, text).run(out);
}

// An empty list is blank too, as from a file holding only comments. A single field makes the list
// not blank.
bool is_blank(const std::vector<Node>& nodes) {
  return std::all_of(nodes.begin(), nodes.end(), [](const Node& n) {
    return n.kind == Node::Kind::text && std::all_of(n.text.begin(), n.text.end(), is_space);
  });
}

}  // namespace sorvel::templating
