// The Tags dialog over the real Git service: an annotated tag made at a
// start point, an option-like name refused with the form kept, a rename, a
// delete of several with one failure, release notes, a tag signed and
// verified with a throwaway SSH key, and a tag list that lands after another
// repository was shown. The push to a remote is the window's
// (views/tags_app_test.cpp).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "testing/temp_repo.h"
#include "views/session/part_fixture.h"
#include "views/tags/confirms.h"
#include "views/tags/tags_part.h"
#include "views/tags/tags_repo_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// Git ends printed output with a newline; a hash compared with a tag's Target or passed on as an
// argument must come without it.
std::string trimmed(const std::string& s) {
  return std::string(base::TrimSpace(s));
}

// The part runs with its real registration, so an accepted confirmation reaches the delete through
// the same table as in the window.
class TagsRepoTest : public TagsRepoFixture<GitPartTest<TagsPart, registerTags>> {};

TEST_F(TagsRepoTest, AnAnnotatedTagAtAStartPointKeepsAnnotatedAndClearsTheRest) {
  const std::string first = trimmed(repo_.CommitFile("a.txt", "a\n", "first"));
  // Moves HEAD past first, so the tag's Target can equal first only if the start point was used.
  repo_.CommitFile("a.txt", "b\n", "second");
  open(repo_.Root());
  openDialog(first);
  EXPECT_TRUE(app_->gitTags.empty());
  EXPECT_EQ(app_->gitTagTarget, first);

  app_->gitTagName = "  v1.0 ";
  app_->gitTagAnnotate = true;
  app_->gitTagMessage = "First release\n\nwith notes";
  app_->createTag();
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_TRUE(app_->gitTagAnnotate) << "Annotated stays ticked";
  EXPECT_FALSE(app_->gitTagSign);
  // Joined, the three strings are empty only if each one is.
  EXPECT_EQ(app_->gitTagName + app_->gitTagMessage + app_->gitTagTarget, "");
  ASSERT_EQ(names(), std::vector<std::string>{"v1.0"});
  const model::Tag& t = app_->gitTags[0];
  EXPECT_TRUE(t.Annotated);
  EXPECT_EQ(t.Target, first);
  // Message holds the subject line alone, without the notes below it.
  EXPECT_EQ(t.Message, "First release");

  // the next tag goes to HEAD
  app_->gitTagAnnotate = false;
  app_->gitTagName = "v1.1";
  app_->createTag();
  host_.Drain();
  ASSERT_NE(find("v1.1"), nullptr);
  // The first create emptied the start point, so this tag lands on the second commit and not on
  // first again.
  EXPECT_EQ(find("v1.1")->Target, trimmed(repo_.Head()));
  EXPECT_FALSE(find("v1.1")->Annotated);
}

TEST_F(TagsRepoTest, RefusedNamesShowTheirCodeAndTheFormsKeepWhatWasTyped) {
  repo_.CommitFile("a.txt", "a\n", "first");
  repo_.Git({"tag", "v1"});
  open(repo_.Root());
  openDialog();
  const struct {
    const char* name;
    const char* code;
  } creates[] = {{"   ", "validation"}, {"-f", "validation"}, {"--delete", "validation"}};
  // One name is blank; the others are options of git tag and must be refused before Git could read
  // them as such.
  for (const auto& c : creates) {
    // Cleared so that each case sees its own error and not the one left by the case before.
    app_->clearError();
    app_->gitTagName = c.name;
    app_->createTag();
    host_.Drain();
    EXPECT_EQ(app_->errorCode(), c.code) << c.name;
    EXPECT_FALSE(app_->errorMsg().empty()) << c.name;
    EXPECT_EQ(app_->gitTagName, c.name) << "the form keeps the name";
  }
  EXPECT_EQ(names(), std::vector<std::string>{"v1"});

  select("v1");
  app_->openTagRename();
  ASSERT_TRUE(app_->tagRenameOpen);
  EXPECT_EQ(app_->tagRenameFrom, "v1");
  // Three refusals: a name like an option, an empty one, and one with a space, which Git does not
  // allow in a ref name.
  for (const char* to : {"-x", "", "a b"}) {
    app_->clearError();
    app_->tagRenameTo = to;
    app_->saveTagRename();
    host_.Drain();
    EXPECT_EQ(app_->errorCode(), "validation") << to;
    EXPECT_TRUE(app_->tagRenameOpen) << "the dialog stays for correction";
    EXPECT_EQ(app_->tagRenameTo, to);
    EXPECT_FALSE(app_->tagRenameBusy);
  }
  app_->tagRenameTo = " v1.0.0 ";
  app_->saveTagRename();
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_FALSE(app_->tagRenameOpen);
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchTagRenamed("v1", "v1.0.0"));
  EXPECT_EQ(names(), std::vector<std::string>{"v1.0.0"});
}

