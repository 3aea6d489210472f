#pragma once

// Texts of the screens that the catalogue does not carry, in the
// catalogue's languages. The language is the one the catalogue's own
// matching picks for the shown locale, so these switch with every other
// text of the window.

#include <string>

namespace larkspire::views {

// The About facts' runtime row: "C++ runtime".
std::string aboutRuntimeLabel();
// The View menu's full-screen toggle: "Full Screen".
std::string fullScreenLabel();

}  // namespace larkspire::views
