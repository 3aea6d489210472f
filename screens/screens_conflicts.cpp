// The conflict screens over a real merge: the block resolver with two blocks
// (one with a draft), the unmerged card of a file deleted on one side, and
// the whole-file editor with its stage previews.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

#include "screens_repo.h"
#include "screens_window.h"
#include "views/app.h"
#include "views/framework/fake_host.h"

namespace larkspire::views {
namespace {

bool write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray lexer(const QByteArray& token, const QByteArray& call) {
  return "pub fn lex(input: &str) -> Vec<Token> {\n    let mut out = Vec::new();\n"
         "    let kind = " +
         token +
         ";\n    out.push(kind);\n    for c in input.chars() {\n        skip(c);\n    }\n"
         "    // flush what is left\n" +
         call + "\n    out\n}\n";
}

// main with src/lexer.rs changed on both sides in two places, a.md deleted
// on topic but changed on main and the binary logo.bin changed on both sides,
// merged: all three files conflicted.
bool makeConflictRepo(const QString& root) {
  const QString work = root + "/larkspire";
  auto ok = [](const QString& out) { return !out.isNull(); };
  if (!ok(git(root, {"init", "-q", "-b", "main", work})) ||
      !ok(git(work, {"config", "user.name", "Ada Lovelace"})) ||
      !ok(git(work, {"config", "user.email", "ada@example.com"})) ||
      !ok(git(work, {"config", "merge.conflictStyle", "diff3"})) || !QDir().mkpath(work + "/src") ||
      !write(work + "/src/lexer.rs", lexer("Token::Word", "    out.flush();")) ||
      !write(work + "/NOTES.md", "# Notes\n") ||
      !write(work + "/logo.bin", QByteArray("logo\0base", 9)) || !ok(git(work, {"add", "-A"})) ||
      !ok(git(work, {"commit", "-q", "-m", "Start the lexer"})) ||
      !ok(git(work, {"checkout", "-q", "-b", "topic"})) ||
      !write(work + "/src/lexer.rs",
             lexer("Token::Ident", "    out.flush_all();\n    out.shrink_to_fit();")) ||
      !write(work + "/logo.bin", QByteArray("logo\0topic", 10)) ||
      !ok(git(work, {"rm", "-q", "NOTES.md"})) || !ok(git(work, {"add", "-A"})) ||
      !ok(git(work, {"commit", "-q", "-m", "Name identifiers"})) ||
      !ok(git(work, {"checkout", "-q", "main"})) ||
      !write(work + "/src/lexer.rs", lexer("Token::Keyword", "    out.finish();")) ||
      !write(work + "/NOTES.md", "# Notes\n\nThe lexer reads words.\n") ||
      !write(work + "/logo.bin", QByteArray("logo\0main", 9)) || !ok(git(work, {"add", "-A"})) ||
      !ok(git(work, {"commit", "-q", "-m", "Read keywords"}))) {
    return false;
  }
  git(work, {"merge", "-q", "topic"});  // stops on the conflicts
  return true;
}

// Selects path in the change list, as a click on its row would.
void selectChange(App& a, FakeHost& host, const std::string& path) {
  drain(host);
  for (size_t i = 0; i < a.gitRows.size(); ++i) {
    if (a.gitRows[i].file() && a.gitRows[i].Path == path) a.selectGitRow(static_cast<int>(i));
  }
}

struct ConflictShot {
  const char* name;
  std::function<void(App&, FakeHost&)> arrange;
  std::function<bool(const App&)> shown;
  QSize window = {1300, 900};
};

}  // namespace

int renderConflicts(const QString& folder, const char* theme, const char* language) {
  const ConflictShot shots[] = {
      {"conflict-resolver",
       [](App& a, FakeHost& host) {
         a.openConflictBlocks("src/lexer.rs");
         drain(host);
         a.appendConflictLine(1, "    out.finish();");
       },
       [](const App& a) { return a.conflictOpen && a.conflictBlocks.size() == 2; }},
      // The smallest window the program opens: the narrowest the resolver gets.
      {"conflict-resolver-narrow",
       [](App& a, FakeHost&) { a.openConflictBlocks("src/lexer.rs"); },
       [](const App& a) { return a.conflictOpen && a.conflictBlocks.size() == 2; },
       {860, 620}},
      {"conflict-selected-text",
       [](App& a, FakeHost& host) { selectChange(a, host, "src/lexer.rs"); },
       [](const App& a) { return a.gitConflict.blocks.size() == 2; }},
      {"conflict-selected-binary",
       [](App& a, FakeHost& host) { selectChange(a, host, "logo.bin"); },
       [](const App& a) { return a.gitConflict.binary; }},
      {"conflict-unmerged", [](App& a, FakeHost&) { a.openConflictBlocks("NOTES.md"); },
       [](const App& a) { return a.conflictOpen && a.conflictInfo.Unmerged; }},
      {"conflict-editor",
       [](App& a, FakeHost& host) {
         a.openConflictBlocks("src/lexer.rs");
         drain(host);
         a.openConflictEditor();
       },
       [](const App& a) { return a.conflictEditorOpen; }},
  };
  int failures = 0;
  for (const ConflictShot& shot : shots) {
    QTemporaryDir dir;
    if (!dir.isValid() || !makeConflictRepo(dir.path())) {
      std::fprintf(stderr, "%s: could not make the repository\n", shot.name);
      ++failures;
      continue;
    }
    FakeHost host;
    auto app = newRepoApp(host, theme, (dir.path() + "/larkspire").toStdString());
    shot.arrange(*app, host);
    drain(host);
    if (!shot.shown(*app)) {
      std::fprintf(stderr, "%s: not shown (%s)\n", shot.name, app->errorMsg().c_str());
      ++failures;
      continue;
    }
    app->clearToast();
    if (!saveWindowShot(*app, host, shot.window, folder, shot.name, theme, language)) ++failures;
  }
  return failures;
}

}  // namespace larkspire::views
