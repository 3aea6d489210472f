#pragma once

// Identity and signing: configuration writes at a chosen scope, and the
// commands that read one commit's signature.

#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "git/runner.h"

namespace larkspire::git {

// Where SetConfig writes.
enum class ConfigScope : uint8_t {
  Repository,  // no scope option: git writes the repository's own file
  Local,       // --local
  Global,      // --global: the user's file
};

// Sets key to value. Neither may look like an option, nor hold a line feed,
// carriage return or NUL.
base::Err SetConfig(const Runner& runner, const base::Context& ctx, ConfigScope scope,
                    std::string_view key, std::string_view value);

// The raw commit object of a full object name.
base::Result<std::string> CommitObject(const Runner& runner, const base::Context& ctx,
                                       std::string_view hash);

// Git's own view of a commit's signature: status letter, signer, key and
// fingerprint, as the log placeholders %G?, %GS, %GK and %GF give them.
struct SignatureFields {
  std::string Status;  // "E" when git printed nothing
  std::string Signer;
  std::string Key;
  std::string Fingerprint;

  friend bool operator==(const SignatureFields&, const SignatureFields&) = default;
};

base::Result<SignatureFields> ReadSignatureFields(const Runner& runner, const base::Context& ctx,
                                                  std::string_view hash);

// The fields of the four-line output of ReadSignatureFields, each trimmed.
SignatureFields ParseSignatureFields(std::string_view out);

// Runs verify-commit --raw; both outputs are kept whether it succeeds or not.
Result VerifyCommit(const Runner& runner, const base::Context& ctx, std::string_view hash);

}  // namespace larkspire::git
