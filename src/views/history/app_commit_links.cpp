#include "views/app.h"

namespace larkspire::views {

void HistoryPart::openCommitOnRemote(const std::string&) {}
void HistoryPart::copyCommitLink(const std::string&) {}
void HistoryPart::copyCommitPatch(const std::string&) {}
void HistoryPart::copyCommitRangePatch(const std::vector<std::string>&) {}
void HistoryPart::exportCommitPatch(const std::string&, const std::string&) {}
void HistoryPart::exportCommitArchive(const std::string&, const std::string&) {}
void HistoryPart::saveCommitFile(const std::string&, const std::string&) {}
void HistoryPart::openCompareInBrowser() {}

}  // namespace larkspire::views
