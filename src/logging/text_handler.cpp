/*
 * Renders a record as one text line and passes it to output_ in a single WriteLine call. Format
 * puts the record's own fields first, then preformatted_, then the record's attributes. WithAttrs
 * and WithGroup leave this handler unchanged and return a copy carrying the added state.
 */
#include "logging/text_handler.h"

#include <utility>
#include <variant>

#include "logging/line_format.h"

namespace larkspire::logging {
namespace {

void appendTextValue(std::string& out, const Value& value) {
  std::visit(
      [&out](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>) {
          format::AppendTextString(out, v);
        } else if constexpr (std::is_same_v<T, int64_t>) {
          out += std::to_string(v);
        } else if constexpr (std::is_same_v<T, double>) {
          format::AppendTextFloat(out, v);
        } else if constexpr (std::is_same_v<T, bool>) {
          out += v ? "true" : "false";
        } else if constexpr (std::is_same_v<T, base::Err>) {
          format::AppendTextString(out, v ? v.what() : "<nil>");
        } else if constexpr (std::is_same_v<T, base::Time>) {
          out += format::RFC3339Millis(v);
        } else {
          // Every remaining alternative of Value lands here, so a type added to it needs its own
          // branch above.
          format::AppendDuration(out, v);
        }
      },
      value);
}

}  // namespace

TextHandler::TextHandler(std::shared_ptr<Writer> out, std::shared_ptr<const LevelVar> level)
    : output_(std::move(out), std::move(level)) {}

void TextHandler::appendAttrs(std::string& out, const std::vector<Attr>& attrs) const {
  for (const Attr& a : attrs) {
    out += ' ';
    // The prefix is joined before quoting, so quotes enclose the whole key: "my app.id"=7.
    format::AppendTextString(out, groupPrefix_ + a.Key);
    out += '=';
    appendTextValue(out, a.Val);
  }
}

std::string TextHandler::Format(const Record& record) const {
  std::string out;
  if (!record.Time.IsZero()) {
    out += "time=";
    out += format::RFC3339Millis(record.Time);
    out += ' ';
  }
  out += "level=";
  out += LevelName(record.Level);
  out += " msg=";
  format::AppendTextString(out, record.Message);
  out += preformatted_;
  appendAttrs(out, record.Attrs);
  out += '\n';
  return out;
}

base::Err TextHandler::Handle(const Record& record) {
  return output_.WriteLine(Format(record));
}

std::shared_ptr<Handler> TextHandler::WithAttrs(const std::vector<Attr>& attrs) const {
  auto h = std::make_shared<TextHandler>(*this);
  // Rendered now, under the groups open so far; a group opened later does not rename them: a=1,
  // then group g, then b=2 gives " a=1 g.b=2".
  appendAttrs(h->preformatted_, attrs);
  return h;
}

std::shared_ptr<Handler> TextHandler::WithGroup(const std::string& name) const {
  auto h = std::make_shared<TextHandler>(*this);
  // An empty name adds no stray dot; the copy keeps the current prefix.
  if (!name.empty()) h->groupPrefix_ += name + ".";
  return h;
}

}  // namespace larkspire::logging
