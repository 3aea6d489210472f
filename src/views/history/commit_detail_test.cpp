// The commit detail pane's state over real repositories: the rows of merge,
// root, rename and binary commits, the signature verdicts (with a real SSH
// signature, trusted and not), which late loads are dropped, the banner a
// load leaves, and the menus while an operation is in progress.

#include "views/history/commit_detail.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/history/commit_detail_fixture.h"
#include "views/history/commit_signature.h"
#include "views/history/history_part.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// Git ends printed hashes with a line break, which would make them differ from the bare hash the
// pane holds, so hashes are stripped here before they are loaded or compared.
std::string trimmed(const std::string& s) {
  return std::string(base::TrimSpace(s));
}

class CommitDetailTest : public CommitDetailTestOn<GitPartTest<HistoryPart, registerHistory>> {};

// Kinds and file rows of the flattened patch, as "kind:text" strings.
std::vector<std::string> rowShape(const model::CommitDetail& detail,
                                  const std::vector<commitDetailRow>& rows) {
  std::vector<std::string> out;
  for (const commitDetailRow& r : rows) {
    // Kind 1 is a file row, 2 a hunk header, and the remaining rows are diff lines. The new a.txt
    // of the root commit reads "file:a.txt +2 -0".
    if (r.Kind == 1) {
      out.push_back("file:" + commitRowPath(detail, r) + " +" + std::to_string(r.Additions) + " -" +
                    std::to_string(r.Deletions) + (commitRowDiff(detail, r).Binary ? " bin" : ""));
    } else if (r.Kind == 2) {
      // The expected shapes below contain "hunk" but no "?", so a header that does not start like
      // a unified diff hunk fails the comparison without its line numbers having to be spelled
      // out.
      out.push_back(commitRowHunk(detail, r).Header.starts_with("@@ ") ? "hunk" : "?");
    } else {
      const model::DiffLineView l = commitRowLine(detail, r);
      // The line's kind is itself the diff marker character, so the added line "one" becomes
      // "+one" and a context line starts with a blank.
      out.push_back(std::string(1, static_cast<char>(l.Kind)) + std::string(l.Text));
    }
  }
  return out;
}

