// CLDR's parent-locale table: the locales whose parent is not the tag without
// its last subtag. ICU applies this table inside its resource loading but
// offers no call that returns a locale's parent, so it is written out here.
// Source: the CLDR 42 data that ICU 72 ships (every locale of ICU whose
// bundle names an explicit parent); a test compares it with that data.

#include <string>
#include <string_view>
#include <unordered_map>

#include "base/strings.h"
#include "locales/locale_tag.h"

namespace larkspire::locales {
namespace {

struct Entry {
  std::string_view parent;    // "" is the root: no parent
  std::string_view children;  // canonical tags, separated by blanks
};

constexpr Entry kTable[] = {
    {"en-001",
     "en-150 en-AG en-AI en-AU en-BB en-BM en-BS en-BW en-BZ en-CC en-CK en-CM en-CX en-CY "
     "en-DG en-DM en-ER en-FJ en-FK en-FM en-GB en-GD en-GG en-GH en-GI en-GM en-GY en-HK "
     "en-IE en-IL en-IM en-IN en-IO en-JE en-JM en-KE en-KI en-KN en-KY en-LC en-LR en-LS "
     "en-MG en-MO en-MS en-MT en-MU en-MV en-MW en-MY en-NA en-NF en-NG en-NR en-NU en-NZ "
     "en-PG en-PK en-PN en-PW en-RW en-SB en-SC en-SD en-SG en-SH en-SL en-SS en-SX en-SZ "
     "en-TC en-TK en-TO en-TT en-TV en-TZ en-UG en-VC en-VG en-VU en-WS en-ZA en-ZM en-ZW"},
    {"en-150", "en-AT en-BE en-CH en-DE en-DK en-FI en-NL en-SE en-SI"},
    {"en-IN", "hi-Latn"},
    {"es-419",
     "es-AR es-BO es-BR es-BZ es-CL es-CO es-CR es-CU es-DO es-EC es-GT es-HN es-MX es-NI "
     "es-PA es-PE es-PR es-PY es-SV es-US es-UY es-VE"},
    {"no", "nb nn"},
    {"pt-PT", "pt-AO pt-CH pt-CV pt-GQ pt-GW pt-LU pt-MO pt-MZ pt-ST pt-TL"},
    {"zh-Hant-HK", "zh-Hant-MO"},
    {"",
     "az-Cyrl bs-Cyrl ff-Adlm ks-Deva pa-Arab sd-Deva shi-Latn sr-Latn uz-Arab uz-Cyrl "
     "vai-Latn yue-Hans zh-Hant"},
};

const std::unordered_map<std::string, std::string>& table() {
  static const std::unordered_map<std::string, std::string> parents = [] {
    std::unordered_map<std::string, std::string> map;
    for (const Entry& e : kTable) {
      for (std::string& child : base::Fields(e.children)) {
        map.emplace(std::move(child), std::string(e.parent));
      }
    }
    return map;
  }();
  return parents;
}

}  // namespace

const std::string* TableParent(std::string_view tag) {
  const auto& parents = table();
  const auto it = parents.find(std::string(tag));
  return it == parents.end() ? nullptr : &it->second;
}

}  // namespace larkspire::locales
