#include "views/app.h"

namespace larkspire::views {

void HistoryPart::loadCommitDetail(const std::string&) {}

}  // namespace larkspire::views
