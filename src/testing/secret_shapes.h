#pragma once

// Test-only: the shapes of secrets the scanners must catch, each as a line
// of code or configuration would hold it, and lines that only look like
// them and must stay plain. The tests of every road to an agent and of the
// push scan share them. Values are put together from pieces at run time, so
// that no file of ours holds one whole.

#include <string>
#include <string_view>
#include <vector>

namespace larkspire::testing {

struct SecretShape {
  const char* name;
  std::string line;
};

// The standard base64 encoding of bytes.
inline std::string base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[v & 63] : '=';
  }
  return out;
}

// A realistic-looking GitHub classic token.
inline std::string fakeGitHubToken() {
  return std::string("gh") + "p_" + "0123456789abcdefghij" + "KLMNOPQRSTUVWXYZ";
}

inline const std::vector<SecretShape>& secretShapes() {
  static const std::string dash5 = "-----";
  static const std::vector<SecretShape> all = {
      {"GitHub classic token", "GITHUB_TOKEN=" + fakeGitHubToken()},
      {"GitHub fine-grained token",
       std::string("token github") + "_pat_" + "11ABCDEFG0123456789_abcdefghijklmnop"},
      {"GitLab token", std::string("export CI_TOKEN gl") + "pat-" + "AbCdEf0123456789xyzW"},
      {"cloud access key id", std::string("aws.id AK") + "IA" + "Z7Q2L4M6N8P0R3T5"},
      {"Slack token", std::string("hook xo") + "xb-" + "123456789012-abcdefABCDEF"},
      {"password in YAML", "password: hunter22"},
      {"quoted key assignment", "API_KEY = \"s3cr3t-v4lue\""},
      {"JSON member", "\"db_password\": \"Tr0ub4dor&3\""},
      {"high-entropy assignment", std::string("client_secret=") + "Zk9xQ2Vp7LmN" + "3sT8wR1yB6uH"},
      {"private key opening", dash5 + "BEGIN OPENSSH PRIVATE KEY" + dash5},
      {"private key closing", dash5 + "END RSA PRIVATE KEY" + dash5},
      {"OpenSSH key body",
       std::string("b3BlbnNzaC1rZXktdjEAAAAA") + "BG5vbmUAAAAEbm9uZQAAAAAAAAABAAAAMwAAAAtzc2gtZW"},
      {"RSA key body",
       std::string("MIIEowIBAAKCAQEA") + "u1SU1LfVLPHCozMxH2Mo4lgOEePzNm0tRgeLezV6ffAt0gun"},
      {"JSON web token", std::string("Authorization: ") + "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9." +
                             "eyJzdWIiOiIxMjM0NTY3ODkwIn0." +
                             "dozjgNryP4J3jVmNHl0w5N_XgL0n3I9PlFUP0THsR8U"},
      {"password in a database URL",
       std::string("DATABASE_URL=postgres://app:") + "Qm7t-v2xLp9" + "@db.internal:5432/app"},
      {"password in an https URL",
       std::string("url = https://alice:") + "s3cure-Passw0rd" + "@git.corp.test/team/app.git"},
      {"Basic authorization header",
       "curl -H 'Authorization: Basic " + base64(std::string("alice:") + "s3cure-Passw0rd") + "'"},
      {"Bearer authorization header",
       std::string("Authorization: Bearer ") + "d8f3k2LmQ9x7" + "Vb1Nc4Rt6Yw0"},
      {".netrc entry",
       std::string("machine api.corp.test login alice password ") + "9f8e7d6c-" + "5b4a-3210"},
      {"storage account key",
       std::string("DefaultEndpointsProtocol=https;AccountName=stgprod;AccountKey=") +
           "q9Xv2LmN8pR4tY6wZ1aB3cD5eF7gH9jK" +
           "0lM2nP4qR6sT8uV0wX2yZ4aB6cD8eF0gH2jK4lM6nP8qR0s==" +
           ";EndpointSuffix=core.windows.net"},
      {"container registry login",
       "\"auth\": \"" + base64(std::string("deploy:") + "r3g1stry-T0ken") + "\""},
      {"Hugging Face token",
       std::string("HF_TOKEN=h") + "f_" + "aB3dE5gH7jK9mN1pQ3sT5vW7yZ9bC1dE2f"},
      {"Stripe restricted key",
       std::string("STRIPE_KEY=r") + "k_live_" + "51HqLm2xQ9vT4wY6zA1bC3dE"},
      {"Slack webhook", std::string("https://hooks.slack") + ".com/services/T04BQ7Z2K9/" +
                            "B07N3M5P1Q/vX9kP2mQ7rT4wY6zA1bC3dE5"},
      {"Discord webhook", std::string("https://discord") + ".com/api/webhooks/112233445566778899/" +
                              "AbC-dEf_GhI0jKl1MnO2pQr3StU4vWx5"},
      {"Teams webhook", std::string("https://contoso.webhook.office") + ".com/webhookb2/" +
                            "3f1a2b4c-5d6e-4f70-8a9b-0c1d2e3f4a5b@72f988bf/IncomingWebhook/" +
                            "9a8b7c6d5e4f"},
      {"PuTTY private key", std::string("PuTTY-User-Key") + "-File-3: ssh-ed25519"},
      {"Anthropic key", std::string("ANTHROPIC_API_KEY=sk") + "-ant-api03-" +
                            "Xy7Zq2Lm9Np4Rt6Vw8Ab1Cd3Ef5Gh7Jk9Lm0Np2Qr4St6"},
      {"Google API key",
       std::string("maps.key: AI") + "za" + "SyB3dE5gH7jK9mN1pQ3sT5vW7yZ9bC1dE2x"},
      {"base64 of a private key",
       "tls.key: " + base64(dash5 + "BEGIN RSA PRIVATE KEY" + dash5 + "\nMIIEowIBAAKCAQEAu1SU1L")},
      {"token with a zero-width space inside",
       "GITHUB_TOKEN=" + fakeGitHubToken().insert(14, "\u200B")},
      {"assignment with a full-width equals sign",
       std::string("DB_PASSWORD\uFF1D") + "Tr0ub4dor-99"},
  };
  return all;
}

// Lines that resemble a secret but hold none: references to the
// environment, templates and the usual placeholders.
inline const std::vector<std::string>& plainLookalikes() {
  static const std::vector<std::string> all = {
      "password: ${DB_PASSWORD}",
      "DATABASE_URL=postgres://app:${DB_PASSWORD}@db:5432/app",
      "url = https://user:changeme@git.corp.test/repo.git",
      "Authorization: Bearer ${TOKEN}",
      "Authorization: Bearer <token>",
      "\"auth\": \"\"",
      "AccountKey={{ storage_key }}",
      "api_key: xxx",
      "secret: changeme",
      "machine api.corp.test login me password changeme",
      "https://hooks.slack.com/services/XXXXXXXXX/YYYYYYYYY/ZZZZZZZZZZZZZZZZZZZZZZZZ",
      "see https://discord.com/api/webhooks for the format",
  };
  return all;
}

}  // namespace larkspire::testing
