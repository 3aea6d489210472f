// The per-repository memory: each registered share goes out with a capture
// and comes back with a restore, a record without a share restores a fresh
// one, and a late result reaches its record by key, ID or root, or nothing.

#include "views/session/repo_memory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace larkspire::views {
namespace {

struct listShare {
  std::vector<std::string> Items;
  int Selected = -1;
};
struct otherShare {
  int Count = 0;
};

class RepoMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    memory_.add<listShare>(
        [this] {
          listShare m{std::move(items_), selected_};
          items_.clear();
          return m;
        },
        [this](listShare m) {
          items_ = std::move(m.Items);
          selected_ = m.Selected;
        });
  }

  RepoMemory memory_;
  std::vector<std::string> items_;  // the feature's shown state
  int selected_ = 0;
};

TEST_F(RepoMemoryTest, ACaptureEmptiesTheFeatureAndARestoreBringsItBack) {
  items_ = {"a", "b"};
  selected_ = 1;
  RepoRecord& record = memory_["/r"];
  memory_.capture(record);
  EXPECT_TRUE(items_.empty());
  ASSERT_NE(memory_.slot<listShare>().find(record), nullptr);
  EXPECT_EQ(memory_.slot<listShare>().find(record)->Items.size(), 2u);

  selected_ = 7;
  memory_.restore(record);
  EXPECT_EQ(items_, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(selected_, 1);

  // A record the open road made has no share: the feature starts fresh.
  items_ = {"left over"};
  RepoRecord& opening = memory_["/o"];
  EXPECT_EQ(memory_.slot<listShare>().find(opening), nullptr);
  memory_.restore(opening);
  EXPECT_TRUE(items_.empty());
  EXPECT_EQ(selected_, -1);
}

TEST_F(RepoMemoryTest, ALateResultReachesItsRecordOrNothing) {
  struct Case {
    const char* key;
    bool filed;
  } cases[] = {{"/link", true}, {"/real", true}, {"id-1", true}, {"/gone", false}, {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    memory_["/link"] = {};
    memory_["/link"].Repo.Root = "/real";
    memory_["/link"].Repo.ID = "id-1";
    memory_.slot<listShare>().patch(c.key, [](listShare& m) { m.Items.push_back("late"); });
    memory_.patch(c.key, [](RepoRecord& r) { r.StatusWait = true; });
    const listShare* filed = memory_.slot<listShare>().find(memory_["/link"]);
    EXPECT_EQ(filed != nullptr, c.filed);
    EXPECT_EQ(memory_["/link"].StatusWait, c.filed);
  }
  EXPECT_EQ(memory_.size(), 1u) << "a late result makes no record";

  // A share nobody registered is never filed nor found.
  memory_.slot<otherShare>().patch("/link", [](otherShare& m) { m.Count = 1; });
  EXPECT_EQ(memory_.slot<otherShare>().find(memory_["/link"]), nullptr);
}

}  // namespace
}  // namespace larkspire::views
