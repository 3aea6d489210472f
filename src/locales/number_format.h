#pragma once

// Numbers written in a locale's CLDR decimal format, and the CLDR cardinal
// plural rules of a locale, through ICU. Both are immutable once built and
// safe to use from any thread; ICU failures fall back to plain ASCII digits
// and the category "other", so formatting never fails.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace larkspire::locales {

class PluralRules {
 public:
  explicit PluralRules(std::string_view tag);
  ~PluralRules();
  PluralRules(const PluralRules&) = delete;
  PluralRules& operator=(const PluralRules&) = delete;

 private:
  friend class NumberFormat;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A plural argument's value: as "#" writes it, and the plural category
// ("one", "other", …) that it falls in.
struct PluralValue {
  std::string text;
  std::string category;
};

class NumberFormat {
 public:
  explicit NumberFormat(std::string_view tag);
  ~NumberFormat();
  NumberFormat(const NumberFormat&) = delete;
  NumberFormat& operator=(const NumberFormat&) = delete;

  std::string Format(std::int64_t value) const;

  // value written in this format, its category chosen by rules (of another
  // locale, possibly) for the number as written.
  PluralValue ForPlural(std::int64_t value, const PluralRules& rules) const;
  // The same for a decimal number given as text ("-12.50").
  PluralValue ForPluralDecimal(std::string_view decimal, const PluralRules& rules) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace larkspire::locales
