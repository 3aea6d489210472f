#pragma once

// The lexer registry and tokenizer: GNU source-highlight over the language
// files of one data folder.

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "highlight/highlight.h"

namespace larkspire::highlight {

class Lexers {
 public:
  // dataDir holds the library's lang.map and language files. Nothing is read
  // before the first call.
  explicit Lexers(std::string dataDir);
  ~Lexers();
  Lexers(const Lexers&) = delete;
  Lexers& operator=(const Lexers&) = delete;

  // The lexer's name for the file name, or "" when none applies.
  std::string Language(std::string_view fileName);

  // Lexes lines as the file name; nothing when no lexer applies or lexing fails.
  Highlighted Highlight(std::string_view fileName, std::span<const std::string> lines);

 private:
  struct Library;
  std::unique_ptr<Library> lib_;
};

}  // namespace larkspire::highlight
