#pragma once

// Masking of secrets in text: the one set of rules that the logger applies
// to every record and the diagnostics archive to every entry, so a password,
// an access token or a private key reaches neither a log file nor what a user
// sends with a problem report.

#include <string>
#include <string_view>

namespace larkspire::logging {

// text with every secret it recognises replaced by "***", the rest kept
// byte for byte:
//   - the credentials of URLs ("https://***@host/r", "?access_token=***");
//   - the value of an Authorization header ("Authorization: Bearer ***"), and
//     a bearer token standing alone;
//   - the value after a name ending in token, secret, password, passwd,
//     api key, access key or secret key, written "name=value", as an option and its value
//     ("--api-key ***") or as a JSON member ("access_token": "***"), also
//     inside an escaped JSON string; written "Name: value" when the name
//     joins words to the secret ("X-Auth-Token: ***");
//   - access tokens of known shapes: GitHub (ghp_, gho_, ghu_, ghs_, ghr_,
//     github_pat_), GitLab (glpat-), Slack (xoxb- and its kin), AWS key ids
//     (AKIA…, ASIA…), service API keys (sk-live-…, sk_test_…, sk-proj-…,
//     sk-ant-…, and "sk-" with 32 or more letters and digits);
//   - private key blocks ("-----BEGIN … PRIVATE KEY-----" to its END line, or
//     to the end of the string that holds it when the block is cut off).
// Bytes are bytes: invalid UTF-8 is kept as it is.
std::string MaskSecrets(std::string_view text);

// False when MaskSecrets certainly leaves text as it is; the cheap test for
// text that is usually free of secrets (log records).
bool MayHoldSecret(std::string_view text);

}  // namespace larkspire::logging