TEST_F(TagsRepoTest, DeletingSeveralCountsTheDeletedAndShowsTheFirstFailure) {
  repo_.CommitFile("a.txt", "a\n", "first");
  for (const char* t : {"a1", "a2", "a3", "keep"}) repo_.Git({"tag", t});
  open(repo_.Root());
  openDialog();
  // keep is selected but not among the names to delete; the selection must still end up empty,
  // although keep stays listed.
  app_->gitTagSelection = {"a1", "a3", "keep"};
  // a2 goes behind the dialog's back: its delete is the one to fail
  app_->requestDeleteTags({"a1", "a2", "a3"});
  ASSERT_TRUE(app_->confirming<tags::ConfirmDeleteTags>());
  // The payload already holds all three names. When it runs, a1 and a3 go and a2 fails, hence the
  // count of 2 beside an error.
  repo_.Git({"tag", "-d", "a2"});
  app_->confirmAccept();
  host_.Drain();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchDeleteTagsDone("2"));
  EXPECT_FALSE(app_->errorMsg().empty()) << "the failure is on the banner";
  EXPECT_FALSE(app_->errorCode().empty());
  EXPECT_TRUE(app_->gitTagSelection.empty());
  EXPECT_EQ(names(), std::vector<std::string>{"keep"});

  // one tag through its own confirmation
  app_->requestDeleteTag(" keep ");
  // The name was passed with blanks around it; the payload holds it trimmed.
  ASSERT_TRUE(app_->confirming<tags::ConfirmDeleteTag>());
  ASSERT_EQ(app_->confirming<tags::ConfirmDeleteTag>()->tag, "keep");
  app_->confirmAccept();
  host_.Drain();
  EXPECT_TRUE(app_->gitTags.empty());
  // With no rows left the clamp gives -1, not 0.
  EXPECT_EQ(app_->gitTagSelected, -1);
}

TEST_F(TagsRepoTest, ReleaseNotesListTheCommitsSinceThePreviousTag) {
  repo_.CommitFile("a.txt", "1\n", "Start");
  repo_.Git({"tag", "v1"});
  repo_.CommitFile("a.txt", "2\n", "Add the parser");
  // The angle brackets must reach the clipboard as typed, neither escaped nor stripped.
  repo_.CommitFile("a.txt", "3\n", "Fix <b>bold</b> text");
  repo_.Git({"tag", "v2"});
  open(repo_.Root());
  openDialog();
  select("v2");
  app_->copyReleaseNotes();
  host_.Drain();
  ASSERT_EQ(host_.copied.size(), 1u);
  EXPECT_NE(host_.copied[0].find("- Fix <b>bold</b> text ("), std::string::npos);
  EXPECT_NE(host_.copied[0].find("- Add the parser ("), std::string::npos);
  // Start is the commit v1 points to, so it lies outside the range from v1 to v2.
  EXPECT_EQ(host_.copied[0].find("Start"), std::string::npos);
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchReleaseNotesCopied("v2"));

  // nothing selected: HEAD, a merge of commits the tag already holds, has
  // nothing to list
  const std::string merge = trimmed(repo_.Git(
      {"commit-tree", "HEAD^{tree}", "-p", "HEAD", "-p", "HEAD~1", "-m", "Merge the parser"}));
  // The merge reuses HEAD's tree and has HEAD and HEAD~1 as parents. Both are already reachable
  // from v2, so the merge itself is the one commit since that tag, and it is not listed.
  repo_.Git({"reset", "-q", "--hard", merge});
  app_->selectTagRow(-1);
  app_->copyReleaseNotes();
  host_.Drain();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchReleaseNotesEmpty());
  EXPECT_EQ(host_.copied.size(), 1u) << "the clipboard is left alone";
}

