#pragma once

// Why a secret the program keeps in the operating system's credential store
// (a forge's access token, the automation server's token) could not be read
// or kept: for which host, and whether any store answered at all. Screens
// tell "there is no credential store" from "the store failed" by it.

#include <string>
#include <utility>

#include "base/error.h"

namespace larkspire::service {

class CredentialStoreFailure final : public base::Failure {
 public:
  CredentialStoreFailure(std::string host, bool noStore, base::Err cause)
      : Host(std::move(host)), NoStore(noStore), Cause(std::move(cause)) {}

  // The store's own failure, which names the store; "credential store
  // unavailable" in front when there was none to ask.
  std::string what() const override {
    if (!NoStore) return Cause.what();
    return Cause ? "credential store unavailable: " + Cause.what() : "credential store unavailable";
  }
  base::Err unwrap() const override { return Cause; }

  // The forge host the token belongs to; empty for a token of the program's own.
  const std::string Host;
  // No store answered (none configured, no keyring service to ask).
  const bool NoStore;
  // The store's own failure; null only when there is no store at all.
  const base::Err Cause;
};

}  // namespace larkspire::service
