#include "views/framework/requests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace larkspire::views {
namespace requests_test {

struct FetchFrom {
  std::string remote;
};
struct Pull {};
// Two features may declare requests of the same name in their own namespaces.
namespace other {
struct FetchFrom {
  std::string remote;
};
}  // namespace other

// Nothing registered: nothing runs. A handler gets the asker's request, a
// later registration replaces it, an empty one takes it away, and one
// request's handler never runs for another, even one of the same name.
TEST(Requests, RunOnlyWhatIsRegistered) {
  Requests requests;
  std::vector<std::string> ran;
  EXPECT_FALSE(requests.has<FetchFrom>());
  EXPECT_FALSE(requests.ask(FetchFrom{"origin"}));

  requests.handle<FetchFrom>([&](const FetchFrom& r) { ran.push_back("first " + r.remote); });
  EXPECT_TRUE(requests.has<FetchFrom>());
  EXPECT_FALSE(requests.has<Pull>());
  EXPECT_FALSE(requests.ask(Pull{}));
  EXPECT_FALSE(requests.ask(other::FetchFrom{"x"}));
  EXPECT_TRUE(requests.ask(FetchFrom{"origin"}));

  requests.handle<FetchFrom>([&](const FetchFrom& r) { ran.push_back("second " + r.remote); });
  auto later = requests.asker(FetchFrom{"upstream"});
  later();
  EXPECT_EQ(ran, (std::vector<std::string>{"first origin", "second upstream"}));

  requests.handle<FetchFrom>(nullptr);
  EXPECT_FALSE(requests.has<FetchFrom>());
  EXPECT_FALSE(requests.ask(FetchFrom{}));
  later();
  EXPECT_EQ(ran.size(), 2u);
}

// A handler that replaces its own registration while it runs finishes with
// its own state intact.
TEST(Requests, AHandlerMayReplaceItself) {
  Requests requests;
  std::string seen;
  requests.handle<Pull>([&, tag = std::string("old")](const Pull&) {
    requests.handle<Pull>([&](const Pull&) { seen += " new"; });
    seen += tag;  // the replaced handler's capture is still alive
  });
  EXPECT_TRUE(requests.ask(Pull{}));
  EXPECT_TRUE(requests.ask(Pull{}));
  EXPECT_EQ(seen, "old new");
}

}  // namespace requests_test
}  // namespace larkspire::views
