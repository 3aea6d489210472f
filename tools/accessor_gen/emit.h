#pragma once

// The generated sources: catalog_gen.h declares one accessor per key;
// catalog_gen.cpp embeds the catalogue files, initialises the catalogue
// from them and defines the accessors.

#include <string>
#include <string_view>
#include <vector>

#include "accessor_gen/plan.h"

namespace larkspire::accessor_gen {

struct EmbeddedFile {
  std::string name;  // e.g. "en.json"
  std::string bytes;
};

// The header declares only the accessors' signatures, so that new wording in
// the catalogue files does not rebuild the code that calls them.
std::string HeaderText(const std::vector<Accessor>& accessors);

// sourceLanguage is the tag of the source language ("en").
std::string SourceText(const std::vector<Accessor>& accessors,
                       const std::vector<EmbeddedFile>& files, std::string_view sourceLanguage);

// bytes as adjacent C++ string literals, one per line of bytes, each line
// indented by indent.
std::string StringLiteral(std::string_view bytes, std::string_view indent);

}  // namespace larkspire::accessor_gen
