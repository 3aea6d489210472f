#pragma once

// The user's short notes, kept in the application's database.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "model/notes.h"

namespace larkspire::service {

class NotesAPI {
 public:
  virtual ~NotesAPI() = default;

  // The notes whose title or body holds query (all for a blank one), most
  // recently updated first, at most 500.
  virtual base::Result<std::vector<model::Note>> List(const base::Context& ctx,
                                                      std::string_view query) = 0;
  virtual base::Result<int64_t> Count(const base::Context& ctx) = 0;
  // A blank or over-long title and an over-long body fail with code
  // "validation".
  virtual base::Result<model::Note> Create(const base::Context& ctx, std::string_view title,
                                           std::string_view body) = 0;
  // As Create; a missing note fails with code "not_found".
  virtual base::Result<model::Note> Update(const base::Context& ctx, int64_t id,
                                           std::string_view title, std::string_view body) = 0;
  // A missing note fails with code "not_found".
  virtual base::Err Delete(const base::Context& ctx, int64_t id) = 0;
  // Writes the notes as one JSON document to destination, replacing it
  // whole or not at all.
  virtual base::Err ExportJSON(const base::Context& ctx, const std::string& destination) = 0;
};

}  // namespace larkspire::service
