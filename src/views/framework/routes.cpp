/*
 * Maps literal path strings to pages, and pages to localized titles; nothing is normalized here,
 * so "/logs/" or "/" gets the not-found page.
 */
#include "views/framework/routes.h"

#include "locales/catalog_gen.h"

namespace larkspire::views {

Page pageOf(std::string_view path) {
  if (path == "/workbench" || path == "/home") return Page::Workbench;
  if (path == "/workspace") return Page::Workspace;
  if (path == "/logs") return Page::Logs;
  if (path == "/about") return Page::About;
  return Page::NotFound;
}

std::string pageTitle(Page page) {
  switch (page) {
    case Page::Workbench:
      return locales::WorkbenchTitle();
    case Page::Workspace:
      return locales::WorkspaceTitle();
    case Page::Logs:
      return locales::LogsTitle();
    case Page::About:
      return locales::AboutTitle();
    // Leaves the switch instead of returning, so a value outside the enum ends with the same
    // not-found text.
    case Page::NotFound:
      break;
  }
  return locales::ErrorsNotFound();
}

}  // namespace larkspire::views
