#pragma once

// The classes of the lexer's element names, as the screens colour them.

#include <span>
#include <string_view>

#include "model/diff.h"

namespace larkspire::highlight {

// One element name of the lexer and the kind it is shown as.
struct ElementKind {
  std::string_view Element;
  model::SyntaxKind Kind;
};

// Every element name that is not plain text. Names missing here (plain
// text, variables, labels and the rest) are plain.
std::span<const ElementKind> ElementKinds();

}  // namespace larkspire::highlight
