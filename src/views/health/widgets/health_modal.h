#pragma once

// The "Repository health" dialog: the scan's header, the statistics card,
// the error card, the doctor's groups or clean card, fsck's notes and
// output, and the gc and fsck buttons.

namespace larkspire::views {

class DialogStack;
struct HealthPart;

void registerMaintenanceModal(DialogStack& stack, HealthPart& part);

}  // namespace larkspire::views
