#pragma once

// The "Automated bisect" dialog: the form, the confirmation, the running
// panel with its live output and the result panel.

namespace larkspire::views {

class DialogStack;
struct BisectRunPart;

void registerBisectRunModal(DialogStack& stack, BisectRunPart& part);

}  // namespace larkspire::views
