#pragma once

// Locale tags: canonical BCP 47 form, the reading of requested locales
// (POSIX names included), and the chain of parent locales after CLDR.

#include <string>
#include <string_view>
#include <vector>

namespace larkspire::locales {

// The canonical BCP 47 form of tag ("zh-hans-cn" gives "zh-Hans-CN"), or ""
// when tag is not a well-formed language tag or names no language ("und").
std::string CanonicalTag(std::string_view tag);

// A requested locale in canonical form: surrounding blanks trimmed, "_" read
// as "-", an encoding suffix after "." dropped, a modifier after "@" taken as
// the script when it names one ("sr_RS@latin" gives "sr-Latn-RS") and
// dropped otherwise, "C" and "POSIX" read as no language. "" when what is
// left is no language tag. Extensions and private-use parts are kept.
std::string NormaliseRequested(std::string_view requested);

// tag cut before its first singleton subtag, so that extensions and
// private-use parts fall away ("en-US-u-ca-gregory" gives "en-US"); "" when
// no language is left.
std::string CutAtSingleton(std::string_view tag);

// The script that CLDR's likely subtags give a language alone ("zh" gives
// "Hans", "sr" gives "Cyrl"); "" when there is none.
std::string LikelyScript(std::string_view language);

// The parent of a canonical tag without extensions, or "" at the root: the
// CLDR parent-locale table when the tag stands there (en-GB gives en-001,
// zh-Hant gives none); else none for a language and a script that is not the
// language's likely script (sr-Latn); else the tag without its last subtag.
std::string ParentOf(std::string_view tag);

// tag followed by its ancestors, at most kMaxAncestry tags; empty for "".
inline constexpr std::size_t kMaxAncestry = 8;
std::vector<std::string> Ancestry(std::string_view tag);

// The parent named for tag by CLDR's parent-locale table: nullptr when the
// table does not list tag, "" when it names the root.
const std::string* TableParent(std::string_view tag);

}  // namespace larkspire::locales
