/*
 * Checks how the AI service turns saved settings, environment variables and stored secrets into an
 * agent launch, and how it refuses bad input. The fixture's tests edit a settings store in a
 * temporary directory, build a service on it, and compare its answers with expected launches,
 * error codes and log lines. Services built in one test share the fixture's memory credential
 * store and log recorder, so a test can seed or inspect the store without passing through the
 * service's own checks. The services get null for two of their collaborators, so the commit
 * message and diff operations are tested for their refusal alone. The last test needs no service
 * and works on a database file of its own.
 */
#include "service/ai/ai.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "store/db.h"
#include "testing/log_capture.h"
#include "testing/matchers.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"

namespace larkspire::service {
namespace {

using larkspire::testing::HasCode;
using larkspire::testing::IsOk;
using larkspire::testing::ScopedEnv;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A credential store whose every operation fails, as a locked keyring does.
class brokenSecrets final : public SecretStore {
 public:
  // Reports an error, not a missing entry. The tests use it to show that readers treat an
  // unreadable store as holding nothing and fall back on the environment.
  base::Result<std::string> Get(std::string_view) const override {
    return base::Fail(base::New("keyring is locked"));
  }
  // SecretFailures looks for this text inside the service's own error, which shows that the cause
  // survives the wrapping.
  base::Err Set(std::string_view, std::string_view) override {
    return base::New("keyring is locked");
  }
  base::Err Delete(std::string_view) override { return base::New("keyring is locked"); }
};

// The default for args is nullopt, an absent list, which the type keeps apart from an empty one;
// the resolution table uses both forms. The id doubles as the display name.
config::AgentProfile agentProfile(std::string id, std::string command,
                                  config::NullableList args = std::nullopt, std::string model = {},
                                  std::vector<std::string> envKeys = {}) {
  config::AgentProfile p;
  p.ID = std::move(id);
  p.Name = p.ID;
  p.Command = std::move(command);
  p.Args = std::move(args);
  p.Model = std::move(model);
  p.EnvKeys = std::move(envKeys);
  return p;
}

// A new fixture object is made for each test, so settings, secrets and log lines do not carry over
// between tests, but they do between services built in the same test.
class AITest : public ::testing::Test {
 protected:
  AITest() {
    auto opened = config::Store::Open(dir_.Join("settings.json"));
    // An EXPECT, because the ASSERT macros return from the function and so cannot be used in a
    // constructor.
    EXPECT_EQ(opened.Err, nullptr);
    cfg_ = opened.Store;
    secrets_ = platform::NewMemorySecrets();
  }

  // A service over the settings that edit leaves, with the memory credential
  // store unless told otherwise.
  std::shared_ptr<AI> service(const std::function<void(config::AISettings&)>& edit,
                              bool withSecrets = true) {
    // The edit starts from what the previous call left in the one settings store. A test that
    // builds several services therefore piles up changes unless its edit resets the struct.
    auto updated = cfg_->Update([&](config::Settings& s) {
      edit(s.AI);
      return base::Err{};
    });
    EXPECT_EQ(updated.Err, nullptr);
    auto ai = AI::NewAI(cfg_, nullptr, nullptr, logs_.logger, "2.3.4");
    // Skipping this leaves the service with no store at all, a different case from a store that
    // fails: setting a secret then gives "credential store is unavailable" under ai.secret, not a
    // failure under ai.secret.set.
    if (withSecrets) ai->SetSecretStore(secrets_);
    return ai;
  }

