#include "model/secrets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/secret_shapes.h"

namespace larkspire::model {
namespace {

Diff diffWith(std::string path, std::string header, std::vector<DiffLine> lines) {
  Diff d;
  d.Path = std::move(path);
  d.Hunks.push_back({.Header = std::move(header),
                     .OldStart = 7,
                     .OldLines = 4,
                     .NewStart = 7,
                     .NewLines = 4,
                     .Lines = std::move(lines)});
  return d;
}

constexpr const char* kHeader = "@@ -7,4 +7,4 @@ int main(void)";

// Every place where text of a diff goes to an agent: the guard reads them all.
struct Place {
  const char* name;
  Diff (*with)(const std::string& text);
};
const Place kPlaces[] = {
    {"added line",
     [](const std::string& t) {
       return diffWith("app.cfg", kHeader, {{'+', t}, {' ', "x"}});
     }},
    {"removed line",
     [](const std::string& t) {
       return diffWith("app.cfg", kHeader, {{'-', t}, {'+', "x"}});
     }},
    {"context line",
     [](const std::string& t) {
       return diffWith("app.cfg", kHeader, {{' ', t}, {'+', "x"}});
     }},
    {"hunk header",
     [](const std::string& t) {
       return diffWith("app.cfg", std::string("@@ -7,4 +7,4 @@ ") + t, {{'+', "x"}});
     }},
    {"file name",
     [](const std::string& t) {
       return diffWith("keys/" + t, kHeader, {{'+', "x"}});
     }},
};

// Each shape is caught wherever it stands in what goes to an agent; text
// that only resembles a secret is not, anywhere.
TEST(SecretScannerTest, EveryShapeInEveryPlaceOfWhatIsSentAndNoNearMiss) {
  for (const testing::SecretShape& shape : testing::secretShapes()) {
    SCOPED_TRACE(shape.name);
    // A commit subject is plain text.
    EXPECT_TRUE(TextLooksSecretive("Rotate the key " + shape.line)) << "subject";
    for (const Place& place : kPlaces) {
      EXPECT_TRUE(DiffLooksSecretive(place.with(shape.line))) << place.name;
    }
  }
  const std::vector<std::string> nearMisses = {
      "password: string",                                      // a type annotation
      "const token = authHeader;",                             // an identifier
      "secret: process.env.SECRET",                            // read from the environment
      "password = os.environ[\"DB_PASSWORD\"]",                // looked up
      "password = getPassword()",                              // a call
      "\"settingsPassword\": \"Password\"",                    // a label
      "max_tokens = 4096",                                     // a longer name
      "password: changeme123",                                 // a placeholder
      "token: abc1",                                           // too short
      "dGhpcyBpcyBqdXN0IHNvbWUgb3JkaW5hcnkgYmFzZTY0IHRleHQ=",  // ordinary base64
      "-----END PUBLIC KEY-----",
      "eyJhbGciOiJIUzI1NiJ9",  // a token header alone
      "glpat-short",
      "AKIAZ7Q2L4M6N8P0R3T",                                               // one character short
      "MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEAu1SU1LfVLPHCozMxH2Mo",  // a public key
      "the keyboard is fine",
  };
  std::vector<std::string> plain = nearMisses;
  plain.insert(plain.end(), testing::plainLookalikes().begin(), testing::plainLookalikes().end());
  for (const std::string& text : plain) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(TextLooksSecretive(text));
    for (const Place& place : kPlaces) {
      EXPECT_FALSE(DiffLooksSecretive(place.with(text))) << place.name;
    }
  }
}

// The push scan keeps its own rules, whatever else the guard asks about.
TEST(SecretScannerTest, PushRulesStayTheirOwn) {
  const std::string strong = "Zk9xQ2Vp7LmN3sT8wR1yB6uH";
  struct Case {
    std::string text;
    std::optional<SecretRule> want;
  } cases[] = {
      {"-----BEGIN RSA PRIVATE KEY-----", SecretRule::PrivateKey},
      {"id AKIAZ7Q2L4M6N8P0R3T5", SecretRule::CloudAccessKey},
      {"ghp_0123456789abcdefghijKLMNOPQRSTUVWXYZ", SecretRule::GitHubToken},
      {"xoxb-123456789012-abcdefABCDEF", SecretRule::SlackToken},
      {"api_key=" + strong, SecretRule::HighEntropy},
      {"PuTTY-User-Key-File-2: ssh-rsa", SecretRule::PrivateKey},
      {"https://bob:" + strong + "@host/x", SecretRule::ServiceCredential},
      // A service's credential first, though its value is high-entropy too.
      {"api_key=AI" + std::string("za") + strong + "9876543210A", SecretRule::ServiceCredential},
      // Only the guard before an agent asks about these.
      {"-----END RSA PRIVATE KEY-----", std::nullopt},
      {"glpat-AbCdEf0123456789xyzW", std::nullopt},
      {"password: hunter22", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(MatchSecretRule(c.text), c.want);
  }
}

// The parts of a prompt that look secret are named, each once and in the
// order of the text; a plain part beside one is not, unless the secret
// spans both; our own wording names nothing.
TEST(SecretScannerTest, SourcesOfTheLinesThatLookSecret) {
  const std::string token = testing::fakeGitHubToken();
  const std::string text = "Branch: feat/" + token + "\nFiles: 2\n+name=x\n+" + token + "\n" +
                           "Subjects: a; " + token + "\n+" + token;
  auto at = [&](const std::string& s, size_t from = 0) { return text.find(s, from); };
  const size_t branch = at("feat/");
  const size_t diff = at("+name");
  const size_t subject = at("a; ") + 3;
  const size_t lastDiff = at("+", subject);
  const std::vector<TextPart> parts = {
      {branch, branch + 5 + token.size(), "feat/…"},
      {diff, subject - 13, "app.cfg"},        // two lines, the second secret
      {subject - 2, subject - 1, "c0ffee1"},  // a plain subject on a secret line
      {subject, subject + token.size(), "5ca1ab1"},
      {lastDiff, text.size(), "app.cfg"},
  };
  EXPECT_EQ(SecretSources(text, parts), (std::vector<std::string>{"feat/…", "app.cfg", "5ca1ab1"}));
  const std::string split = "+api_key=" + std::string("s3cr3t-v4lue");
  EXPECT_EQ(SecretSources(split, {{1, 8, "a"}, {8, split.size(), "b"}}),
            (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(SecretSources(text, {}).empty());
  EXPECT_TRUE(SecretSources("Files: 2\n+name=x\n", {{10, 18, "app.cfg"}}).empty());
}

// Invisible characters go and full-width forms fold to ASCII; other text,
// and bytes that are no UTF-8, stay as they are.
TEST(SecretScannerTest, NormalizedForScanning) {
  EXPECT_EQ(NormalizeForScan("a\u200Bb\u2060c\uFEFFd\u00ADe"), "abcde");
  EXPECT_EQ(NormalizeForScan("\uFF41\uFF3F\uFF1D\uFF10\u3000x"), "a_=0 x");
  EXPECT_EQ(NormalizeForScan("caf\u00E9 \u4E2D\xFF\xE2\x80"), "caf\u00E9 \u4E2D\xFF\xE2\x80");
}

}  // namespace
}  // namespace larkspire::model
