/*
 * Runs git as a child process and builds on it a repository with two bare remotes, whose facts are
 * then read back into the app's state. Both directions go through git(), where a null string means
 * failure and an empty one a success without output. The constructor does all the building and
 * records the outcome in ok_; showIn only reads, and does nothing when the building failed. The
 * temporary folder lives as long as the ScreensRepo object, so an app that shows it must not
 * outlast that object.
 */
#include "screens_repo.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>

#include "views/app.h"

namespace larkspire::views {

// Blocks for up to 30 seconds. Arguments go to git as a list without a shell, so spaces in a
// subject need no quoting.
QString git(const QString& folder, const QStringList& args) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("GIT_CONFIG_NOSYSTEM", "1");
  // With HOME inside the test folder, the user's own ~/.gitconfig is not read.
  env.insert("HOME", folder);
  env.insert("GIT_AUTHOR_NAME", "Ada");
  env.insert("GIT_AUTHOR_EMAIL", "ada@example.com");
  env.insert("GIT_COMMITTER_NAME", "Ada");
  env.insert("GIT_COMMITTER_EMAIL", "ada@example.com");
  // Makes git fail where it would otherwise wait for typed credentials.
  env.insert("GIT_TERMINAL_PROMPT", "0");
  p.setProcessEnvironment(env);
  p.setWorkingDirectory(folder);
  p.start("git", args);
  // A git that could not be started also ends here, since the wait then returns false.
  if (!p.waitForFinished(30'000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    std::fprintf(stderr, "git %s: %s\n", args.join(' ').toLocal8Bit().constData(),
                 p.readAllStandardError().constData());
    return QString();
  }
  QString out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  // Commands such as a quiet add print nothing, and callers test isNull(), so a null result is
  // turned into an empty string.
  return out.isNull() ? QString("") : out;
}

// Appending means a second commit to the same file still has a change to record, even with the
// same subject.
bool commit(const QString& folder, const QString& file, const QString& subject) {
  QFile f(folder + "/" + file);
  QDir().mkpath(QFileInfo(f).absolutePath());
  if (!f.open(QIODevice::Append)) {
    std::fprintf(stderr, "cannot write %s\n", f.fileName().toLocal8Bit().constData());
    return false;
  }
  f.write((subject + "\n").toUtf8());
  // Writes out the buffered bytes before git add reads the file.
  f.close();
  return !git(folder, {"add", "--", file}).isNull() &&
         !git(folder, {"commit", "-q", "-m", subject}).isNull();
}

namespace {

// Encodes as UTF-8; a null string from a failed git becomes an empty field.
std::string s(const QString& q) {
  return q.toStdString();
}

}  // namespace

// Each step is joined to good with &&, so after the first failure no later git command runs and
// ok_ stays false.
ScreensRepo::ScreensRepo() : dir_(std::make_unique<QTemporaryDir>()) {
  if (!dir_->isValid()) return;
  const QString root = dir_->path();
  work_ = root + "/larkspire";
  const QString other = root + "/other";
  bool good = !git(root, {"init", "-q", "--bare", "-b", "main", "upstream.git"}).isNull() &&
              !git(root, {"init", "-q", "--bare", "-b", "main", "mirror.git"}).isNull() &&
              !git(root, {"init", "-q", "-b", "main", "larkspire"}).isNull();
  // The -u on the first push records origin/main as main's upstream, which showIn asks for as
  // @{upstream}.
  good = good && commit(work_, "README.md", "Start the workbench") &&
         commit(work_, "src/app.cpp", "Add the window shell") &&
         !git(work_, {"remote", "add", "origin", root + "/upstream.git"}).isNull() &&
         !git(work_, {"remote", "add", "mirror", root + "/mirror.git"}).isNull() &&
         !git(work_, {"push", "-q", "-u", "origin", "main"}).isNull() &&
         !git(work_, {"push", "-q", "mirror", "main"}).isNull();
  // Someone else pushes three commits; we make two of our own.
  good = good && !git(root, {"clone", "-q", root + "/upstream.git", "other"}).isNull() &&
         commit(other, "docs/guide.md", "Document the sync menu") &&
         commit(other, "docs/guide.md", "Explain the branch popover") &&
         commit(other, "src/status.cpp", "Show the Git version") &&
         !git(other, {"push", "-q", "origin", "main"}).isNull();
  // The three branches are made before our two commits, so they stay two behind main, and have no
  // upstream. The fetch comes last to bring in the other clone's three commits: main ends 2 ahead
  // and 3 behind.
  good = good && !git(work_, {"branch", "feature/popovers"}).isNull() &&
         !git(work_, {"branch", "fix/status-bar"}).isNull() &&
         !git(work_, {"branch", "release/1.2"}).isNull() &&
         commit(work_, "src/toolbar.cpp", "Draw the toolbar") &&
         commit(work_, "src/toolbar.cpp", "Add the branch button") &&
         !git(work_, {"fetch", "-q", "origin"}).isNull();
  ok_ = good;
  if (!ok_) std::fprintf(stderr, "could not make the repository for the chrome screens\n");
}

