#include "logging/secrets.h"

#include <gtest/gtest.h>

namespace larkspire::logging {
namespace {

const std::string kGitHub = "ghp_" + std::string(36, 'A');
const std::string kPat = "github_pat_11ABCDEFG0_" + std::string(40, 'x');
const std::string kGitLab = "glpat-" + std::string(20, 'Z');
const std::string kSlack = "xoxb-123456789012-abcdefABCDEF";
const std::string kAWS = "AKIAIOSFODNN7EXAMPLE";

TEST(MaskSecretsTest, MasksSecretsAndKeepsWhatNamesThem) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"fetch https://user:p@ss@host/r done", "fetch https://***@host/r done"},
      {"Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.e30.sig", "Authorization: Bearer ***"},
      {"http.extraHeader=AUTHORIZATION: basic dXNlcjpwYXNz==",
       "http.extraHeader=AUTHORIZATION: basic ***"},
      {R"({"authorization":"Bearer abc.def"})", R"({"authorization":"Bearer ***"})"},
      {"Proxy-Authorization: tok123, next", "Proxy-Authorization: ***, next"},
      {"sent with bearer abcdefgh1234", "sent with bearer ***"},
      {"https://host/cb?code=1&access_token=abc123&state=x",
       "https://host/cb?code=1&access_token=***&state=x"},
      {"agent --api-key=sk-123 --token=\"q1\" PASSWORD=hunter2 x",
       "agent --api-key=*** --token=\"***\" PASSWORD=*** x"},
      {R"({"access_token": "abc", "refresh_token":"def", "expires": 3})",
       R"({"access_token": "***", "refresh_token":"***", "expires": 3})"},
      {R"({"msg":"reply {\"client_secret\":\"s3\"}"})",
       R"({"msg":"reply {\"client_secret\":\"***\"}"})"},
      {R"({"msg":"panic: GET /user\nBearer eyJhbGciOiJIUzI1NiJ9.e30.sig"})",
       R"({"msg":"panic: GET /user\nBearer ***"})"},
      {"X-Auth-Token: a1b2c3d4\nPRIVATE-TOKEN: 'q9'\napi_key: sk-live-77",
       "X-Auth-Token: ***\nPRIVATE-TOKEN: '***'\napi_key: ***"},
      {"code --api-key sk-live-77 -token \"q1\" --password\thunter2 --verbose",
       "code --api-key *** -token \"***\" --password\t*** --verbose"},
      {"token " + kGitHub + " and " + kPat, "token *** and ***"},
      {"gitlab " + kGitLab + ", slack " + kSlack + ", aws " + kAWS + ".",
       "gitlab ***, slack ***, aws ***."},
      {"key sk-live-4f9a8b7c6d5e4f3a, sk_test_51HqLyjWDarjtT1zd; sk-proj-Ab12Cd34Ef56 and "
       "sk-" +
           std::string(48, 'k'),
       "key ***, ***; *** and ***"},
      {"AWS_ACCESS_KEY_ID=" + kAWS + " AWS_SECRET_ACCESS_KEY=wJalrXUtnFEMI/K7MDENG SECRET_KEY=dj1",
       "AWS_ACCESS_KEY_ID=*** AWS_SECRET_ACCESS_KEY=*** SECRET_KEY=***"},
      {"a\n-----BEGIN OPENSSH PRIVATE KEY-----\nb3Blbn\nNzaC1\n-----END OPENSSH PRIVATE "
       "KEY-----\nz",
       "a\n***\nz"},
      {R"({"msg":"-----BEGIN RSA PRIVATE KEY-----\nMIIE","n":1})", R"({"msg":"***","n":1})"},
      // Ordinary text stays as it is.
      {"invalid token: expired; tokens=5 maxTokens 4000",
       "invalid token: expired; tokens=5 maxTokens 4000"},
      {"the bearer of bad news; basic setup; key=value",
       "the bearer of bad news; basic setup; key=value"},
      {"run --token-file /x --tokens 5 --api-key --next; my token: fine",
       "run --token-file /x --tokens 5 --api-key --next; my token: fine"},
      {R"({"signingKey":"ABCD","envKeys":["OPENAI_API_KEY"]})",
       R"({"signingKey":"ABCD","envKeys":["OPENAI_API_KEY"]})"},
      {"git@host:o/r.git ghp_short mail a@b.c", "git@host:o/r.git ghp_short mail a@b.c"},
      {"task-live-runner sk-learn sk-test-run --list-secret-keys",
       "task-live-runner sk-learn sk-test-run --list-secret-keys"},
      {"bytes \xff\xfe token=\xff\x01 kept", "bytes \xff\xfe token=*** kept"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(MaskSecrets(c.in), c.out);
    EXPECT_EQ(MaskSecrets(c.out), c.out);  // masking masks to itself
  }
}

}  // namespace
}  // namespace larkspire::logging
