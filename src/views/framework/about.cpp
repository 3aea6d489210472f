/*
 * Builds the rows and links for both About views from the caller's version and system info and the
 * build's two addresses; it holds no state.
 */
#include "views/framework/about.h"

#include "locales/catalog_gen.h"
#include "views/framework/extra_texts.h"

namespace larkspire::views {

std::string_view projectWebsiteURL() {
  return LARKSPIRE_WEBSITE_URL;
}
std::string_view projectIssuesURL() {
  return LARKSPIRE_ISSUES_URL;
}

std::vector<AboutFact> aboutFacts(std::string_view version, const model::SystemInfo& info,
                                  AboutView view) {
  std::vector<AboutFact> facts = {{locales::SettingsAboutVersion(), std::string(version)}};
  if (!info.Commit.empty()) facts.push_back({locales::SettingsAboutCommit(), info.Commit});
  if (!info.BuildDate.empty()) facts.push_back({locales::SettingsAboutBuild(), info.BuildDate});
  // On the page an empty OS drops the row even when Arch is known. With OS "linux" and Arch
  // "arm64" the value is "linux/arm64".
  if (view == AboutView::Settings || !info.OS.empty()) {
    std::string system = info.OS;
    system += '/';
    system += info.Arch;
    facts.push_back({aboutRuntimeLabel(), std::move(system)});
  }
  return facts;
}

std::vector<AboutLinkItem> aboutLinks() {
  // Label is a function, so its text is looked up when a view calls it.
  return {{AboutLink::Website, &locales::AboutWebsite, projectWebsiteURL()},
          {AboutLink::Docs, &locales::AboutDocs, projectWebsiteURL()},
          {AboutLink::Issues, &locales::SettingsAboutIssues, projectIssuesURL()}};
}

}  // namespace larkspire::views
