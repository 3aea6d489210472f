#pragma once

// Checks the catalogue files and plans one accessor per key of the source
// language's file, in file order.

#include <string>
#include <vector>

#include "accessor_gen/catalog_file.h"
#include "base/error.h"

namespace larkspire::accessor_gen {

struct CatalogFile {
  std::string name;  // for messages, e.g. "zh-Hans.json"
  std::vector<Member> members;
};

struct Parameter {
  std::string placeholder;  // the name in the message
  std::string identifier;   // the C++ parameter: the name, or a safe one for a keyword
  bool number = false;      // a plural argument: a whole number; else text
};

struct Accessor {
  std::string key;
  std::string name;                   // the key with its first letter in upper case
  std::vector<Parameter> parameters;  // in order of first appearance in the source text
};

// Fails, listing every problem, unless: each key of source is lower camel
// case ASCII of 7 to 46 characters; every text of every file is not empty
// and parses; each placeholder name is ASCII letters and digits; and each
// other file holds the same keys in the same order with the same placeholder
// names per key.
base::Result<std::vector<Accessor>> PlanAccessors(const CatalogFile& source,
                                                  const std::vector<CatalogFile>& others);

}  // namespace larkspire::accessor_gen