  // Declared first and so destroyed last: the directory outlives the settings store whose file
  // lies in it.
  larkspire::testing::TempDir dir_;
  std::shared_ptr<config::Store> cfg_;
  std::shared_ptr<SecretStore> secrets_;
  larkspire::testing::RecordingLogger logs_;
};

// Which command, arguments and model the settings and the environment give:
// a profile over the ai settings over the environment, and ai.enabled
// consulted by the command test alone.
TEST_F(AITest, CommandArgsAndModelResolution) {
  struct Case {
    std::string name;
    std::function<void(config::AISettings&)> edit;
    const char* envCommand;
    const char* envArgs;
    std::string command;  // command(): empty when AI is off
    // What profile() would launch. It is filled in even when AI is off, so the two command fields
    // differ in the rows that clear Enabled.
    std::string launchCommand;
    std::vector<std::string> args;
    std::string model;
  };
  const std::vector<Case> cases = {
      {"off with a command set",
       [](auto& ai) {
         // Switched off, the service reports an empty command, yet the launch still names agent-x,
         // trimmed of its spaces.
         ai.Enabled = false;
         ai.Command = "  agent-x ";
       },
       nullptr,
       nullptr,
       "",
       "agent-x",
       {},
       ""},
      {"settings only, trimmed",
       [](auto& ai) {
         ai.Enabled = true;
         ai.Command = " run-agent\t";
         // Arguments are passed on untouched, unlike the command and the model: the spaces in the
         // second one survive. As the list is not empty, the words from the environment are
         // ignored.
         ai.Args = std::vector<std::string>{"--acp", " kept as is "};
         ai.Model = " large ";
       },
       "env-agent",
       "ignored words",
       "run-agent",
       "run-agent",
       {"--acp", " kept as is "},
       "large"},
      {"active profile wins",
       [](auto& ai) {
         ai.Enabled = true;
         ai.Command = "global";
         ai.Args = std::vector<std::string>{"--global"};
         ai.Model = "global-model";
         ai.Profiles = {agentProfile("a", "first", std::vector<std::string>{"--one"}, "fm"),
                        agentProfile("b", " second ", std::vector<std::string>{"--two"}, " sm ")};
         // Selects by id, not by position. The spaces around "second" and "sm" are trimmed, and
         // nothing of the global values or of profile a shows through.
         ai.ActiveProfile = "b";
       },
       nullptr,
       nullptr,
       "second",
       "second",
       {"--two"},
       "sm"},
      {"active profile naming none: the first one",
       [](auto& ai) {
         ai.Enabled = true;
         ai.Profiles = {agentProfile("a", "first", std::vector<std::string>{"--one"}, "fm"),
                        agentProfile("b", "second")};
         ai.ActiveProfile = "missing";
       },
       nullptr,
       nullptr,
       "first",
       "first",
       {"--one"},
       "fm"},
      {"profile without command or args: ai.command, then LARKSPIRE_ACP_ARGS, never ai.args",
       [](auto& ai) {
         ai.Enabled = true;
         ai.Command = "global";
         ai.Args = std::vector<std::string>{"--global"};
         ai.Model = "gm";
         // A blank command and an empty list count as not given. Command and model fall back to
         // "global" and "gm", but the arguments pass over --global and come from the variable,
         // split at runs of spaces: "  a   b  " gives a and b.
         ai.Profiles = {agentProfile("a", "  ", std::vector<std::string>{})};
       },
       nullptr,
       "  a   b  ",
       "global",
       "global",
       {"a", "b"},
       "gm"},
      {"no profile, empty ai.args: two words of LARKSPIRE_ACP_ARGS",
       [](auto& ai) {
         ai.Enabled = true;
         ai.Command = "agent";
       },
       nullptr,
       "--acp     --stdio",
       "agent",
       "agent",
       {"--acp", "--stdio"},
       ""},
      {"no profile, own args: LARKSPIRE_ACP_ARGS unused",
       [](auto& ai) {
         ai.Enabled = true;
         ai.Command = "agent";
         ai.Args = std::vector<std::string>{"--own"};
       },
       nullptr,
       "--other",
       "agent",
       "agent",
       {"--own"},
       ""},
      {"command from LARKSPIRE_ACP_COMMAND",
       [](auto& ai) { ai.Enabled = false; },
       "  env-agent ",
       "  ",
       "",
       "env-agent",
       {},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both variables are set before the service is built and held until the iteration ends, so it
    // does not matter whether they are read at construction or at the call.
    ScopedEnv command("LARKSPIRE_ACP_COMMAND", c.envCommand);
    ScopedEnv args("LARKSPIRE_ACP_ARGS", c.envArgs);
    auto ai = service([&](config::AISettings& s) {
      // Settings persist from row to row. Without this reset the sixth row, which expects no
      // profile, would still find the profile of the fifth.
      s = config::AISettings{};
      c.edit(s);
    });
    EXPECT_EQ(ai->command(), c.command);
    // Configured() must follow command(), so it is false for a service that is off even where a
    // launch command exists.
    EXPECT_EQ(ai->Configured(), !c.command.empty());
    EXPECT_EQ(ai->activeModel(), c.model);
    AgentLaunch launch = ai->profile("/work/repo");
    EXPECT_EQ(launch.Command, c.launchCommand);
    EXPECT_EQ(launch.Args, c.args);
    EXPECT_EQ(launch.Cwd, "/work/repo");
    EXPECT_EQ(launch.Version, "2.3.4");
  }
}

// Without an active profile the agent gets no extra variables, whatever the
// store and the environment hold.
TEST_F(AITest, NoProfileNoEnvironmentEntries) {
  ScopedEnv token("API_TOKEN", "from-env");
  // An item name is "larkspire.ai.", the profile id, a dot and the variable name. The same
  // variable is also in the environment, so an empty result shows that neither source is used when
  // no profile lists the name.
  ASSERT_THAT(secrets_->Set("larkspire.ai.work.API_TOKEN", "stored"), IsOk());
  auto ai = service([](auto& s) {
    s.Enabled = true;
    s.Command = "agent";
  });
  EXPECT_THAT(ai->profile("/r").Env, IsEmpty());
}

// A profile's variables: the stored value over our environment's, names
// trimmed, blanks and empty values giving nothing, names and values that a
// program's environment cannot hold skipped with a warning.
TEST_F(AITest, ProfileEnvironmentEntries) {
  ScopedEnv both("BOTH", "env-both");
  ScopedEnv envOnly("ENV_ONLY", "env-only");
  // Set but empty, which must give no entry, just like a variable that is not set.
  ScopedEnv empty("EMPTY_ENV", "");
  ASSERT_THAT(secrets_->Set("larkspire.ai.work.BOTH", "stored-both"), IsOk());
  ASSERT_THAT(secrets_->Set("larkspire.ai.work.STORE_ONLY", "stored-only"), IsOk());
  // An equals sign ends the name in a NAME=value entry, so A=B with the value x would reach the
  // agent as A holding "B=x".
  ASSERT_THAT(secrets_->Set("larkspire.ai.work.A=B", "x"), IsOk());
  // The length is given because the plain literal would stop at the NUL and store "a", a valid
  // value that needs no warning.
  ASSERT_THAT(secrets_->Set("larkspire.ai.work.NUL_VALUE", std::string("a\0b", 3)), IsOk());
  // Stored for another profile. The list below asks for this name under work, which must not find
  // it.
  ASSERT_THAT(secrets_->Set("larkspire.ai.other.ELSEWHERE", "not ours"), IsOk());
  // Ten names, three entries. MISSING and ELSEWHERE have no value here, EMPTY_ENV has an empty
  // one, the blank name is dropped, and A=B, NUL_VALUE and the name with a NUL byte are refused
  // with a warning.
  const std::vector<std::string> keys = {
      " BOTH ", "ENV_ONLY", "STORE_ONLY", "MISSING",   "EMPTY_ENV",
      "  ",     "A=B",      "NUL_VALUE",  "ELSEWHERE", std::string("N\0UL", 4)};
  // Built by hand: the settings' own repair would trim and drop some names.
  const config::AgentProfile work = agentProfile("work", "agent", std::nullopt, "", keys);
  auto ai = service([](auto&) {});

  // The order is that of the profile's list, whichever source a value came from.
  const std::vector<std::string> want = {"BOTH=stored-both", "ENV_ONLY=env-only",
                                         "STORE_ONLY=stored-only"};
  EXPECT_EQ(ai->profileEnv(work), want);
  std::vector<std::string> lines = logs_.handler->TakeLines();
  // ElementsAre is exact: a warning for a blank, missing or empty entry would fail here too. The
  // closing record counts the three entries that were kept.
  EXPECT_THAT(lines, ElementsAre("WARN ai profile env skipped profile=work key=\"A=B\" "
                                 "reason=invalid name",
                                 "WARN ai profile env skipped profile=work key=NUL_VALUE "
                                 "reason=value holds a NUL byte",
                                 "WARN ai profile env skipped profile=work key=\"N\\x00UL\" "
                                 "reason=invalid name",
                                 "DEBUG ai profile env resolved profile=work keys=3"));

  // Without a store, or with one that cannot be read, our environment alone.
  for (bool withStore : {false, true}) {
    auto bare = service([](auto&) {}, false);
    if (withStore) bare->SetSecretStore(std::make_shared<brokenSecrets>());
    // BOTH now falls back to the environment's value, and STORE_ONLY disappears without an error.
    EXPECT_EQ(bare->profileEnv(work),
              (std::vector<std::string>{"BOTH=env-both", "ENV_ONLY=env-only"}));
  }
}

// A secret goes into the store under its item name, shows in the status
// (never its value), reaches the agent's environment, and is gone after
// the delete.
TEST_F(AITest, SecretRoundTrip) {
  auto ai = service([](auto& s) {
    s.Enabled = true;
    // Both names must be listed, since SetEnvSecret refuses a variable that the profile does not
    // have. OTHER never gets a value.
    s.Profiles = {agentProfile("work", "agent", std::nullopt, "", {"API_TOKEN", "OTHER"})};
  });
  // Profile, name and value are all trimmed before use; the next check reads the store directly to
  // see the exact item name and value.
  ASSERT_THAT(ai->SetEnvSecret(" work ", " API_TOKEN ", "  tok-123  "), IsOk());
  EXPECT_EQ(secrets_->Get("larkspire.ai.work.API_TOKEN").value_or(""), "tok-123");
  // OTHER is left out of the map, not reported as false.
  EXPECT_EQ(ai->SecretStatus("work", {"API_TOKEN", "OTHER"}),
            (std::map<std::string, bool>{{"API_TOKEN", true}}));
  EXPECT_EQ(ai->profile("/r").Env, std::vector<std::string>{"API_TOKEN=tok-123"});

  ASSERT_THAT(ai->SetEnvSecret("work", "API_TOKEN", "tok-456"), IsOk());  // replaces
  EXPECT_EQ(ai->profile("/r").Env, std::vector<std::string>{"API_TOKEN=tok-456"});

  ASSERT_THAT(ai->DeleteEnvSecret(" work", "API_TOKEN "), IsOk());
  EXPECT_THAT(ai->SecretStatus("work", {"API_TOKEN"}), IsEmpty());
  EXPECT_THAT(ai->profile("/r").Env, IsEmpty());
  EXPECT_THAT(ai->DeleteEnvSecret("work", "API_TOKEN"), IsOk());  // nothing left: still fine
}

// The status holds trimmed names with a stored non-empty value; the profile
// id is taken as given.
TEST_F(AITest, SecretStatusTable) {
  ASSERT_THAT(secrets_->Set("larkspire.ai.work.A", "a"), IsOk());
  // A stored empty value counts as no secret.
  ASSERT_THAT(secrets_->Set("larkspire.ai.work.EMPTY", ""), IsOk());
  auto ai = service([](auto&) {});
  EXPECT_EQ(ai->SecretStatus("work", {" A ", "B", "EMPTY", " "}),
            (std::map<std::string, bool>{{"A", true}}));
  // The space is kept and makes a different item name, so nothing is found, whereas SetEnvSecret
  // would trim the same id.
  EXPECT_THAT(ai->SecretStatus(" work", {"A"}), IsEmpty());
  // With no store, as with an unreadable one below, the status is empty and carries no error.
  EXPECT_THAT(service([](auto&) {}, false)->SecretStatus("work", {"A"}), IsEmpty());
  auto broken = service([](auto&) {}, false);
  broken->SetSecretStore(std::make_shared<brokenSecrets>());
  EXPECT_THAT(broken->SecretStatus("work", {"A"}), IsEmpty());
}

// Every refusal and failure of SetEnvSecret and DeleteEnvSecret, and that a
// refused set stores nothing.
TEST_F(AITest, SecretFailures) {
  auto edit = [](config::AISettings& s) {
    // HOME_TOKEN belongs to home alone, so setting it for work must be refused although a profile
    // does list it.
    s.Profiles = {agentProfile("work", "agent", std::nullopt, "", {"API_TOKEN"}),
                  agentProfile("home", "agent", std::nullopt, "", {"HOME_TOKEN"})};
  };
  auto ai = service(edit);
  auto bare = service(edit, false);
  auto broken = service(edit, false);
  broken->SetSecretStore(std::make_shared<brokenSecrets>());

  // svc picks the service with a working store, with none, or with a failing one.
  struct SetCase {
    std::shared_ptr<AI> svc;
    std::string profile, name, value;
    std::string code, op, msg;
  };
  // A value of blanks and a newline counts as missing, and "Work" is refused because ids are
  // compared by case. The last two rows pass validation and fail at the store.
  const std::vector<SetCase> sets = {
      {ai, " ", "API_TOKEN", "v", "validation", "ai.secret", "missing profile, key or value"},
      {ai, "work", "", "v", "validation", "ai.secret", "missing profile, key or value"},
      {ai, "work", "API_TOKEN", " \n", "validation", "ai.secret", "missing profile, key or value"},
      {ai, "work", "HOME_TOKEN", "v", "validation", "ai.secret",
       "the variable is not part of this profile"},
      {ai, "nobody", "API_TOKEN", "v", "validation", "ai.secret",
       "the variable is not part of this profile"},
      {ai, "Work", "API_TOKEN", "v", "validation", "ai.secret",
       "the variable is not part of this profile"},
      {bare, "work", "API_TOKEN", "v", "ai_secret", "ai.secret", "credential store is unavailable"},
      {broken, "work", "API_TOKEN", "v", "ai_secret", "ai.secret.set", ""},
  };
  for (const SetCase& c : sets) {
    SCOPED_TRACE(c.profile + "/" + c.name);
    EXPECT_THAT(c.svc->SetEnvSecret(c.profile, c.name, c.value), HasCode(c.code, c.op, c.msg));
  }
  // These are the item names the refused rows would have written, looked up in the store itself.
  EXPECT_FALSE(secrets_->Has("larkspire.ai.work.HOME_TOKEN"));
  EXPECT_FALSE(secrets_->Has("larkspire.ai.nobody.API_TOKEN"));
  EXPECT_FALSE(secrets_->Has("larkspire.ai.Work.API_TOKEN"));
  base::Err failed = broken->SetEnvSecret("work", "API_TOKEN", "v");
  ASSERT_NE(failed, nullptr);
  EXPECT_THAT(failed->what(), ::testing::HasSubstr("keyring is locked"));

  EXPECT_THAT(ai->DeleteEnvSecret("", "API_TOKEN"),
              HasCode("validation", "ai.secret", "missing profile or key"));
  EXPECT_THAT(ai->DeleteEnvSecret("work", "  "),
              HasCode("validation", "ai.secret", "missing profile or key"));
  EXPECT_THAT(bare->DeleteEnvSecret("work", "API_TOKEN"),
              HasCode("ai_secret", "ai.secret", "credential store is unavailable"));
  EXPECT_THAT(broken->DeleteEnvSecret("work", "API_TOKEN"),
              HasCode("ai_secret", "ai.secret.delete"));
  // The profile's variables are not consulted for a delete.
  ASSERT_THAT(secrets_->Set("larkspire.ai.work.HOME_TOKEN", "stale"), IsOk());
  // The work profile does not list HOME_TOKEN, so SetEnvSecret would refuse it, yet a value left
  // behind under that name can still be removed.
  EXPECT_THAT(ai->DeleteEnvSecret("work", "HOME_TOKEN"), IsOk());
  EXPECT_FALSE(secrets_->Has("larkspire.ai.work.HOME_TOKEN"));
}

// Storing, resolving, checking and deleting secrets, successful or not,
// leaves no value in the log or in an error's text.
TEST_F(AITest, NoSecretValueInLogsOrErrors) {
  const std::string value = "s3cr3t-VALUE-7f9a";
  // Contains the stored secret as its beginning, so one substring search below catches a leak of
  // either value.
  ScopedEnv envValue("FROM_ENV", (value + "-env").c_str());
  auto edit = [](config::AISettings& s) {
    s.Enabled = true;
    s.Profiles = {
        agentProfile("work", "agent", std::nullopt, "", {"API_TOKEN", "FROM_ENV", "BAD=NAME"})};
  };
  auto ai = service(edit);
  auto broken = service(edit, false);
  broken->SetSecretStore(std::make_shared<brokenSecrets>());

  // Collects successes as null along with the failures; the closing loop passes over the nulls.
  std::vector<base::Err> errs;
  errs.push_back(ai->SetEnvSecret("work", "API_TOKEN", value));
  // Written straight to the store, so that the refusal of the bad name has a real value at hand
  // that it could leak.
  ASSERT_THAT(secrets_->Set("larkspire.ai.work.BAD=NAME", value), IsOk());
  EXPECT_EQ(ai->profile("/r").Env.size(), 2u);  // the stored and the inherited one
  EXPECT_EQ(ai->SecretStatus("work", {"API_TOKEN"}).size(), 1u);
  errs.push_back(ai->SetEnvSecret("work", "NOT_LISTED", value));
  errs.push_back(broken->SetEnvSecret("work", "API_TOKEN", value));
  // The inherited FROM_ENV alone, as API_TOKEN cannot be read from the failing store.
  EXPECT_EQ(broken->profile("/r").Env.size(), 1u);
  errs.push_back(ai->DeleteEnvSecret("work", "API_TOKEN"));
  errs.push_back(broken->DeleteEnvSecret("work", "API_TOKEN"));

  std::vector<std::string> lines = logs_.handler->TakeLines();
  ASSERT_FALSE(lines.empty());  // the capture saw the service's records
  for (const std::string& line : lines) {
    EXPECT_THAT(line, ::testing::Not(::testing::HasSubstr(value))) << line;
  }
  for (const base::Err& err : errs) {
    if (err) {
      EXPECT_THAT(err->what(), ::testing::Not(::testing::HasSubstr(value)));
    }
  }
}

// Drafts and explanations of a repository that is not open fail plainly
// before any agent starts; an agent that cannot start fails the probe and the sign-in;
// Close ends the service once.
TEST_F(AITest, AgentOperationsAndClose) {
  auto ai = service([](auto& s) {
    s.Enabled = true;
    s.Command = "agent";
  });
  const auto ctx = base::Context::Background();
  // The command to start is passed in, so the configured "agent" plays no part here. The error's
  // operation names the start as the stage that failed.
  EXPECT_THAT(ai->Probe(ctx, "larkspire-no-such-agent", {}),
              HasCode("ai_protocol", "ai.probe.start"));
  EXPECT_THAT(ai->Authenticate(ctx, "larkspire-no-such-agent", {}, "login"),
              HasCode("ai_protocol", "ai.authenticate.start"));
  EXPECT_THAT(ai->PrepareCommitMessage(ctx, "repo"), HasCode("git_not_repo", "git.repo"));
  EXPECT_THAT(ai->GenerateCommitMessage(ctx, "repo").Err, HasCode("git_not_repo", "git.repo"));
  EXPECT_THAT(ai->ExplainDiff(ctx, {}, "").Err, HasCode("git_not_repo", "git.repo"));

  EXPECT_FALSE(ai->stopped());
  ai->Close();
  ai->Close();
  EXPECT_TRUE(ai->stopped());
  EXPECT_TRUE(ai->Configured());  // the settings still name the agent
}

// Branch-review receipts live in the database's key-value table.
TEST(AIReviewStoreTest, KeepsValuesInTheDatabase) {
  larkspire::testing::TempDir dir;
  const auto ctx = base::Context::Background();
  ASSERT_OK_AND_ASSIGN(auto db, store::DB::Open(ctx, dir.Join("app.db")));
  // No database gives a null store, not one that fails later. The service takes null to mean that
  // receipts are neither saved nor found.
  EXPECT_EQ(NewDBBranchReviewStore(nullptr), nullptr);
  auto kv = NewDBBranchReviewStore(db);
  // An absent key is a success holding nullopt, not an error. The key has the form
  // branchReviewReceiptKey gives for the repository id r1.
  ASSERT_OK_AND_ASSIGN(auto missing, kv->GetKV(ctx, "ai.branchReview.r1"));
  EXPECT_EQ(missing, std::nullopt);
  ASSERT_THAT(kv->SetKV(ctx, "ai.branchReview.r1", R"({"Digest":"ab"})"), IsOk());
  // Read through the database and not through kv, which shows that the value reached the shared
  // table.
  EXPECT_THAT(db->GetKV(ctx, "ai.branchReview.r1"),
              larkspire::testing::IsOkAndHolds(std::optional<std::string>(R"({"Digest":"ab"})")));
}

}  // namespace
}  // namespace larkspire::service
