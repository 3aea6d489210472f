/*
 * Formats integers and decimal texts through ICU, with the ICU objects held in each class's Impl
 * so that the header needs no ICU types. ForPlural and ForPluralDecimal format the value first and
 * pass the result to pluralValue, which fills in text and category separately: once formatting has
 * succeeded, either can fall back without the other. The category is chosen from the formatted
 * number, so it depends on the digits as ICU writes them.
 */
#include "locales/number_format.h"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/plurrule.h>

#include "locales/icu_locale.h"
#include "locales/message.h"

namespace larkspire::locales {
namespace {

// The text of a formatted number, or "" when ICU fails.
std::string textOf(const icu::number::FormattedNumber& number) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString text = number.toString(status);
  std::string out;
  if (U_SUCCESS(status)) text.toUTF8String(out);
  return out;
}

}  // namespace

struct PluralRules::Impl {
  std::unique_ptr<icu::PluralRules> rules;  // null when ICU has none
};

PluralRules::PluralRules(std::string_view tag) : impl_(std::make_unique<Impl>()) {
  UErrorCode status = U_ZERO_ERROR;
  impl_->rules.reset(icu::PluralRules::forLocale(IcuLocale(tag), UPLURAL_TYPE_CARDINAL, status));
  // A failure is recorded as a null pointer, which pluralValue reads as "other".
  if (U_FAILURE(status)) impl_->rules.reset();
}

// Defined here, where Impl is complete: std::unique_ptr cannot delete a type that is only
// declared.
PluralRules::~PluralRules() = default;

struct NumberFormat::Impl {
  icu::number::LocalizedNumberFormatter formatter;
};

NumberFormat::NumberFormat(std::string_view tag)
    : impl_(
          std::make_unique<Impl>(Impl{icu::number::NumberFormatter::withLocale(IcuLocale(tag))})) {}

NumberFormat::~NumberFormat() = default;

std::string NumberFormat::Format(std::int64_t value) const {
  UErrorCode status = U_ZERO_ERROR;
  const icu::number::FormattedNumber number = impl_->formatter.formatInt(value, status);
  std::string text = U_SUCCESS(status) ? textOf(number) : std::string();
  // Empty text means that formatting or the conversion to text failed; both end in ASCII digits.
  return text.empty() ? std::to_string(value) : text;
}

namespace {

// CLDR's plural operands are taken from the absolute value, so its rules put
// -1 with 1 ("-1 file"). A count below zero is no quantity of things: it takes
// "other" in every locale, and "one" stays for exactly 1.
PluralValue pluralValue(const icu::number::FormattedNumber& number, UErrorCode status,
                        const icu::PluralRules* rules, std::string fallback, bool negative) {
  PluralValue out{std::move(fallback), "other"};
  if (U_FAILURE(status)) return out;
  if (std::string text = textOf(number); !text.empty()) out.text = std::move(text);
  if (rules && !negative) {
    const icu::UnicodeString category = rules->select(number, status);
    if (U_SUCCESS(status)) {
      out.category.clear();
      category.toUTF8String(out.category);
    }
  }
  return out;
}

}  // namespace

PluralValue NumberFormat::ForPlural(std::int64_t value, const PluralRules& rules) const {
  UErrorCode status = U_ZERO_ERROR;
  const icu::number::FormattedNumber number = impl_->formatter.formatInt(value, status);
  return pluralValue(number, status, rules.impl_->rules.get(), std::to_string(value), value < 0);
}

PluralValue NumberFormat::ForPluralDecimal(std::string_view decimal,
                                           const PluralRules& rules) const {
  UErrorCode status = U_ZERO_ERROR;
  // The length is passed because a string_view need not end in a null byte.
  const icu::number::FormattedNumber number = impl_->formatter.formatDecimal(
      icu::StringPiece(decimal.data(), static_cast<int32_t>(decimal.size())), status);
  // The sign is read from the normal form, so "-0.0" becomes "0" and goes through the rules, while
  // "-0.50" becomes "-0.5" and takes "other".
  return pluralValue(number, status, rules.impl_->rules.get(), std::string(decimal),
                     NormalDecimal(decimal).starts_with('-'));
}

}  // namespace larkspire::locales
