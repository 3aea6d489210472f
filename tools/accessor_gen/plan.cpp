/*
 * Validates the source catalogue and its translations together and derives a C++ accessor from
 * each source key. The source pass builds the accessors and remembers the placeholder names of
 * each usable text by index. The translation pass then compares the other files against those
 * names by the same index. Problems do not stop the work: they collect in one Problems object, and
 * accessors are returned only when it is empty.
 */
#include "accessor_gen/plan.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <set>
#include <string_view>

#include "base/strings.h"
#include "locales/message.h"

namespace larkspire::accessor_gen {
namespace {

constexpr std::size_t kMinKey = 7;
constexpr std::size_t kMaxKey = 46;
constexpr std::size_t kMaxReported = 50;

// C++ keywords and alternative tokens, and the names that C and POSIX
// headers define as macros: none can name a parameter.
constexpr std::array<std::string_view, 106> kReserved = {
    "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break",
    "case", "catch", "char", "char8_t", "char16_t", "char32_t", "class", "compl", "concept",
    "const", "consteval", "constexpr", "constinit", "const_cast", "continue", "co_await",
    "co_return", "co_yield", "decltype", "default", "delete", "do", "double", "dynamic_cast",
    "else", "enum", "explicit", "export", "extern", "false", "float", "for", "friend", "goto", "if",
    "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "not", "not_eq", "nullptr",
    "operator", "or", "or_eq", "private", "protected", "public", "register", "reinterpret_cast",
    "requires", "return", "short", "signed", "sizeof", "static", "static_assert", "static_cast",
    "struct", "switch", "template", "this", "thread_local", "throw", "true", "try", "typedef",
    "typeid", "typename", "union", "unsigned", "using", "virtual", "void", "volatile", "wchar_t",
    "while", "xor", "xor_eq",
    // macros of the C and POSIX headers
    "assert", "errno", "stdin", "stdout", "stderr", "major", "minor", "makedev", "EOF", "NULL",
    "BUFSIZ", "unix", "linux", "offsetof"};

// Compares ranges instead of using <cctype>, so the result does not depend on the locale and bytes
// above 127 are refused.
bool isLower(char c) {
  return c >= 'a' && c <= 'z';
}
bool isLetter(char c) {
  return isLower(c) || (c >= 'A' && c <= 'Z');
}
bool isLetterOrDigit(char c) {
  return isLetter(c) || (c >= '0' && c <= '9');
}

// The size test comes first, so front() is not called on an empty key. "appName" has 7 characters
// and just passes; "short" has 5 and fails.
bool validKey(const std::string& key) {
  return key.size() >= kMinKey && key.size() <= kMaxKey && isLower(key.front()) &&
         std::all_of(key.begin(), key.end(), isLetterOrDigit);
}

bool validPlaceholder(const std::string& name) {
  return !name.empty() && isLetter(name.front()) &&
         std::all_of(name.begin(), name.end(), isLetterOrDigit);
}

std::string identifierFor(const std::string& placeholder) {
  const bool reserved =
      std::find(kReserved.begin(), kReserved.end(), placeholder) != kReserved.end();
  // A trailing underscore cannot clash: placeholder names have none.
  return reserved ? placeholder + "_" : placeholder;
}

// Counts each problem but keeps the text of the first kMaxReported only. With 53 problems the
// result has 50 lines and then "… and 3 more".
class Problems {
 public:
  void Add(std::string problem) {
    ++count_;
    if (lines_.size() < kMaxReported) lines_.push_back(std::move(problem));
  }
  base::Err Result() const {
    if (count_ == 0) return nullptr;
    std::string text = base::Join(lines_, "\n");
    if (count_ > lines_.size()) {
      text += fmt::format("\n… and {} more", count_ - lines_.size());
    }
    return base::New(std::move(text));
  }

