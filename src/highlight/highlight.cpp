#include "highlight/highlight.h"

#include "highlight/lexers.h"

namespace larkspire::highlight {

namespace {

// Never destroyed: a call from a thread that outlives main stays valid.
Lexers& lexers() {
  static Lexers* instance = new Lexers(LARKSPIRE_SOURCE_HIGHLIGHT_DATADIR);
  return *instance;
}

}  // namespace

std::string Language(std::string_view fileName) {
  return lexers().Language(fileName);
}

Highlighted LineTokens(const base::Context* ctx, std::string_view path,
                       std::span<const std::string> lines) {
  if ((ctx != nullptr && ctx->Done()) || lines.empty()) return {};
  return lexers().Highlight(path, lines);
}

}  // namespace larkspire::highlight
