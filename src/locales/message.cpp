/*
 * Turns a message text into a tree of nodes in one pass of recursive descent, and reads argument
 * names back out of that tree. Parse hands the text to a Parser, whose methods share one byte
 * cursor that only moves forward. parseNodes calls parseArgument at an open brace, which calls
 * parseCases for a plural, which calls parseNodes again for the body of a case. The first error
 * ends the parse and no partial message is returned. The nodes hold copies of their names and
 * literals, so a Message does not depend on the text it came from.
 */
#include "locales/message.h"

#include <algorithm>
#include <array>

#include "base/strings.h"
#include "locales/syntax_chars.h"

namespace larkspire::locales {
namespace {

constexpr std::array<std::string_view, 6> kCategories = {"zero", "one",  "two",
                                                         "few",  "many", "other"};
// Argument types of the full message format that this catalogue does not
// format; a text using one is refused like a syntax error.
constexpr std::array<std::string_view, 5> kOtherTypes = {"select", "selectordinal", "number",
                                                         "date", "time"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& words, std::string_view w) {
  return std::find(words.begin(), words.end(), w) != words.end();
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  base::Result<Message> Run() {
    Message message;
    TRY(parseNodes(message.nodes, 0, false, 0));
    return message;
  }

 private:
  bool atEnd() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }

  static base::Err fail(std::size_t at, std::string_view what) {
    return base::Errorf("offset {}: {}", at, what);
  }

  void skipBlanks() {
    while (!atEnd()) {
      const base::DecodedRune r = base::DecodeRune(text_, pos_);
      if (!IsPatternWhiteSpace(r.rune)) return;
      pos_ += r.size;
    }
  }

  // A run of characters that are neither blanks nor pattern syntax: an
  // argument name, an argument type or a case word.
  std::string_view word() {
    // The result is a view into text_, and it is empty when the cursor stands at a blank, at
    // syntax or at the end; callers turn that into their own error.
    const std::size_t start = pos_;
    while (!atEnd()) {
      const base::DecodedRune r = base::DecodeRune(text_, pos_);
      if (IsPatternWhiteSpace(r.rune) || IsPatternSyntax(r.rune)) break;
      pos_ += r.size;
    }
    return text_.substr(start, pos_ - start);
  }

  // Text that follows a Literal is added to that node: "it''s" comes in as "it", "'" and "s" but
  // leaves a single Literal.
  static void appendLiteral(Nodes& out, std::string_view s) {
    if (s.empty()) return;
    if (!out.empty()) {
      if (auto* lit = std::get_if<Literal>(&out.back().value)) {
        lit->text.append(s);
        return;
      }
    }
    out.push_back(Node{Literal{std::string(s)}});
  }

  // At an apostrophe: a doubled one writes one; one before a brace (or
  // before "#" in a plural case) opens a quoted run up to the next single
  // apostrophe, or to the end of the text; any other is literal.
  void parseApostrophe(Nodes& out, bool inCase) {
    // At the end of the text next is '\0', which matches neither test below, so the last
    // apostrophe of "the users'" is written as it stands.
    const char next = pos_ + 1 < text_.size() ? text_[pos_ + 1] : '\0';
    if (next == '\'') {
      appendLiteral(out, "'");
      pos_ += 2;
      return;
    }
    if (next != '{' && next != '}' && !(inCase && next == '#')) {
      appendLiteral(out, "'");
      ++pos_;
      return;
    }
    // Past the opening apostrophe the brace or "#" is plain content of the run: "'{it''s}'"
    // collects "{it's}" and the last apostrophe ends it.
    ++pos_;
    std::string quoted;
    while (!atEnd()) {
      if (peek() != '\'') {
        quoted.push_back(peek());
        ++pos_;
      } else if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
        quoted.push_back('\'');
        pos_ += 2;
      } else {
        ++pos_;
        break;
      }
    }
    appendLiteral(out, quoted);
  }

