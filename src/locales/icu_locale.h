#pragma once

// BCP 47 tags as ICU locales, for the files that talk to ICU.

#include <unicode/locid.h>

#include <string_view>

namespace larkspire::locales {

// tag as an ICU locale; status fails when tag is not a well-formed tag.
inline icu::Locale IcuLocale(std::string_view tag, UErrorCode& status) {
  return icu::Locale::forLanguageTag(icu::StringPiece(tag.data(), static_cast<int32_t>(tag.size())),
                                     status);
}

// tag as an ICU locale, or the root locale when it is not well-formed.
inline icu::Locale IcuLocale(std::string_view tag) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale = IcuLocale(tag, status);
  return U_SUCCESS(status) ? locale : icu::Locale::getRoot();
}

}  // namespace larkspire::locales
