#include "views/app.h"

namespace larkspire::views {

void HistoryPart::showFileHistory(const std::string&) {}

void HistoryPart::showFileHistoryAt(const std::string&, const std::string&) {}

void HistoryPart::openBlameRev(const std::string&, const std::string&) {}

void HistoryPart::openCommitFromBlame(const std::string&) {}

}  // namespace larkspire::views
