#pragma once

class QWidget;

namespace larkspire::views::kit {

// Puts the controls of page, made after the rest of its window, in the Tab
// order where place stands (a placeholder of the same spot, or the widget
// page takes the place of), so Tab reaches them as the eye reads and leaves
// them for what follows that spot, not for the start of the window.
void takeTabPlace(QWidget* place, QWidget* page);

}  // namespace larkspire::views::kit
