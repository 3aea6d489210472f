#include "highlight/lexers.h"

#include <srchilite/formatter.h>
#include <srchilite/formattermanager.h>
#include <srchilite/langdefmanager.h>
#include <srchilite/langmap.h>
#include <srchilite/regexrulefactory.h>
#include <srchilite/sourcehighlighter.h>

#include <mutex>
#include <utility>

#include "base/strings.h"
#include "highlight/kinds.h"
#include "highlight/line_spans.h"

namespace larkspire::highlight {

namespace {

// The library keeps global state (its definition parser, state counters), so
// every call into it, from any instance, holds this one mutex.
std::mutex libraryMu;

constexpr std::string_view kLangSuffix = ".lang";

// The definition the library falls back on and its plain-text one colour
// nothing; neither do lexers that call themselves so.
bool colourless(std::string_view name) {
  std::string lower = base::ToLower(name);
  return lower == "default" || lower == "nohilite" || lower == "plaintext" || lower == "fallback";
}

// Receives the text of one element and hands it on as runs of one kind.
class RunFormatter final : public srchilite::Formatter {
 public:
  RunFormatter(LineSpans& out, model::SyntaxKind kind) : out_(out), kind_(kind) {}
  void format(const std::string& s, const srchilite::FormatterParams*) override {
    out_.Add(kind_, s);
  }

 private:
  LineSpans& out_;
  model::SyntaxKind kind_;
};

struct Lexer {
  std::string Name;  // empty: none applies
  std::string File;  // its language file
};

}  // namespace

struct Lexers::Library {
  explicit Library(std::string dir)
      : dataDir(std::move(dir)), langMap(dataDir, "lang.map"), defs(&rules) {}

  // Throws what the library throws (a missing or broken lang.map).
  Lexer lexerFor(std::string_view fileName) {
    std::string file = langMap.getMappedFileNameFromFileName(std::string(fileName));
    std::string_view name = file;
    if (name.ends_with(kLangSuffix)) name.remove_suffix(kLangSuffix.size());
    if (name.empty() || colourless(name)) return {};
    return {std::string(name), std::move(file)};
  }

  std::string dataDir;
  srchilite::LangMap langMap;  // read at its first use
  srchilite::RegexRuleFactory rules;
  srchilite::LangDefManager defs;  // keeps the rules of each language it parsed
};

Lexers::Lexers(std::string dataDir) {
  std::lock_guard lock(libraryMu);
  lib_ = std::make_unique<Library>(std::move(dataDir));
}

Lexers::~Lexers() {
  std::lock_guard lock(libraryMu);
  lib_.reset();
}

std::string Lexers::Language(std::string_view fileName) {
  std::lock_guard lock(libraryMu);
  try {
    return lib_->lexerFor(fileName).Name;
  } catch (...) {
    return {};
  }
}

Highlighted Lexers::Highlight(std::string_view fileName, std::span<const std::string> lines) {
  std::lock_guard lock(libraryMu);
  try {
    Lexer lexer = lib_->lexerFor(fileName);
    if (lexer.Name.empty()) return {};
    srchilite::HighlightStatePtr rules = lib_->defs.getHighlightState(lib_->dataDir, lexer.File);

    LineSpans spans;
    // Elements the table does not name reach the default formatter: plain.
    srchilite::FormatterManager formatters(
        srchilite::FormatterPtr(new RunFormatter(spans, model::SyntaxKind::Plain)));
    for (const auto& e : ElementKinds()) {
      formatters.addFormatter(std::string(e.Element),
                              srchilite::FormatterPtr(new RunFormatter(spans, e.Kind)));
    }
    // The highlighter lexes one line at a time and keeps its state (an open
    // comment or string) from one line to the next.
    srchilite::SourceHighlighter highlighter(rules);
    highlighter.setFormatterManager(&formatters);
    highlighter.setOptimize(true);  // adjacent text of one element comes as one run
    for (const auto& line : lines) {
      highlighter.highlightParagraph(line);
      spans.EndLine();
    }
    return {std::move(lexer.Name), std::move(spans).Finish(lines)};
  } catch (...) {
    return {};
  }
}

}  // namespace larkspire::highlight
