/*
 * Checks how a commit's signature is read, first on fixed texts and then through the service on
 * real commits. The pure functions are fed status letters and output directly, which covers
 * reports that are hard to provoke with real keys. The remaining tests use a repository with one
 * unsigned and one signed commit, whose signing program is a script that prints whatever the test
 * wrote to two files. Such a test therefore sets the output first and asks for the signature
 * afterwards. The service's command log shows how far a call got.
 */
#include "service/admin/signature.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/file.h"
#include "base/strings.h"
#include "service/core/repo_state.h"
#include "service/service_fixture.h"
#include "testing/fake_exec.h"
#include "testing/matchers.h"

namespace larkspire::service {
namespace {

using testing::HasCode;
using testing::IsOk;
using namespace apperr::codes;

TEST(ServiceSignatureTest, ParseCorrectsAndCompletesFromTheOutput) {
  // Holds both a GOODSIG and a VALIDSIG line, so the signer and the fingerprint can each be filled
  // from the output when Git's fields are empty.
  const std::string gpgGood =
      "[GNUPG:] NEWSIG\n[GNUPG:] GOODSIG 1234ABCD Alice <a@example.com>\n"
      "[GNUPG:] VALIDSIG 0123456789ABCDEF 2024-01-01\ngpg: Good signature from \"Alice\"";
  const std::string sshGood =
      "Good \"git\" signature for a@example.com with ED25519 key SHA256:abc+/=";
  // The values in want follow the order present, valid, status, signer, fingerprint, format, raw.
  // Pairs of cases share their output and differ in Git's letter: "signature expired" keeps X but
  // turns G into Y, and the good GnuPG report lifts E to G but leaves U alone.
  struct Case {
    std::string name, status, signer, key, fingerprint, raw;
    model::CommitSignature want;
  } cases[] = {
      {"revoked beats git's good",
       "G",
       "Alice",
       "",
       "FPR",
       "This key has been REVOKED",
       {true, false, "R", "Alice", "FPR", "", "This key has been REVOKED"}},
      {"revoked status line",
       "G",
       "",
       "",
       "",
       "[GNUPG:] REVKEYSIG 1 Bob",
       {true, false, "R", "", "", "openpgp", "[GNUPG:] REVKEYSIG 1 Bob"}},
      {"expired key",
       "G",
       "s",
       "",
       "f",
       "[GNUPG:] EXPKEYSIG 1 s",
       {true, false, "Y", "s", "f", "openpgp", "[GNUPG:] EXPKEYSIG 1 s"}},
      {"expired signature",
       "G",
       "s",
       "",
       "f",
       "[GNUPG:] EXPSIG 1 s",
       {true, false, "X", "s", "f", "openpgp", "[GNUPG:] EXPSIG 1 s"}},
      {"expired keeps X",
       "x",
       "s",
       "",
       "f",
       "signature expired",
       {true, false, "X", "s", "f", "", "signature expired"}},
      {"expired otherwise Y",
       "G",
       "s",
       "",
       "f",
       "signature expired",
       {true, false, "Y", "s", "f", "", "signature expired"}},
      {"bad",
       "U",
       "s",
       "",
       "f",
       "Could not verify signature.",
       {true, false, "B", "s", "f", "", "Could not verify signature."}},
      {"good from unverifiable",
       "E",
       "",
       "",
       "",
       gpgGood,
       {true, true, "G", "Alice <a@example.com>", "0123456789ABCDEF", "openpgp", gpgGood}},
      {"good keeps U",
       "U",
       "s",
       "",
       "f",
       gpgGood,
       {true, false, "U", "s", "f", "openpgp", gpgGood}},
      {"ssh good",
       "N",
       "",
       "",
       "",
       sshGood,
       {true, true, "G", "a@example.com", "SHA256:abc+/=", "ssh", sshGood}},
      {"none with output",
       "N",
       "",
       "",
       "",
       "error: gpg.ssh.allowedSignersFile needs",
       {true, false, "U", "", "", "ssh", "error: gpg.ssh.allowedSignersFile needs"}},
      {"none", "N", "", "", "", "  ", {false, false, "N", "", "", "", "  "}},
      {"ssh key as fingerprint",
       "G",
       " s ",
       "SHA256:key",
       "",
       "",
       {true, true, "G", "s", "SHA256:key", "ssh", ""}},
      {"bad signer",
       "B",
       "",
       "",
       "",
       "[GNUPG:] BADSIG 1 Mallory",
       {true, false, "B", "Mallory", "", "openpgp", "[GNUPG:] BADSIG 1 Mallory"}},
      {"unknown letter", "Q", "", "", "", "", {true, false, "E", "", "", "", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = ParseCommitSignature(c.status, c.signer, c.key, c.fingerprint, c.raw);
    // Compared field by field, so a failure names the field that differs and not just the whole
    // record.
    EXPECT_EQ(got.Status, c.want.Status);
    EXPECT_EQ(got.Signer, c.want.Signer);
    EXPECT_EQ(got.Fingerprint, c.want.Fingerprint);
    EXPECT_EQ(got.Format, c.want.Format);
    EXPECT_EQ(got.Present, c.want.Present);
    EXPECT_EQ(got.Valid, c.want.Valid);
    EXPECT_EQ(got.Raw, c.want.Raw);
  }
}

TEST(ServiceSignatureTest, SmallReaders) {
  // The first two inputs show trimming and the change to uppercase. The last three are not exactly
  // one known letter and fall back to E.
  for (auto [in, want] : std::initializer_list<std::pair<std::string, std::string>>{
           {" g ", "G"}, {"y", "Y"}, {"N", "N"}, {"", "E"}, {"GG", "E"}, {"Z", "E"}}) {
    EXPECT_EQ(normalizeSignatureStatus(in), want) << base::Quote(in);
  }
  // A signature spans several header lines; the first one decides, and the indented continuation
  // does not matter.
  EXPECT_TRUE(commitObjectSigned("tree t\nparent p\ngpgsig -----BEGIN\n stuff\n\nmsg"));
  EXPECT_TRUE(commitObjectSigned("tree t\ngpgsig-sha256 x\n\nmsg"));
  // The name only begins like the signature header, and the missing space after "gpgsig" has to
  // rule it out.
  EXPECT_FALSE(commitObjectSigned("tree t\ngpgsigx y\n\nmsg"));
  // A message line is no header.
  EXPECT_FALSE(commitObjectSigned("tree t\nauthor a\n\ngpgsig forged\n"));
  // The capital "I" differs from the phrase searched for, so this also shows that case is ignored.
  EXPECT_TRUE(signatureUnsupported("fatal: Invalid value for 'gpg.format': 'x'"));
  EXPECT_TRUE(signatureUnsupported("error: unknown option `raw'"));
  EXPECT_TRUE(signatureUnsupported("git: 'verify-commit' is not a git command."));
  // An ordinary report must not be taken for a missing feature, or valid signatures would turn
  // into errors.
  EXPECT_FALSE(signatureUnsupported("gpg: Good signature"));
}

// A repository whose signing program is a script: it signs anything and, to
// verify, prints the status lines and the report the test put beside it.
class SignatureTest : public ServiceRepoFixture {
 protected:
  // Prepares the script, the configuration and both commits, then opens the repository, so every
  // test starts from the same two hashes.
  SignatureTest() {
    // The script drains its input so that Git can finish writing to it. When verifying, it prints
    // the status file on standard output and the report on standard error. When signing, it prints
    // the SIG_CREATED line, without which Git rejects the signature, and a small armored block.
    const std::string program =
        testing::FakeExecutable(bin_.Path(), "gpg",
                                "cat >/dev/null\n"
                                "case \"$*\" in\n"
                                "*--verify*) cat '" +
                                    bin_.Join("status") + "'; cat '" + bin_.Join("report") +
                                    "' >&2;;\n"
                                    "*) printf '[GNUPG:] SIG_CREATED D 1 8 00 0 0\\n' >&2\n"
                                    "   printf -- '-----BEGIN PGP "
                                    "SIGNATURE-----\\n\\nc2ln\\n-----END PGP SIGNATURE-----\\n';;\n"
                                    "esac\n");
    repo_.Git({"config", "gpg.program", program});
    // Would put the verification report in front of the fields the log reads.
    repo_.Git({"config", "log.showSignature", "true"});
    // The body has a line starting with "gpgsig ", so a search of the whole object would wrongly
    // call this commit signed.
    repo_.CommitFile("a", "1\n", "unsigned\n\ngpgsig looks like a header");
    unsignedHash_ = repo_.Head();
    // --allow-empty is needed because no file changed since the first commit; -S signs through the
    // script.
    repo_.Git({"commit", "--allow-empty", "-S", "-m", "signed"});
    signedHash_ = repo_.Head();
    open();
  }

  // Must run before a signature is verified, since the script reads both files at that moment. It
  // returns void because the ASSERT macros need that.
  void verifyOutput(const std::string& status, const std::string& report) {
    ASSERT_FALSE(base::WriteFileAtomic(bin_.Join("status"), status, 0644));
    ASSERT_FALSE(base::WriteFileAtomic(bin_.Join("report"), report, 0644));
  }

  // Keeps only the first argument of each logged command, the Git subcommand, so tests can compare
  // the sequence without hashes and options.
  std::vector<std::string> commands() const {
    std::vector<std::string> out;
    for (const auto& r : (*svc_.repos().state(id_))->recentOutput(0)) out.push_back(r.Args[0]);
    return out;
  }

  // Holds the script and the two files with its answers.
  testing::TempDir bin_;
  std::string unsignedHash_, signedHash_;
};

TEST_F(SignatureTest, AnUnsignedCommitAnswersNoneWithoutVerifying) {
  // The blanks around the hash are trimmed before the check for inner blanks, so this revision is
  // accepted.
  auto sig = git_->CommitSignature(ctx_, id_, " " + unsignedHash_ + " ");
  ASSERT_THAT(sig, IsOk());
  // Everything but the status keeps its default, so the comparison below also fails if a signer, a
  // format or raw text is filled in.
  model::CommitSignature none;
  none.Status = "N";
  EXPECT_EQ(*sig, none);
  // Resolving the commit and reading its object are enough; a log or verify command here would
  // mean the header check was passed by.
  EXPECT_THAT(commands(), ::testing::ElementsAre("rev-parse", "cat-file"));
}

TEST_F(SignatureTest, ReportsGitsVerdictCorrectedByTheOutput) {
  const std::string fpr = "0123456789ABCDEF0123456789ABCDEF01234567";
  // The VALIDSIG line carries the fingerprint twice, as GnuPG prints it for the signing key and
  // the primary key. The result must hold it once.
  verifyOutput(
      "[GNUPG:] NEWSIG\n[GNUPG:] GOODSIG 89ABCDEF Alice <a@example.com>\n"
      "[GNUPG:] VALIDSIG " +
          fpr + " 2024-01-01 1704067200 0 4 0 1 10 00 " + fpr +
          "\n"
          "[GNUPG:] TRUST_ULTIMATE 0 pgp\n",
      "gpg: Good signature from \"Alice <a@example.com>\"\n");
  // HEAD is the signed commit, because it was made last.
  auto sig = git_->CommitSignature(ctx_, id_, "HEAD");
  ASSERT_THAT(sig, IsOk());
  EXPECT_EQ(sig->Status, "G") << sig->Raw;
  EXPECT_TRUE(sig->Present);
  EXPECT_TRUE(sig->Valid);
  EXPECT_EQ(sig->Signer, "Alice <a@example.com>");
  EXPECT_EQ(sig->Fingerprint, fpr);
  EXPECT_EQ(sig->Format, "openpgp");
  EXPECT_THAT(sig->Raw, ::testing::HasSubstr("GOODSIG 89ABCDEF"));

  // Git still says good, but the status lines say the key is revoked.
  verifyOutput(
      "[GNUPG:] GOODSIG 89ABCDEF Alice <a@example.com>\n[GNUPG:] KEYREVOKED\n"
      "[GNUPG:] TRUST_ULTIMATE 0 pgp\n",
      "gpg: WARNING: This key has been revoked by its owner!\n");
  sig = git_->CommitSignature(ctx_, id_, signedHash_);
  ASSERT_THAT(sig, IsOk());
  // The GOODSIG line alone would give G, but "revoked" in the output is matched by the first rule
  // and decides.
  EXPECT_EQ(sig->Status, "R");
  EXPECT_TRUE(sig->Present);
  EXPECT_FALSE(sig->Valid);

  // Output longer than the cap is cut and marked.
  verifyOutput("[GNUPG:] GOODSIG 1 " + std::string(40000, 'x') + "\n", "");
  // The 40000 letters alone exceed the cap of 32768 bytes, so the cut falls inside the run of "x".
  sig = git_->CommitSignature(ctx_, id_, signedHash_);
  ASSERT_THAT(sig, IsOk());
  // The line feed takes 1 byte and the ellipsis 3 in UTF-8, so the whole is 32768 + 4 = 32772
  // bytes.
  EXPECT_EQ(sig->Raw.size(), 32768u + std::string_view("\n…").size());
  EXPECT_TRUE(sig->Raw.ends_with("xxx\n…"));
}

TEST_F(SignatureTest, AFormatGitDoesNotKnowIsAnError) {
  verifyOutput("", "");
  // Set only now, since the signed commit had to be made while the format was still one Git knows.
  repo_.Git({"config", "gpg.format", "bogus"});
  // Git's complaint about the format must come back as an error, not as a signature with an
  // unknown status.
  EXPECT_THAT(git_->CommitSignature(ctx_, id_, signedHash_),
              HasCode(GitSigningUnsupported, "git.signature", ""));
}

TEST_F(SignatureTest, RefusesBadRevisions) {
  // Covers text that is empty after trimming, a leading dash, and a blank, tab, line feed or NUL
  // inside. The length 6 keeps the NUL and the "x" behind it in the string.
  for (const std::string& rev :
       std::vector<std::string>{"", "  ", "-p", "--all", "HEAD~1 HEAD", "HEAD\tx", "HEAD\nx",
                                std::string("HEAD\0x", 6)}) {
    SCOPED_TRACE(base::Quote(rev));
    EXPECT_THAT(git_->CommitSignature(ctx_, id_, rev),
                HasCode(Validation, "git.signature", "invalid commit"));
  }
  // Has to come before the next call, which does run Git to look for the branch.
  EXPECT_TRUE(commands().empty());
  auto missing = git_->CommitSignature(ctx_, id_, "no-such-branch");
  // The name is well formed, so it passes the check and fails when Git resolves it; the code then
  // comes from Git's error, not from validation.
  EXPECT_THAT(missing, HasCode(::testing::StartsWith("git"), "git.signature", ""));
}

}  // namespace
}  // namespace larkspire::service
