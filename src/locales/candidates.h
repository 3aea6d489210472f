#pragma once

// The locales to try, in order, for a requested locale.

#include <string>
#include <string_view>
#include <vector>

#include "locales/language_matcher.h"

namespace larkspire::locales {

// For tag, a requested locale already normalised and cut before its first
// singleton: the tag and its ancestors; unless tag is exactly one of
// languages, the language that matcher finds for it and that language's
// ancestors; then source and its ancestors. Each tag at most once.
std::vector<std::string> CandidateLocales(std::string_view tag,
                                          const std::vector<std::string>& languages,
                                          const LanguageMatcher& matcher, std::string_view source);

}  // namespace larkspire::locales
