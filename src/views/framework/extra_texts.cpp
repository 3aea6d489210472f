/*
 * Picks between English and Chinese wordings held in the code, asking the catalogue for the
 * current locale on every call.
 */
#include "views/framework/extra_texts.h"

#include <algorithm>

#include "locales/application.h"

namespace larkspire::views {
namespace {

struct bilingualText {
  const char* en;
  const char* zhHans;
};

std::string pick(const bilingualText& text) {
  const locales::Catalog& catalogue = locales::Application();
  const std::vector<std::string>& languages = catalogue.Languages();
  for (const std::string& tag : catalogue.Candidates(locales::CurrentLocale())) {
    // The first candidate the catalogue carries decides; any tag but zh-Hans, or no match, gives
    // English.
    if (std::ranges::find(languages, tag) == languages.end()) continue;
    return tag == "zh-Hans" ? text.zhHans : text.en;
  }
  return text.en;
}

}  // namespace

std::string aboutRuntimeLabel() {
  return pick({"C++ runtime", "C++ 运行时"});
}

std::string fullScreenLabel() {
  return pick({"Full Screen", "全屏"});
}

}  // namespace larkspire::views