// Defined here because the header only declares QTemporaryDir, and unique_ptr needs the full type
// to delete it.
ScreensRepo::~ScreensRepo() = default;

void ScreensRepo::showIn(App& app) const {
  if (!ok_) return;
  model::Repo repo;
  repo.ID = repo.Root = repo.GitRoot = s(QDir(work_).canonicalPath());
  repo.Name = s(QDir(work_).dirName());
  repo.GitDir = s(git(work_, {"rev-parse", "--absolute-git-dir"}));
  repo.Branch = s(git(work_, {"branch", "--show-current"}));
  repo.Head = s(git(work_, {"rev-parse", "HEAD"}));
  repo.GitVersion = s(git(work_, {"version"}).remove("git version "));
  app.gitRepo = repo;

  model::Worktree status;
  status.RepoID = repo.ID;
  status.Branch = repo.Branch;
  status.Head = repo.Head;
  status.Upstream = s(git(work_, {"rev-parse", "--abbrev-ref", "@{upstream}"}));
  // The left count is commits only on HEAD, the right those only on the upstream, so "2", tab, "3"
  // reads as 2 ahead and 3 behind. A failed call splits into one part and leaves the counts alone.
  const QStringList counts =
      git(work_, {"rev-list", "--left-right", "--count", "HEAD...@{upstream}"}).split('\t');
  if (counts.size() == 2) {
    status.Ahead = counts[0].toLongLong();
    status.Behind = counts[1].toLongLong();
  }
  app.gitStatus = status;

  app.gitBranches.clear();
  const QString refs = git(work_, {"for-each-ref",
                                   "--format=%(refname)%09%(objectname)%09"
                                   "%(upstream:short)%09%(HEAD)%09%(contents:subject)",
                                   "refs/heads", "refs/remotes"});
  for (const QString& line : refs.split('\n', Qt::SkipEmptyParts)) {
    const QStringList f = line.split('\t');
    // A remote's HEAD only points at another of its branches and would show up as an extra one.
    if (f.size() < 5 || f[0].endsWith("/HEAD")) continue;
    model::Branch b;
    b.Remote = f[0].startsWith("refs/remotes/");
    // "refs/remotes/" has 13 characters and "refs/heads/" has 11, so refs/remotes/origin/main
    // becomes origin/main and refs/heads/main becomes main.
    b.Name = s(f[0].mid(b.Remote ? 13 : 11));
    b.Hash = s(f[1]);
    b.Upstream = s(f[2]);
    b.Current = f[3] == "*";
    b.LastSubject = s(f[4]);
    if (!b.Upstream.empty()) {
      const QStringList ab =
          git(work_, {"rev-list", "--left-right", "--count", f[0] + "..." + f[2]}).split('\t');
      if (ab.size() == 2) b.Ahead = ab[0].toLongLong(), b.Behind = ab[1].toLongLong();
    }
    app.gitBranches.push_back(b);
  }

  app.gitRemotes.clear();
  for (const QString& name : git(work_, {"remote"}).split('\n', Qt::SkipEmptyParts)) {
    app.gitRemotes.push_back({s(name), s(git(work_, {"remote", "get-url", name})), {}});
  }

  const base::Time now = base::Time::Now();
  app.lastFetchAt = base::Time::FromUnixNano(
      now.UnixNano() - std::chrono::nanoseconds(std::chrono::minutes(5)).count());
  // Only the first entry exists on disk; the other two just fill the list.
  app.keepRecent({{repo.Root, repo.Name, repo.Branch, now},
                  {"/home/ada/src/notes-app", "notes-app", "main", now},
                  {"/home/ada/work/payments-service", "payments-service", "develop", now}});
}

}  // namespace larkspire::views
