#include "views/framework/commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace larkspire::views {
namespace {

// Nothing registered: nothing runs. A handler gets the caller's arguments,
// a later registration replaces it, an empty one takes it away, and one
// command's handler never runs for another.
TEST(Commands, RunOnlyWhatIsRegistered) {
  Commands commands;
  std::vector<std::string> ran;
  EXPECT_FALSE(commands.has(Command::Fetch));
  EXPECT_FALSE(commands.run(Command::Fetch, {.target = "origin"}));

  commands.add(Command::Fetch, [&](const CommandArgs& a) { ran.push_back("first " + a.target); });
  EXPECT_TRUE(commands.has(Command::Fetch));
  EXPECT_FALSE(commands.has(Command::Pull));
  EXPECT_FALSE(commands.run(Command::Pull));
  EXPECT_TRUE(commands.run(Command::Fetch, {.target = "origin"}));

  commands.add(Command::Fetch, [&](const CommandArgs& a) { ran.push_back("second " + a.target); });
  EXPECT_TRUE(commands.run(Command::Fetch));
  EXPECT_EQ(ran, (std::vector<std::string>{"first origin", "second "}));

  commands.add(Command::Fetch, nullptr);
  EXPECT_FALSE(commands.has(Command::Fetch));
  EXPECT_FALSE(commands.run(Command::Fetch));
  EXPECT_EQ(ran.size(), 2u);
}

// A handler that replaces its own registration while it runs finishes with
// its own state intact.
TEST(Commands, AHandlerMayReplaceItself) {
  Commands commands;
  std::string seen;
  commands.add(Command::Fetch, [&, tag = std::string("old")](const CommandArgs&) {
    commands.add(Command::Fetch, [&](const CommandArgs&) { seen += " new"; });
    seen += tag;  // the replaced handler's capture is still alive
  });
  EXPECT_TRUE(commands.run(Command::Fetch));
  EXPECT_TRUE(commands.run(Command::Fetch));
  EXPECT_EQ(seen, "old new");
}

}  // namespace
}  // namespace larkspire::views
