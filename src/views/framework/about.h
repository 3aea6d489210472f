#pragma once

// What the About page and the settings window's About section tell about the
// running build, and where their links go. Pure decisions without Qt, shared
// by both views.

#include <string>
#include <string_view>
#include <vector>

#include "model/diagnostics.h"

namespace larkspire::views {

// The licence line: a fixed text, the same in every language.
inline constexpr std::string_view kAboutLicence = "MIT License";

// The project's pages, settings of the build (LARKSPIRE_WEBSITE_URL,
// LARKSPIRE_ISSUES_URL).
std::string_view projectWebsiteURL();
std::string_view projectIssuesURL();

// One key/value row of the build facts.
struct AboutFact {
  std::string Label;
  std::string Value;
  bool operator==(const AboutFact&) const = default;
};

// Where the facts are shown: the page leaves out what is unknown; the
// settings section always shows the runtime row ("/" when the system and
// the processor are both unknown).
enum class AboutView { Page, Settings };

// Version, then Commit and Build when known, then the runtime row with the
// system and processor joined by "/".
std::vector<AboutFact> aboutFacts(std::string_view version, const model::SystemInfo& info,
                                  AboutView view);

// The link buttons, in their order.
enum class AboutLink { Website, Docs, Issues };
struct AboutLinkItem {
  AboutLink Link;
  std::string (*Label)();
  std::string_view URL;
};
std::vector<AboutLinkItem> aboutLinks();

}  // namespace larkspire::views
