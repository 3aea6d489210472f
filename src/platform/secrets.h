#pragma once

// The credential store: tokens and secrets kept by the desktop's keyring,
// filed under the application's identifier and the caller's key.

#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"

namespace larkspire::platform {

// The service name every item is filed under.
inline constexpr std::string_view kSecretsService = "com.larkspire.app";

// What Get reports for a key that holds nothing.
inline const base::Err SecretNotFound = base::New("secret not found");

// What every operation wraps when no credential store answers at all (no
// keyring service on the session bus, no bus), as opposed to a store that
// answered with a failure.
inline const base::Err SecretStoreUnavailable = base::New("no credential store is available");

// A store of secret texts by key. Values are never logged, and never kept
// anywhere but in the store itself. Every operation may be called from any
// thread.
class Secrets {
 public:
  virtual ~Secrets() = default;

  // The value stored under key; SecretNotFound when there is none, or the
  // store's own failure (wrapping SecretStoreUnavailable when there is no
  // store to ask).
  virtual base::Result<std::string> Get(std::string_view key) const = 0;
  // Stores value under key, replacing what was there.
  virtual base::Err Set(std::string_view key, std::string_view value) = 0;
  // Removes the value under key; a key that holds nothing is no failure.
  virtual base::Err Delete(std::string_view key) = 0;
  // True exactly when Get of key succeeds.
  bool Has(std::string_view key) const { return Get(key).has_value(); }
};

// The desktop keyring through the freedesktop Secret Service (D-Bus). When no
// service is reachable every operation fails; nothing is ever written
// anywhere else instead.
std::shared_ptr<Secrets> NewSecretServiceSecrets();

// A store that lives in memory only, for tests.
std::shared_ptr<Secrets> NewMemorySecrets();

}  // namespace larkspire::platform
