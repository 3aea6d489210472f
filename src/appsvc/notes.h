#pragma once

// The notes service: short notes the user keeps in the application's
// database, checked before they are stored, and exported as one JSON file.
// It holds no lock of its own; the database serialises its callers.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "logging/slog.h"
#include "model/notes.h"
#include "service/api/notes_api.h"

namespace larkspire::store {
class DB;
}

namespace larkspire::appsvc {

// Longest title and body a note may have, in bytes.
inline constexpr size_t kMaxNoteTitle = 200;
inline constexpr size_t kMaxNoteBody = 1'000'000;
// Most notes one List returns.
inline constexpr int64_t kNoteListLimit = 500;
// What the export asks the database for; the database bounds a listing to
// its own largest page (2000), so the export holds the most recently updated
// notes up to that bound.
inline constexpr int64_t kNoteExportLimit = 10'000;

// A title and body as they are stored.
struct NoteText {
  std::string Title;
  std::string Body;
};

// Trims white space from both ends of the title and cuts newlines from the end
// of the body (carriage returns stay); an empty or over-long title and an
// over-long body fail with code "validation", Op "notes.validate".
base::Result<NoteText> validateNote(std::string_view title, std::string_view body);

class Notes : public service::NotesAPI {
 public:
  // logger may be empty: then the service does not log.
  Notes(std::shared_ptr<store::DB> db, logging::SLogger logger = {})
      : db_(std::move(db)), logger_(std::move(logger)) {}

  // The notes whose title or body holds query (all for a blank one), most
  // recently updated first, at most kNoteListLimit.
  base::Result<std::vector<model::Note>> List(const base::Context& ctx,
                                              std::string_view query) override;
  base::Result<int64_t> Count(const base::Context& ctx) override;
  // A missing note fails with code "not_found".
  base::Result<model::Note> Get(const base::Context& ctx, int64_t id);
  base::Result<model::Note> Create(const base::Context& ctx, std::string_view title,
                                   std::string_view body) override;
  // A missing note fails with code "not_found".
  base::Result<model::Note> Update(const base::Context& ctx, int64_t id, std::string_view title,
                                   std::string_view body) override;
  // A missing note fails with code "not_found".
  base::Err Delete(const base::Context& ctx, int64_t id) override;

  // Writes {"version":1,"exportedAt":...,"notes":[...]} (indented by two
  // spaces, one newline at the end) to destination with mode 0600, through a
  // temporary file renamed onto it: an existing file is replaced whole or, on
  // a failure, kept as it was.
  base::Err ExportJSON(const base::Context& ctx, const std::string& destination) override;

 private:
  std::shared_ptr<store::DB> db_;
  logging::SLogger logger_;
};

}  // namespace larkspire::appsvc
