#include "service/admin/identity.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "base/file.h"
#include "base/strings.h"
#include "service/core/repo_state.h"
#include "service/service_fixture.h"
#include "testing/matchers.h"

namespace larkspire::service {
namespace {

using testing::HasCode;
using testing::IsOk;
using namespace apperr::codes;

// The value of key in one configuration file, or empty.
std::string configIn(const std::string& file, const std::string& key) {
  auto run = testing::RunGit("/", {"config", "--file", file, "--get", key});
  return std::string(base::TrimSpace(run.Stdout));
}

// A service over one repository with a private HOME: global writes land in
// a file of the test, never in the user's.
class IdentityTest : public ServiceRepoFixture {
 protected:
  IdentityTest() : homeEnv_("HOME", home_.Path().c_str()) { open(); }

  std::string local(const std::string& key) const {
    return configIn(repo_.Path(".git/config"), key);
  }
  std::string global(const std::string& key) const {
    return configIn(home_.Join(".gitconfig"), key);
  }
  // The config commands the service ran on the repository.
  int configCommands() const {
    auto st = svc_.repos().state(id_);
    int n = 0;
    for (const auto& r : (*st)->recentOutput(0)) n += !r.Args.empty() && r.Args[0] == "config";
    return n;
  }

  testing::TempDir home_;
  testing::ScopedEnv homeEnv_;
};

TEST_F(IdentityTest, IdentityRoundTripsAtRepositoryAndUserLevel) {
  EXPECT_EQ(git_->Identity(ctx_, id_), (model::GitIdentity{}));

  ASSERT_THAT(git_->SetIdentity(ctx_, id_, "  Repo Person ", "repo@example.com\t", false), IsOk());
  EXPECT_EQ(local("user.name"), "Repo Person");
  EXPECT_EQ(local("user.email"), "repo@example.com");
  EXPECT_EQ(global("user.name"), "");

  ASSERT_THAT(git_->SetIdentity(ctx_, id_, "Global Person", "global@example.com", true), IsOk());
  EXPECT_EQ(global("user.name"), "Global Person");
  EXPECT_EQ(global("user.email"), "global@example.com");
  // The repository's own values win over the user's.
  EXPECT_EQ(git_->Identity(ctx_, id_),
            (model::GitIdentity{.Name = "Repo Person", .Email = "repo@example.com"}));

  // A repository without values of its own shows the user's.
  testing::TempRepo other;
  auto opened = git_->Open(ctx_, other.Root());
  ASSERT_THAT(opened, IsOk());
  EXPECT_EQ(git_->Identity(ctx_, opened->ID),
            (model::GitIdentity{.Name = "Global Person", .Email = "global@example.com"}));
}

// With no repository the user's own identity is read and written, whatever
// folder the program runs in.
TEST_F(IdentityTest, WithoutARepositoryTheUsersIdentityIsReadAndWritten) {
  ASSERT_THAT(git_->SetIdentity(ctx_, id_, "Repo Person", "repo@example.com", false), IsOk());
  EXPECT_EQ(git_->Identity(ctx_, ""), (model::GitIdentity{}));

  ASSERT_THAT(git_->SetIdentity(ctx_, "", " User Person ", "user@example.com", true), IsOk());
  EXPECT_EQ(global("user.name"), "User Person");
  EXPECT_EQ(global("user.email"), "user@example.com");
  EXPECT_EQ(local("user.name"), "Repo Person") << "the repository is left alone";
  EXPECT_EQ(git_->Identity(ctx_, ""),
            (model::GitIdentity{.Name = "User Person", .Email = "user@example.com"}));

  EXPECT_THAT(git_->SetIdentity(ctx_, "", "Other", "other@example.com", false),
              HasCode(GitNotRepo, "git.identity", "no repository to write to"));
  EXPECT_EQ(global("user.name"), "User Person");
}

TEST_F(IdentityTest, SetIdentityRefusesBadValuesBeforeGitRuns) {
  struct Case {
    std::string name, email;
  } cases[] = {
      {"-n", "a@example.com"},
      {"Name", "   "},
      {"", "a@example.com"},
      {"Name", "--global"},
      {"Line\nbreak", "a@example.com"},
      {"Name", "a@example.com\rx"},
      {std::string("N\0ul", 4), "a@example.com"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(base::Quote(c.name) + " " + base::Quote(c.email));
    for (bool globally : {false, true}) {
      EXPECT_THAT(git_->SetIdentity(ctx_, id_, c.name, c.email, globally),
                  HasCode(Validation, "git.identity", "invalid identity value"));
    }
  }
  EXPECT_EQ(configCommands(), 0);
  EXPECT_EQ(local("user.name"), "");
  EXPECT_EQ(global("user.name"), "");
}

TEST_F(IdentityTest, ReadsGiveDefaultsForAPlainFolder) {
  testing::TempDir plain;
  auto opened = git_->Open(ctx_, plain.Path());
  ASSERT_THAT(opened, IsOk());
  EXPECT_EQ(git_->Identity(ctx_, opened->ID), (model::GitIdentity{}));
  EXPECT_EQ(git_->SigningConfig(ctx_, opened->ID),
            (model::CommitSigning{.Format = "openpgp", .Key = "", .Sign = false}));
  EXPECT_THAT(git_->SetSigningConfig(ctx_, opened->ID, {.Format = "openpgp", .Key = ""}, true),
              HasCode(GitNotRepo, "git.signing", "repository is not open"));
  EXPECT_FALSE(git_->Identity(ctx_, "/no/such/repository"));
}

TEST_F(IdentityTest, SigningConfigRoundTripsAtRepositoryAndUserLevel) {
  EXPECT_EQ(git_->SigningConfig(ctx_, id_), (model::CommitSigning{.Format = "openpgp", .Key = ""}));

  // An SSH key named from the home folder is stored as its absolute path.
  ASSERT_FALSE(base::MkdirAll(home_.Join(".ssh"), 0700));
  ASSERT_FALSE(
      base::WriteFileAtomic(home_.Join(".ssh/id_ed25519.pub"), "ssh-ed25519 AAAA\n", 0644));
  ASSERT_THAT(
      git_->SetSigningConfig(
          ctx_, id_, {.Format = " SSH ", .Key = "~/.ssh/id_ed25519.pub", .Sign = true}, false),
      IsOk());
  const std::string keyPath = home_.Join(".ssh/id_ed25519.pub");
  EXPECT_EQ(local("gpg.format"), "ssh");
  EXPECT_EQ(local("user.signingkey"), keyPath);
  EXPECT_EQ(local("commit.gpgsign"), "true");
  EXPECT_EQ(git_->SigningConfig(ctx_, id_),
            (model::CommitSigning{.Format = "ssh", .Key = keyPath, .Sign = true}));

  ASSERT_THAT(git_->SetSigningConfig(ctx_, id_, {.Format = "openpgp", .Key = " 0xABCDEF12 "}, true),
              IsOk());
  EXPECT_EQ(global("gpg.format"), "openpgp");
  EXPECT_EQ(global("user.signingkey"), "0xABCDEF12");
  EXPECT_EQ(global("commit.gpgsign"), "false");
  EXPECT_EQ(local("user.signingkey"), keyPath);

  // Signing off without a key leaves the stored key alone.
  ASSERT_THAT(git_->SetSigningConfig(ctx_, id_, {.Format = "openpgp", .Key = ""}, false), IsOk());
  EXPECT_EQ(git_->SigningConfig(ctx_, id_),
            (model::CommitSigning{.Format = "openpgp", .Key = keyPath, .Sign = false}));

  // An SSH key file whose name begins and ends with a blank is that file,
  // stored and read back as it is named.
  const std::string blanks = home_.Join(".ssh/ key .pub ");
  ASSERT_FALSE(base::WriteFileAtomic(blanks, "ssh-ed25519 AAAA\n", 0644));
  ASSERT_THAT(git_->SetSigningConfig(ctx_, id_, {.Format = "ssh", .Key = blanks}, false), IsOk());
  EXPECT_EQ(git_->SigningConfig(ctx_, id_),
            (model::CommitSigning{.Format = "ssh", .Key = blanks, .Sign = false}));
  ASSERT_THAT(git_->SetSigningConfig(ctx_, id_, {.Format = "openpgp", .Key = keyPath}, false),
              IsOk());

  // Git's own spellings of the values are read as Git reads them.
  repo_.Git({"config", "gpg.format", "SSH"});
  repo_.Git({"config", "commit.gpgsign", "Yes"});
  EXPECT_EQ(git_->SigningConfig(ctx_, id_),
            (model::CommitSigning{.Format = "ssh", .Key = keyPath, .Sign = true}));
}

TEST_F(IdentityTest, SetSigningConfigRefusesBadFormatsAndKeys) {
  testing::TempDir outside;
  const std::string folder = outside.Join("keys");
  ASSERT_FALSE(base::MkdirAll(folder, 0700));
  repo_.Write("keys/inside.pub", "ssh-ed25519 AAAA\n");
  // A link from outside to a key inside the repository counts as inside.
  const std::string link = outside.Join("link.pub");
  ASSERT_EQ(::symlink(repo_.Path("keys/inside.pub").c_str(), link.c_str()), 0);

  struct Case {
    model::CommitSigning signing;
    apperr::Code code;
    std::string op, msg;
  } cases[] = {
      {{.Format = "x509", .Key = "ABC"},
       GitSigningFormat,
       "git.signing",
       "unsupported signing format"},
      {{.Format = "", .Key = "ABC"}, GitSigningFormat, "git.signing", "unsupported signing format"},
      {{.Format = "openpgp", .Key = "  ", .Sign = true},
       GitSigningKeyInvalid,
       "git.signing",
       "signing key is required"},
      {{.Format = "openpgp", .Key = "-u"},
       GitSigningKeyInvalid,
       "git.signing.key",
       "invalid signing key"},
      {{.Format = "openpgp", .Key = "AB\nCD"},
       GitSigningKeyInvalid,
       "git.signing.key",
       "invalid signing key"},
      {{.Format = "openpgp", .Key = std::string(1025, 'A')},
       GitSigningKeyInvalid,
       "git.signing.key",
       "invalid signing key"},
      {{.Format = "ssh", .Key = "x -----BEGIN OPENSSH PRIVATE KEY----- y"},
       GitSigningKeyInvalid,
       "git.signing.key",
       "invalid signing key"},
      {{.Format = "ssh", .Key = outside.Join("missing.pub")},
       GitSigningKeyMissing,
       "git.signing.key",
       ""},
      {{.Format = "ssh", .Key = folder},
       GitSigningKeyInvalid,
       "git.signing.key",
       "signing key is not a file"},
      {{.Format = "ssh", .Key = "/dev/null"},
       GitSigningKeyInvalid,
       "git.signing.key",
       "signing key is not a file"},
      {{.Format = "ssh", .Key = repo_.Path("keys/inside.pub")},
       GitSigningKeyOutside,
       "git.signing.key",
       "signing key is inside the repository"},
      {{.Format = "ssh", .Key = link},
       GitSigningKeyOutside,
       "git.signing.key",
       "signing key is inside the repository"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(base::Quote(c.signing.Format) + " " + base::Quote(c.signing.Key));
    EXPECT_THAT(git_->SetSigningConfig(ctx_, id_, c.signing, false), HasCode(c.code, c.op, c.msg));
  }
  EXPECT_EQ(configCommands(), 0);
  EXPECT_EQ(local("gpg.format"), "");
}

TEST(ServiceIdentityTest, PathInsideComparesByText) {
  struct Case {
    std::string base, target;
    bool want;
  } cases[] = {
      {"/repo", "/repo", true},
      {"/repo", "/repo/key.pub", true},
      {"/repo/", "/repo/a/../b", true},
      {"/repo", "/repository/key", false},
      {"/repo", "/other/key", false},
      {"/repo", "/repo/../key", false},
      {"/repo/a", "/repo", false},
      {"/", "/anything", true},
      {"repo", "/repo/key", false},
      {"repo", "repo/..key", true},
      {".", "../x", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base + " -> " + c.target);
    EXPECT_EQ(pathInside(c.base, c.target), c.want);
  }
}

}  // namespace
}  // namespace larkspire::service
