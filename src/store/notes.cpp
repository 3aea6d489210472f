// Notes: free-text records of table notes.

#include <algorithm>
#include <string>
#include <vector>

#include "apperr/error.h"
#include "base/strings.h"
#include "base/time.h"
#include "store/columns.h"
#include "store/db.h"

namespace larkspire::store {
namespace {

namespace codes = apperr::codes;

// noteFrom reads these columns by position, so the two must change together. Callers append their
// clauses with a leading space.
constexpr std::string_view kSelectNotes =
    "SELECT id, title, body, created_at, updated_at FROM notes";

// Used when the caller gives a limit of zero or less.
constexpr int64_t kDefaultNoteLimit = 500;
// Larger limits are cut to this without an error.
constexpr int64_t kMaxNoteLimit = 2000;

model::Note noteFrom(const Row& row) {
  // A row with too few columns gives a blank note instead of an access past its end.
  if (row.size() < 5) return {};
  return model::Note{ColumnInteger(row, 0), ColumnText(row, 1), ColumnText(row, 2),
                     ColumnUnixMilli(row, 3), ColumnUnixMilli(row, 4)};
}

// query with LIKE's wildcards and the escape character itself escaped by "\",
// so that it matches as literal text.
std::string escapeLike(std::string_view query) {
  std::string out;
  out.reserve(query.size());
  for (char c : query) {
    // For example, 50_5% becomes 50\_5\%, which LIKE then matches only as those characters.
    if (c == '\\' || c == '%' || c == '_') out += '\\';
    out += c;
  }
  return out;
}

// The NotFound code lets callers tell a missing note from a failed statement, which carries the
// Database code.
base::Err noteNotFound(std::string op) {
  return apperr::New(codes::NotFound, std::move(op), "note not found");
}

}  // namespace

// Only fixed text goes into the SQL; the query, limit and offset are bound. The arguments must be
// added in placeholder order: the two patterns if there is a search, then limit, then offset.
base::Result<std::vector<model::Note>> DB::ListNotes(const base::Context& ctx,
                                                     const std::string& query, int64_t limit,
                                                     int64_t offset) {
  std::string sql(kSelectNotes);
  std::vector<Value> args;
  std::string_view trimmed = base::TrimSpace(query);
  // A query of only white space counts as no search and lists notes unfiltered.
  if (!trimmed.empty()) {
    // LIKE in SQLite has no escape character unless ESCAPE names one, so escapeLike works only
    // together with this clause.
    sql += " WHERE (title LIKE ? ESCAPE '\\' OR body LIKE ? ESCAPE '\\')";
    // Built by appending: GCC 12 at -O3 misreads `"%" + s + "%"` as an overlapping copy.
    std::string pattern(1, '%');
    pattern += escapeLike(trimmed);
    pattern += '%';
    args = {pattern, pattern};
  }
  // The id settles ties between equal times, so that pages fetched by offset have a definite
  // order.
  sql += " ORDER BY updated_at DESC, id DESC LIMIT ? OFFSET ?";
  if (limit <= 0) limit = kDefaultNoteLimit;
  // A limit of 0 has become 500 by now, and 5000 becomes 2000.
  args.push_back(std::min(limit, kMaxNoteLimit));
  args.push_back(std::max<int64_t>(offset, 0));

  auto rows = conn_->Query(ctx, sql, args);
  if (!rows) return base::Fail(apperr::Wrap(codes::Database, "store.notes.list", rows.error()));
  std::vector<model::Note> notes;
  notes.reserve(rows->size());
  for (const auto& row : *rows) notes.push_back(noteFrom(row));
  return notes;
}

base::Result<int64_t> DB::NoteCount(const base::Context& ctx) {
  auto rows = conn_->Query(ctx, "SELECT COUNT(*) FROM notes");
  if (!rows) return base::Fail(apperr::Wrap(codes::Database, "store.notes.count", rows.error()));
  return rows->empty() ? 0 : ColumnInteger(rows->front(), 0);
}

base::Result<model::Note> DB::GetNote(const base::Context& ctx, int64_t id) {
  const Value args[] = {id};
  auto rows = conn_->Query(ctx, std::string(kSelectNotes) + " WHERE id = ?", args);
  if (!rows) return base::Fail(apperr::Wrap(codes::Database, "store.notes.get", rows.error()));
  if (rows->empty()) return base::Fail(noteNotFound("store.notes.get"));
  return noteFrom(rows->front());
}

base::Result<model::Note> DB::CreateNote(const base::Context& ctx, const std::string& title,
                                         const std::string& body) {
  // Read once, so that a new note's two times are exactly equal.
  const int64_t now = base::Time::Now().UnixMilli();
  const Value args[] = {title, body, now, now};
  auto r = conn_->Execute(
      ctx, "INSERT INTO notes(title, body, created_at, updated_at) VALUES(?, ?, ?, ?)", args);
  if (!r) return base::Fail(apperr::Wrap(codes::Database, "store.notes.create", r.error()));
  // Reads the row back, so the caller gets the note as stored, with its new id. An error with op
  // store.notes.get means the insert itself had succeeded.
  return GetNote(ctx, r->LastInsertID);
}

// created_at is left out of the SET list and so keeps its value. SQLite counts matched rows even
// when the values do not change, so zero affected rows means that no note has this id.
base::Result<model::Note> DB::UpdateNote(const base::Context& ctx, int64_t id,
                                         const std::string& title, const std::string& body) {
  const Value args[] = {title, body, base::Time::Now().UnixMilli(), id};
  auto r = conn_->Execute(ctx, "UPDATE notes SET title = ?, body = ?, updated_at = ? WHERE id = ?",
                          args);
  if (!r) return base::Fail(apperr::Wrap(codes::Database, "store.notes.update", r.error()));
  if (r->RowsAffected == 0) return base::Fail(noteNotFound("store.notes.update"));
  return GetNote(ctx, id);
}

base::Err DB::DeleteNote(const base::Context& ctx, int64_t id) {
  const Value args[] = {id};
  auto r = conn_->Execute(ctx, "DELETE FROM notes WHERE id = ?", args);
  if (!r) return apperr::Wrap(codes::Database, "store.notes.delete", r.error());
  // Deleting the same id twice therefore succeeds once and then reports NotFound.
  if (r->RowsAffected == 0) return noteNotFound("store.notes.delete");
  return nullptr;
}

// Unlike DeleteNote, finding nothing to delete is a success that returns 0.
base::Result<int64_t> DB::ClearNotes(const base::Context& ctx) {
  auto r = conn_->Execute(ctx, "DELETE FROM notes");
  if (!r) return base::Fail(apperr::Wrap(codes::Database, "store.notes.clear", r.error()));
  return r->RowsAffected;
}

}  // namespace larkspire::store
