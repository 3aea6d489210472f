#pragma once

// The route table of a main window: which page a path shows and its title.

#include <string>
#include <string_view>

namespace larkspire::views {

enum class Page { Workbench, Workspace, Logs, About, NotFound };

// The page of a route path: "/workbench" and "/home" the workbench,
// "/workspace", "/logs", "/about"; any other path the not-found page.
Page pageOf(std::string_view path);
// The route's title in the shown language (the not-found text for others).
std::string pageTitle(Page page);

}  // namespace larkspire::views
