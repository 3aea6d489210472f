// The project catalogue's index in tables proj_repos, proj_roots, proj_hidden
// and proj_state. Repository modification times are Unix nanoseconds (0 for
// none); the end of the last scan is RFC 3339 text in UTC.

#include <string>
#include <vector>

#include "apperr/error.h"
#include "base/time.h"
#include "store/columns.h"
#include "store/db.h"

namespace larkspire::store {
namespace {

namespace codes = apperr::codes;

constexpr std::string_view kScannedAtKey = "scanned_at";

// The first column of every row of sql, as text.
base::Result<std::vector<std::string>> textColumn(Conn& conn, const base::Context& ctx,
                                                  std::string_view sql) {
  auto rows = conn.Query(ctx, sql);
  if (!rows) {
    return base::Fail(apperr::Wrap(codes::Database, "store.projects.column", rows.error()));
  }
  std::vector<std::string> out;
  out.reserve(rows->size());
  for (const auto& row : *rows) out.push_back(ColumnText(row, 0));
  return out;
}

base::Time mtimeFrom(int64_t nsec) {
  return nsec > 0 ? base::Time::FromUnixNano(nsec).Local() : base::Time();
}

int64_t mtimeValue(const base::Time& t) {
  return t.IsZero() ? 0 : t.UnixNano();
}

}  // namespace

base::Result<projects::Index> DB::LoadIndex(const base::Context& ctx) {
  projects::Index index;
  auto repos =
      conn_->Query(ctx, "SELECT path, name, remote, branch, mtime FROM proj_repos ORDER BY pos");
  if (!repos) {
    return base::Fail(apperr::Wrap(codes::Database, "store.projects.repos", repos.error()));
  }
  index.Repos.reserve(repos->size());
  for (const auto& row : *repos) {
    index.Repos.push_back(projects::Repo{ColumnText(row, 0), ColumnText(row, 1), ColumnText(row, 2),
                                         ColumnText(row, 3), mtimeFrom(ColumnInteger(row, 4))});
  }
  index.Roots = TRY(textColumn(*conn_, ctx, "SELECT path FROM proj_roots ORDER BY pos"));
  index.Hidden = TRY(textColumn(*conn_, ctx, "SELECT path FROM proj_hidden ORDER BY path"));

  const Value key[] = {kScannedAtKey};
  auto state = conn_->Query(ctx, "SELECT value FROM proj_state WHERE key = ?", key);
  if (!state) {
    return base::Fail(apperr::Wrap(codes::Database, "store.projects.state", state.error()));
  }
  if (!state->empty()) {
    // A value that is not a time means no scan is known.
    index.ScannedAt =
        base::Time::ParseRFC3339(ColumnText(state->front(), 0)).value_or(base::Time());
  }
  return index;
}

base::Err DB::SaveIndex(const base::Context& ctx, const projects::Index& index) {
  std::vector<Statement> statements;
  statements.reserve(4 + index.Repos.size() + index.Roots.size() + index.Hidden.size());
  statements.push_back({"DELETE FROM proj_repos", {}});
  statements.push_back({"DELETE FROM proj_roots", {}});
  statements.push_back({"DELETE FROM proj_hidden", {}});
  for (size_t i = 0; i < index.Repos.size(); ++i) {
    const projects::Repo& repo = index.Repos[i];
    statements.push_back(
        {"INSERT INTO proj_repos(path, name, remote, branch, mtime, pos) VALUES(?,?,?,?,?,?)",
         {repo.Path, repo.Name, repo.Remote, repo.Branch, mtimeValue(repo.Mtime), i}});
  }
  for (size_t i = 0; i < index.Roots.size(); ++i) {
    statements.push_back({"INSERT INTO proj_roots(path, pos) VALUES(?,?)", {index.Roots[i], i}});
  }
  for (const auto& path : index.Hidden) {
    statements.push_back({"INSERT INTO proj_hidden(path) VALUES(?)", {path}});
  }
  // A zero time is written too, as the year-1 time, which loads as zero.
  statements.push_back(
      {"INSERT INTO proj_state(key, value) VALUES('scanned_at', ?)\n"
       "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
       {index.ScannedAt.UTC().RFC3339Nano()}});
  return apperr::Wrap(codes::Database, "store.projects.save", conn_->Transaction(ctx, statements));
}

}  // namespace larkspire::store
