#pragma once

// Test-only: the shapes of secrets the guard before an agent must catch,
// each as a line of code or configuration would hold it.

#include <string>
#include <vector>

namespace larkspire::testing {

struct SecretShape {
  const char* name;
  std::string line;
};

inline const std::vector<SecretShape>& secretShapes() {
  static const std::vector<SecretShape> all = {
      {"GitHub classic token", "GITHUB_TOKEN=ghp_0123456789abcdefghijKLMNOPQRSTUVWXYZ"},
      {"GitHub fine-grained token", "token github_pat_11ABCDEFG0123456789_abcdefghijklmnop"},
      {"GitLab token", "export CI_TOKEN glpat-AbCdEf0123456789xyzW"},
      {"cloud access key id", "aws.id AKIAZ7Q2L4M6N8P0R3T5"},
      {"Slack token", "hook xoxb-123456789012-abcdefABCDEF"},
      {"password in YAML", "password: hunter22"},
      {"quoted key assignment", "API_KEY = \"s3cr3t-v4lue\""},
      {"JSON member", "\"db_password\": \"Tr0ub4dor&3\""},
      {"high-entropy assignment", "client_secret=Zk9xQ2Vp7LmN3sT8wR1yB6uH"},
      {"private key opening", "-----BEGIN OPENSSH PRIVATE KEY-----"},
      {"private key closing", "-----END RSA PRIVATE KEY-----"},
      {"OpenSSH key body",
       "b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQAAAAAAAAABAAAAMwAAAAtzc2gtZW"},
      {"RSA key body", "MIIEowIBAAKCAQEAu1SU1LfVLPHCozMxH2Mo4lgOEePzNm0tRgeLezV6ffAt0gun"},
      {"JSON web token",
       "Authorization: eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0."
       "dozjgNryP4J3jVmNHl0w5N_XgL0n3I9PlFUP0THsR8U"},
  };
  return all;
}

}  // namespace larkspire::testing
