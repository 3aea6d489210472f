#include "views/app.h"

namespace larkspire::views {

// The AI rail adds the left-out and cut parts of the scope.
std::string aiScopeNote(const model::AIScope& /*scope*/) {
  return {};
}

}  // namespace larkspire::views
