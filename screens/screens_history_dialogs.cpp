// The blame dialog (with the ignore-revisions box), the compare dialog with
// its files and a diff, a file's history entry, and the History tab with a
// merge-heavy graph and the detail of a signed commit, the branches holding
// a commit and a file at a commit, over real repositories.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>

#include "screens_repo.h"
#include "screens_window.h"
#include "views/app.h"
#include "views/framework/fake_host.h"

namespace larkspire::views {
namespace {

bool dialogRepoOk(const QString& out) {
  return !out.isNull();
}

// Three commits on two files, a formatting commit listed in the
// ignore-revisions file.
bool makeHistoryRepo(const QString& work, QString& base) {
  // git runs inside the folder, so it must exist before init.
  if (!QDir().mkpath(work) || !dialogRepoOk(git(work, {"init", "-q", "-b", "main", work})) ||
      !commit(work, "src/app.cpp", "int window = 1;") ||
      !commit(work, "src/app.cpp", "int rail = 2;  // 界面的侧栏") ||
      !commit(work, "README.md", "Stage, write a message, commit.")) {
    return false;
  }
  base = git(work, {"rev-parse", "HEAD~2"});
  const QString format = git(work, {"rev-parse", "HEAD~1"});
  if (!commit(work, ".git-blame-ignore-revs", format) ||
      !commit(work, "src/app.cpp", "int status = 3;  <img src=x>")) {
    return false;
  }
  // A line changed in place, so the comparison shows changed words.
  QFile file(work + "/src/app.cpp");
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(QStringLiteral("int main_window = 1;\nint rail = 2;  // 界面的侧栏\n"
                            "int status = 3;  <img src=x>\n")
                 .toUtf8());
  file.close();
  return dialogRepoOk(git(work, {"commit", "-q", "-am", "Rename the window"}));
}

// Signs the next commits with a fresh SSH key the repository trusts, so Git
// reports them verified; false (and unsigned commits) without ssh-keygen.
bool trustSshKey(const QString& work) {
  if (QStandardPaths::findExecutable("ssh-keygen").isEmpty()) return false;
  const QString key = work + "/../signing_key";
  QProcess keygen;
  keygen.start("ssh-keygen", {"-q", "-t", "ed25519", "-N", "", "-C", "ada", "-f", key});
  if (!keygen.waitForFinished(20000) || keygen.exitCode() != 0) return false;
  QFile pub(key + ".pub");
  if (!pub.open(QIODevice::ReadOnly)) return false;
  QFile allowed(work + "/../allowed_signers");
  if (!allowed.open(QIODevice::WriteOnly)) return false;
  allowed.write("ada@example.com " + pub.readAll());
  allowed.close();
  return dialogRepoOk(git(work, {"config", "gpg.format", "ssh"})) &&
         dialogRepoOk(git(work, {"config", "user.signingkey", key + ".pub"})) &&
         dialogRepoOk(git(work, {"config", "gpg.ssh.allowedSignersFile", allowed.fileName()})) &&
         dialogRepoOk(git(work, {"config", "commit.gpgsign", "true"}));
}

// Feature branches merged into main one after another, then a signed, tagged
// commit that rewrites words of a line and explains itself in a long body.
bool makeGraphRepo(const QString& work, QString& early) {
  if (!QDir().mkpath(work) || !dialogRepoOk(git(work, {"init", "-q", "-b", "main", work})) ||
      !commit(work, "src/app.cpp", "int window = 1;") ||
      !commit(work, "README.md", "Stage, write a message, commit.")) {
    return false;
  }
  early = git(work, {"rev-parse", "HEAD"});
  const char* features[] = {"sidebar", "blame", "compare", "graph"};
  for (const char* feature : features) {
    const QString branch = QStringLiteral("feature/%1").arg(feature);
    if (!dialogRepoOk(git(work, {"checkout", "-q", "-b", branch})) ||
        !commit(work, QStringLiteral("src/%1.cpp").arg(feature),
                QStringLiteral("Draw the %1").arg(feature)) ||
        !commit(work, QStringLiteral("src/%1.cpp").arg(feature),
                QStringLiteral("Test the %1 on a real repository").arg(feature)) ||
        !dialogRepoOk(git(work, {"checkout", "-q", "main"})) ||
        !commit(work, "CHANGES.md", QStringLiteral("Note the %1 work").arg(feature)) ||
        !dialogRepoOk(git(work, {"merge", "-q", "--no-ff", "-m",
                                 QStringLiteral("Merge branch '%1'").arg(branch), branch}))) {
      return false;
    }
  }
  trustSshKey(work);
  QFile app(work + "/src/app.cpp");
  if (!app.open(QIODevice::WriteOnly)) return false;
  app.write("int window = 1;\nint rail = 2;  // 界面的侧栏 <img src=x>\n");
  app.close();
  QFile notes(work + "/CHANGES.md");
  if (!notes.open(QIODevice::Append)) return false;
  notes.write("Keep the rail narrow on small screens.\n");
  notes.close();
  const QString body =
      "The rail took a fixed width, so on a laptop screen the list beside it lost its "
      "dates. It now keeps to the width of its widest name, up to a third of the window.\n\n"
      "侧栏现在按最宽的名称取宽度，最多占窗口的三分之一。";
  if (!dialogRepoOk(git(work, {"add", "-A"})) ||
      !dialogRepoOk(
          git(work, {"commit", "-q", "-m", "Let the rail follow its widest name", "-m", body})) ||
      !dialogRepoOk(git(work, {"tag", "v1.2.0"}))) {
    return false;
  }
  return dialogRepoOk(git(work, {"branch", "release/1.2"}));
}

}  // namespace

int renderHistoryDetail(const QString& folder, const char* theme, const char* language) {
  int failures = 0;
  for (const char* name : {"history-detail", "containing-branches", "commit-file"}) {
    QTemporaryDir dir;
    QString early;
    const QString work = dir.path() + "/larkspire";
    if (!dir.isValid() || !makeGraphRepo(work, early)) {
      std::fprintf(stderr, "could not make the repository for %s\n", name);
      ++failures;
      continue;
    }
    FakeHost host;
    auto app = newRepoApp(host, theme, work.toStdString());
    app->showWorkbenchTab(WorkbenchTab::History);
    drain(host);
    app->loadCommitDetail(git(work, {"rev-parse", "HEAD"}).toStdString());
    drain(host);
    const std::string what = name;
    if (what == "containing-branches") {
      app->openContainingBranches(early.toStdString());
    } else if (what == "commit-file") {
      app->openCommitFile(git(work, {"rev-parse", "HEAD"}).toStdString(), "src/app.cpp");
    }
    drain(host);
    if (!saveWindowShot(*app, host, {1300, 820}, folder, name, theme, language)) ++failures;
  }
  return failures;
}

int renderHistoryDialogs(const QString& folder, const char* theme, const char* language) {
  int failures = 0;
  for (const char* name : {"blame", "compare", "file-history"}) {
    QTemporaryDir dir;
    QString base;
    const QString work = dir.path() + "/larkspire";
    if (!dir.isValid() || !makeHistoryRepo(work, base)) {
      std::fprintf(stderr, "could not make the repository for %s\n", name);
      ++failures;
      continue;
    }
    FakeHost host;
    auto app = newRepoApp(host, theme, work.toStdString());
    const std::string what = name;
    if (what == "blame") {
      app->openBlameRev("src/app.cpp", "");
    } else if (what == "compare") {
      app->markCompareBase(base.toStdString(), "");
      app->openCompareWith("HEAD", "HEAD");
      app->clearToast();
    } else {
      app->showFileHistory("src/app.cpp");
    }
    drain(host);
    if (what == "compare") {
      // The source file, where a line changed in place.
      for (size_t i = 0; i < app->compareFiles.size(); ++i) {
        if (app->compareFiles[i].Path == "src/app.cpp") app->selectCompareFile(int(i));
      }
      drain(host);
    }
    if (!saveWindowShot(*app, host, {1300, 820}, folder, name, theme, language)) ++failures;
  }
  return failures;
}

}  // namespace larkspire::views
