#include "projects/index.h"

namespace larkspire::projects {

// Defined here so that the interface's vtable has one home.
IndexStore::~IndexStore() = default;

}  // namespace larkspire::projects
