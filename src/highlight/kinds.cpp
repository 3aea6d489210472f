#include "highlight/kinds.h"

#include <array>

namespace larkspire::highlight {

namespace {

using K = model::SyntaxKind;

// Element names as the language definitions use them. TODO marks sit inside
// comments and escapes ("specialchar") inside strings, so they keep the kind
// around them. "type" marks built-in types, "preproc" directives, imports and
// XML declarations: all read as keywords. A JSON key with its quotes reads as
// one tag name.
// clang-format off
constexpr std::array kTable{
    ElementKind{"comment",     K::Comment},
    ElementKind{"todo",        K::Comment},
    ElementKind{"string",      K::String},
    ElementKind{"regexp",      K::String},
    ElementKind{"specialchar", K::String},
    ElementKind{"valquote",    K::String},
    ElementKind{"number",      K::Number},
    ElementKind{"keyword",     K::Keyword},
    ElementKind{"type",        K::Keyword},
    ElementKind{"preproc",     K::Keyword},
    ElementKind{"function",    K::Function},
    ElementKind{"attribute",   K::Function},
    ElementKind{"key",         K::Function},
    ElementKind{"keyquote",    K::Function},
    ElementKind{"classname",   K::Class},
    ElementKind{"usertype",    K::Class},
    ElementKind{"predef_func", K::Class},
    ElementKind{"predef_var",  K::Class},
    ElementKind{"symbol",      K::Operator},
    ElementKind{"cbracket",    K::Operator},
    ElementKind{"colon",       K::Operator},
};
// clang-format on

}  // namespace

std::span<const ElementKind> ElementKinds() {
  return kTable;
}

}  // namespace larkspire::highlight
