#pragma once

// Coloured runs for the lines of a source file. The lexer is chosen from the
// file's name; the whole text is lexed in one pass, so constructs that cover
// several lines (block comments, long strings) colour each of them.
//
// Keeps no state of its own; any thread may call it. Calls into the lexer
// library are serialised.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "model/files.h"

namespace larkspire::highlight {

// The lexer's name and one span list per input line, in input order. The
// spans of a line put together give the line back exactly; a line that
// would not is left without spans (plain), and so is an empty line.
// Nothing to colour: an empty Language and no Lines.
using Highlighted = model::HighlightedLines;

// The name of the lexer for the file name ("cpp", "python", "makefile"), or
// "" when none applies (unknown names and plain text).
std::string Language(std::string_view fileName);

// The spans of lines, lexed as the file path. ctx may be null (a background
// context); it is read only at the start: an ended context gives nothing,
// and a cancellation during lexing does not stop it. Never fails: any
// failure of the lexer gives nothing, and the caller shows the text plain.
Highlighted LineTokens(const base::Context* ctx, std::string_view path,
                       std::span<const std::string> lines);

}  // namespace larkspire::highlight
