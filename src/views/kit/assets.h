#pragma once

// The program's embedded pictures (icons, logos) under ":/icons" and ":/brand".

namespace larkspire::views {

// Registers them; cheap after the first call.
void ensureAssets();

}  // namespace larkspire::views
