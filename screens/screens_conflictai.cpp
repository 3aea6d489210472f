// The AI proposals for a real merge's conflict blocks, over a scripted
// agent: the cards with their previews and a note, and a reply whose
// sections could not be used, shown raw; the question before blocks that
// look secret are sent.

#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <memory>

#include "screens_repo.h"
#include "screens_window.h"
#include "views/app.h"
#include "views/conflictai/scripted_conflict_ai.h"
#include "views/framework/fake_host.h"

namespace larkspire::views {
namespace {

// The six option lines stand between the host line and the timeout and retries lines and are the
// same in each version. They keep the two changed places apart, so the merge gives two conflict
// blocks and not one.
QString config(int timeout, int retries, const QString& host) {
  QString text = "# service settings\n[server]\n";
  text += QStringLiteral("host = \"%1\"\nport = 8080\n\n[client]\n").arg(host);
  for (int i = 1; i <= 6; ++i) text += QStringLiteral("option_%1 = true\n").arg(i);
  text += QStringLiteral("timeout = %1\nretries = %2\n").arg(timeout).arg(retries);
  return text;
}

bool makeConflict(const QString& root, const QString& work) {
  // The file object closes when the lambda returns, so the bytes are on disk before the next git
  // command reads them.
  auto write = [&](const QString& text) {
    QFile f(work + "/service.toml");
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(text.toUtf8());
    return true;
  };
  // A null string marks a failed command, an empty one a quiet success. Testing with isEmpty would
  // reject each command here that runs with -q and prints nothing.
  auto ok = [](const QString& out) { return !out.isNull(); };
  // Both branches must start from the base commit and change the same lines, or git would merge
  // them without asking. Timeout goes from 30 to 45 on topic and to 60 on main, for example. The
  // chain stops at the first step that fails.
  return ok(git(root, {"init", "-q", "-b", "main", work})) &&
         ok(git(work, {"config", "user.name", "Ada Lovelace"})) &&
         ok(git(work, {"config", "user.email", "ada@example.com"})) &&
         write(config(30, 3, "localhost")) && ok(git(work, {"add", "."})) &&
         ok(git(work, {"commit", "-q", "-m", "base"})) &&
         ok(git(work, {"checkout", "-q", "-b", "topic"})) && write(config(45, 5, "0.0.0.0")) &&
         ok(git(work, {"commit", "-q", "-am", "theirs"})) &&
         ok(git(work, {"checkout", "-q", "main"})) && write(config(60, 4, "127.0.0.1")) &&
         ok(git(work, {"commit", "-q", "-am", "ours"})) &&
         // the merge stops on the conflict, so it reports a failure
         git(work, {"merge", "topic"}).isNull();
}

struct ConflictAIShot {
  const char* name;
  // Runs after the app has loaded the blocks, because the scripted answer must carry the IDs of
  // the real blocks.
  std::function<void(ScriptedConflictAI&, const std::vector<model::ConflictBlock>&)> script;
};

}  // namespace

// Returns the number of pictures that failed, or 1 at once when there is no repository. The shots
// share one repository, but each has its own host, agent and app, so no answer carries over to the
// next.
int renderConflictAI(const QString& folder, const char* theme, const char* language) {
  QTemporaryDir dir;
  const QString work = dir.path() + "/larkspire";
  if (!dir.isValid() || !makeConflict(dir.path(), work)) {
    std::fprintf(stderr, "could not make the conflict repository\n");
    return 1;
  }
  const ConflictAIShot shots[] = {
      {"conflictai-cards",
       [](ScriptedConflictAI& ai, const std::vector<model::ConflictBlock>& blocks) {
         std::vector<std::string> ids;
         for (const auto& b : blocks) ids.push_back(b.ID);
         ai.outcome.Scope = {.Path = "service.toml",
                             .Blocks = static_cast<int64_t>(ids.size()),
                             .BlockIDs = ids,
                             .Bytes = 1843,
                             .BytesLimit = 65536};
         ai.outcome.Receipt =
             conflictReceipt("service.toml", ids, std::string(64, 'a'), "Agent", "model-1");
         // Taking ids[0] needs at least one block; the loop below skips a shot whose conflict has
         // none.
         ai.outcome.Suggestions = {
             {.BlockID = ids[0],
              .Proposed = "host = \"127.0.0.1\"",
              .Note = "Keeps the loopback address; binding to all interfaces was not asked for."},
         };
         if (ids.size() > 1) {
           // Mixes the sides, with timeout 60 from main and retries 5 from topic. The empty note
           // gives a card without one beside the card that has one.
           ai.outcome.Suggestions.push_back(
               {.BlockID = ids[1], .Proposed = "timeout = 60\nretries = 5", .Note = ""});
         }
         ai.outcome.Raw = "sections";
       }},
      {"conflictai-raw",
       [](ScriptedConflictAI& ai, const std::vector<model::ConflictBlock>& blocks) {
         std::vector<std::string> ids;
         for (const auto& b : blocks) ids.push_back(b.ID);
         ai.outcome.Scope = {.Path = "service.toml",
                             .Blocks = static_cast<int64_t>(ids.size()),
                             .BlockIDs = ids,
                             .Bytes = 1843,
                             .BytesLimit = 65536};
         // Each real block is listed as unparsed, while the raw text holds a section only for
         // block-7, an ID that is not among those blocks. No suggestion is set.
         ai.outcome.Unparsed = ids;
         ai.outcome.Unknown = {"block-7"};
         ai.outcome.Raw =
             "I merged the settings.\n<<<LARKSPIRE-SUGGESTION block-7 BEGIN>>>\nhost = "
             "\"127.0.0.1\"\n<<<LARKSPIRE-SUGGESTION block-7 END>>>";
       }},
      {"conflictai-secret",
       [](ScriptedConflictAI& ai, const std::vector<model::ConflictBlock>&) {
         ai.secretDigest = std::string(64, 'b');
       }},
  };
  int failures = 0;
  for (const ConflictAIShot& shot : shots) {
    FakeHost host;
    auto ai = std::make_shared<ScriptedConflictAI>();
    // The scripted agent takes its place before the app is built from these services. The shared
    // pointer stays here too, so the script can still fill it later.
    service::Services services = gitServices();
    services.AI = ai;
    auto app = newRepoApp(host, theme, work.toStdString(), services);
    drain(host);
    app->openConflictBlocks("service.toml");
    drain(host);
    if (app->conflictBlocks.empty()) {
      std::fprintf(stderr, "%s: the resolver found no blocks\n", shot.name);
      ++failures;
      continue;
    }
    // The script must come before the request, which takes its answer from what the script left in
    // the agent.
    shot.script(*ai, app->conflictBlocks);
    app->suggestConflictWithAI();
    drain(host);
    app->clearToast();
    app->clearError();
    if (!saveWindowShot(*app, host, {1300, 900}, folder, shot.name, theme, language)) ++failures;
  }
  return failures;
}

}  // namespace larkspire::views
