#include "service/pushsafety/patterns.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

namespace larkspire::service {
namespace {

struct Case {
  const re2::RE2& (*pattern)();
  std::string name;
  std::string text;
  bool matches;
};

TEST(ServicePatternsTest, SecretScannerPatternsHitTheRealShapesOnly) {
  const std::string ghClassic = "ghp_" + std::string(36, 'a');
  const Case cases[] = {
      {patterns::PrivateKeyBlock, "rsa", "-----BEGIN RSA PRIVATE KEY-----", true},
      {patterns::PrivateKeyBlock, "pkcs8", "-----BEGIN PRIVATE KEY-----", true},
      {patterns::PrivateKeyBlock, "openssh", "-----BEGIN OPENSSH PRIVATE KEY-----", true},
      {patterns::PrivateKeyBlock, "pgp", "-----BEGIN PGP PRIVATE KEY BLOCK-----", true},
      {patterns::PrivateKeyBlock, "public key", "-----BEGIN PUBLIC KEY-----", false},
      {patterns::PrivateKeyBlock, "lower case", "-----begin rsa private key-----", false},
      {patterns::CloudAccessKeyID, "access key", "id = AKIAIOSFODNN7EXAMPLE", true},
      {patterns::CloudAccessKeyID, "temporary", "ASIAY34FZKBOKMUTVV7A", true},
      {patterns::CloudAccessKeyID, "too short", "AKIAIOSFODNN7EXAMPL", false},
      {patterns::CloudAccessKeyID, "inside a word", "XAKIAIOSFODNN7EXAMPLE", false},
      {patterns::CloudAccessKeyID, "lower case tail", "AKIAiosfodnn7example", false},
      {patterns::GitHubToken, "classic", "token " + ghClassic, true},
      {patterns::GitHubToken, "classic too short", "ghp_" + std::string(35, 'a'), false},
      {patterns::GitHubToken, "unknown kind", "ghx_" + std::string(36, 'a'), false},
      {patterns::GitHubToken, "fine-grained", "github_pat_" + std::string(82, 'B'), true},
      {patterns::GitHubToken, "fine-grained too short", "github_pat_" + std::string(21, 'B'),
       false},
      {patterns::SlackToken, "bot", "xoxb-123456789012-abcdefABCDEF", true},
      {patterns::SlackToken, "unknown kind", "xoxz-123456789012", false},
      {patterns::SlackToken, "too short", "xoxp-12345", false},
      {patterns::SlackToken, "underscore after", "xoxb-1234567890_abc", false},
      {patterns::SlackToken, "other byte after", "xoxb-1234567890\xff", true},
      {patterns::SlackToken, "quoted", "token='xoxa-1234567890'", true},
      {patterns::SlackToken, "hyphen before underscore", "xoxb-1234567890-_", true},
      {patterns::SlackToken, "hyphens only", "xoxs-" + std::string(10, '-') + " end", true},
      {patterns::SlackToken, "short before underscore", "xoxb-123456789-_", false},
      {patterns::AssignedSecret, "api key", "API_KEY = \"abcdefghijklmnopqrstuvwx\"", true},
      {patterns::AssignedSecret, "client secret", "client-secret: c2VjcmV0c2VjcmV0c2VjcmV0", true},
      {patterns::AssignedSecret, "short value", "password=hunter2", false},
      {patterns::AssignedSecret, "no assignment", "the password is abcdefghijklmnopqrstuv", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RE2::PartialMatch(c.text, c.pattern()), c.matches) << c.text;
  }
  std::string value;
  ASSERT_TRUE(RE2::PartialMatch("auth_token: 'ZXhhbXBsZXRva2VuZXhhbXBsZQ=='",
                                patterns::AssignedSecret(), &value));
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
