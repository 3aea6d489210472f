#pragma once

// The command palette's dialog: a query field over the grouped list of the
// window's commands, hung near the top of the window.

namespace larkspire::views {

class DialogStack;
struct PalettePart;

// Registers the palette (560 wide, at most 86% of the window, 72 below its
// top).
void registerCommandPalette(DialogStack& stack, PalettePart& part);

}  // namespace larkspire::views