  // Reads nodes up to the end of the text, or, in a plural case, up to and
  // including the case's closing brace (open is where the case began).
  base::Err parseNodes(Nodes& out, int depth, bool inCase, std::size_t open) {
    while (!atEnd()) {
      const char c = peek();
      if (c == '\'') {
        parseApostrophe(out, inCase);
      } else if (c == '{') {
        TRY(parseArgument(out, depth));
      } else if (c == '}') {
        if (!inCase) return fail(pos_, "closing brace with no open argument");
        ++pos_;
        return nullptr;
      } else if (c == '#' && inCase) {
        out.push_back(Node{NumberSign{}});
        ++pos_;
      } else {
        // The first byte is none of the delimiters, so the run has at least one byte and the outer
        // loop moves on. Going byte by byte cannot split a character, as UTF-8 uses no ASCII byte
        // inside a longer sequence.
        const std::size_t start = pos_;
        while (!atEnd() && peek() != '\'' && peek() != '{' && peek() != '}' &&
               !(inCase && peek() == '#')) {
          ++pos_;
        }
        appendLiteral(out, text_.substr(start, pos_ - start));
      }
    }
    if (inCase) return fail(open, "unclosed plural case");
    return nullptr;
  }

  // At "{": a simple placeholder or a plural argument, depth + 1 levels deep.
  base::Err parseArgument(Nodes& out, int depth) {
    const std::size_t open = pos_++;
    // Simple placeholders count as a level too. At the top depth is 0, so the 32nd level arrives
    // with 31 and passes (32 > 32 is false) while the 33rd fails; this also bounds the recursion
    // of the parser and of code that walks the nodes.
    if (depth + 1 > kMaxNesting) {
      return fail(open, fmt::format("arguments nested deeper than {} levels", kMaxNesting));
    }
    skipBlanks();
    const std::string_view name = word();
    skipBlanks();
    if (atEnd()) return fail(open, "unclosed argument");
    if (name.empty()) return fail(pos_, "expected an argument name");
    if (peek() == '}') {
      ++pos_;
      out.push_back(Node{Placeholder{std::string(name)}});
      return nullptr;
    }
    if (peek() != ',') return fail(pos_, "expected \",\" or \"}\" after the argument name");
    ++pos_;
    skipBlanks();
    const std::size_t typeAt = pos_;
    const std::string_view type = word();
    skipBlanks();
    if (atEnd()) return fail(open, "unclosed argument");
    if (type.empty()) return fail(typeAt, "expected an argument type");
    if (type != "plural") {
      if (contains(kOtherTypes, type)) {
        return fail(typeAt, fmt::format("argument type \"{}\" is not supported", type));
      }
      return fail(typeAt, fmt::format("unknown argument type \"{}\"", type));
    }
    if (peek() != ',') return fail(pos_, "expected \",\" after \"plural\"");
    ++pos_;
    Plural plural{std::string(name), {}};
    TRY(parseCases(plural, depth + 1, open));
    out.push_back(Node{std::move(plural)});
    return nullptr;
  }

