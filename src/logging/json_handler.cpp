#include "logging/json_handler.h"

#include <utility>
#include <variant>

#include "logging/line_format.h"

namespace larkspire::logging {
namespace {

// A comma unless the key opens an object.
void appendKey(std::string& out, std::string_view key) {
  if (out.empty() || out.back() != '{') out += ',';
  format::AppendJSONString(out, key);
  out += ':';
}

void appendValue(std::string& out, const Value& value) {
  std::visit(
      [&out](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>) {
          format::AppendJSONString(out, v);
        } else if constexpr (std::is_same_v<T, int64_t>) {
          out += std::to_string(v);
        } else if constexpr (std::is_same_v<T, double>) {
          format::AppendJSONFloat(out, v);
        } else if constexpr (std::is_same_v<T, bool>) {
          out += v ? "true" : "false";
        } else if constexpr (std::is_same_v<T, base::Err>) {
          if (v) {
            format::AppendJSONString(out, v.what());
          } else {
            out += "null";
          }
        } else if constexpr (std::is_same_v<T, base::Time>) {
          format::AppendJSONString(out, v.RFC3339Nano());
        } else {
          out += std::to_string(v.count());
        }
      },
      value);
}

void appendAttrs(std::string& out, const std::vector<Attr>& attrs) {
  for (const Attr& a : attrs) {
    appendKey(out, a.Key);
    appendValue(out, a.Val);
  }
}

}  // namespace

JSONHandler::JSONHandler(std::shared_ptr<Writer> out, std::shared_ptr<const LevelVar> level)
    : output_(std::move(out), std::move(level)) {}

void JSONHandler::openGroups(std::string& out, std::size_t opened) const {
  for (std::size_t i = opened; i < groups_.size(); ++i) {
    appendKey(out, groups_[i]);
    out += '{';
  }
}

std::string JSONHandler::Format(const Record& record) const {
  std::string out = "{";
  if (!record.Time.IsZero()) {
    appendKey(out, "time");
    format::AppendJSONString(out, record.Time.RFC3339Nano());
  }
  appendKey(out, "level");
  format::AppendJSONString(out, LevelName(record.Level));
  appendKey(out, "msg");
  format::AppendJSONString(out, record.Message);
  out += preformatted_;
  // A group the record adds nothing to is left out, unless WithAttrs filled it.
  std::size_t open = opened_;
  if (!record.Attrs.empty()) {
    openGroups(out, opened_);
    open = groups_.size();
    appendAttrs(out, record.Attrs);
  }
  out.append(open, '}');
  out += "}\n";
  return out;
}

base::Err JSONHandler::Handle(const Record& record) {
  return output_.WriteLine(Format(record));
}

std::shared_ptr<Handler> JSONHandler::WithAttrs(const std::vector<Attr>& attrs) const {
  auto h = std::make_shared<JSONHandler>(*this);
  if (attrs.empty()) return h;
  openGroups(h->preformatted_, opened_);
  h->opened_ = groups_.size();
  appendAttrs(h->preformatted_, attrs);
  return h;
}

std::shared_ptr<Handler> JSONHandler::WithGroup(const std::string& name) const {
  auto h = std::make_shared<JSONHandler>(*this);
  if (!name.empty()) h->groups_.push_back(name);
  return h;
}

}  // namespace larkspire::logging
