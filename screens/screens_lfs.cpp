// The LFS panel (patterns and locks, one of them another user's with a
// blank owner, the picker over 20,000 files with its cap note; a remote
// without locking; no remote at all), the Git configuration viewer over 5,000 entries with a
// value holding escape sequences and invalid bytes, the sparse-checkout
// dialog (on, cone) and the Git output log with a failed command.

#include <QApplication>
#include <chrono>
#include <functional>

#include "apperr/error.h"
#include "base/time.h"
#include "screens_repo.h"
#include "screens_window.h"
#include "views/app.h"
#include "views/framework/fake_host.h"
#include "views/window/window_view.h"

namespace larkspire::views {
namespace {

using LFSShot = FixtureShot;

// The path doubles as the ID, so locks in one list need different paths. The time is counted back
// from now, which keeps a lock's age the same whenever the pictures are made.
model::LFSLock lock(const char* path, const char* owner, bool mine, std::chrono::minutes ago) {
  model::LFSLock l;
  l.ID = path;
  l.Path = path;
  l.Owner = owner;
  l.Mine = mine;
  l.LockedAt = base::Time::Now().Add(-ago);
  return l;
}

// Also the starting point of the two LFS variants below, which call it first and then override
// single fields.
void lfsPanel(App& a) {
  a.lfsPanelOpen = true;
  a.lfsPatterns = {"*.psd", "*.blend", "assets/textures/**/*.exr"};
  a.lfsPatternInput = "*.wav";
  // The second lock is 60 * 30 = 1800 minutes old, which is 30 hours, so the list mixes ages of
  // minutes with one of more than a day.
  a.lfsLocks = {
      lock("assets/hero.psd", "Ada Lovelace", true, std::chrono::minutes(12)),
      lock("assets/levels/城堡.blend", "Grace Hopper", false, std::chrono::minutes(60 * 30)),
      lock("audio/theme.wav", "", false, std::chrono::minutes(3)),
  };
  a.lfsLockFilesOpen = true;
  // Integer division puts 100 files in a folder, set0 to set199: file 12345 becomes
  // set123/tile_12345.exr.
  for (int i = 0; i < 20000; ++i) {
    a.lfsLockFiles.push_back("assets/textures/set" + std::to_string(i / 100) + "/tile_" +
                             std::to_string(i) + ".exr");
  }
}

void gitConfig(App& a) {
  a.gitConfigOpen = true;
  // The bytes \xff\xfe in the branch description can't occur in valid UTF-8, and
  // core.sparsecheckout has an empty value.
  a.gitConfigEntries = {
      {"/home/me/.gitconfig", "user.name", "Ada Lovelace"},
      {"/home/me/.gitconfig", "user.email", "ada@example.com"},
      {"/home/me/.gitconfig", "alias.lg", "log --graph --oneline --decorate --all"},
      {".git/config", "core.repositoryformatversion", "0"},
      {".git/config", "core.bare", "false"},
      {".git/config", "core.sparsecheckout", ""},
      {".git/config", "remote.origin.url", "https://example.com/larkspire.git"},
      {".git/config", "branch.main.description", "\x1b[31mred\x1b[0m \xff\xfe tab\there"},
      {".git/config", "i18n.commitencoding", "中文说明"},
  };
  // The 9 is the number of entries written out above and must follow when one is added or removed,
  // or the total is no longer 5000. The last generated key ends in 4990.
  for (int i = 0; i < 5000 - 9; ++i) {
    a.gitConfigEntries.push_back({"/etc/gitconfig", "larkspire.generated" + std::to_string(i),
                                  "value " + std::to_string(i)});
  }
}

void sparse(App& a) {
  a.sparseOpen = true;
  a.sparseEnabled = true;
  a.sparseCone = true;
  a.sparseText = "src/views\ndocs\nscreens";
}

model::CommandRecord record(std::vector<std::string> args, int64_t exit, int64_t ms,
                            std::string err) {
  model::CommandRecord r;
  r.Args = std::move(args);
  r.ExitCode = exit;
  r.DurationMS = ms;
  r.Stderr = std::move(err);
  return r;
}

void output(App& a) {
  a.outputOpen = true;
  // The two commands with a non-zero exit, 128 and 2, are also the ones with error text. In the
  // fetch text the space after \xff is needed: a hex escape takes every hex digit that follows, so
  // the c of "check" would join it.
  a.gitOutput = {
      record({"status", "--porcelain=v2", "--branch", "-z"}, 0, 14, ""),
      record({"log", "--format=%H%x00%s", "-n", "200"}, 0, 38, ""),
      record({"fetch", "https://***@example.com/larkspire.git"}, 128, 2412,
             "fatal: could not read Username for 'https://example.com': terminal prompts "
             "disabled\n\x1b[33mhint:\x1b[0m \xff check your credentials"),
      record({"lfs", "locks", "--json"}, 2, 311, "Not Implemented"),
      record({"diff", "--no-color", "--", "docs/说明.md"}, 0, 9, ""),
  };
}

}  // namespace

int renderLFS(const QString& folder, const char* theme, const char* language) {
  const std::vector<LFSShot> shots = {
      {"lfs-locks", lfsPanel},
      {"lfs-unsupported",
       [](App& a) {
         // Has to run first, since it assigns the locks that the next line clears.
         lfsPanel(a);
         a.lfsLocks.clear();
         a.lfsLocksUnsupported = true;
         a.lfsLocksError = errorText(apperr::New("git_lfs_unsupported", "git.lfs.locks", ""));
       }},
      {"lfs-no-remote",
       [](App& a) {
         lfsPanel(a);
         a.lfsLocks.clear();
         // lfsPanel opened the picker, so it is closed again here; its 20,000 paths stay in the
         // list.
         a.lfsLockFilesOpen = false;
         a.gitRemotes.clear();
       }},
      {"git-config", gitConfig},
      {"git-config-filtered",
       [](App& a) {
         gitConfig(a);
         // Only the six entries from the repository's own file contain this text; neither
         // /home/me/.gitconfig nor /etc/gitconfig does, as both lack the slash before "config".
         a.gitConfigSearch = ".git/config";
       }},
      {"sparse", sparse},
      {"git-output", output},
      {"git-output-empty", [](App& a) { a.outputOpen = true; }},
  };
  return renderFixtureShots(shots, QSize(1300, 900), folder, theme, language);
}

}  // namespace larkspire::views
