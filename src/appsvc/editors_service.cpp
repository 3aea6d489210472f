/*
 * Puts the editor catalogue's free functions behind the service interface, adding a log line on
 * success and the "editor" code to failures. A failed open goes back to the caller without being
 * logged.
 */
#include "appsvc/editors_service.h"

#include <chrono>

#include "apperr/error.h"
#include "base/strings.h"
#include "editors/editors.h"

namespace larkspire::appsvc {
namespace {

constexpr auto kOpenTimeout = std::chrono::seconds(8);

}  // namespace

std::vector<Editor> Editors::Detect() const {
  std::vector<Editor> out;
  std::vector<std::string> ids;
  for (auto& app : editors::Detect()) {
    // The id is copied for the log before the next line moves it away; in the other order the log
    // would read a moved-from string.
    ids.push_back(app.ID);
    out.push_back(Editor{std::move(app.ID), std::move(app.Name)});
  }
  logger_.Info("editors detected", "count", out.size(), "ids", base::Join(ids, ","));
  return out;
}

base::Err Editors::Open(const base::Context* ctx, std::string_view id, const std::string& path,
                        int line) const {
  base::Err err;
  if (ctx) {
    err = editors::Open(*ctx, id, path, line);
  } else {
    auto [bounded, cancel] = base::WithTimeout(base::Context::Background(), kOpenTimeout);
    err = editors::Open(bounded, id, path, line);
    cancel();
  }
  if (err) return apperr::Wrap(apperr::codes::Editor, "editors.open", err);
  logger_.Info("editor open", "id", id, "line", line);
  return nullptr;
}

}  // namespace larkspire::appsvc
