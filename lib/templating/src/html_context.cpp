/*
 * Marks each field action that stands in element text for HTML text escaping, and stops with an
 * error at the first one that stands elsewhere. attach_escapers walks the nodes in order and feeds
 * the literal runs to a single HtmlState, so a tag or comment opened in one run is still open at
 * the next action. The state advances one character at a time through step; end_tag chooses how
 * the content after a tag is read, and scan_for_end_tag finds the way out of special elements.
 * Field values are never fed in, so a context depends on literal text alone.
 */
#include "sorvel/templating/html_context.h"

#include <string>

#include "sorvel/base/ascii.h"

namespace sorvel::templating {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Follows HTML byte by byte, as far as telling element text from the rest.
class HtmlState {
 public:
  enum class State {
    text,
    tag_open,      // after "<"
    end_tag_open,  // after "</"
    markup,        // after "<!"
    markup_dash,   // after "<!-"
    comment,
    tag_name,
    tag,  // between attributes
    attr_name,
    after_attr_name,
    before_value,
    quoted_value,
    unquoted_value,
    raw_text,  // <script>, <style>: up to the matching end tag
    rcdata,    // <title>, <textarea>: text up to the matching end tag
  };

  void feed(std::string_view s) {
    for (char c : s) step(c);
  }

  // Where an action stands now: nothing for element text, else a description.
  // A lone "<" (not followed by a tag) is text.
  const char* context_of_action() {
    switch (state_) {
      case State::text:
      case State::rcdata:
        return nullptr;
      case State::tag_open:
      case State::end_tag_open:
      case State::markup:
      case State::markup_dash:
        state_ = State::text;
        return nullptr;
      case State::comment:
        return "an HTML comment";
      case State::tag_name:
      case State::tag:
        return "a tag";
      case State::attr_name:
      case State::after_attr_name:
        return "an attribute name";
      case State::before_value:
      case State::quoted_value:
      case State::unquoted_value:
        return "an attribute value";
      case State::raw_text:
        return element_ == "script" ? "a <script> element" : "a <style> element";
    }
    // Each enumerator returns inside the switch, which has no default; a non-null result here
    // would still make the caller refuse the action.
    return "an unknown context";
  }

 private:
  void step(char c) {
    switch (state_) {
      case State::text:
        if (c == '<') state_ = State::tag_open;
        break;
      case State::tag_open:
        if (is_letter(c)) {
          begin_tag(c, false);
        } else if (c == '/') {
          state_ = State::end_tag_open;
        } else if (c == '!') {
          state_ = State::markup;
        } else {
          state_ = State::text;
          // The same character goes through the text state, since it may open a tag itself: in
          // "<<b>" the second "<" lands here and then starts the tag.
          step(c);
        }
        break;
      case State::end_tag_open:
        if (is_letter(c)) {
          begin_tag(c, true);
        } else {
          state_ = State::text;
          step(c);
        }
        break;
      case State::markup:
      case State::markup_dash:
        if (c == '-') {
          // Two dashes in a row are needed to reach a comment. "<!DOCTYPE html>" drops back to
          // text at its "D".
          state_ = state_ == State::markup ? State::markup_dash : State::comment;
          dashes_ = 0;
        } else {
          state_ = State::text;
          step(c);
        }
        break;
      case State::comment:
        // The test comes before the count is updated, because the ">" itself resets the count.
        // More than two dashes also close, as in "--->".
        if (c == '>' && dashes_ >= 2) state_ = State::text;
        dashes_ = c == '-' ? dashes_ + 1 : 0;
        break;
      case State::tag_name:
        if (is_space(c) || c == '/') {
          state_ = State::tag;
        } else if (c == '>') {
          end_tag();
        } else {
          element_.push_back(to_lower(c));
        }
        break;
      case State::tag:
        if (c == '>') {
          end_tag();
        } else if (!is_space(c) && c != '/') {
          state_ = State::attr_name;
        }
        break;
      case State::attr_name:
      case State::after_attr_name:
        if (c == '=') {
          state_ = State::before_value;
        } else if (c == '>') {
          end_tag();
        } else if (c == '/') {
          state_ = State::tag;
        } else if (is_space(c)) {
          // A blank does not settle whether a value follows: "a =x" still reaches before_value,
          // while "a b" starts a second attribute.
          state_ = State::after_attr_name;
        } else if (state_ == State::after_attr_name) {
          state_ = State::attr_name;
        }
        break;
      case State::before_value:
        if (c == '"' || c == '\'') {
          quote_ = c;
          state_ = State::quoted_value;
        } else if (c == '>') {
          end_tag();
        } else if (!is_space(c)) {
          state_ = State::unquoted_value;
        }
        break;
      case State::quoted_value:
        if (c == quote_) state_ = State::tag;
        break;
      case State::unquoted_value:
        // A "/" stays part of an unquoted value, as in "<a href=/x>"; only a blank or ">" ends it.
        if (is_space(c)) {
          state_ = State::tag;
        } else if (c == '>') {
          end_tag();
        }
        break;
      case State::raw_text:
      case State::rcdata:
        scan_for_end_tag(c);
        break;
    }
  }