  // The cases of a plural argument up to and including its closing brace.
  base::Err parseCases(Plural& plural, int depth, std::size_t open) {
    for (;;) {
      skipBlanks();
      if (atEnd()) return fail(open, "unclosed argument");
      if (peek() == '}') {
        ++pos_;
        break;
      }
      const std::size_t keyAt = pos_;
      std::string key;
      if (peek() == '=') {
        ++pos_;
        // Takes any mix of digits, "-" and "."; NormalDecimal then judges the whole run, so "=1-2"
        // is refused and "=-0.50" becomes "=-0.5".
        const std::size_t start = pos_;
        while (!atEnd() && (isDigit(peek()) || peek() == '-' || peek() == '.')) ++pos_;
        const std::string number = NormalDecimal(text_.substr(start, pos_ - start));
        if (number.empty()) return fail(keyAt, "expected a decimal number after \"=\"");
        key = fmt::format("={}", number);
      } else {
        const std::string_view w = word();
        if (w.empty()) return fail(keyAt, "expected a plural case key");
        if (!contains(kCategories, w)) {
          return fail(keyAt, fmt::format("unknown plural case key \"{}\"", w));
        }
        key = w;
      }
      // Keys are compared in normal form, so "=1" and "=01" clash, while "=1" and "one" are
      // different keys and may stand together.
      const bool repeated = std::any_of(plural.cases.begin(), plural.cases.end(),
                                        [&](const PluralCase& c) { return c.key == key; });
      if (repeated) return fail(keyAt, fmt::format("repeated case key \"{}\"", key));
      skipBlanks();
      if (atEnd()) return fail(open, "unclosed argument");
      if (peek() != '{')
        return fail(pos_, fmt::format("expected \"{{\" after case key \"{}\"", key));
      const std::size_t caseOpen = pos_++;
      PluralCase pc{std::move(key), {}};
      TRY(parseNodes(pc.nodes, depth, true, caseOpen));
      plural.cases.push_back(std::move(pc));
    }
    const bool hasOther = std::any_of(plural.cases.begin(), plural.cases.end(),
                                      [](const PluralCase& c) { return c.key == "other"; });
    if (!hasOther) return fail(open, "plural argument without an \"other\" case");
    return nullptr;
  }

  // Not owned: the text must outlive the Parser, as word() also returns views into it.
  std::string_view text_;
  std::size_t pos_ = 0;
};

void collectArguments(const Nodes& nodes, std::vector<ArgumentUse>& out) {
  // A name keeps its first place, and the plural flag can only go from false to true: "{count}
  // {count, plural, other {#}}" yields one entry, count with plural set.
  auto note = [&](const std::string& name, bool plural) {
    for (ArgumentUse& use : out) {
      if (use.name == name) {
        use.plural = use.plural || plural;
        return;
      }
    }
    out.push_back({name, plural});
  };
  for (const Node& node : nodes) {
    if (const auto* p = std::get_if<Placeholder>(&node.value)) {
      note(p->name, false);
    } else if (const auto* pl = std::get_if<Plural>(&node.value)) {
      // Noted before the cases are walked, because the argument's name comes before them in the
      // text.
      note(pl->name, true);
      for (const PluralCase& c : pl->cases) collectArguments(c.nodes, out);
    }
  }
}

}  // namespace

base::Result<Message> Parse(std::string_view text) {
  return Parser(text).Run();
}

std::vector<ArgumentUse> ArgumentsOf(const Message& message) {
  std::vector<ArgumentUse> out;
  collectArguments(message.nodes, out);
  return out;
}

std::string NormalDecimal(std::string_view text) {
  // Works on the characters alone, so a number of any length keeps its value with no overflow or
  // rounding. "-01.50" splits into "01" and "50", which are cut to "1" and "5" and joined as
  // "-1.5".
  std::size_t i = 0;
  const bool negative = i < text.size() && text[i] == '-';
  if (negative) ++i;
  const std::size_t intStart = i;
  while (i < text.size() && isDigit(text[i])) ++i;
  std::string_view whole = text.substr(intStart, i - intStart);
  if (whole.empty()) return {};
  std::string_view fraction;
  if (i < text.size() && text[i] == '.') {
    const std::size_t fracStart = ++i;
    while (i < text.size() && isDigit(text[i])) ++i;
    fraction = text.substr(fracStart, i - fracStart);
    if (fraction.empty()) return {};
  }
  if (i != text.size()) return {};
  while (whole.size() > 1 && whole.front() == '0') whole.remove_prefix(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
  std::string out;
  // Decided after the zeros are cut, when every form of zero has become "0" with no fraction;
  // "-0.000" thus loses its sign.
  if (negative && !(whole == "0" && fraction.empty())) out.push_back('-');
  out.append(whole);
  if (!fraction.empty()) {
    out.push_back('.');
    out.append(fraction);
  }
  return out;
}

}  // namespace larkspire::locales
