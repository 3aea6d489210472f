#include "model/secrets.h"

#include <array>
#include <string>

namespace larkspire::model {
namespace {

// Tested in this order; the first hit decides. Lower case: the text is
// lowered before the search.
constexpr std::array<std::string_view, 16> kSecretMarkers{
    "-----begin private key-----",          // PEM private key
    "-----begin rsa private key-----",      // PEM RSA private key
    "-----begin openssh private key-----",  // OpenSSH private key
    "aws_secret_access_key",                // the AWS secret variable
    "api_key=",
    "apikey=",
    "secret_key=",
    "-----begin ",  // any PEM armour
    "xoxb-",        // Slack bot token
    "xoxp-",        // Slack user token
    "ghp_",         // GitHub personal access token
    "gho_",         // GitHub OAuth token
    "sk-proj-",     // OpenAI project key
    "sk_live_",     // Stripe live secret key
    "password=",
    "passwd=",
};

}  // namespace

bool TextLooksSecretive(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (std::string_view marker : kSecretMarkers) {
    if (lower.find(marker) != std::string::npos) return true;
  }
  return false;
}

bool DiffLooksSecretive(const Diff& diff) {
  for (const Hunk& hunk : diff.Hunks) {
    for (const DiffLine& line : hunk.Lines) {
      if (line.Kind != '+' && line.Kind != ' ') continue;
      if (TextLooksSecretive(line.Text)) return true;
    }
  }
  return TextLooksSecretive(diff.Path);
}

}  // namespace larkspire::model
