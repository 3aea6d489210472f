/*
 * Checks the parser through its public functions: Parse, ArgumentsOf and NormalDecimal. Each test
 * but the argument one runs a table of inputs. For accepted texts, describe turns the parsed tree
 * into one string, so a row can state the whole expected tree; for refused texts, a row gives a
 * part of the error message. The nesting helpers build the text and the picture for the limit from
 * the same level count, with 32 levels accepted and 33 refused.
 */
#include "locales/message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/matchers.h"

namespace larkspire::locales {
namespace {

using ::larkspire::testing::IsOk;

// A compact picture of parsed nodes: literal text as it is, "<name>" for a
// placeholder, "<#>" for the number sign, "<name plural: key[…] …>".
std::string describe(const Nodes& nodes) {
  // Neighbouring Literal nodes print like one, so the picture does not show how text is split
  // between nodes, and a literal "<x>" looks like a placeholder.
  std::string out;
  for (const Node& node : nodes) {
    if (const auto* lit = std::get_if<Literal>(&node.value)) {
      out += lit->text;
    } else if (const auto* ph = std::get_if<Placeholder>(&node.value)) {
      out += "<" + ph->name + ">";
    } else if (std::holds_alternative<NumberSign>(node.value)) {
      out += "<#>";
    } else {
      const auto& plural = std::get<Plural>(node.value);
      out += "<" + plural.name + " plural:";
      for (const PluralCase& c : plural.cases) out += " " + c.key + "[" + describe(c.nodes) + "]";
      out += ">";
    }
  }
  return out;
}

// Each level is a plural with an "other" case that holds the next level, the innermost being
// empty. The "}}" closes the case and then its argument: nested(2) is "{n, plural, other {{n,
// plural, other {}}}}".
std::string nested(int levels) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += "{n, plural, other {";
  for (int i = 0; i < levels; ++i) text += "}}";
  return text;
}

// Must follow describe's spelling exactly: nestedPicture(2) is "<n plural: other[<n plural:
// other[]>]>".
std::string nestedPicture(int levels) {
  std::string picture;
  for (int i = 0; i < levels; ++i) picture += "<n plural: other[";
  for (int i = 0; i < levels; ++i) picture += "]>";
  return picture;
}

TEST(MessageTest, ParsesTexts) {
  struct Case {
    std::string name;
    std::string text;
    std::string want;
  };
  // In "don'{x}'" the first apostrophe stands before a brace and so opens a quoted run, though it
  // looks like one within a word; the second ends the run, leaving "don{x}". The 32-level row is
  // the deepest text accepted.
  const std::vector<Case> cases = {
      {"plain", "Open repository…", "Open repository…"},
      {"empty", "", ""},
      {"placeholder", "Branch {name} created", "Branch <name> created"},
      {"blanks inside braces", "{ name\t}", "<name>"},
      {"printf marker is text", "Connected · %s", "Connected · %s"},
      {"hash outside plural is text", "Pull request #{number}", "Pull request #<number>"},
      {"plural", "{count, plural, =0 {No log files} one {# log file} other {# log files}}",
       "<count plural: =0[No log files] one[<#> log file] other[<#> log files]>"},
      {"plural without blanks", "{n,plural,one{#}other{# x}}", "<n plural: one[<#>] other[<#> x]>"},
      {"exact key in normal form", "{n, plural, =007 {a} =-0.50 {b} other {c}}",
       "<n plural: =7[a] =-0.5[b] other[c]>"},
      {"placeholder inside a case", "{n, plural, other {# in {repo}}}",
       "<n plural: other[<#> in <repo>]>"},
      {"plural inside a case", "{a, plural, other {{b, plural, other {#}}}}",
       "<a plural: other[<b plural: other[<#>]>]>"},
      {"32 levels of nesting", nested(32), nestedPicture(32)},
      // Apostrophes.
      {"lone apostrophe is literal", "Git's own explanation", "Git's own explanation"},
      {"apostrophe at the end", "the users'", "the users'"},
      {"doubled apostrophe writes one", "it''s", "it's"},
      {"quoted brace", "'{name}' stays", "{name} stays"},
      {"quoted closing brace", "a '}' b", "a } b"},
      {"doubled apostrophe inside a quoted run", "'{it''s}'", "{it's}"},
      {"unclosed quoted run reaches the end", "x '{a} {b}", "x {a} {b}"},
      {"apostrophe before # outside plural is literal", "'#'", "'#'"},
      {"quoted # inside a case", "{n, plural, other {'#' is #}}", "<n plural: other[# is <#>]>"},
      {"lone apostrophe inside a case", "{n, plural, other {# file's}}",
       "<n plural: other[<#> file's]>"},
      {"apostrophe before a placeholder's brace quotes it", "don'{x}'", "don{x}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const base::Result<Message> message = Parse(c.text);
    // Stops before message is dereferenced. A fatal failure leaves the whole test function, so the
    // rows after the failing one do not run.
    ASSERT_THAT(message, IsOk());
    EXPECT_EQ(describe(message->nodes), c.want);
  }
}

TEST(MessageTest, RefusesSyntaxErrors) {
  struct Case {
    std::string name;
    std::string text;
    std::string want;  // part of the error
  };
  // Offsets count bytes from 0. An unclosed argument is reported at its own brace and an unclosed
  // case at the case's brace, which is byte 18 in "{n, plural, other {x". In the row with "{'}}"
  // the apostrophe quotes both closing braces, so the case never ends.
  const std::vector<Case> cases = {
      {"closing brace with no open argument", "ab } c",
       "offset 3: closing brace with no open argument"},
      {"closing brace after a quoted one", "'{' }", "closing brace with no open argument"},
      {"unclosed placeholder", "see {name", "offset 4: unclosed argument"},
      {"unclosed plural", "{n, plural, other {x}", "offset 0: unclosed argument"},
      {"unclosed case", "{n, plural, other {x", "offset 18: unclosed plural case"},
      {"quoted run swallows the case's end", "{n, plural, other {'}}", "unclosed plural case"},
      {"unknown type", "{n, choice, other {x}}", "unknown argument type \"choice\""},
      {"select is not formatted", "{g, select, other {x}}",
       "argument type \"select\" is not supported"},
      {"number is not formatted", "{n, number}", "argument type \"number\" is not supported"},
      {"plural without other", "{n, plural, one {x}}", "without an \"other\" case"},
      {"repeated keyword", "{n, plural, one {a} one {b} other {c}}", "repeated case key \"one\""},
      {"repeated number", "{n, plural, =1 {a} =01 {b} other {c}}", "repeated case key \"=1\""},
      {"33 levels of nesting", nested(33), "nested deeper than 32 levels"},
      {"empty name", "{}", "expected an argument name"},
      {"blank inside a name", "{a b}", "expected \",\" or \"}\""},
      {"missing type", "{n,}", "expected an argument type"},
      {"unknown case word", "{n, plural, some {x} other {y}}", "unknown plural case key \"some\""},
      {"bad exact number", "{n, plural, =x {a} other {b}}", "expected a decimal number"},
      {"no comma after plural", "{n, plural other {a}}", "expected \",\" after \"plural\""},
      {"case without message", "{n, plural, other x}", "expected \"{\" after case key \"other\""},
      {"offset is not part of the syntax", "{n, plural, offset:1 other {#}}",
       "unknown plural case key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const base::Result<Message> message = Parse(c.text);
    ASSERT_FALSE(message);
    EXPECT_NE(message.error().what().find(c.want), std::string::npos) << message.error().what();
  }
}

TEST(MessageTest, ArgumentsInOrderOfFirstAppearance) {
  // n is noted before x because a plural's name precedes its cases. x and short appear again
  // without a second entry, and count, first a simple placeholder, becomes plural through its
  // later use.
  const base::Result<Message> message = Parse(
      "{short} {n, plural, one {# {x}} other {# {x} {short}}} {files} {count} "
      "{count, plural, other {#}}");
  ASSERT_TRUE(message);
  const std::vector<ArgumentUse> uses = ArgumentsOf(*message);
  ASSERT_EQ(uses.size(), 5u);
  const std::vector<std::pair<std::string, bool>> want = {
      {"short", false}, {"n", true}, {"x", false}, {"files", false}, {"count", true}};
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(uses[i].name, want[i].first);
    EXPECT_EQ(uses[i].plural, want[i].second) << uses[i].name;
  }
}

TEST(MessageTest, NormalDecimal) {
  // Zeros go only from the front of the whole part and the end of the fraction, so "10" stays. The
  // last row is a digit outside ASCII, which is refused like a letter.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"0", "0"},   {"007", "7"}, {"-0", "0"},   {"-0.000", "0"}, {"1.50", "1.5"}, {"-12.0", "-12"},
      {"10", "10"}, {"", ""},     {"-", ""},     {"1.", ""},      {".5", ""},      {"1e3", ""},
      {"+1", ""},   {" 1", ""},   {"1,000", ""}, {"١", ""},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(NormalDecimal(text), want) << text;
}

}  // namespace
}  // namespace larkspire::locales
