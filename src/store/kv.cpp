// Key-value state: named text values in table app_kv, often JSON documents.
// The store gives no meaning to keys or values.

#include <optional>
#include <string>

#include "apperr/error.h"
#include "base/time.h"
#include "store/columns.h"
#include "store/db.h"

namespace larkspire::store {
namespace {
namespace codes = apperr::codes;
}  // namespace

// A key with no row gives an empty optional rather than an error, while a stored empty string
// gives an optional that holds "". Callers can thus tell "never set" from "set to nothing".
base::Result<std::optional<std::string>> DB::GetKV(const base::Context& ctx,
                                                   const std::string& key) {
  const Value args[] = {key};
  auto rows = conn_->Query(ctx, "SELECT value FROM app_kv WHERE key = ?", args);
  if (!rows) return base::Fail(apperr::Wrap(codes::Database, "store.kv.get", rows.error()));
  if (rows->empty()) return std::optional<std::string>();
  return std::optional<std::string>(ColumnText(rows->front(), 0));
}

// A single upsert inserts or overwrites, so no read comes first and writing a key twice leaves one
// row. The time, in Unix milliseconds, is renewed on each write, even if the value is the same.
base::Err DB::SetKV(const base::Context& ctx, const std::string& key, const std::string& value) {
  const Value args[] = {key, value, base::Time::Now().UnixMilli()};
  auto r = conn_->Execute(ctx,
                          "INSERT INTO app_kv(key, value, updated_at) VALUES(?, ?, ?) "
                          "ON CONFLICT(key) DO UPDATE SET value = excluded.value, "
                          "updated_at = excluded.updated_at",
                          args);
  return r ? nullptr : apperr::Wrap(codes::Database, "store.kv.set", r.error());
}

}  // namespace larkspire::store
