#pragma once

// What the other parts of a window ask of the repository-health feature.

namespace larkspire::views::health {

// The repository-health dialog opens.
struct OpenMaintenance {};
// The repository doctor's findings are read again when its panel is open.
struct ReloadDoctor {};

}  // namespace larkspire::views::health
