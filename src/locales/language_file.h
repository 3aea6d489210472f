#pragma once

// One language of a catalogue: its file, read and parsed on first use,
// exactly once even when lookups race, and never changed afterwards.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "locales/file_set.h"
#include "locales/message.h"
#include "locales/number_format.h"

namespace larkspire::locales {

struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct LoadedLanguage {
  explicit LoadedLanguage(const std::string& tag) : numbers(tag), rules(tag) {}

  std::unordered_map<std::string, Message, StringHash, std::equal_to<>> messages;
  NumberFormat numbers;  // for texts requested without a locale
  PluralRules rules;
};

class LanguageFile {
 public:
  LanguageFile(std::string tag, std::string file) : tag_(std::move(tag)), file_(std::move(file)) {}

  const std::string& Tag() const { return tag_; }

  // The language's texts, read from files on the first call. A file that
  // cannot be read or is not a JSON object gives no texts; a member that is
  // not a string or whose text does not parse is left out.
  const LoadedLanguage& Load(const FileSet& files) const;

 private:
  std::string tag_;
  std::string file_;
  mutable std::once_flag once_;
  mutable std::unique_ptr<const LoadedLanguage> loaded_;
};

}  // namespace larkspire::locales
