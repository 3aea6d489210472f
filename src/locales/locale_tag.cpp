/*
 * Turns locale names as users and systems write them into canonical BCP 47 tags, and walks from a
 * tag to ever more general ones. NormaliseRequested strips the POSIX parts and has CanonicalTag
 * validate the rest; Ancestry then repeats ParentOf until nothing is left. An empty string means
 * "no locale" throughout, both for input that cannot be understood and for the end of a chain.
 */
#include "locales/locale_tag.h"

#include <unicode/localebuilder.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>

#include "base/strings.h"
#include "locales/icu_locale.h"

namespace larkspire::locales {
namespace {

bool isAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The ISO 15924 code of a POSIX modifier that names a script ("latin" gives
// "Latn", "Cyrl" gives "Cyrl"), or "" ("euro", "valencia").
std::string scriptNamed(std::string_view modifier) {
  if (modifier.empty() || modifier.size() > 64 ||
      !std::all_of(modifier.begin(), modifier.end(),
                   [](char c) { return isAlpha(c) || c == '_'; })) {
    return {};
  }
  const std::string name(modifier);
  const int32_t code = u_getPropertyValueEnum(UCHAR_SCRIPT, name.c_str());
  // These values are script properties of characters, not scripts a language is written in.
  if (code == UCHAR_INVALID_CODE || code == USCRIPT_COMMON || code == USCRIPT_INHERITED ||
      code == USCRIPT_UNKNOWN) {
    return {};
  }
  const char* shortName = uscript_getShortName(static_cast<UScriptCode>(code));
  return shortName ? shortName : "";
}

// tag (canonical, with a language) with script put in, unless it has one.
std::string withScript(const std::string& tag, const std::string& script) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale = IcuLocale(tag, status);
  // A script already in the tag wins over the modifier.
  if (U_FAILURE(status) || *locale.getScript() != '\0') return tag;
  icu::LocaleBuilder builder;
  builder.setLocale(locale).setScript(script);
  const icu::Locale scripted = builder.build(status);
  if (U_FAILURE(status)) return tag;
  std::string out = scripted.toLanguageTag<std::string>(status);
  return U_SUCCESS(status) ? out : tag;
}

bool equalFoldASCII(std::string_view a, std::string_view b) {
  return base::ToLower(a) == base::ToLower(b);
}

bool namesNoLanguage(std::string_view tag) {
  return tag.empty() || tag == "und" || tag.starts_with("und-");
}

}  // namespace

std::string CanonicalTag(std::string_view tag) {
  if (tag.empty()) return {};
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale = IcuLocale(tag, status);
  if (U_FAILURE(status) || locale.isBogus()) return {};
  std::string out = locale.toLanguageTag<std::string>(status);
  if (U_FAILURE(status) || out == "und") return {};
  return out;
}

// For example, "sr_RS.UTF-8@latin" is split into "sr_RS" and "latin", becomes "sr-RS" and ends as
// "sr-Latn-RS". The modifier is cut off first, so a dot inside it is not taken for the start of an
// encoding.
std::string NormaliseRequested(std::string_view requested) {
  std::string_view s = base::TrimSpace(requested);
  std::string_view modifier;
  if (const auto at = s.find('@'); at != std::string_view::npos) {
    modifier = s.substr(at + 1);
    s = s.substr(0, at);
  }
  if (const auto dot = s.find('.'); dot != std::string_view::npos) s = s.substr(0, dot);
  std::string tag(s);
  std::replace(tag.begin(), tag.end(), '_', '-');
  if (equalFoldASCII(tag, "C") || equalFoldASCII(tag, "POSIX")) return {};
  tag = CanonicalTag(tag);
  if (tag.empty()) return {};
  const std::string script = scriptNamed(modifier);
  return script.empty() ? tag : withScript(tag, script);
}

std::string CutAtSingleton(std::string_view tag) {
  std::size_t start = 0;
  while (start < tag.size()) {
    std::size_t end = tag.find('-', start);
    if (end == std::string_view::npos) end = tag.size();
    // A one-character subtag starts an extension or private use. In "en-US-u-ca-buddhist" the "u"
    // starts at 6, so the first 5 characters, "en-US", are kept; "x-0" leaves nothing.
    if (end - start == 1) {
      tag = tag.substr(0, start == 0 ? 0 : start - 1);
      break;
    }
    start = end + 1;
  }
  return namesNoLanguage(tag) ? std::string() : std::string(tag);
}

std::string LikelyScript(std::string_view language) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale = IcuLocale(language, status);
  locale.addLikelySubtags(status);
  return U_SUCCESS(status) ? locale.getScript() : "";
}

std::string ParentOf(std::string_view tag) {
  if (const std::string* parent = TableParent(tag)) return *parent;
  const auto last = tag.rfind('-');
  if (last == std::string_view::npos) return {};
  const std::string_view language = tag.substr(0, tag.find('-'));
  const std::string_view tail = tag.substr(last + 1);
  const bool languageAndScript =
      language.size() == last && tail.size() == 4 && std::all_of(tail.begin(), tail.end(), isAlpha);
  // Dropping a script that is not the language's usual one would change the writing: "zh-Hant" has
  // no parent here, as "zh" implies Hans, while "zh-Hans" goes on to "zh".
  if (languageAndScript && LikelyScript(language) != tail) return {};
  return std::string(tag.substr(0, last));
}

std::vector<std::string> Ancestry(std::string_view tag) {
  std::vector<std::string> chain;
  // The chain starts with the tag itself; the limit ends it even if the parents never run out.
  for (std::string cur(tag); !cur.empty() && chain.size() < kMaxAncestry; cur = ParentOf(cur)) {
    chain.push_back(cur);
  }
  return chain;
}

}  // namespace larkspire::locales
