#pragma once

// A catalogue message parsed from its text. The syntax is the part of the ICU
// message format the catalogue uses: literal text, simple placeholders
// ("{name}"), plural arguments ("{count, plural, =0 {…} one {# …} other {# …}}")
// with "#" for the number inside their cases, and the ICU apostrophe rules.
//
// This file and its parser need no ICU, so the build-time accessor generator
// can check every text with the same parser the program uses.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"

namespace larkspire::locales {

struct Node;
using Nodes = std::vector<Node>;

struct Literal {
  std::string text;
};

// "{name}": the argument's value, written as it is (text) or as a number.
struct Placeholder {
  std::string name;
};

// "#" inside a plural case: the plural's value.
struct NumberSign {};

struct PluralCase {
  // A keyword (zero, one, two, few, many, other) or "=" and a decimal number
  // in normal form (see NormalDecimal), so equal numbers compare equal.
  std::string key;
  Nodes nodes;
};

struct Plural {
  std::string name;
  std::vector<PluralCase> cases;  // in text order; one of them is "other"
};

struct Node {
  std::variant<Literal, Placeholder, NumberSign, Plural> value;
};

struct Message {
  Nodes nodes;
};

// Arguments nested deeper than this make a text a syntax error.
inline constexpr int kMaxNesting = 32;

// Parses a message text; a syntax error names the byte offset where it was
// found.
base::Result<Message> Parse(std::string_view text);

// One argument a message names, in the order of first appearance (a name
// inside a plural case counts at its place in the text).
struct ArgumentUse {
  std::string name;
  bool plural = false;  // used as a plural argument somewhere in the text
};
std::vector<ArgumentUse> ArgumentsOf(const Message& message);

// The normal form of a decimal number written as an optional "-", digits and
// an optional "." with digits: no leading zeros, no trailing fraction zeros,
// no "-" on zero ("-01.50" gives "-1.5", "-0.0" gives "0"). Empty when text
// is not such a number.
std::string NormalDecimal(std::string_view text);

}  // namespace larkspire::locales
