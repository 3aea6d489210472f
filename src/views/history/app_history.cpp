#include "views/app.h"

namespace larkspire::views {

void HistoryPart::reloadHistory() {}

void HistoryPart::loadMoreHistory() {}

}  // namespace larkspire::views
