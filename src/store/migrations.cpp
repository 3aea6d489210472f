/*
 * Turns named SQL files into ordered schema steps and applies those the database has not recorded.
 * LoadMigrations parses and sorts the files, pending drops the versions found in
 * schema_migrations, and Migrate runs what remains, one transaction per step. refuseNewerSchema
 * compares the highest recorded version with the highest one among the files. The queries here
 * need schema_migrations to exist already.
 */
#include "store/migrations.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "apperr/error.h"
#include "base/strings.h"
#include "base/time.h"
#include "store/db.h"

namespace larkspire::store {
namespace {

namespace codes = apperr::codes;

// OR REPLACE lets a second file of equal version, which pending also passes on, take over the
// first one's record instead of failing on a uniqueness conflict.
constexpr std::string_view kRecordSQL =
    "INSERT OR REPLACE INTO schema_migrations(version, applied_at) VALUES(?, ?)";

// The decimal number (digits only) before the first "_" of name.
base::Result<int64_t> versionOf(const std::string& name) {
  std::string_view prefix(name);
  // Without a "_", find gives npos and the whole name is kept, so "7.sql" is refused below because
  // parsing stops at the dot.
  prefix = prefix.substr(0, prefix.find('_'));
  int64_t version = 0;
  auto [end, ec] = std::from_chars(prefix.data(), prefix.data() + prefix.size(), version);
  // The empty test must come before prefix[0]. from_chars accepts a minus sign, so the first
  // character is checked apart; the end check refuses "1a", and ec refuses numbers too large for
  // int64_t.
  if (prefix.empty() || prefix[0] < '0' || prefix[0] > '9' || ec != std::errc() ||
      end != prefix.data() + prefix.size()) {
    return base::Fail(base::Errorf("migration {}: bad version prefix", name));
  }
  return version;
}

}  // namespace

base::Result<std::vector<Migration>> LoadMigrations(const std::vector<MigrationFile>& files) {
  std::vector<Migration> out;
  out.reserve(files.size());
  for (const auto& file : files) {
    // Skipped before its name is parsed, so a README.md beside the steps is no error.
    if (!file.Name.ends_with(".sql")) continue;
    int64_t version = TRY(versionOf(file.Name));
    out.push_back(Migration{version, file.Name, file.SQL});
  }
  // Order is by number, not by text: "7_short.sql" comes before "0010_later.sql".
  std::stable_sort(out.begin(), out.end(),
                   [](const Migration& a, const Migration& b) { return a.version < b.version; });
  return out;
}

base::Result<std::vector<Migration>> DB::pending(const base::Context& ctx) {
  auto all = LoadMigrations(migrationFiles_);
  if (!all) return base::Fail(apperr::Wrap(codes::Database, "store.migrate.load", all.error()));
  auto rows = conn_->Query(ctx, "SELECT version FROM schema_migrations");
  if (!rows) return base::Fail(apperr::Wrap(codes::Database, "store.migrate.list", rows.error()));
  std::set<int64_t> applied;
  for (const auto& row : *rows) {
    if (!row.empty() && row[0].Integer()) applied.insert(*row[0].Integer());
  }
  std::vector<Migration> out;
  // Membership decides, not the highest version: with 1 and 3 recorded, step 2 is still returned.
  // The ascending order of LoadMigrations is kept.
  for (auto& m : *all) {
    if (!applied.contains(m.version)) out.push_back(std::move(m));
  }
  return out;
}

base::Err DB::refuseNewerSchema(const base::Context& ctx) {
  auto all = LoadMigrations(migrationFiles_);
  if (!all) return apperr::Wrap(codes::Database, "store.migrate.load", all.error());
  // LoadMigrations sorts ascending, so the last entry has the highest version.
  const int64_t known = all->empty() ? 0 : all->back().version;
  const int64_t applied = TRY(SchemaVersion(ctx));
  if (applied <= known) return nullptr;
  return apperr::Wrap(codes::Database, "store.version",
                      base::Errorf("database schema version {} is newer than {}", applied, known));
}

base::Err DB::Migrate(const base::Context& ctx) {
  auto todo = TRY(pending(ctx));
  for (const auto& m : todo) {
    // The step and its record commit together, so a migration is never
    // applied without being recorded or recorded without being applied.
    std::string_view op = "store.migrate.apply";
    // op is captured by reference and changes once the step's SQL has run, so the error wrapped
    // below tells which half failed. An error returned from the lambda has to undo both halves.
    auto err = conn_->Transaction(ctx, [&](Session& session) -> base::Err {
      if (auto applied = session.Execute(base::TrimSpace(m.sql)); !applied) return applied.error();
      op = "store.migrate.record";
      const Value args[] = {m.version, base::Time::Now().UnixMilli()};
      if (auto recorded = session.Execute(kRecordSQL, args); !recorded) return recorded.error();
      return nullptr;
    });
    if (err) return apperr::Wrapf(codes::Database, std::string(op), err, "{}", m.name);
    logger_.Info("migration applied", "version", m.version, "file", m.name);
  }
  return nullptr;
}

base::Result<int64_t> DB::SchemaVersion(const base::Context& ctx) {
  // MAX over an empty table gives one row holding NULL, which COALESCE turns into version 0.
  auto rows = conn_->Query(ctx, "SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
  if (!rows) {
    return base::Fail(apperr::Wrap(codes::Database, "store.migrate.version", rows.error()));
  }
  if (rows->empty() || rows->front().empty() || !rows->front()[0].Integer()) return 0;
  return *rows->front()[0].Integer();
}

}  // namespace larkspire::store
