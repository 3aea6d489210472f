#include "platform/secrets.h"

#include <gtest/gtest.h>

#include "testing/scoped_env.h"
#include "testing/temp_repo.h"

namespace larkspire::platform {
namespace {

enum class Op { Get, Set, Delete };

struct Step {
  Op op;
  std::string key;
  std::string value;      // stored by Set; expected from a Get that succeeds
  bool ok;                // whether the operation succeeds
  bool notFound = false;  // a failed Get reports SecretNotFound
};

// One store, one sequence of operations: each step's result and, for every
// key touched, that Has agrees with Get.
TEST(SecretsTest, MemoryStoreSemantics) {
  const std::string binary("a\0b\xff\n", 5);
  const std::vector<Step> steps = {
      {Op::Get, "forge.example.com", "", false, true},  // never stored
      {Op::Delete, "forge.example.com", "", true},      // deleting nothing succeeds
      {Op::Get, "forge.example.com", "", false, true},
      {Op::Set, "forge.example.com", "token-1", true},
      {Op::Get, "forge.example.com", "token-1", true},
      {Op::Get, "forge.example.org", "", false, true},  // another key is apart
      {Op::Set, "forge.example.com", "token-2", true},  // replaces
      {Op::Get, "forge.example.com", "token-2", true},
      {Op::Set, "larkspire.ai.claude.KEY", binary, true},  // bytes kept as they are
      {Op::Get, "larkspire.ai.claude.KEY", binary, true},
      {Op::Set, "larkspire.mcp.token", "", true},  // an empty value is a value
      {Op::Get, "larkspire.mcp.token", "", true},
      {Op::Delete, "forge.example.com", "", true},
      {Op::Get, "forge.example.com", "", false, true},
      {Op::Delete, "forge.example.com", "", true},  // twice
      {Op::Get, "larkspire.ai.claude.KEY", binary, true},
      {Op::Set, "", "x", false},  // no key
      {Op::Get, "", "", false},
      {Op::Set, std::string("a\0b", 3), "x", false},
  };
  auto store = NewMemorySecrets();
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    SCOPED_TRACE(::testing::Message() << "step " << i);
    switch (s.op) {
      case Op::Get: {
        auto got = store->Get(s.key);
        EXPECT_EQ(got.has_value(), s.ok);
        if (got) {
          EXPECT_EQ(*got, s.value);
        } else if (s.notFound) {
          EXPECT_TRUE(base::Is(got.error(), SecretNotFound));
        }
        EXPECT_EQ(store->Has(s.key), s.ok);
        break;
      }
      case Op::Set:
        EXPECT_EQ(!store->Set(s.key, s.value), s.ok);
        break;
      case Op::Delete:
        EXPECT_EQ(!store->Delete(s.key), s.ok);
        break;
    }
  }
}

// Without a reachable session bus the keyring fails at once, for every
// operation, with an error that is not "not found", says there is no store
// and names no value.
TEST(SecretsTest, SecretServiceFailsCleanlyWithoutABus) {
  larkspire::testing::TempDir dir;
  std::string address = "unix:path=" + dir.Join("no-bus");
  larkspire::testing::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", address.c_str());
  auto store = NewSecretServiceSecrets();

  auto set = store->Set("larkspire.mcp.token", "hunter2-secret");
  ASSERT_TRUE(set);
  EXPECT_NE(set.what().find("secret service"), std::string::npos) << set.what();
  EXPECT_EQ(set.what().find("hunter2"), std::string::npos) << set.what();

  EXPECT_TRUE(base::Is(set, SecretStoreUnavailable)) << set.what();

  auto got = store->Get("larkspire.mcp.token");
  ASSERT_FALSE(got);
  EXPECT_FALSE(base::Is(got.error(), SecretNotFound));
  EXPECT_TRUE(base::Is(got.error(), SecretStoreUnavailable)) << got.error().what();
  EXPECT_FALSE(store->Has("larkspire.mcp.token"));
  EXPECT_TRUE(store->Delete("larkspire.mcp.token"));
}

}  // namespace
}  // namespace larkspire::platform
