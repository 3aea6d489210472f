/*
 * Builds the fallback order by appending ancestries and skipping tags already listed, so a tag
 * keeps its earliest place.
 */
#include "locales/candidates.h"

#include <algorithm>

#include "locales/locale_tag.h"

namespace larkspire::locales {
namespace {

void appendNew(std::vector<std::string>& out, const std::vector<std::string>& tags) {
  for (const std::string& tag : tags) {
    if (std::find(out.begin(), out.end(), tag) == out.end()) out.push_back(tag);
  }
}

}  // namespace

std::vector<std::string> CandidateLocales(std::string_view tag,
                                          const std::vector<std::string>& languages,
                                          const LanguageMatcher& matcher, std::string_view source) {
  std::vector<std::string> out;
  if (!tag.empty()) {
    appendNew(out, Ancestry(tag));
    // With en and zh-Hans as languages, zh-CN first gives zh-CN and zh; the match then adds
    // zh-Hans, whose parent zh is already listed, and the source en ends the list.
    if (std::find(languages.begin(), languages.end(), tag) == languages.end()) {
      const std::string match = matcher.BestMatch(tag);
      if (!match.empty()) appendNew(out, Ancestry(match));
    }
  }
  appendNew(out, Ancestry(source));
  return out;
}

}  // namespace larkspire::locales
