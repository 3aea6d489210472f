#include "logging/masking_handler.h"

#include <optional>
#include <utility>
#include <variant>

#include "logging/secrets.h"

namespace larkspire::logging {
namespace {

// The masked form of text, or nullopt when it holds no secret.
std::optional<std::string> maskedText(std::string_view text) {
  if (!MayHoldSecret(text)) return std::nullopt;
  std::string out = MaskSecrets(text);
  if (out == text) return std::nullopt;
  return out;
}

// The masked form of a value; an error that needs masking becomes the string
// of its masked text, which both handlers write as they write an error.
std::optional<Value> maskedValue(const Value& value) {
  if (const auto* s = std::get_if<std::string>(&value)) {
    if (auto m = maskedText(*s)) return Value(std::move(*m));
  } else if (const auto* e = std::get_if<base::Err>(&value); e && *e) {
    if (auto m = maskedText(e->what())) return Value(std::move(*m));
  }
  return std::nullopt;
}

// attrs with every value masked, or nullopt when none needed it.
std::optional<std::vector<Attr>> maskedAttrs(const std::vector<Attr>& attrs) {
  std::optional<std::vector<Attr>> out;
  for (std::size_t i = 0; i < attrs.size(); ++i) {
    auto m = maskedValue(attrs[i].Val);
    if (!m) continue;
    if (!out) out = attrs;
    (*out)[i].Val = std::move(*m);
  }
  return out;
}

}  // namespace

base::Err MaskingHandler::Handle(const Record& record) {
  auto message = maskedText(record.Message);
  auto attrs = maskedAttrs(record.Attrs);
  if (!message && !attrs) return next_->Handle(record);
  Record copy{record.Time, record.Level, message ? std::move(*message) : record.Message,
              attrs ? std::move(*attrs) : record.Attrs};
  return next_->Handle(copy);
}

std::shared_ptr<Handler> MaskingHandler::WithAttrs(const std::vector<Attr>& attrs) const {
  auto m = maskedAttrs(attrs);
  return std::make_shared<MaskingHandler>(next_->WithAttrs(m ? *m : attrs));
}

std::shared_ptr<Handler> MaskingHandler::WithGroup(const std::string& name) const {
  return std::make_shared<MaskingHandler>(next_->WithGroup(name));
}

}  // namespace larkspire::logging
