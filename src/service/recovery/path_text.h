#pragma once

// File names in the JSON records of recovery (snapshot metadata, the batch
// journal): JSON text is UTF-8 and a file name need not be. A name that is
// not valid UTF-8 is written as a NUL (which no path holds) followed by the
// hex digits of its bytes, so it reads back byte for byte instead of with
// replacement characters.

#include <string>

namespace larkspire::service {

// The text a record stores for path: path itself when it is UTF-8.
std::string pathText(const std::string& path);

// The path a record's text names; text that is not an encoded name (as in
// records written before names were encoded) is the path itself.
std::string pathFromText(const std::string& text);

}  // namespace larkspire::service
