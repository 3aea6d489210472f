#pragma once

// Masking of secrets in text that leaves the machine (the diagnostics
// archive): what a user sends with a problem report must not hand over a
// password or an access token, whatever ended up in a log line or a crash
// report.

#include <string>
#include <string_view>

namespace larkspire::logging {

// text with every secret it recognises replaced by "***", the rest kept
// byte for byte:
//   - the credentials of URLs ("https://***@host/r", "?access_token=***");
//   - the value of an Authorization header ("Authorization: Bearer ***"), and
//     a bearer token standing alone;
//   - the value after a name ending in token, secret, password, passwd or
//     api key, written "name=value", as an option and its value
//     ("--api-key ***") or as a JSON member ("access_token": "***"), also
//     inside an escaped JSON string; written "Name: value" when the name
//     joins words to the secret ("X-Auth-Token: ***");
//   - access tokens of known shapes: GitHub (ghp_, gho_, ghu_, ghs_, ghr_,
//     github_pat_), GitLab (glpat-), Slack (xoxb- and its kin), AWS key ids
//     (AKIA…, ASIA…);
//   - private key blocks ("-----BEGIN … PRIVATE KEY-----" to its END line, or
//     to the end of the string that holds it when the block is cut off).
// Bytes are bytes: invalid UTF-8 is kept as it is.
std::string MaskSecrets(std::string_view text);

}  // namespace larkspire::logging