TEST_F(CommitDetailTest, RowsOfRootRenameBinaryAndMergeCommits) {
  repo_.Git({"mv", "a.txt", "b.txt"});
  // Keeping "one" leaves four of the eight bytes in common, just at Git's default rename threshold
  // of 50%. Changing that line too would turn the rename into a delete and an add, and the single
  // file row "b.txt +1 -1" would be lost.
  repo_.Write("b.txt", "one\nTWO\n");
  repo_.Git({"add", "-A"});
  repo_.Commit("Rename a");
  // The length is given because the data starts with a NUL: built from the bare literal, the
  // string would be empty. The NUL is also what makes Git treat the file as binary.
  repo_.Write("blob.bin", std::string("\0\1\2\3", 4));
  repo_.Git({"add", "blob.bin"});
  repo_.Commit("Add a binary");
  repo_.Git({"checkout", "-q", "-b", "side", root_});
  repo_.CommitFile("c.txt", "c\n", "Add c");
  repo_.Git({"checkout", "-q", "-"});
  // Both branches have moved on from the root commit, so this is a true merge. Its first parent is
  // the binary commit and its second the tip of side.
  repo_.Git({"merge", "-q", "--no-ff", "-m", "Merge side", "side"});
  const std::string merge = trimmed(repo_.Head());
  openRepo();

  struct Case {
    std::string hash;
    size_t parents;
    std::vector<std::string> shape;
  };
  // HEAD~n follows first parents from the merge: HEAD~1 is the binary commit and HEAD~2 the
  // rename, while the commit on side is never reached this way.
  const std::vector<Case> cases = {
      {root_, 0, {"file:a.txt +2 -0", "hunk", "+one", "+two"}},
      {repo_.Git({"rev-parse", "HEAD~1"}), 1, {"file:blob.bin +0 -0 bin"}},
      {repo_.Git({"rev-parse", "HEAD~2"}), 1, {"file:b.txt +1 -1", "hunk", " one", "-two", "+TWO"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hash);
    show(trimmed(c.hash));
    EXPECT_EQ(app_->gitCommitDetail.Parents.size(), c.parents);
    EXPECT_EQ(rowShape(app_->gitCommitDetail, app_->gitCommitRows), c.shape);
  }

  // The changed pair of a rename carries its word spans, worked out for its
  // hunk when a line of it is first asked for; a row past the rows reads empty.
  show(trimmed(repo_.Git({"rev-parse", "HEAD~2"})));
  // The five rows are file, hunk, " one", "-two" and "+TWO". This has to be an ASSERT, because
  // indexes 2 to 4 are read next.
  ASSERT_EQ(app_->gitCommitRows.size(), 5u);
  commitWordSpans words;
  // A context line has no spans of its own, yet asking for it already works out its hunk, which
  // the count of 1 below shows.
  EXPECT_TRUE(words.of(app_->gitCommitDetail, app_->gitCommitRows[2]).empty()) << "context";
  EXPECT_EQ(words.hunks(), 1u);
  EXPECT_FALSE(words.of(app_->gitCommitDetail, app_->gitCommitRows[3]).empty());
  EXPECT_FALSE(words.of(app_->gitCommitDetail, app_->gitCommitRows[4]).empty());
  EXPECT_EQ(words.hunks(), 1u) << "one hunk, worked out once";
  const commitDetailRow past{.File = 7, .Hunk = 3, .Line = 9};
  EXPECT_TRUE(words.of(app_->gitCommitDetail, past).empty());
  EXPECT_TRUE(commitRowLine(app_->gitCommitDetail, past).Text.empty());

  // A merge has two parents; loading one of them moves the pane to it.
  show(merge);
  ASSERT_EQ(app_->gitCommitDetail.Parents.size(), 2u);
  // Copied, not referenced: the next show() replaces gitCommitDetail, and the expected hash has to
  // outlive that.
  const std::string parent = app_->gitCommitDetail.Parents[1];
  show(parent);
  EXPECT_EQ(app_->gitCommitDetail.Hash, parent);
}

TEST(CommitFullMessage, JoinsTrimmedParts) {
  struct Case {
    std::string subject, body, want;
  };
  // A blank line separates the parts when both have text after trimming. With one part empty there
  // is no separator, so a subject alone ends without line breaks.
  for (const Case& c : std::vector<Case>{{" Fix it ", "", "Fix it"},
                                         {"", "  body\n", "body"},
                                         {"Fix", "\nWhy.\n", "Fix\n\nWhy."},
                                         {" ", " ", ""}}) {
    EXPECT_EQ(commitFullMessage(c.subject, c.body), c.want) << c.subject << "|" << c.body;
  }
}

TEST(CommitSignatureVerdict, LabelColoursAndHint) {
  struct Case {
    std::string status, format;
    std::optional<std::string> label;
    signatureColors colors;
    std::string hint;
  };
  using R = signatureRole;
  // The codes are those of Git's %G? placeholder. The status is trimmed first, so " N\n" counts as
  // N, but it must then match exactly: "GG" and "Q" get no label and the muted colours. An empty
  // status is likewise not the same as N. The format decides the hint of U and is case-sensitive:
  // "ssh" gets the SSH hint, "SSH" the general one.
  const std::vector<Case> cases = {
      {"G", "ssh", L::WorkbenchSignatureGood(), {R::Success, R::AccentSoft}, ""},
      {"U",
       "ssh",
       L::WorkbenchSignatureUntrusted(),
       {R::Warning, R::WarnWash},
       L::WorkbenchSignatureSSHTrustHint()},
      {"U",
       "openpgp",
       L::WorkbenchSignatureUntrusted(),
       {R::Warning, R::WarnWash},
       L::WorkbenchSignatureTrustHint()},
      {"U",
       "SSH",
       L::WorkbenchSignatureUntrusted(),
       {R::Warning, R::WarnWash},
       L::WorkbenchSignatureTrustHint()},
      {"X",
       "",
       L::WorkbenchSignatureExpired(),
       {R::Warning, R::WarnWash},
       L::WorkbenchSignatureExpiredHint()},
      {"Y",
       "",
       L::WorkbenchSignatureExpired(),
       {R::Warning, R::WarnWash},
       L::WorkbenchSignatureExpiredHint()},
      {"B",
       "",
       L::WorkbenchSignatureBad(),
       {R::Danger, R::DangerWash},
       L::WorkbenchSignatureBadHint()},
      {"E",
       "",
       L::WorkbenchSignatureError(),
       {R::Danger, R::DangerWash},
       L::WorkbenchSignatureMissingKeyHint()},
      {"R",
       "",
       L::WorkbenchSignatureRevoked(),
       {R::Danger, R::DangerWash},
       L::WorkbenchSignatureRevokedHint()},
      {" N\n", "", L::WorkbenchSignatureUnsigned(), {R::TextMuted, R::SurfaceWarm}, ""},
      {"", "", std::nullopt, {R::TextMuted, R::SurfaceWarm}, ""},
      {"GG", "", std::nullopt, {R::TextMuted, R::SurfaceWarm}, ""},
      {"Q", "", std::nullopt, {R::TextMuted, R::SurfaceWarm}, ""},
  };
  for (const Case& c : cases) {
    // The brackets make blanks and empty statuses visible when a case fails.
    SCOPED_TRACE("[" + c.status + "] " + c.format);
    model::CommitSignature sig;
    sig.Status = c.status;
    sig.Format = c.format;
    EXPECT_EQ(commitSignatureLabel(sig), c.label);
    EXPECT_EQ(commitSignatureColors(c.status), c.colors);
    EXPECT_EQ(commitSignatureHint(sig), c.hint);
  }
}

TEST(CommitSignatureCopy, NonEmptyPartsJoinedByALineBreak) {
  struct Case {
    std::string signer, fingerprint, want;
  };
  for (const Case& c : std::vector<Case>{{"Ann", "", "Ann"},
                                         {"", "SHA256:x", "SHA256:x"},
                                         {"Ann", "SHA256:x", "Ann\nSHA256:x"},
                                         {"", "", ""}}) {
    model::CommitSignature sig;
    sig.Signer = c.signer;
    sig.Fingerprint = c.fingerprint;
    EXPECT_EQ(commitSignatureCopyText(sig), c.want);
  }
}

// A commit without rows says why: it changes no files, or, with white space
// ignored, it has no line changes left to show.
TEST_F(CommitDetailTest, ACommitWithoutRowsSaysWhy) {
  // Git refuses a commit without changes unless --allow-empty is given.
  repo_.Git({"commit", "-q", "--allow-empty", "-m", "Nothing"});
  const std::string nothing = trimmed(repo_.Head());
  repo_.Write("a.txt", "one \ntwo\n");
  repo_.Git({"add", "a.txt"});
  repo_.Commit("Trailing blank");
  const std::string blank = trimmed(repo_.Head());
  openRepo();

  show(nothing);
  EXPECT_TRUE(app_->gitCommitRows.empty());
  EXPECT_EQ(commitNoChangesText(app_->gitCommitIgnoreWS), L::WorkbenchCommitNoFiles());

  show(blank);
  EXPECT_FALSE(app_->gitCommitRows.empty());
  // The rows come from the load, so the option is set first and the same commit loaded again.
  // Showing a hash that is already in the pane must therefore not be skipped.
  app_->gitCommitIgnoreWS = true;
  show(blank);
  EXPECT_TRUE(app_->gitCommitRows.empty());
  EXPECT_EQ(commitNoChangesText(app_->gitCommitIgnoreWS), L::WorkbenchCommitNoLineChanges());
}

TEST_F(CommitDetailTest, SshSignatureTrustedAndNot) {
  if (std::system("command -v ssh-keygen >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "ssh-keygen is not installed: the SSH signature cases need it";
  }
  const std::string key = scratch_.Join("signing");
  // The empty passphrase lets Git sign below without a prompt that would hang the test.
  ASSERT_EQ(std::system(("ssh-keygen -q -t ed25519 -N '' -C tester -f '" + key + "'").c_str()), 0);
  repo_.Git({"config", "gpg.format", "ssh"});
  repo_.Git({"config", "user.signingkey", key + ".pub"});
  repo_.Write("s.txt", "signed\n");
  repo_.Git({"add", "s.txt"});
  repo_.Git({"commit", "-q", "-S", "-m", "Signed"});
  const std::string signedHash = trimmed(repo_.Head());
  const std::string allowed = scratch_.Join("allowed_signers");

  struct Case {
    std::string allowedContent;
    std::string label;
    std::string hint;
  };
  // The public key line as ssh-keygen wrote it. An ed25519 key is far shorter than the 511 bytes
  // read here, and the zeroed buffer's last byte is never filled.
  const std::string keyLine = [&] {
    FILE* f = std::fopen((key + ".pub").c_str(), "r");
    char buf[512] = {};
    const size_t n = f ? std::fread(buf, 1, sizeof buf - 1, f) : 0;
    if (f) std::fclose(f);
    return std::string(buf, n);
  }();
  // An allowed-signers line is a principal followed by the public key. With an empty file the
  // signature still verifies, but no principal vouches for the key, hence untrusted and not bad.
  const std::vector<Case> cases = {
      {"tester@example.com " + keyLine, L::WorkbenchSignatureGood(), ""},
      {"", L::WorkbenchSignatureUntrusted(), L::WorkbenchSignatureSSHTrustHint()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Mode "w" empties the file, so the trusted key of the first case is gone in the second. The
    // close below flushes the text before Git reads it.
    FILE* f = std::fopen(allowed.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fwrite(c.allowedContent.data(), 1, c.allowedContent.size(), f);
    std::fclose(f);
    // Set in the untrusted case too: Git wants this option configured before it verifies an SSH
    // signature, so leaving it out would test something else.
    repo_.Git({"config", "gpg.ssh.allowedSignersFile", allowed});
    openRepo();
    show(signedHash);
    EXPECT_EQ(app_->gitCommitSignatureHash, signedHash);
    EXPECT_FALSE(app_->gitCommitSignatureBusy);
    EXPECT_EQ(app_->gitCommitSignatureErr, "");
    EXPECT_EQ(app_->gitCommitSignature.Format, "ssh");
    EXPECT_EQ(commitSignatureLabel(app_->gitCommitSignature), c.label);
    EXPECT_EQ(commitSignatureHint(app_->gitCommitSignature), c.hint);
    EXPECT_FALSE(app_->gitCommitSignature.Fingerprint.empty());
  }

  // An unsigned commit is the verdict "N", not an error.
  show(root_);
  EXPECT_EQ(trimmed(app_->gitCommitSignature.Status), "N");
  EXPECT_EQ(commitSignatureLabel(app_->gitCommitSignature), L::WorkbenchSignatureUnsigned());
}

TEST_F(CommitDetailTest, LateLoadsAreDroppedByHash) {
  const std::string second = repo_.CommitFile("b.txt", "b\n", "Add b");
  openRepo();

  // Two detail loads: only the newer lands, and the older's signature never starts.
  app_->loadCommitDetail(root_);
  // Asked before any drain, so both loads are pending together and the first has been overtaken
  // when its result arrives.
  app_->loadCommitDetail(second);
  drain();
  EXPECT_EQ(app_->gitCommitDetail.Hash, second);
  EXPECT_EQ(app_->gitCommitSignatureHash, second);

  // A signature check of an older hash lands nowhere.
  app_->loadCommitSignature(root_);
  // Stands in for the pane moving to another commit during the check. The signature is emptied as
  // well, because root_ is unsigned: if its verdict landed, the status would read "N" instead of
  // staying empty.
  app_->gitCommitSignatureHash = second;
  app_->gitCommitSignature = {};
  drain();
  EXPECT_EQ(app_->gitCommitSignature.Status, "");

  // Branches of A, then of B before A's arrive: only B's list.
  repo_.Git({"branch", "only-root", root_});
  app_->openContainingBranches(root_);
  app_->openContainingBranches(second);
  drain();
  EXPECT_EQ(app_->containingHash, second);
  EXPECT_FALSE(app_->containingBusy);
  // The count tells the lists apart: root_ is in two branches, the current one and only-root,
  // while second is in the current one alone.
  EXPECT_EQ(app_->containingBranches.size(), 1u);

  // Closing before the list arrives drops it.
  app_->openContainingBranches(root_);
  app_->closeContainingBranches();
  drain();
  EXPECT_FALSE(app_->containingOpen);

  // Two files of one commit in quick succession: the last asked is shown.
  app_->openCommitFile(second, "a.txt");
  app_->openCommitFile(second, "b.txt");
  drain();
  EXPECT_TRUE(app_->commitFileOpen);
  EXPECT_EQ(app_->commitFilePreview.Path, "b.txt");
  EXPECT_EQ(app_->commitFilePreview.Content, "b\n");
  app_->closeCommitFile();
  app_->openCommitFile(second, "a.txt");
  // Closed while the load is pending: the late content must neither reopen the dialog nor fill the
  // preview, which stays empty instead of holding the text of a.txt.
  app_->closeCommitFile();
  drain();
  EXPECT_FALSE(app_->commitFileOpen);
  EXPECT_EQ(app_->commitFilePreview.Content, "");
}

TEST_F(CommitDetailTest, ContainingNoBranchAndEmptyFile) {
  repo_.Write("empty.txt", "");
  repo_.Git({"add", "empty.txt"});
  const std::string tree = trimmed(repo_.Git({"write-tree"}));
  // commit-tree writes the commit without moving a branch, so it can be read by its hash although
  // no branch contains it.
  const std::string loose = trimmed(repo_.Git({"commit-tree", tree, "-p", root_, "-m", "loose"}));
  openRepo();

  app_->openContainingBranches(loose);
  drain();
  EXPECT_TRUE(app_->containingOpen);
  // An empty list is a valid answer, so the dialog stays open with no error.
  EXPECT_TRUE(app_->containingBranches.empty());

  app_->openCommitFile(loose, "empty.txt");
  drain();
  EXPECT_TRUE(app_->commitFileOpen);
  // The path proves that the load landed, as empty content alone would look the same as nothing
  // loaded.
  EXPECT_EQ(app_->commitFilePreview.Path, "empty.txt");
  EXPECT_EQ(app_->commitFilePreview.Content, "");
  EXPECT_FALSE(app_->commitFilePreview.Binary);

  // A path the commit lacks closes the dialog and reports in the banner.
  app_->ShowError("");
  app_->openCommitFile(loose, "missing.txt");
  drain();
  EXPECT_FALSE(app_->commitFileOpen);
  EXPECT_NE(app_->errorMsg(), "");
}

TEST_F(CommitDetailTest, SuccessfulLoadClearsOnlyAPlainBanner) {
  openRepo();
  struct Case {
    bool pushRejected;
    bool kept;
  };
  // A banner about a rejected push outlives a successful load, with its message and code; a plain
  // one loses both.
  for (const Case& c : std::vector<Case>{{false, false}, {true, true}}) {
    SCOPED_TRACE(c.pushRejected);
    app_->showErrorBanner(
        {.Msg = "Something failed", .Code = "io", .PushRejected = c.pushRejected});
    show(root_);
    EXPECT_EQ(app_->errorMsg().empty(), !c.kept);
    EXPECT_EQ(app_->errorCode().empty(), !c.kept);
  }

  // A failed load reports and keeps the shown commit.
  app_->clearError();
  // Well formed as a hash but naming no commit here, so the load itself fails. The pane keeps
  // root_ from the loop above.
  show("0123456789abcdef0123456789abcdef01234567");
  EXPECT_NE(app_->errorMsg(), "");
  EXPECT_EQ(app_->gitCommitDetail.Hash, root_);
}

TEST_F(CommitDetailTest, RepositorySwitchEmptiesThePaneAndDialogs) {
  openRepo();
  show(root_);
  // Set after the load, so the rows remembered for root_ are those read with white space counted.
  app_->gitCommitIgnoreWS = true;
  app_->openContainingBranches(root_);
  drain();
  testing::TempRepo other;
  other.Git({"config", "user.name", "Tester"});
  other.Git({"config", "user.email", "tester@example.com"});
  other.CommitFile("x.txt", "x\n", "Add x");
  app_->openCommitFile(root_, "a.txt");  // lands after the switch: dropped
  open(other.Root());
  drain();
  EXPECT_FALSE(app_->containingOpen);
  EXPECT_FALSE(app_->commitFileOpen);
  EXPECT_TRUE(app_->containingBranches.empty());
  // Unlike the blame dialog's white space option, which survives a switch, this one is reset.
  EXPECT_FALSE(app_->gitCommitIgnoreWS);
  EXPECT_NE(app_->gitCommitDetail.Hash, root_);

  // Back to the first repository: its commit and rows are remembered.
  open(repo_.Root());
  drain();
  EXPECT_EQ(app_->gitCommitDetail.Hash, root_);
  // The rows must come back together with the detail, since they refer to its files, hunks and
  // lines by index.
  EXPECT_EQ(rowShape(app_->gitCommitDetail, app_->gitCommitRows),
            (std::vector<std::string>{"file:a.txt +2 -0", "hunk", "+one", "+two"}));
}

}  // namespace
}  // namespace larkspire::views
