// The forge screens' operations; the pull-request screens fill them in.

#include "views/app.h"

namespace larkspire::views {

void App::submitCreatePullRequest() {}

}  // namespace larkspire::views
