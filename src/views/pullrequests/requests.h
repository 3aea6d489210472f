#pragma once

// What the other parts of a window ask of the pull request screens.

namespace larkspire::views::pullrequests {

// The forge tokens typed into the settings window go.
struct DropForgeTokens {};

}  // namespace larkspire::views::pullrequests
