// The push dialogs over real repositories with a local bare remote: push-as,
// the preflight with warnings, with blocking findings and the typed word,
// with a private key, and a push of all tags.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

#include "screens_repo.h"
#include "screens_window.h"
#include "views/app.h"
#include "views/framework/fake_host.h"

namespace larkspire::views {
namespace {

// A repository pushed to a bare "origin", then one commit of files on top.
bool makePushRepo(const QString& root, const std::vector<std::pair<QString, QByteArray>>& files) {
  const QString work = root + "/larkspire";
  const QString bare = root + "/origin.git";
  auto ok = [](const QString& out) { return !out.isNull(); };
  if (!ok(git(root, {"init", "-q", "--bare", bare})) ||
      !ok(git(root, {"init", "-q", "-b", "main", work})) ||
      !ok(git(work, {"config", "user.name", "Ada Lovelace"})) ||
      !ok(git(work, {"config", "user.email", "ada@example.com"})) ||
      !commit(work, "README.md", "Start the parser") ||
      !ok(git(work, {"remote", "add", "origin", bare})) ||
      !ok(git(work, {"push", "-q", "-u", "origin", "main"}))) {
    return false;
  }
  for (const auto& [name, bytes] : files) {
    QDir().mkpath(QFileInfo(work + "/" + name).path());
    QFile f(work + "/" + name);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(bytes);
  }
  return ok(git(work, {"add", "-A"})) && ok(git(work, {"commit", "-q", "-m", "Tune the lexer"}));
}

QByteArray conflicted() {
  return "fn main() {\n<<<<<<< HEAD\n    run();\n=======\n    run_all();\n>>>>>>> topic\n}\n";
}

model::PushPreflightIssue issue(std::string sev, std::string code, std::string path, int64_t line,
                                std::string detail = "") {
  return {std::move(sev), std::move(code), std::move(path), line, std::move(detail), 0};
}

// A push of all tags: two published, the rest scanned with findings.
void showTagsPlan(App& a) {
  namespace c = model::push_code;
  const std::string warn = model::push_severity::Warn, block = model::push_severity::Block;
  model::PushPreflight r;
  r.Kind = model::push_target_kind::Tags;
  r.Remote = "origin";
  for (int i = 0; i < 11; ++i) {
    model::PushPreflightTag t;
    t.Name = "v1." + std::to_string(i) + ".0";
    t.Published = i < 2;
    if (i == 2) {
      t.Issues = {issue(block, c::AWSKey, "deploy/aws.env", 3),
                  issue(warn, c::LargeFile, "assets/video.mp4", 0, "42.5 MiB"),
                  issue(warn, c::ConflictMarkers, "src/lexer.rs", 17, "<<<<<<<")};
      t.Blocking = 1;
      t.Warnings = 2;
    } else if (i == 4) {
      t.Issues = {issue(warn, c::HighEntropy, "config/app.toml", 8)};
      t.Warnings = 1;
    }
    r.Blocking += t.Blocking;
    r.Warnings += t.Warnings;
    r.Tags.push_back(t);
  }
  r.TagsScanned = 9;
  a.pushPreflightPlan = {a.gitRepo->ID, {r.Kind, "origin", "", "", false, false}, r, "", {}};
  a.pushPreflightReq = {a.gitRepo->ID, "", "", false, false, {}};
  a.pushPreflightHasReq = true;
  a.pushPreflightOpen = true;
}

struct PushShot {
  const char* name;
  std::vector<std::pair<QString, QByteArray>> files;
  std::function<void(App&)> arrange;
};

}  // namespace

int renderPush(const QString& folder, const char* theme, const char* language) {
  const QByteArray key =
      "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAABG5vbmU=\n"
      "-----END OPENSSH PRIVATE KEY-----\n";
  const PushShot shots[] = {
      {"push-as",
       {{"src/lexer.rs", "pub fn lex() {}\n"}},
       [](App& a) {
         a.openPushAs();
         a.pushAsBranch = "release/2.0";
       }},
      {"push-preflight-warnings",
       {{"src/merge.rs", conflicted()}, {"src/lexer.rs", "pub fn lex() {}\n"}},
       [](App& a) { a.runPush({}); }},
      {"push-preflight-blocking",
       {{"deploy/aws.env", "AWS_ACCESS_KEY_ID=AKIAQWERTYUIOPASDFGH\n"},
        {"src/merge.rs", conflicted()}},
       [](App& a) { a.runPush({}); }},
      {"push-preflight-private-key", {{"keys/deploy_key", key}}, [](App& a) { a.runPush({}); }},
      {"push-preflight-tags",
       {{"src/lexer.rs", "pub fn lex() {}\n"}},
       [](App& a) { showTagsPlan(a); }},
  };
  int failures = 0;
  for (const PushShot& shot : shots) {
    QTemporaryDir dir;
    if (!dir.isValid() || !makePushRepo(dir.path(), shot.files)) {
      std::fprintf(stderr, "%s: could not make the repository\n", shot.name);
      ++failures;
      continue;
    }
    FakeHost host;
    auto app = newRepoApp(host, theme, (dir.path() + "/larkspire").toStdString());
    shot.arrange(*app);
    drain(host);
    if (!app->pushAsOpen && !app->pushPreflightOpen) {
      std::fprintf(stderr, "%s: no push dialog opened (%s)\n", shot.name, app->errorMsg().c_str());
      ++failures;
      continue;
    }
    if (std::string_view(shot.name) == "push-preflight-blocking") app->pushPreflightPhrase = "push";
    app->clearToast();
    if (!saveWindowShot(*app, host, {1300, 860}, folder, shot.name, theme, language)) ++failures;
  }
  return failures;
}

}  // namespace larkspire::views
