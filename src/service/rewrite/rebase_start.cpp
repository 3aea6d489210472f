// Interactive rebases started paused before their first step, the todo edits
// while they stay paused, and the reword of the commit a rebase stopped at.

#include <stdlib.h>
#include <unistd.h>

#include <mutex>

#include "apperr/error.h"
#include "base/strings.h"
#include "git/interactive_rebase.h"
#include "git/operation.h"
#include "git/rebase_todo.h"
#include "platform/paths.h"
#include "service/core/classify.h"
#include "service/core/repo_state.h"
#include "service/core/validate.h"
#include "service/rewrite/rewriting.h"
#include "service/worktree/rewrite_record.h"

namespace larkspire::service {
namespace {

constexpr const char* kStartOp = "git.rebase.start";
constexpr const char* kRewordHeadOp = "git.rebase.reword";
constexpr const char* kMoveOp = "git.rebase.todo.move";
constexpr const char* kReorderOp = "git.rebase.todo.reorder";
constexpr const char* kAutosquashOp = "git.rebase.todo.autosquash";
constexpr const char* kTodoOpPrefix = "git.rebase.todo.";

// The sequence-editor script in the per-user temporary folder, removed when
// the rebase start is over.
class scriptFile {
 public:
  static base::Result<scriptFile> Create() {
    // Only the temporary folders matter here; resolving every folder of the
    // user would tie the rebase to unrelated settings such as $HOME.
    platform::Paths paths;
    const char* tmp = ::getenv("TMPDIR");
    paths.Temp = tmp && *tmp ? tmp : "/tmp";
    const std::string folder = TRY(paths.EnsureAppTemp());
    return scriptFile(TRY(git::WriteSequenceEditorScript(folder)));
  }
  scriptFile(scriptFile&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  scriptFile(const scriptFile&) = delete;
  ~scriptFile() {
    if (!path_.empty()) ::unlink(path_.c_str());  // a failed removal changes nothing for git
  }
  const std::string& path() const { return path_; }

 private:
  explicit scriptFile(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

// The todo edits fail with plain errors that are no Git failure: code git,
// the op, the error as cause (classify turns a cancelled context into
// cancelled).
template <typename Edit>
auto lockedTodoEdit(const base::Context& ctx, repoState& st, std::string_view op, Edit&& edit) {
  std::lock_guard lock(st.write);
  auto result = edit(st.runner);
  if constexpr (std::is_same_v<decltype(result), base::Err>) {
    return classify(ctx, op, result);
  } else {
    using Out = decltype(result);
    return result ? result : Out(base::Fail(classify(ctx, op, result.error())));
  }
}

}  // namespace

Rewriting::Rewriting(const Env& env) : OperationGroup(env) {}

base::Err Rewriting::StartInteractiveRebase(const base::Context& ctx, std::string_view id,
                                            std::string_view base, bool root) {
  const std::string_view onto = base::TrimSpace(base);
  if (!root && (onto.empty() || onto.starts_with('-'))) {
    return Invalid(kStartOp, "invalid rebase base");
  }
  auto st = TRY(state(id));
  // Declared before the lock: the lock is released first, then the script
  // is removed, on every way out.
  auto script = scriptFile::Create();
  if (!script) return apperr::Wrap(apperr::codes::IO, kStartOp, script.error());
  std::lock_guard lock(st->write);
  base::Err err = git::StartInteractiveRebase(st->runner, ctx, script->path(), onto, root);
  return classifyWithStatus(ctx, *st, kStartOp, err);
}

base::Result<std::string> Rewriting::RewordRebaseHead(const base::Context& ctx, std::string_view id,
                                                      std::string_view message) {
  return rewordStop(ctx, id, message, true);
}

base::Result<std::string> Rewriting::rewordStop(const base::Context& ctx, std::string_view id,
                                                std::string_view message, bool journal) {
  const std::string_view text = base::TrimSpace(message);
  if (text.empty()) {
    return base::Fail(Invalid(kRewordHeadOp, "missing message"));
  }
  auto st = TRY(state(id));
  const git::Operation op = git::ReadOperation(st->runner, ctx);
  if (op.Kind != "rebase" || op.Stopped.empty()) {
    return base::Fail(Invalid(kRewordHeadOp, "no paused rebase commit"));
  }
  // Git may keep the stopped commit abbreviated; callers compare full names.
  std::string stopped = rewriteRev(ctx, st.get(), op.Stopped + "^{commit}");
  if (stopped.empty()) stopped = op.Stopped;

  std::lock_guard lock(st->write);
  const RebaseStart started = readRebaseStart(ctx, *st);
  if (base::Err err = git::AmendMessage(st->runner, ctx, text)) {
    return base::Fail(classifyWithStatus(ctx, *st, kRewordHeadOp, err));
  }
  if (base::Err err = st->runner.RunOKEnv(ctx, {"GIT_EDITOR=true"}, {"rebase", "--continue"})) {
    return base::Fail(classifyWithStatus(ctx, *st, kRewordHeadOp, err));
  }
  if (journal) recordFinishedRebase(db_.get(), logger_, ctx, *st, started);
  return stopped;
}

base::Err Rewriting::SetRebaseTodo(const base::Context& ctx, std::string_view id, int64_t index,
                                   std::string_view command) {
  auto st = TRY(state(id));
  return lockedTodoEdit(
      ctx, *st, std::string(kTodoOpPrefix) + std::string(command),
      [&](const git::Runner& r) { return git::SetRebaseTodoCommand(r, ctx, index, command); });
}

base::Err Rewriting::MoveRebaseTodo(const base::Context& ctx, std::string_view id, int64_t index,
                                    int64_t delta) {
  auto st = TRY(state(id));
  return lockedTodoEdit(ctx, *st, kMoveOp, [&](const git::Runner& r) {
    return git::MoveRebaseTodo(r, ctx, index, delta);
  });
}

base::Err Rewriting::ReorderRebaseTodo(const base::Context& ctx, std::string_view id,
                                       int64_t source, int64_t target) {
  auto st = TRY(state(id));
  return lockedTodoEdit(ctx, *st, kReorderOp, [&](const git::Runner& r) {
    return git::ReorderRebaseTodo(r, ctx, source, target);
  });
}

base::Result<int64_t> Rewriting::AutosquashRebaseTodo(const base::Context& ctx,
                                                      std::string_view id) {
  auto st = TRY(state(id));
  return lockedTodoEdit(ctx, *st, kAutosquashOp,
                        [&](const git::Runner& r) { return git::AutosquashRebaseTodo(r, ctx); });
}

}  // namespace larkspire::service
