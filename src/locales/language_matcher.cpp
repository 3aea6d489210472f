#include "locales/language_matcher.h"

#include <unicode/localematcher.h>
#include <unicode/locid.h>

#include <cstring>
#include <optional>

#include "locales/icu_locale.h"

namespace larkspire::locales {
namespace {

icu::Locale maximised(icu::Locale locale) {
  UErrorCode status = U_ZERO_ERROR;
  locale.addLikelySubtags(status);
  return locale;
}

}  // namespace

struct LanguageMatcher::Impl {
  std::vector<std::string> languages;
  std::optional<icu::LocaleMatcher> matcher;  // empty when ICU could not build one
};

LanguageMatcher::LanguageMatcher(std::vector<std::string> languages)
    : impl_(std::make_unique<Impl>()) {
  impl_->languages = std::move(languages);
  UErrorCode status = U_ZERO_ERROR;
  icu::LocaleMatcher::Builder builder;
  for (const std::string& language : impl_->languages) {
    builder.addSupportedLocale(IcuLocale(language));
  }
  // ICU measures how far apart two locales are with CLDR's language-matching
  // data. High confidence reaches as far as closely related languages: Wu
  // Chinese read as Chinese is such a pair (distance 10), while a regional
  // difference is closer (5) and a script difference (zh-Hant for zh-Hans)
  // or a merely understood language (30 and more) is not.
  builder.setNoDefaultLocale().setMaxDistance(IcuLocale("wuu"), IcuLocale("zh"));
  icu::LocaleMatcher matcher = builder.build(status);
  if (U_SUCCESS(status)) impl_->matcher.emplace(std::move(matcher));
}

LanguageMatcher::~LanguageMatcher() = default;

std::string LanguageMatcher::BestMatch(std::string_view tag) const {
  if (!impl_->matcher || tag.empty()) return {};
  const icu::Locale desired = IcuLocale(tag);
  UErrorCode status = U_ZERO_ERROR;
  const icu::LocaleMatcher::Result result = impl_->matcher->getBestMatchResult(desired, status);
  const int32_t index = result.getSupportedIndex();
  if (U_FAILURE(status) || index < 0 ||
      static_cast<std::size_t>(index) >= impl_->languages.size()) {
    return {};
  }
  const std::string& language = impl_->languages[static_cast<std::size_t>(index)];
  // CLDR rates a few script pairs of one language as close (sr-Latn for
  // sr-Cyrl), but another script is never more than low confidence.
  const icu::Locale want = maximised(desired);
  const icu::Locale have = maximised(IcuLocale(language));
  if (std::strcmp(want.getLanguage(), have.getLanguage()) == 0 &&
      std::strcmp(want.getScript(), have.getScript()) != 0) {
    return {};
  }
  return language;
}

}  // namespace larkspire::locales