TEST_F(TagsRepoTest, ASignedTagVerifiesGoodAndAnUnsignedOneSaysSo) {
  // The shell's command -v fails when the program is not found; the test is then skipped, not
  // failed.
  if (std::system("command -v ssh-keygen >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "ssh-keygen is not installed";
  }
  const std::string key = scratch_.Join("signing");
  ASSERT_EQ(std::system(("ssh-keygen -q -t ed25519 -N '' -C tester -f '" + key + "'").c_str()), 0);
  std::string keyLine;
  {
    FILE* f = std::fopen((key + ".pub").c_str(), "r");
    ASSERT_NE(f, nullptr);
    char buf[512] = {};
    // Both arguments are evaluated before assign copies, so buf is filled by then, and the count
    // returned by fread limits the string to the bytes read.
    keyLine.assign(buf, std::fread(buf, 1, sizeof buf - 1, f));
    std::fclose(f);
  }
  const std::string email = "tester@example.com";
  const std::string allowed = scratch_.Join("allowed_signers");
  {
    FILE* f = std::fopen(allowed.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // A line of the allowed signers file names the principal first and then the public key, so the
    // key is appended as it was read.
    const std::string line = email + " " + keyLine;
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
  }
  // Signing takes the format and the key; verifying needs the signers file, which ties the key to
  // the tagger's address. Without it Git could not report the signature as good.
  repo_.Git({"config", "gpg.format", "ssh"});
  repo_.Git({"config", "user.signingkey", key + ".pub"});
  repo_.Git({"config", "gpg.ssh.allowedSignersFile", allowed});
  repo_.CommitFile("a.txt", "a\n", "first");
  repo_.Git({"tag", "-a", "-m", "plain", "plain"});
  repo_.Git({"tag", "light"});
  open(repo_.Root());
  openDialog();

  app_->gitTagName = "v1-signed";
  app_->gitTagSign = true;
  EXPECT_FALSE(app_->tagCanCreate()) << "a signed tag needs a message";
  app_->gitTagMessage = "Signed release";
  app_->createTag();
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  ASSERT_NE(find("v1-signed"), nullptr);
  // Annotated was never ticked: a signature is stored in a tag object, so signing alone makes one.
  EXPECT_TRUE(find("v1-signed")->Annotated);

  const struct {
    const char* tag;
    const char* status;
  } cases[] = {{"v1-signed", "G"}, {"plain", "N"}};
  for (const auto& c : cases) {
    select(c.tag);
    app_->verifySelectedTag();
    // The name and the busy flag are set by the call itself; the status arrives with the drain.
    EXPECT_TRUE(app_->tagVerifyBusy);
    EXPECT_EQ(app_->tagVerifyName, c.tag);
    host_.Drain();
    EXPECT_FALSE(app_->tagVerifyBusy);
    EXPECT_EQ(app_->tagVerify.Status, c.status) << c.tag << ": " << app_->tagVerify.Output;
  }

  // a lightweight tag has nothing to verify: the block stays on the last one
  select("light");
  EXPECT_FALSE(app_->selectedTag()->Annotated);
  // Selecting another tag leaves the verification alone, so the name is still that of the last
  // case.
  EXPECT_EQ(app_->tagVerifyName, "plain");
}

TEST_F(TagsRepoTest, ATagListForARepositoryNoLongerShownIsDropped) {
  repo_.CommitFile("a.txt", "a\n", "first");
  repo_.Git({"tag", "only-in-first"});
  testing::TempRepo other;
  other.CommitFile("b.txt", "b\n", "other");
  open(repo_.Root());
  openDialog();
  ASSERT_EQ(names(), std::vector<std::string>{"only-in-first"});

  // the load starts for the first repository; the window shows the other
  // one before it lands
  app_->reloadTags();
  // A copy that differs in its ID alone is enough to make the pending result one for another
  // repository.
  model::Repo shown = *app_->gitRepo;
  shown.ID = "another-repository";
  app_->gitRepo = shown;
  // Emptied by hand, so a tag found after the drain could come only from the stale load.
  app_->gitTags.clear();
  host_.Drain();
  EXPECT_TRUE(app_->gitTags.empty());

  // and through a real switch
  open(repo_.Root());
  app_->openTags();
  // There is no drain after openTags, so its load is still pending when the repository changes.
  open(other.Root());
  EXPECT_TRUE(app_->gitTags.empty()) << "the first repository's tags never show";
  EXPECT_FALSE(app_->tagsOpen);
}

}  // namespace
}  // namespace larkspire::views
