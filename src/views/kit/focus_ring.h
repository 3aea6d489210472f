#pragma once

// The ring that shows which button has keyboard focus. Buttons are drawn
// from the app-wide style sheet, which has no focus look of its own that
// stays clear of their text and stands out on a filled button, so one ring
// follows the focus instead: a rounded line in the design's Focus colour
// just outside the focused button, over its neighbours and under nothing.
// Controls that paint their own ring (check boxes, switches, chips, tabs)
// say so and get none from here.

class QWidget;

namespace larkspire::views::kit {

// Starts following the application's focus; once per application, later
// calls do nothing.
void followFocus();

// Marks w as a control that draws its own focus ring, or none at all.
void drawsOwnFocus(QWidget* w);

// The button the ring surrounds now; null while no ring shows.
QWidget* focusRingTarget();

}  // namespace larkspire::views::kit
