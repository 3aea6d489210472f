#include "views/framework/events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace larkspire::views {
namespace events_test {

struct Saved {
  std::string what;
};
struct Closed {};
// Two layers may declare events of the same name in their own namespaces.
namespace other {
struct Saved {
  std::string what;
};
}  // namespace other

// An event nobody follows does nothing; every subscriber of an event hears it
// with its fields, in the order they subscribed, and none hears another
// event, even one of the same name.
TEST(Events, EverySubscriberInOrderAndOnlyItsOwn) {
  Events events;
  std::vector<std::string> heard;
  events.publish(Saved{"nobody"});
  events.on<Saved>([&](const Saved& e) { heard.push_back("first " + e.what); });
  events.on<Closed>([&](const Closed&) { heard.push_back("closed"); });
  events.on<Saved>([&](const Saved& e) { heard.push_back("second " + e.what); });
  events.publish(Saved{"settings"});
  events.publish(other::Saved{"elsewhere"});
  events.publish(Closed{});
  EXPECT_EQ(heard, (std::vector<std::string>{"first settings", "second settings", "closed"}));
}

}  // namespace events_test
}  // namespace larkspire::views
