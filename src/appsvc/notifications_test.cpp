/*
 * Checks that Show hands the title, body and click action to the function given at construction
 * and returns that function's error, and that a default-constructed Notifications fails as
 * unavailable.
 */
#include "appsvc/notifications.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/desktop/desktop.h"

namespace larkspire::appsvc {
namespace {

TEST(NotificationsTest, ShowPassesThroughToTheInjectedNotify) {
  std::string seen;
  bool clicked = false;
  const base::Err refused = base::New("refused");
  Notifications n(
      [&](std::string_view title, std::string_view body, std::function<void()> onClick) {
        seen = std::string(title) + "|" + std::string(body);
        // Calling an empty std::function throws, hence the test before the call.
        if (onClick) onClick();
        return title == "fail" ? refused : base::Err{};
      });

  EXPECT_EQ(n.Show("Pushed", "main", [&] { clicked = true; }), nullptr);
  EXPECT_EQ(seen, "Pushed|main");
  EXPECT_TRUE(clicked);
  EXPECT_TRUE(base::Is(n.Show("fail", ""), refused));
  EXPECT_TRUE(base::Is(Notifications().Show("t", "b"), platform::NotificationsUnavailable));
}

}  // namespace
}  // namespace larkspire::appsvc
