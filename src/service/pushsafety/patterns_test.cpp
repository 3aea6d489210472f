#include "service/pushsafety/patterns.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include "model/secrets.h"

namespace larkspire::service {
namespace {

namespace secret = model::secret_patterns;

struct Case {
  const re2::RE2& (*pattern)();
  std::string name;
  std::string text;
  bool matches;
};

TEST(ServicePatternsTest, SecretScannerPatternsHitTheRealShapesOnly) {
  const std::string ghClassic = "ghp_" + std::string(36, 'a');
  const Case cases[] = {
      {secret::PrivateKeyBlock, "rsa", "-----BEGIN RSA PRIVATE KEY-----", true},
      {secret::PrivateKeyBlock, "pkcs8", "-----BEGIN PRIVATE KEY-----", true},
      {secret::PrivateKeyBlock, "openssh", "-----BEGIN OPENSSH PRIVATE KEY-----", true},
      {secret::PrivateKeyBlock, "pgp", "-----BEGIN PGP PRIVATE KEY BLOCK-----", true},
      {secret::PrivateKeyBlock, "public key", "-----BEGIN PUBLIC KEY-----", false},
      {secret::PrivateKeyBlock, "lower case", "-----begin rsa private key-----", false},
      {secret::CloudAccessKeyID, "access key", "id = AKIAIOSFODNN7EXAMPLE", true},
      {secret::CloudAccessKeyID, "temporary", "ASIAY34FZKBOKMUTVV7A", true},
      {secret::CloudAccessKeyID, "too short", "AKIAIOSFODNN7EXAMPL", false},
      {secret::CloudAccessKeyID, "inside a word", "XAKIAIOSFODNN7EXAMPLE", false},
      {secret::CloudAccessKeyID, "lower case tail", "AKIAiosfodnn7example", false},
      {secret::GitHubToken, "classic", "token " + ghClassic, true},
      {secret::GitHubToken, "classic too short", "ghp_" + std::string(35, 'a'), false},
      {secret::GitHubToken, "unknown kind", "ghx_" + std::string(36, 'a'), false},
      {secret::GitHubToken, "fine-grained", "github_pat_" + std::string(82, 'B'), true},
      {secret::GitHubToken, "fine-grained too short", "github_pat_" + std::string(21, 'B'), false},
      {secret::SlackToken, "bot", "xoxb-123456789012-abcdefABCDEF", true},
      {secret::SlackToken, "unknown kind", "xoxz-123456789012", false},
      {secret::SlackToken, "too short", "xoxp-12345", false},
      {secret::SlackToken, "underscore after", "xoxb-1234567890_abc", false},
      {secret::SlackToken, "other byte after", "xoxb-1234567890\xff", true},
      {secret::SlackToken, "quoted", "token='xoxa-1234567890'", true},
      {secret::SlackToken, "hyphen before underscore", "xoxb-1234567890-_", true},
      {secret::SlackToken, "hyphens only", "xoxs-" + std::string(10, '-') + " end", true},
      {secret::SlackToken, "short before underscore", "xoxb-123456789-_", false},
      {secret::AssignedSecret, "api key", "API_KEY = \"abcdefghijklmnopqrstuvwx\"", true},
      {secret::AssignedSecret, "client secret", "client-secret: c2VjcmV0c2VjcmV0c2VjcmV0", true},
      {secret::AssignedSecret, "short value", "password=hunter2", false},
      {secret::AssignedSecret, "no assignment", "the password is abcdefghijklmnopqrstuv", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RE2::PartialMatch(c.text, c.pattern()), c.matches) << c.text;
  }
  std::string value;
  ASSERT_TRUE(RE2::PartialMatch("auth_token: 'ZXhhbXBsZXRva2VuZXhhbXBsZQ=='",
                                secret::AssignedSecret(), &value));
  EXPECT_EQ(value, "ZXhhbXBsZXRva2VuZXhhbXBsZQ==");
}

TEST(ServicePatternsTest, ParsingPatternsCaptureTheirGroups) {
  std::string id, edge;
  ASSERT_TRUE(RE2::FullMatch("<<< Larkspire-Suggestion 'block_7' BEGIN >>>",
                             patterns::SuggestionFence(), &id, &edge));
  EXPECT_EQ(id, "block_7");
  EXPECT_EQ(edge, "BEGIN");
  int line = 0;
  ASSERT_TRUE(RE2::PartialMatch("@@ -10,4 +12,6 @@ fn()", patterns::HunkHeader(), &line));
  EXPECT_EQ(line, 12);
  std::string path, first, last;
  ASSERT_TRUE(RE2::PartialMatch("see src/a-b/main.cc:12-20 now", patterns::FileLineReference(),
                                &path, &first, &last));
  EXPECT_EQ(path, "src/a-b/main.cc");
  EXPECT_EQ(first, "12");
  EXPECT_EQ(last, "20");
  std::string signer;
  ASSERT_TRUE(RE2::PartialMatch("[GNUPG:] NEWSIG\n[GNUPG:] GOODSIG 1A2B Ada <ada@x>\n",
                                patterns::GPGGoodSig(), &signer));
  EXPECT_EQ(signer, "Ada <ada@x>");
  std::string fp;
  ASSERT_TRUE(RE2::PartialMatch("Good \"git\" signature for ada@x with ED25519 key SHA256:abc+/=",
                                patterns::SSHKeyFingerprint(), &fp));
  EXPECT_EQ(fp, "SHA256:abc+/=");
}

}  // namespace
}  // namespace larkspire::service
