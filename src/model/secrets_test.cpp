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
  for (const std::string& text : nearMisses) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(TextLooksSecretive(text));
    for (const Place& place : kPlaces) {
      EXPECT_FALSE(DiffLooksSecretive(place.with(text))) << place.name;
    }
  }
}

// The push scan keeps its own five rules, whatever the guard adds.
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

}  // namespace
}  // namespace larkspire::model