  void begin_tag(char first, bool closing) {
    state_ = State::tag_name;
    closing_ = closing;
    element_.assign(1, to_lower(first));
  }

  // The ">" of a tag: a start tag of a special element switches to its content.
  void end_tag() {
    state_ = State::text;
    // Without this return, "</title>" would switch to rcdata again, as element_ still holds
    // "title".
    if (closing_) return;
    if (element_ == "script" || element_ == "style") {
      state_ = State::raw_text;
    } else if (element_ == "title" || element_ == "textarea") {
      state_ = State::rcdata;
    }
    // The previous special element leaves its full count behind, which would otherwise be taken as
    // progress through the new element's end tag.
    matched_ = 0;
  }

  // Looks for "</" and the element's name, then a blank, "/" or ">".
  void scan_for_end_tag(char c) {
    // For "title" this is 5 + 2 = 7, reached after "</title". An "s" as the next character makes
    // it another name, and the search starts over.
    size_t want = element_.size() + 2;
    if (matched_ == want) {
      if (is_space(c) || c == '/' || c == '>') {
        closing_ = true;
        state_ = State::tag;
        if (c == '>') end_tag();
        return;
      }
      matched_ = 0;
    }
    // matched_ is below want here, so the index stays inside the name. The name was stored in
    // lower case, so "</TITLE>" matches too.
    char expected = matched_ == 0 ? '<' : matched_ == 1 ? '/' : element_[matched_ - 2];
    if (to_lower(c) == expected) {
      ++matched_;
    } else {
      // A mismatching "<" may itself begin the end tag, as the second one does in "<</title>".
      matched_ = c == '<' ? 1 : 0;
    }
  }

  State state_ = State::text;
  // Must stay unchanged while inside a special element, since scan_for_end_tag compares against
  // it.
  std::string element_;  // name of the tag being read, or of the raw element
  bool closing_ = false;
  char quote_ = '"';
  int dashes_ = 0;
  size_t matched_ = 0;
};

}  // namespace

Error attach_escapers(std::string_view name, std::vector<Node>& nodes) {
  HtmlState html;
  for (Node& n : nodes) {
    if (n.kind == Node::Kind::text) {
      html.feed(n.text);
      continue;
    }
    // An error leaves the escapers already attached to earlier nodes in place, so the list is
    // usable only when the call succeeds.
    if (const char* where = html.context_of_action()) {
      return Error("html/template:" + std::string(name) + ":" + std::to_string(n.line) + ":" +
                   std::to_string(n.column) + ": {{." + n.text + "}} stands in " + where +
                   ", a context this engine does not escape");
    }
    n.escaper = Escaper::html_text;
  }
  return {};
}

}  // namespace sorvel::templating
