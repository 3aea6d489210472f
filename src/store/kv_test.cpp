/*
 * Exercises the key-value calls against a real database: values are written, read back through the
 * get helper, and then checked again with plain SQL for row count and time stamp. The second test
 * plants a row by SQL that SetKV, which takes text, would not write.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/time.h"
#include "store/db.h"
#include "store/test_helpers.h"
#include "testing/matchers.h"

namespace larkspire::store {
namespace {

using ::larkspire::testing::IsOk;

using testutil::Ctx;
using testutil::MustExec;

class StoreKVTest : public testutil::DBFixture {
 protected:
  // A failed read is recorded as a test failure and then looks like a missing key, so the calling
  // test runs on.
  std::optional<std::string> get(const std::string& key) {
    auto value = db_->GetKV(Ctx(), key);
    EXPECT_THAT(value, IsOk());
    return value.value_or(std::nullopt);
  }
};

TEST_F(StoreKVTest, SetThenGet) {
  // The explicit length 3 keeps the NUL and the "b"; built from the literal alone, the string
  // would end after "a".
  const std::string withNul("a\0b", 3);
  const int64_t before = base::Time::Now().UnixMilli();
  ASSERT_FALSE(db_->SetKV(Ctx(), "git.recent", "[]"));
  ASSERT_FALSE(db_->SetKV(Ctx(), "git.recent", R"([{"path":"/a"}])"));  // overwrites
  ASSERT_FALSE(db_->SetKV(Ctx(), "ai.branchReview.x", ""));
  ASSERT_FALSE(db_->SetKV(Ctx(), "k'; DROP TABLE app_kv; --", withNul));
  const int64_t after = base::Time::Now().UnixMilli();

  struct Case {
    std::string key;
    std::optional<std::string> want;
  };
  const std::vector<Case> cases = {
      {"git.recent", R"([{"path":"/a"}])"},
      {"ai.branchReview.x", ""},  // an empty value is still found
      {"k'; DROP TABLE app_kv; --", withNul},
      {"never.set", std::nullopt},
      {"GIT.RECENT", std::nullopt},  // keys match byte for byte
      {"git.recent ", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("key " + c.key);
    EXPECT_EQ(get(c.key), c.want);
  }
  // Four writes to three distinct keys leave three rows, and the key that looks like SQL was
  // stored as data.
  EXPECT_EQ(testutil::Scalar(*db_, "SELECT COUNT(*) FROM app_kv"), "3");
  auto stamp =
      std::stoll(testutil::Scalar(*db_, "SELECT updated_at FROM app_kv WHERE key = 'git.recent'"));
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, after);
}

TEST_F(StoreKVTest, ValueThatIsNotTextReadsEmpty) {
  MustExec(*db_, "INSERT INTO app_kv(key, value, updated_at) VALUES('blob', X'0102', 0)");
  EXPECT_EQ(get("blob"), std::optional<std::string>(""));
}

}  // namespace
}  // namespace larkspire::store
