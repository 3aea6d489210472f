#pragma once

// CLDR language matching of a requested locale against the catalogue's
// languages, counting only matches of high or exact confidence.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace larkspire::locales {

class LanguageMatcher {
 public:
  explicit LanguageMatcher(std::vector<std::string> languages);
  ~LanguageMatcher();
  LanguageMatcher(const LanguageMatcher&) = delete;
  LanguageMatcher& operator=(const LanguageMatcher&) = delete;

  // The language that matches tag best, or "" when none matches with high
  // confidence. Safe to call from any thread.
  std::string BestMatch(std::string_view tag) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace larkspire::locales
