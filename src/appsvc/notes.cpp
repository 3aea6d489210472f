/*
 * Checks notes on their way into the database and writes them out as a JSON file. Create and
 * Update pass their text through validateNote first, so bad input fails before the store is
 * called. List, Count, Get and Delete go straight to the database and hand back its errors as they
 * are. The operations that log do so only after they have succeeded.
 */
#include "appsvc/notes.h"

#include <utility>

#include "apperr/error.h"
#include "base/file.h"
#include "base/strings.h"
#include "base/time.h"
#include "model/json_codec.h"
#include "store/db.h"

namespace larkspire::appsvc {

base::Result<NoteText> validateNote(std::string_view title, std::string_view body) {
  constexpr const char* op = "notes.validate";
  NoteText out{std::string(base::TrimSpace(title)), std::string(body)};
  while (!out.Body.empty() && out.Body.back() == '\n') out.Body.pop_back();
  // The checks run on the cut text: a title of blanks counts as empty, and 200 bytes with spaces
  // around them still fit. Sizes are bytes, so a title in a multi-byte script reaches the limit
  // with fewer characters.
  if (out.Title.empty())
    return base::Fail(apperr::New(apperr::codes::Validation, op, "title is required"));
  if (out.Title.size() > kMaxNoteTitle) {
    return base::Fail(apperr::New(apperr::codes::Validation, op, "title is too long"));
  }
  if (out.Body.size() > kMaxNoteBody) {
    return base::Fail(apperr::New(apperr::codes::Validation, op, "body is too long"));
  }
  return out;
}

base::Result<std::vector<model::Note>> Notes::List(const base::Context& ctx,
                                                   std::string_view query) {
  return db_->ListNotes(ctx, std::string(query), kNoteListLimit, 0);
}

base::Result<int64_t> Notes::Count(const base::Context& ctx) {
  return db_->NoteCount(ctx);
}

base::Result<model::Note> Notes::Get(const base::Context& ctx, int64_t id) {
  return db_->GetNote(ctx, id);
}

base::Result<model::Note> Notes::Create(const base::Context& ctx, std::string_view title,
                                        std::string_view body) {
  auto text = TRY(validateNote(title, body));
  auto note = TRY(db_->CreateNote(ctx, text.Title, text.Body));
  logger_.Info("note created", "id", note.ID);
  return note;
}

base::Result<model::Note> Notes::Update(const base::Context& ctx, int64_t id,
                                        std::string_view title, std::string_view body) {
  auto text = TRY(validateNote(title, body));
  auto note = TRY(db_->UpdateNote(ctx, id, text.Title, text.Body));
  logger_.Info("note updated", "id", note.ID);
  return note;
}

base::Err Notes::Delete(const base::Context& ctx, int64_t id) {
  if (auto err = db_->DeleteNote(ctx, id)) return err;
  logger_.Info("note deleted", "id", id);
  return nullptr;
}

base::Err Notes::ExportJSON(const base::Context& ctx, const std::string& destination) {
  constexpr const char* op = "notes.export";
  // Only the test trims; a path that passes is used exactly as given, outer spaces included.
  if (base::TrimSpace(destination).empty()) {
    return apperr::New(apperr::codes::Validation, op, "missing destination path");
  }
  auto notes = TRY(db_->ListNotes(ctx, "", kNoteExportLimit, 0));

  std::string text;
  try {
    model::Json doc = model::Json::object();
    doc["version"] = 1;
    doc["exportedAt"] = base::Time::Now().UTC().RFC3339Nano();
    model::codec::PutRecords(doc, "notes", notes);
    // With the replace handler, bytes that are not valid UTF-8 become the replacement character
    // instead of throwing, so one damaged note does not stop the whole export.
    text = doc.dump(2, ' ', false, model::Json::error_handler_t::replace);
    text += '\n';
  } catch (const model::Json::exception& e) {
    // Nothing has been written at this point, so the destination is untouched.
    return apperr::Wrap(apperr::codes::Validation, op, base::New(e.what()));
  }

  // One rename onto the destination: until it succeeds the old file stays.
  if (auto err = base::WriteFileAtomic(destination, text, 0600)) {
    // The failing system call picks the Op: a rename gives "notes.export.rename", and any other
    // failure, even one that is no SystemFailure, gives "notes.export.write".
    auto sys = base::As<base::SystemFailure>(err);
    const bool renaming = sys && sys->op() == "rename";
    return apperr::Wrap(apperr::codes::IO, renaming ? "notes.export.rename" : "notes.export.write",
                        err);
  }
  logger_.Info("notes exported", "path", destination, "count", static_cast<int64_t>(notes.size()));
  return nullptr;
}

}  // namespace larkspire::appsvc
