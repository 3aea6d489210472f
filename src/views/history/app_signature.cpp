#include "views/app.h"

namespace larkspire::views {

void HistoryPart::openContainingBranches(const std::string&) {}

void HistoryPart::openCommitFile(const std::string&, const std::string&) {}

}  // namespace larkspire::views
