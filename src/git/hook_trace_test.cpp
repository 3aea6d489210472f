/*
 * Feeds hand-written trace lines to FailedHook and compares the hook name it returns, without
 * running git. The helpers build the events that open and close a child, and the table joins them
 * into traces. Each trace begins with the same version event, which fixes "A" as the session id of
 * the traced command.
 */
#include "git/hook_trace.h"

#include <gtest/gtest.h>

#include <string>

namespace larkspire::git {
namespace {

std::string start(const std::string& sid, int id, const std::string& hook) {
  // sid and hook go in unescaped, so they must hold nothing that JSON would escape. The line feed
  // ends the event, as the parser takes one object a line.
  return R"({"event":"child_start","sid":")" + sid + R"(","child_id":)" + std::to_string(id) +
         R"(,"child_class":"hook","hook_name":")" + hook + "\"}\n";
}

std::string exitOf(const std::string& sid, int id, int code) {
  return R"({"event":"child_exit","sid":")" + sid + R"(","child_id":)" + std::to_string(id) +
         R"(,"code":)" + std::to_string(code) + "}\n";
}

TEST(GitHookTraceTest, FailedHookIsTheCommandsOwn) {
  const std::string top = R"({"event":"version","sid":"A"})"
                          "\n";
  // In the nested case both sessions use child id 0, so only the session id keeps the exit code 1
  // of "A/B" from being charged to the outer hook.
  struct Case {
    std::string name;
    std::string events;
    bool whole;
    std::string hook;
  } cases[] = {
      {"no hook ran", top, true, ""},
      {"a hook that passed", top + start("A", 0, "pre-commit") + exitOf("A", 0, 0), true, ""},
      {"a hook that failed", top + start("A", 0, "pre-commit") + exitOf("A", 0, 1), true,
       "pre-commit"},
      {"the second hook failed",
       top + start("A", 0, "pre-commit") + exitOf("A", 0, 0) + start("A", 1, "commit-msg") +
           "not json\n" + exitOf("A", 1, 2),
       true, "commit-msg"},
      {"a failure of a git the hook ran",
       top + start("A", 0, "pre-commit") + start("A/B", 0, "pre-commit") + exitOf("A/B", 0, 1) +
           exitOf("A", 0, 0),
       true, ""},
      {"a hook cut short", top + start("A", 0, "pre-commit"), true, "pre-commit"},
      {"a trace read in part", top + start("A", 0, "pre-commit"), false, ""},
      {"a child that is no hook",
       top +
           R"({"event":"child_start","sid":"A","child_id":0,"child_class":"?"})"
           "\n" +
           exitOf("A", 0, 1),
       true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FailedHook(c.events, c.whole), c.hook);
  }
}

}  // namespace
}  // namespace larkspire::git