 private:
  std::vector<std::string> lines_;
  std::size_t count_ = 0;
};

// The arguments of one text, or none after reporting why it is unusable.
std::optional<std::vector<locales::ArgumentUse>> argumentsOf(const std::string& file,
                                                             const Member& m, Problems& problems) {
  const std::string where = fmt::format("{}: {}", file, base::Quote(m.key));
  if (m.text.empty()) {
    problems.Add(where + ": the text is empty");
    return std::nullopt;
  }
  base::Result<locales::Message> message = locales::Parse(m.text);
  if (!message) {
    problems.Add(fmt::format("{}: {}", where, message.error().what()));
    return std::nullopt;
  }
  std::vector<locales::ArgumentUse> uses = locales::ArgumentsOf(*message);
  // A bad name is reported but the arguments are still returned, so the caller can go on to
  // compare names; the plan fails anyway because problems is no longer empty.
  for (const locales::ArgumentUse& use : uses) {
    if (!validPlaceholder(use.name)) {
      problems.Add(
          fmt::format("{}: placeholder {} is not ASCII letters and digits beginning with a letter",
                      where, base::Quote(use.name)));
    }
  }
  return uses;
}

// As a set the names lose order and repetition, so a translation may move a placeholder or use it
// more often.
std::set<std::string> namesOf(const std::vector<locales::ArgumentUse>& uses) {
  std::set<std::string> names;
  for (const locales::ArgumentUse& use : uses) names.insert(use.name);
  return names;
}

// The doubled braces are fmt escapes: a set of name and extra prints as {extra, name}, in sorted
// order.
std::string listed(const std::set<std::string>& names) {
  return fmt::format("{{{}}}",
                     base::Join(std::vector<std::string>(names.begin(), names.end()), ", "));
}

// Same keys in the same order; reports the first place where they differ.
bool sameKeys(const CatalogFile& source, const CatalogFile& other, Problems& problems) {
  // The shared prefix is compared first. With 2 source keys and 1 matching translated key the loop
  // finds nothing and the size check reports.
  const std::size_t common = std::min(source.members.size(), other.members.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (source.members[i].key != other.members[i].key) {
      problems.Add(
          fmt::format("{}: member {} is {} where {} has {} (the keys must be the same, in order)",
                      other.name, i + 1, base::Quote(other.members[i].key), source.name,
                      base::Quote(source.members[i].key)));
      // One inserted key shifts all later ones, so only the first difference is reported.
      return false;
    }
  }
  if (source.members.size() != other.members.size()) {
    problems.Add(fmt::format("{} has {} keys, {} {}", other.name, other.members.size(), source.name,
                             source.members.size()));
    return false;
  }
  return true;
}

}  // namespace

base::Result<std::vector<Accessor>> PlanAccessors(const CatalogFile& source,
                                                  const std::vector<CatalogFile>& others) {
  Problems problems;
  std::vector<Accessor> accessors;
  std::vector<std::optional<std::set<std::string>>> sourceNames;  // none: unusable text
  for (const Member& m : source.members) {
    if (!validKey(m.key)) {
      problems.Add(fmt::format("{}: key {} is not lower camel case ASCII of {} to {} characters",
                               source.name, base::Quote(m.key), kMinKey, kMaxKey));
    }
    Accessor accessor{m.key, m.key, {}};
    if (!accessor.name.empty()) accessor.name[0] = static_cast<char>(std::toupper(m.key[0]));
    const auto uses = argumentsOf(source.name, m, problems);
    if (uses) {
      for (const locales::ArgumentUse& use : *uses) {
        accessor.parameters.push_back({use.name, identifierFor(use.name), use.plural});
      }
    }
    // One entry per member, even for an unusable text, so that index i here stays in step with
    // source.members.
    sourceNames.push_back(uses ? std::optional(namesOf(*uses)) : std::nullopt);
    accessors.push_back(std::move(accessor));
  }
  for (const CatalogFile& other : others) {
    const bool aligned = sameKeys(source, other, problems);
    for (std::size_t i = 0; i < other.members.size(); ++i) {
      const Member& m = other.members[i];
      // Runs for a misaligned file too, so its syntax errors are still reported in the same run.
      const auto uses = argumentsOf(other.name, m, problems);
      // aligned must be tested first: only equal keys in equal number make i a valid index into
      // sourceNames and the right text to compare with.
      if (!aligned || !uses || !sourceNames[i]) continue;
      const std::set<std::string> names = namesOf(*uses);
      // Only names are compared, so a translation may write {files} where the source has a plural
      // argument.
      if (names != *sourceNames[i]) {
        problems.Add(fmt::format("{}: {} names {} but {} names {}", other.name, base::Quote(m.key),
                                 listed(names), source.name, listed(*sourceNames[i])));
      }
    }
  }
  TRY(problems.Result());
  return accessors;
}

}  // namespace larkspire::accessor_gen
