// A remote given by name or URL in the "<transport>::<address>" form names a
// helper program git would run: "fd::17" waits on a file descriptor that
// nothing writes, "ext::" runs the command the address spells out. Every
// entry that hands a remote to git refuses these before git sees them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "apperr/codes.h"
#include "base/context.h"
#include "base/strings.h"
#include "service/service_fixture.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"

// Requests name only the fields that matter.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace larkspire::service {
namespace {

using ::testing::Contains;
using testing::HasCode;
using ::testing::HasSubstr;
using ::testing::Not;

class HelperRemotesTest : public ServiceRepoFixture {
 protected:
  void SetUp() override {
    repo_.CommitFile("a.txt", "one\n", "first");
    repo_.Git({"tag", "v1"});
    repo_.Git({"remote", "add", "origin", origin_.Root()});
    open();
  }
  testing::TempRepo origin_{true};
};

TEST_F(HelperRemotesTest, EveryEntryRefusesATransportHelperRemoteBeforeGitSeesIt) {
  // Only a guard against a hang: a refusal hands git nothing.
  auto [ctx, cancel] = base::WithTimeout(ctx_, std::chrono::seconds(30));
  using V = const std::string&;
  struct Entry {
    std::string name;
    std::function<base::Err(V)> run;
  };
  const std::vector<Entry> entries = {
      {"fetch", [&](V v) { return git_->Fetch(ctx, {.RepoID = id_, .Remote = v}); }},
      {"fetch tags", [&](V v) { return git_->FetchTags(ctx, id_, v); }},
      {"prune", [&](V v) { return git_->PruneRemote(ctx, id_, v); }},
      {"pull",
       [&](V v) { return git_->Pull(ctx, {.RepoID = id_, .Remote = v, .Branch = "main"}); }},
      {"push",
       [&](V v) { return git_->Push(ctx, {.RepoID = id_, .Remote = v, .Branch = "main"}); }},
      {"push as", [&](V v) { return git_->PushBranch(ctx, id_, v, "up", {}); }},
      {"delete remote branch", [&](V v) { return git_->DeleteRemoteBranch(ctx, id_, v, "x"); }},
      {"push tag", [&](V v) { return git_->PushTag(ctx, id_, "v1", v, {}); }},
      {"push all tags", [&](V v) { return git_->PushAllTags(ctx, id_, v, {}); }},
      {"delete remote tag", [&](V v) { return git_->DeleteRemoteTag(ctx, id_, "v1", v); }},
      {"push preflight",
       [&](V v) {
         auto plan = git_->PreparePush(
             ctx, id_, {.Kind = model::push_target_kind::Branch, .Remote = v, .Branch = "main"});
         return plan ? nullptr : plan.error();
       }},
      {"remote add",
       [&](V v) { return git_->Remote(ctx, {.RepoID = id_, .Name = v, .URL = origin_.Root()}); }},
      {"remote set-url",
       [&](V v) { return git_->Remote(ctx, {.RepoID = id_, .Name = "origin", .URL = v}); }},
      {"remote remove",
       [&](V v) { return git_->Remote(ctx, {.RepoID = id_, .Name = v, .Delete = true}); }},
      {"remote rename from", [&](V v) { return git_->RenameRemote(ctx, id_, v, "other"); }},
      {"remote rename to", [&](V v) { return git_->RenameRemote(ctx, id_, "origin", v); }},
  };
  for (const std::string value : {"fd::17", " fd::0", "ext::sh -c true"}) {
    for (const Entry& e : entries) {
      SCOPED_TRACE(e.name + " " + value);
      EXPECT_THAT(e.run(value), HasCode(apperr::codes::Validation));
    }
    // Commands that ran before a refusal (the preflight's own checks) never
    // name the remote.
    auto ran = git_->Output(ctx_, id_, 0);
    ASSERT_TRUE(ran);
    for (const auto& record : *ran) {
      EXPECT_THAT(record.Args, Not(Contains(HasSubstr(std::string(base::TrimSpace(value))))));
    }
  }
  EXPECT_EQ(repo_.Git({"remote"}), "origin\n");
}

}  // namespace
}  // namespace larkspire::service
