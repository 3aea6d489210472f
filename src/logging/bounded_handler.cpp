#include "logging/bounded_handler.h"

#include <optional>
#include <utility>
#include <variant>

namespace larkspire::logging {
namespace {

constexpr std::string_view kEllipsis = "\u2026";

// The bytes of text a cut at most max bytes long keeps: never the middle of
// a UTF-8 sequence.
std::size_t keptBytes(std::string_view text, std::size_t max) {
  std::size_t n = max;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

// text cut to max bytes and marked, adding what it left out to cut; nullopt
// when it fits.
std::optional<std::string> cutText(std::string_view text, std::size_t max, int64_t& cut) {
  if (text.size() <= max) return std::nullopt;
  const std::size_t kept = keptBytes(text, max - kEllipsis.size());
  cut += static_cast<int64_t>(text.size() - kept);
  std::string out(text.substr(0, kept));
  out += kEllipsis;
  return out;
}

// The text of a string or error value; null for the other kinds.
const std::string* textOf(const Value& value, std::string& scratch) {
  if (const auto* s = std::get_if<std::string>(&value)) return s;
  if (const auto* e = std::get_if<base::Err>(&value); e && *e) {
    scratch = e->what();
    return &scratch;
  }
  return nullptr;
}

// attrs within the bounds, adding what was left out to cut; nullopt when all
// of them fit as they are.
std::optional<std::vector<Attr>> boundedAttrs(const std::vector<Attr>& attrs, int64_t& cut) {
  std::optional<std::vector<Attr>> out;
  std::size_t used = 0;
  std::string scratch;
  for (std::size_t i = 0; i < attrs.size(); ++i) {
    const Attr& a = attrs[i];
    const std::string* text = textOf(a.Val, scratch);
    const auto key = cutText(a.Key, BoundedHandler::kMaxKeyBytes, cut);
    const auto value = text ? cutText(*text, BoundedHandler::kMaxValueBytes, cut) : std::nullopt;
    const std::size_t kept =
        (key ? key->size() : a.Key.size()) + (value ? value->size() : (text ? text->size() : 0));
    if (used + kept > BoundedHandler::kMaxAttrBytes) {
      // This one and every later one are left out.
      if (!out) out.emplace(attrs.begin(), attrs.begin() + static_cast<std::ptrdiff_t>(i));
      for (std::size_t j = i; j < attrs.size(); ++j) {
        const std::string* t = textOf(attrs[j].Val, scratch);
        cut += static_cast<int64_t>(attrs[j].Key.size() + (t ? t->size() : 8));
      }
      return out;
    }
    used += kept;
    if (!key && !value) {
      if (out) out->push_back(a);
      continue;
    }
    if (!out) out.emplace(attrs.begin(), attrs.begin() + static_cast<std::ptrdiff_t>(i));
    out->push_back(Attr{key ? *key : a.Key, value ? Value(*value) : a.Val});
  }
  return out;
}

}  // namespace

base::Err BoundedHandler::Handle(const Record& record) {
  int64_t cut = 0;
  auto message = cutText(record.Message, kMaxValueBytes, cut);
  auto attrs = boundedAttrs(record.Attrs, cut);
  if (cut == 0) return next_->Handle(record);
  Record copy{record.Time, record.Level, message ? std::move(*message) : record.Message,
              attrs ? std::move(*attrs) : record.Attrs};
  copy.Attrs.push_back(Attr{"truncated", cut});
  return next_->Handle(copy);
}

std::shared_ptr<Handler> BoundedHandler::WithAttrs(const std::vector<Attr>& attrs) const {
  int64_t cut = 0;
  auto bounded = boundedAttrs(attrs, cut);
  if (cut == 0) return std::make_shared<BoundedHandler>(next_->WithAttrs(attrs));
  std::vector<Attr> kept = bounded ? std::move(*bounded) : attrs;
  kept.push_back(Attr{"truncated", cut});
  return std::make_shared<BoundedHandler>(next_->WithAttrs(kept));
}

std::shared_ptr<Handler> BoundedHandler::WithGroup(const std::string& name) const {
  int64_t cut = 0;
  auto group = cutText(name, kMaxKeyBytes, cut);
  return std::make_shared<BoundedHandler>(next_->WithGroup(group ? *group : name));
}

}  // namespace larkspire::logging
