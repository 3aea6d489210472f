#include "views/app.h"

namespace larkspire::views {

void HistoryPart::markCompareBase(const std::string&, const std::string&) {}

void HistoryPart::openCompareWith(const std::string&, const std::string&) {}

void HistoryPart::compareSelectedCommits() {}

}  // namespace larkspire::views
