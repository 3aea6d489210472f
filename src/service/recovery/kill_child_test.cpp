// A test-only program, never installed: the child the kill test starts and
// kills. It opens one repository through the Git service, with the snapshot
// folder beside the given database as the program keeps it, prints "ready"
// when the action is about to start, runs it and exits 0 when it succeeded.
//
//   larkspire_kill_child <database> <repository> discard <path>
//   larkspire_kill_child <database> <repository> batch <file with one path a line>
//   larkspire_kill_child <database> <repository> reset-hard <target>
//   larkspire_kill_child <database> <repository> restore <snapshot id>

#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/file.h"
#include "service/git.h"
#include "store/db.h"

namespace {

using namespace larkspire;

int fail(std::string_view what, const base::Err& err) {
  std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(what.size()), what.data(),
               err ? err.what().c_str() : "failed");
  return 1;
}

int run(const std::string& dbPath, const std::string& root, std::string_view action,
        const std::string& arg) {
  const base::Context ctx = base::Context::Background();
  auto db = store::DB::Open(ctx, dbPath);
  if (!db) return fail("open database", db.error());
  auto git = service::Git::NewGit(nullptr, *db, {});
  auto repo = git->Open(ctx, root);
  if (!repo) return fail("open repository", repo.error());
  const std::string& id = repo->ID;

  std::puts("ready");
  std::fflush(stdout);

  if (action == "discard") {
    auto snap = git->Discard(ctx, id, arg);
    return snap ? 0 : fail("discard", snap.error());
  }
  if (action == "batch") {
    auto list = base::ReadFile(arg);
    if (!list) return fail("read paths", list.error());
    std::vector<std::string> paths;
    std::istringstream lines(*list);
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty()) paths.push_back(line);
    }
    auto done = git->BatchDiscard(ctx, id, paths);
    if (done.Err) return fail("batch discard", done.Err);
    return done.Outcome.Failed.empty() ? 0 : fail("batch discard", base::New("some paths failed"));
  }
  if (action == "reset-hard") {
    auto snap = git->ResetHard(ctx, id, arg);
    return snap ? 0 : fail("hard reset", snap.error());
  }
  if (action == "restore") {
    auto err = git->Restore(ctx, id, arg);
    return err ? fail("restore", err) : 0;
  }
  return fail("unknown action", base::New(std::string(action)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fputs("usage: larkspire_kill_child <database> <repository> <action> <argument>\n", stderr);
    return 2;
  }
  return run(argv[1], argv[2], argv[3], argv[4]);
}
