/*
 * Turns a language's JSON text into parsed messages, leaving out what cannot be used, so that a
 * lookup finds no text there instead of an error.
 */
#include "locales/language_file.h"

#include <nlohmann/json.hpp>

namespace larkspire::locales {
namespace {

std::unique_ptr<const LoadedLanguage> parseFile(const std::string& tag,
                                                const base::Result<std::string>& text) {
  auto loaded = std::make_unique<LoadedLanguage>(tag);
  if (!text) return loaded;
  const nlohmann::json doc = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return loaded;  // a parse failure is "discarded", not an object
  for (const auto& [key, value] : doc.items()) {
    if (!value.is_string()) continue;
    base::Result<Message> message = Parse(value.get_ref<const std::string&>());
    if (message) loaded->messages.emplace(key, std::move(*message));
  }
  return loaded;
}

}  // namespace

const LoadedLanguage& LanguageFile::Load(const FileSet& files) const {
  // Racing callers wait here until loaded_ is set. A failed read also stores an empty language, so
  // it is not tried again.
  std::call_once(once_, [&] { loaded_ = parseFile(tag_, files.Read(file_)); });
  return *loaded_;
}

}  // namespace larkspire::locales
