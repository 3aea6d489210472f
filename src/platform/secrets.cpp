/*
 * Stores secrets by key behind the Secrets interface, either in the desktop keyring through
 * libsecret or in a map in memory. Both variants first run checkKey, so they refuse the same keys.
 * Each keyring operation then builds a Call, which holds the lookup attributes, connects it, and
 * makes one blocking libsecret request. GLib errors pass through takeError, which also frees them.
 */
#include "platform/secrets.h"

#include <libsecret/secret.h>

#include <map>
#include <mutex>

namespace larkspire::platform {
namespace {

// Keys go to the keyring as C strings.
base::Err checkKey(std::string_view key) {
  if (key.empty()) return base::New("secret key is empty");
  // A C string ends at the first NUL, so "a", NUL, "b" would otherwise address the same item as
  // "a".
  if (key.find('\0') != std::string_view::npos) return base::New("secret key holds a NUL byte");
  return nullptr;
}

// Our own schema: items carry the service name and the caller's key.
const SecretSchema* schema() {
  // Built once, on first use, and kept for the life of the process; initialization of a local
  // static is thread-safe.
  static const SecretSchema* s = secret_schema_new("com.larkspire.app.Secret", SECRET_SCHEMA_NONE,
                                                   "service", SECRET_SCHEMA_ATTRIBUTE_STRING, "key",
                                                   SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr);
  return s;
}

// Turns a GError into our failure and frees it. The keyring's messages name
// the operation or the bus, never a stored value.
base::Err takeError(GError* error, std::string_view op) {
  // The message belongs to the error, so it is formatted before the error is freed.
  base::Err err = base::Errorf("secret service: {}: {}", op, error->message);
  g_error_free(error);
  return err;
}

// Owns the references that one keyring call needs.
class Call {
 public:
  explicit Call(std::string_view key) {
    // This kind of table stores bare pointers and frees neither keys nor values.
    attrs_ = g_hash_table_new(g_str_hash, g_str_equal);
    // The member copy gives the table a NUL-terminated string that lives as long as the Call; the
    // caller's view promises neither. This is also why a Call cannot be copied.
    key_ = std::string(key);
    g_hash_table_insert(attrs_, const_cast<char*>("service"),
                        const_cast<char*>(kSecretsService.data()));
    g_hash_table_insert(attrs_, const_cast<char*>("key"), key_.data());
  }
  ~Call() {
    // Runs before key_ is destroyed, so the table never outlives the string it points to.
    g_hash_table_unref(attrs_);
    if (service_) g_object_unref(service_);
  }
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  // Connects to the Secret Service with an encrypted transfer session; the
  // service object is shared by libsecret between calls.
  base::Err Connect() {
    GError* error = nullptr;
    service_ = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (error) {
      if (service_) g_object_unref(service_);
      // Cleared so that the destructor does not release the same reference again.
      service_ = nullptr;
      // Built on SecretStoreUnavailable, which sets a failed connection apart from errors of the
      // later request.
      return base::Wrap(SecretStoreUnavailable, takeError(error, "connect").what());
    }
    if (!service_) return base::Wrap(SecretStoreUnavailable, "secret service: connect: no service");
    return nullptr;
  }

  // Lent to the caller; the Call keeps the reference, so it must outlive the request.
  SecretService* service() const { return service_; }
  GHashTable* attrs() const { return attrs_; }

 private:
  GHashTable* attrs_ = nullptr;
  SecretService* service_ = nullptr;
  std::string key_;
};

// Holds no state of its own: each operation connects through a fresh Call, whose destructor
// releases the references on every return path.
class secretServiceSecrets final : public Secrets {
 public:
  base::Result<std::string> Get(std::string_view key) const override {
    TRY(checkKey(key));
    Call call(key);
    TRY(call.Connect());
    GError* error = nullptr;
    SecretValue* value =
        secret_service_lookup_sync(call.service(), schema(), call.attrs(), nullptr, &error);
    if (error) {
      if (value) secret_value_unref(value);
      return base::Fail(takeError(error, "read"));
    }
    // No value and no error means that the keyring has no matching item.
    if (!value) return base::Fail(SecretNotFound);
    gsize size = 0;
    const gchar* data = secret_value_get(value, &size);
    // Copies by length, so NUL bytes in the value survive, and does so before the unref that may
    // free the data.
    std::string out(data, size);
    secret_value_unref(value);
    return out;
  }

  base::Err Set(std::string_view key, std::string_view value) override {
    TRY(checkKey(key));
    Call call(key);
    TRY(call.Connect());
    // The readable name of the item; lookups go by the attributes, not by this label.
    std::string label = "Larkspire: " + std::string(key);
    SecretValue* secret =
        secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain");
    GError* error = nullptr;
    secret_service_store_sync(call.service(), schema(), call.attrs(), SECRET_COLLECTION_DEFAULT,
                              label.c_str(), secret, nullptr, &error);
    // Released before the error check so that success and failure both drop it.
    secret_value_unref(secret);
    if (error) return takeError(error, "store");
    return nullptr;
  }

  base::Err Delete(std::string_view key) override {
    TRY(checkKey(key));
    Call call(key);
    TRY(call.Connect());
    GError* error = nullptr;
    // FALSE without an error means nothing matched: already gone.
    secret_service_clear_sync(call.service(), schema(), call.attrs(), nullptr, &error);
    if (error) return takeError(error, "delete");
    return nullptr;
  }
};

// Keeps values for the life of the object only. One mutex guards the map, and Get returns a copy,
// so no caller holds a reference into it after the lock is released.
class memorySecrets final : public Secrets {
 public:
  base::Result<std::string> Get(std::string_view key) const override {
    TRY(checkKey(key));
    std::lock_guard lock(mu_);
    auto it = values_.find(key);
    if (it == values_.end()) return base::Fail(SecretNotFound);
    return it->second;
  }

  base::Err Set(std::string_view key, std::string_view value) override {
    TRY(checkKey(key));
    std::lock_guard lock(mu_);
    values_.insert_or_assign(std::string(key), std::string(value));
    return nullptr;
  }

  base::Err Delete(std::string_view key) override {
    TRY(checkKey(key));
    std::lock_guard lock(mu_);
    // A missing key is no error, matching the keyring variant.
    if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
    return nullptr;
  }

 private:
  // Mutable because Get is const but must lock.
  mutable std::mutex mu_;
  // std::less<> lets find take a string_view without building a string first.
  std::map<std::string, std::string, std::less<>> values_;
};

}  // namespace

std::shared_ptr<Secrets> NewSecretServiceSecrets() {
  return std::make_shared<secretServiceSecrets>();
}

std::shared_ptr<Secrets> NewMemorySecrets() {
  return std::make_shared<memorySecrets>();
}

}  // namespace larkspire::platform
