// The Git tab of the settings window on its part alone: the identity and
// signing forms against real repositories and the real Git service, the
// executable test, and the labels. The rows whose values other features
// keep, and the loads racing the repositories feature's switches, are
// tested with the whole window (views/settings_app_test.cpp).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "base/file.h"
#include "base/path.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "testing/temp_repo.h"
#include "testing/test_helpers.h"
#include "views/settings/git_settings_fixture.h"

namespace larkspire::views {
namespace {

using testing::CountOf;

namespace L = locales;

// What git itself reads from one configuration file.
std::string gitConfig(const std::string& dir, std::string_view scope, std::string_view key) {
  auto r = testing::RunGit(dir, {"config", std::string(scope), "--get", std::string(key)});
  return std::string(base::TrimSpace(r.Stdout));
}

using GitSettingsTest = GitSettingsOn<SettingsAlone>;

TEST(GitSettingsLabels, PullModesAndSigningFormats) {
  EXPECT_EQ(pullModeLabel("ff-only"), L::SettingsPullFFOnly());
  EXPECT_EQ(pullModeLabel("rebase"), L::SettingsPullRebase());
  EXPECT_EQ(pullModeLabel("octopus"), L::SettingsPullMerge());
  EXPECT_EQ(pullModeLabel(""), L::SettingsPullMerge());
  for (std::string mode : {"merge", "rebase", "ff-only"}) {
    EXPECT_EQ(pullModeValue(pullModeLabel(mode)), mode);
  }
  EXPECT_EQ(signingFormatLabel("ssh"), L::SettingsGitSigningSSH());
  EXPECT_EQ(signingFormatLabel("SSH"), L::SettingsGitSigningOpenPGP());
  EXPECT_EQ(signingFormatLabel("x509"), L::SettingsGitSigningOpenPGP());
}

// ---- the executable test ------------------------------------------------------

// A typed path is tested as typed: one that is no git says so beside the
// field only, and leaves the field and the settings as they were; a blank
// one searches. What was tested, the file the kernel ran for the path, is put
// in and stored.
TEST_F(GitSettingsTest, TestingATypedPathTestsThatPath) {
  const auto found = svc_.git->DetectBinary(base::Context::Background(), "").value();
  ASSERT_FALSE(base::WriteFileAtomic(scratch_.Join("not-git"), "#!/bin/sh\nexit 0\n"));
  // lnk/../git runs real/git, a link to the git found; its text cleaned
  // names nothing.
  ASSERT_FALSE(base::MkdirAll(scratch_.Join("real/bin"), 0755));
  ASSERT_EQ(::symlink(found.Path.c_str(), scratch_.Join("real/git").c_str()), 0);
  ASSERT_EQ(::symlink(scratch_.Join("real/bin").c_str(), scratch_.Join("lnk").c_str()), 0);
  const std::string linked = base::EvalSymlinks(scratch_.Join("real")).value() + "/git";
  store_->Update([](config::Settings& s) {
    s.Git.Binary = "/opt/stored/git";
    return base::Err();
  });
  for (const std::string& typed :
       std::vector<std::string>{"/nonexistent/git", " " + scratch_.Join("not-git"), "/bin/true"}) {
    SCOPED_TRACE(typed);
    app_->gitBinary = typed;
    app_->testGitBinary();
    app_->testGitBinary();  // pressed again while it runs
    EXPECT_TRUE(app_->gitBinaryTesting);
    EXPECT_TRUE(app_->gitBinaryProbe.empty());
    host_.Drain();
    EXPECT_FALSE(app_->gitBinaryTesting);
    EXPECT_FALSE(app_->gitBinaryProbeOK);
    EXPECT_EQ(app_->gitBinaryProbe,
              L::SettingsGitBinaryNotFound(std::string(base::TrimSpace(typed))));
    EXPECT_EQ(app_->errorMsg(), "") << "the result shows beside the field only";
    EXPECT_EQ(app_->gitBinary, typed);
    EXPECT_EQ(store_->Snapshot().Git.Binary, "/opt/stored/git");
  }
  struct Case {
    std::string typed;
    std::string tested;
  } passing[] = {
      {"   ", found.Path}, {found.Path, found.Path}, {scratch_.Join("lnk/../git"), linked}};
  for (const Case& c : passing) {
    SCOPED_TRACE(c.typed);
    app_->gitBinary = c.typed;
    app_->testGitBinary();
    host_.Drain();
    EXPECT_TRUE(app_->gitBinaryProbeOK);
    EXPECT_EQ(app_->gitBinaryProbe, L::SettingsGitBinaryOK(c.tested, found.Version));
    EXPECT_EQ(app_->gitBinary, c.tested);
    EXPECT_EQ(store_->Snapshot().Git.Binary, c.tested);
  }
  EXPECT_EQ(CountOf(host_.tasks, "git.detect"), 6);
}

// ---- identity -------------------------------------------------------------------

TEST_F(GitSettingsTest, OpeningTheSettingsLoadsTheShownRepositorysIdentity) {
  open(repo_.Root());
  app_->Preferences();
  EXPECT_TRUE(app_->gitIdentityBusy);
  EXPECT_TRUE(app_->gitSigningBusy);
  host_.Drain();
  EXPECT_FALSE(app_->gitIdentityBusy);
  EXPECT_TRUE(app_->gitIdentityLoaded);
  EXPECT_EQ(app_->gitIdentityName, "Ada Repo");
  EXPECT_EQ(app_->gitIdentityEmail, "ada@repo.example");
  EXPECT_FALSE(app_->gitSigningBusy);
  EXPECT_TRUE(app_->gitSigningLoaded);
  EXPECT_EQ(app_->gitSigningFormat, "openpgp");
}

// Every repository shown fills the identity form, and the signing form while
// the settings window is open (opening the window loads both).
TEST_F(GitSettingsTest, AShownRepositoryFillsTheForms) {
  open(repo_.Root());
  for (bool settingsOpen : {false, true}) {
    SCOPED_TRACE(settingsOpen);
    app_->resetGitConfigForms();
    app_->settingsOpen = settingsOpen;
    app_->repoEvents.publishShown(app_->gitRepo->ID);
    host_.Drain();
    EXPECT_TRUE(app_->gitIdentityLoaded);
    EXPECT_EQ(app_->gitIdentityName, "Ada Repo");
    EXPECT_EQ(app_->gitSigningLoaded, settingsOpen);
  }
}

TEST_F(GitSettingsTest, IdentityIsSavedToTheRepositoryOrGlobally) {
  testing::TempDir home;
  testing::ScopedEnv homeEnv("HOME", home.Path().c_str());
  testing::ScopedEnv xdg("XDG_CONFIG_HOME", home.Join(".config").c_str());
  open(repo_.Root());
  app_->gitIdentityGlobal = false;
  app_->gitIdentityName = "  Cy Local \t";
  app_->gitIdentityEmail = " cy@local.example ";
  app_->saveGitIdentity();
  EXPECT_TRUE(app_->gitIdentitySaveBusy);
  host_.Drain();
  EXPECT_FALSE(app_->gitIdentitySaveBusy);
  EXPECT_EQ(app_->toastMsg(), L::SettingsIdentitySaved());
  EXPECT_EQ(gitConfig(repo_.Root(), "--local", "user.name"), "Cy Local");
  EXPECT_EQ(gitConfig(repo_.Root(), "--local", "user.email"), "cy@local.example");
  EXPECT_EQ(gitConfig(repo_.Root(), "--global", "user.name"), "");

  app_->gitIdentityGlobal = true;
  app_->gitIdentityName = "Di Global";
  app_->gitIdentityEmail = "di@global.example";
  app_->saveGitIdentity();
  host_.Drain();
  EXPECT_EQ(gitConfig(repo_.Root(), "--global", "user.name"), "Di Global");
  EXPECT_EQ(gitConfig(repo_.Root(), "--global", "user.email"), "di@global.example");
  EXPECT_EQ(gitConfig(repo_.Root(), "--local", "user.name"), "Cy Local") << "left alone";
  EXPECT_EQ(app_->gitIdentityName, "Di Global") << "the inputs keep what was typed";
}

// With no repository open the form shows the user's own identity, and Save
// writes it there whatever "Write globally" says.
TEST_F(GitSettingsTest, WithoutARepositoryTheFormIsTheUsersIdentity) {
  testing::TempDir home;
  testing::ScopedEnv homeEnv("HOME", home.Path().c_str());
  testing::ScopedEnv xdg("XDG_CONFIG_HOME", home.Join(".config").c_str());
  testing::RunGit(home.Path(), {"config", "--global", "user.name", "Eve User"});
  testing::RunGit(home.Path(), {"config", "--global", "user.email", "eve@user.example"});
  ASSERT_FALSE(app_->gitRepo);
  app_->Preferences();
  host_.Drain();
  EXPECT_TRUE(app_->gitIdentityUserOnly());
  EXPECT_EQ(app_->gitIdentityName, "Eve User");
  EXPECT_EQ(app_->gitIdentityEmail, "eve@user.example");
  EXPECT_FALSE(app_->gitIdentityLoaded) << "no repository's identity was loaded";

  app_->gitIdentityGlobal = false;
  app_->gitIdentityName = " Fay User ";
  app_->saveGitIdentity();
  host_.Drain();
  EXPECT_EQ(app_->toastMsg(), L::SettingsIdentitySaved());
  EXPECT_EQ(gitConfig(home.Path(), "--global", "user.name"), "Fay User");
  EXPECT_EQ(gitConfig(repo_.Root(), "--local", "user.name"), "Ada Repo") << "left alone";

  // A shown repository brings its own identity back.
  open(repo_.Root());
  EXPECT_FALSE(app_->gitIdentityUserOnly());
  EXPECT_EQ(app_->gitIdentityName, "Ada Repo");
}

TEST_F(GitSettingsTest, AnInvalidIdentityIsRefusedByTheServiceInTheBanner) {
  open(repo_.Root());
  app_->gitIdentityGlobal = false;
  app_->gitIdentityName = "--upload-pack=evil";
  app_->gitIdentityEmail = "x@example.com";
  app_->saveGitIdentity();
  host_.Drain();
  EXPECT_EQ(app_->errorCode(), "validation");
  EXPECT_EQ(gitConfig(repo_.Root(), "--local", "user.name"), "Ada Repo");
}

TEST_F(GitSettingsTest, SaveIdentityNeedsBothInputsAndNoLoad) {
  struct Case {
    const char* name;
    const char* email;
    bool loading;
    bool enabled;
  } cases[] = {
      {"Ada", "ada@example.com", false, true},
      {"  ", "ada@example.com", false, false},
      {"Ada", "\t\n", false, false},
      {"Ada", "ada@example.com", true, false},
  };
  for (const auto& c : cases) {
    app_->gitIdentityName = c.name;
    app_->gitIdentityEmail = c.email;
    app_->gitIdentityBusy = c.loading;
    EXPECT_EQ(app_->gitIdentitySaveEnabled(), c.enabled) << c.name << "|" << c.email;
  }
}

// ---- signing ----------------------------------------------------------------------

TEST_F(GitSettingsTest, SigningWithoutAKeyIsRefusedBeforeGit) {
  open(repo_.Root());
  app_->gitSigningEnabled = true;
  app_->gitSigningKeyPath = "   ";
  app_->saveGitSigning();
  EXPECT_EQ(app_->gitSigningError, L::SettingsGitSigningKeyRequired());
  EXPECT_EQ(CountOf(host_.tasks, "git.signing.save"), 0);
  EXPECT_TRUE(app_->errorMsg().empty()) << "the group shows it, not the banner";
  // Another format clears the line and stores nothing.
  const uint64_t rev = store_->Revision();
  app_->chooseGitSigningFormat(L::SettingsGitSigningSSH());
  EXPECT_TRUE(app_->gitSigningError.empty());
  EXPECT_EQ(app_->gitSigningFormat, "ssh");
  EXPECT_EQ(store_->Revision(), rev);
}

TEST_F(GitSettingsTest, SigningIsSavedToGitAndTheFormatToTheSettings) {
  open(repo_.Root());
  testing::TempDir keys;
  const std::string key = keys.Join("id_ed25519.pub");
  std::ofstream(key) << "ssh-ed25519 AAAA test\n";  // outside the repository
  app_->chooseGitSigningFormat(L::SettingsGitSigningSSH());
  app_->setGitSigningKeyPath(key);
  app_->gitSigningEnabled = true;
  app_->saveGitSigning();
  EXPECT_TRUE(app_->gitSigningSaveBusy);
  host_.Drain();
  EXPECT_FALSE(app_->gitSigningSaveBusy);
  EXPECT_TRUE(app_->gitSigningError.empty()) << app_->gitSigningError;
  EXPECT_EQ(gitConfig(repo_.Root(), "--local", "gpg.format"), "ssh");
  EXPECT_EQ(gitConfig(repo_.Root(), "--local", "user.signingkey"), key);
  EXPECT_EQ(gitConfig(repo_.Root(), "--local", "commit.gpgsign"), "true");
  EXPECT_EQ(store_->Snapshot().Git.SigningFormat, "ssh");
  EXPECT_EQ(app_->gitSigningKeyPath, key);
  EXPECT_EQ(app_->toastMsg(), L::SettingsGitSigningSaved());

  // A key inside the repository is refused, on the group's line only.
  repo_.Write("inside.pub", "");
  app_->setGitSigningKeyPath(repo_.Path("inside.pub"));
  app_->saveGitSigning();
  host_.Drain();
  EXPECT_EQ(app_->gitSigningError, L::ErrorsGitSigningKeyOutside());
  EXPECT_TRUE(app_->errorMsg().empty());
  EXPECT_EQ(gitConfig(repo_.Root(), "--local", "user.signingkey"), key);
}

TEST_F(GitSettingsTest, SigningSavedGloballyLeavesTheRepositoryAlone) {
  testing::TempDir home;
  testing::ScopedEnv homeEnv("HOME", home.Path().c_str());
  testing::ScopedEnv xdg("XDG_CONFIG_HOME", home.Join(".config").c_str());
  open(repo_.Root());
  app_->gitSigningGlobal = true;
  app_->gitSigningKeyPath = "3AA5C34371567BD2";
  app_->gitSigningEnabled = false;
  app_->saveGitSigning();
  host_.Drain();
  EXPECT_EQ(gitConfig(repo_.Root(), "--global", "user.signingkey"), "3AA5C34371567BD2");
  EXPECT_EQ(gitConfig(repo_.Root(), "--global", "gpg.format"), "openpgp");
  EXPECT_EQ(gitConfig(repo_.Root(), "--local", "user.signingkey"), "");
}

TEST_F(GitSettingsTest, AnUnknownStoredSigningFormatLoadsAsOpenPGP) {
  repo_.Git({"config", "gpg.format", "x509"});
  repo_.Git({"config", "user.signingkey", "ABCDEF"});
  repo_.Git({"config", "commit.gpgsign", "true"});
  open(repo_.Root());
  app_->gitSigningFormat = "ssh";
  app_->loadGitSigning();
  host_.Drain();
  EXPECT_EQ(app_->gitSigningFormat, "openpgp");
  EXPECT_EQ(app_->gitSigningKeyPath, "ABCDEF");
  EXPECT_TRUE(app_->gitSigningEnabled);
}

TEST_F(GitSettingsTest, TheRemoteRowShowsTheFirstRemoteWithoutCredentials) {
  EXPECT_EQ(app_->gitRemoteSummary(), "") << "no row without remotes";
  app_->gitRemotes = {{"origin", "https://user:secret@example.com/r.git", ""},
                      {"backup", "/srv/r.git", ""}};
  const std::string row = app_->gitRemoteSummary();
  EXPECT_TRUE(row.starts_with("origin · https://")) << row;
  EXPECT_EQ(row.find("secret"), std::string::npos) << row;
}

}  // namespace
}  // namespace larkspire::views
