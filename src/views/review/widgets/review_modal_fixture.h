#pragma once

// Test-only: the change review's agent service answering from a script, the
// changes it maps and a lookup of the modal's widgets, for the review
// modal's widget tests on the feature alone or in the whole window alike.

#include <QWidget>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/status.h"
#include "service/api/ai_api.h"
#include "testing/temp_repo.h"
#include "views/framework/plain_ai_fake.h"

namespace larkspire::views {

class ScriptedReview : public PlainAI, public service::AIReviewAPI {
 public:
  model::ChangeMap map;
  service::ChangeReviewRun run;

  base::Result<model::ChangeMap> ReviewMap(const base::Context&, std::string_view) override {
    return map;
  }
  base::Result<std::string> ReviewFingerprint(const base::Context&, std::string_view,
                                              const std::vector<std::string>&) override {
    return run.Outcome.Receipt.Digest;
  }
  base::Result<model::AIScope> ReviewScope(const base::Context&, std::string_view,
                                           const std::vector<std::string>&) override {
    return model::AIScope{};
  }
  service::ChangeReviewRun ReviewChangesStream(const base::Context&, std::string_view,
                                               const std::vector<std::string>& paths,
                                               const service::AIEventFunc& on) override {
    asked = paths;
    on({.Kind = "message", .Text = "streamed", .Title = {}, .Status = {}});
    return run;
  }
  std::vector<std::string> asked;
};

inline model::ChangeReview change(std::string path, std::string dir,
                                  std::vector<std::string> risks = {}) {
  model::ChangeReview c;
  c.Path = std::move(path);
  c.Dir = std::move(dir);
  c.Additions = 1;
  c.Risks = std::move(risks);
  return c;
}

// Writes a commit of docs/a.md, then changes it and adds top.txt in repo,
// and returns an agent whose map holds those two changes and a secret
// docs/.env.
inline std::shared_ptr<ScriptedReview> changesUnderReview(testing::TempRepo& repo) {
  repo.CommitFile("docs/a.md", "one\n", "Add the docs");
  repo.Write("docs/a.md", "one\ntwo\n");
  repo.Write("top.txt", "top\n");
  auto ai = std::make_shared<ScriptedReview>();
  ai->map.Changes = {change("top.txt", "."), change("docs/a.md", "docs", {"large"}),
                     change("docs/.env", "docs", {"secret"})};
  return ai;
}

// The first visible widget of the name under root, or null.
template <class W>
W* visibleIn(const QWidget& root, const char* name) {
  for (W* w : root.findChildren<W*>(name)) {
    if (w->isVisible()) return w;
  }
  return nullptr;
}

}  // namespace larkspire::views
