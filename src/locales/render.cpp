/*
 * Walks the nodes of a parsed message in order and appends their text to the caller's string,
 * which is never cleared first. A plural picks one of its cases and sends that case's nodes
 * through the same walk with its own number text, so plurals can nest and "#" follows the
 * innermost one.
 */
#include "locales/render.h"

#include <fmt/format.h>

namespace larkspire::locales {
namespace {

const Arg* findArg(Args args, std::string_view name) {
  for (const Arg& arg : args) {
    if (arg.name == name) return &arg;
  }
  return nullptr;
}

void writeMissing(std::string_view name, std::string& out) {
  out.push_back('{');
  out.append(name);
  out.push_back('}');
}

// The case for a value: the first "=N" case equal to it, else the first
// case of its category, else "other".
const PluralCase* chooseCase(const Plural& plural, const std::string& exact,
                             const std::string& category) {
  // exact is empty for a value that is not a number; such a value can match only by category.
  if (!exact.empty()) {
    for (const PluralCase& c : plural.cases) {
      if (c.key == exact) return &c;
    }
  }
  const PluralCase* other = nullptr;
  for (const PluralCase& c : plural.cases) {
    if (c.key == category) return &c;
    // The search goes on after "other" is seen, because the case of the category may stand later
    // in the list.
    if (!other && c.key == "other") other = &c;
  }
  // Null when there is no "other" either; the plural then writes nothing.
  return other;
}

class Renderer {
 public:
  Renderer(Args args, const RenderLocales& locales, std::string& out)
      : args_(args), locales_(locales), out_(out) {}

  // number is what "#" writes: the value of the innermost plural.
  void write(const Nodes& nodes, std::string_view number) {
    for (const Node& node : nodes) {
      if (const auto* lit = std::get_if<Literal>(&node.value)) {
        out_.append(lit->text);
      } else if (const auto* ph = std::get_if<Placeholder>(&node.value)) {
        placeholder(*ph);
      } else if (std::holds_alternative<NumberSign>(node.value)) {
        // Outside a plural this is empty, since Render starts the walk with an empty number.
        out_.append(number);
      } else {
        plural(std::get<Plural>(node.value));
      }
    }
  }

 private:
  void placeholder(const Placeholder& ph) {
    const Arg* arg = findArg(args_, ph.name);
    if (!arg) return writeMissing(ph.name, out_);
    if (const auto* text = std::get_if<std::string_view>(&arg->value)) {
      out_.append(*text);
    } else {
      out_.append(locales_.display.Format(std::get<std::int64_t>(arg->value)));
    }
  }

  void plural(const Plural& plural) {
    const Arg* arg = findArg(args_, plural.name);
    if (!arg) return writeMissing(plural.name, out_);
    PluralValue value;
    std::string exact;
    if (const auto* n = std::get_if<std::int64_t>(&arg->value)) {
      value = locales_.display.ForPlural(*n, locales_.rules);
      // The key is compared as text: the value 0 gives "=0", which picks the case written "=0
      // {...}" before any category is tried.
      exact = fmt::format("={}", *n);
    } else {
      const std::string_view text = std::get<std::string_view>(arg->value);
      const std::string decimal = NormalDecimal(text);
      if (decimal.empty()) {
        // Text that is no decimal is what "#" writes, unchanged, and exact stays empty.
        value = {std::string(text), "other"};
      } else {
        value = locales_.display.ForPluralDecimal(text, locales_.rules);
        exact = fmt::format("={}", decimal);
      }
    }
    if (const PluralCase* chosen = chooseCase(plural, exact, value.category)) {
      // The nested walk only views value.text, so value must live until it returns.
      write(chosen->nodes, value.text);
    }
  }

  Args args_;
  const RenderLocales& locales_;
  std::string& out_;
};

}  // namespace

void Render(const Message& message, Args args, const RenderLocales& locales, std::string& out) {
  Renderer(args, locales, out).write(message.nodes, {});
}

}  // namespace larkspire::locales
