// The workspace page's operations; the workspace screen fills them in.

#include "views/app.h"

namespace larkspire::views {

void FrameworkPart::runWorkspaceBulk(std::string /*op*/, std::vector<std::string> /*repos*/) {}

}  // namespace larkspire::views
