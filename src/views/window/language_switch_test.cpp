// After a switch from English to Chinese every text the user can see is in
// the new language: the main window over a real repository on each of its
// pages and tabs and with its dialogs, and the settings window on each tab.
// The check walks the widget trees (labels, buttons, placeholders, combo
// items, actions, tooltips and whatever the views paint), so a screen added
// later is covered without a change here.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocumentFragment>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>

#include "locales/application.h"
#include "views/kit/painted_text.h"
#include "views/window/repo_window_fixture.h"
#include "views/window/settings_window.h"

namespace larkspire::views {
namespace {

std::string switchedLocale;
std::string switchedLocaleNow() {
  return switchedLocale;
}

nlohmann::json catalogueFile(const char* path) {
  std::ifstream in(path);
  return nlohmann::json::parse(in);
}

// The English texts whose Chinese translation differs, leaving out those
// that are also some text of the Chinese catalogue and those with
// placeholders (a filled text never equals its pattern).
std::set<QString> englishOnlyTexts() {
  const nlohmann::json en = catalogueFile(LARKSPIRE_EN_JSON);
  const nlohmann::json zh = catalogueFile(LARKSPIRE_ZH_JSON);
  std::set<std::string> chinese;
  for (const auto& [key, text] : zh.items()) chinese.insert(text.get<std::string>());
  std::set<QString> out;
  for (const auto& [key, text] : en.items()) {
    const std::string english = text.get<std::string>();
    if (english.find('{') != std::string::npos || chinese.contains(english)) continue;
    if (zh.value(key, english) != english) out.insert(QString::fromStdString(english));
  }
  return out;
}

// What root shows: "text (where)" for each visible text.
std::vector<std::pair<QString, QString>> visibleTexts(QWidget& root) {
  std::vector<std::pair<QString, QString>> out;
  const auto add = [&](const QString& text, const QObject* from) {
    const QString plain =
        Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
    if (!plain.trimmed().isEmpty()) {
      out.emplace_back(plain.trimmed(), QString::fromLatin1(from->metaObject()->className()) +
                                            QLatin1Char(' ') + from->objectName());
    }
  };
  QList<QWidget*> widgets = root.findChildren<QWidget*>();
  widgets.prepend(&root);
  for (QWidget* w : widgets) {
    if (!w->isVisible()) continue;
    add(w->toolTip(), w);
    if (auto* l = qobject_cast<QLabel*>(w)) add(l->text(), w);
    if (auto* b = qobject_cast<QAbstractButton*>(w)) add(b->text(), w);
    if (auto* e = qobject_cast<QLineEdit*>(w)) add(e->placeholderText(), w);
    if (auto* e = qobject_cast<QPlainTextEdit*>(w)) add(e->placeholderText(), w);
    if (auto* c = qobject_cast<QComboBox*>(w)) {
      for (int i = 0; i < c->count(); ++i) add(c->itemText(i), w);
    }
    for (QAction* a : w->actions()) add(a->text(), a);
  }
  for (const QString& t : kit::paintedTexts(root)) out.emplace_back(t.trimmed(), "painted");
  return out;
}

class LanguageSwitchTest : public RepoWindowTest {
 protected:
  void TearDown() override {
    locales::SetLocaleProvider(nullptr);
    RepoWindowTest::TearDown();
  }
};

TEST_F(LanguageSwitchTest, NoVisibleTextStaysEnglish) {
  repo.CommitFile("src/app.cpp", "int main() {}\n", "Start");
  repo.Write("draft.txt", "kept\n");
  repo.Git({"stash", "push", "-q", "-u", "-m", "draft"});
  repo.Write("src/app.cpp", "int main() { return 0; }\n");
  repo.Write("notes.txt", "staged\n");
  repo.Git({"add", "notes.txt"});
  switchedLocale = "en";
  locales::SetLocaleProvider(&switchedLocaleNow);
  ASSERT_NO_FATAL_FAILURE(openRepoWindow());
  SettingsView settings(*app);
  settings.resize(780, 720);
  settings.show();

  // Each state of the two windows a user can reach here, and the root to
  // read it from.
  const struct {
    const char* name;
    std::function<void()> show;
    QWidget* root;
  } screens[] = {
      {"changes", [&] { app->showWorkbenchTab(WorkbenchTab::Changes), app->selectFirstGitRow(); },
       view.get()},
      {"files", [&] { app->showWorkbenchTab(WorkbenchTab::Files); }, view.get()},
      {"history", [&] { app->showWorkbenchTab(WorkbenchTab::History); }, view.get()},
      {"branches", [&] { app->showWorkbenchTab(WorkbenchTab::Branches); }, view.get()},
      {"stashes", [&] { app->showWorkbenchTab(WorkbenchTab::Stashes); }, view.get()},
      {"logs", [&] { app->Navigate("/logs"); }, view.get()},
      {"about", [&] { app->Navigate("/about"); }, view.get()},
      {"workspace", [&] { app->Navigate("/workspace"); }, view.get()},
      {"onboarding",
       [&] {
         app->Navigate("/workbench");
         app->onboardingOpen = true;
       },
       view.get()},
      {"settings general", [&] { app->settingsTab = 0; }, &settings},
      {"settings git", [&] { app->settingsTab = 1; }, &settings},
      {"settings ai", [&] { app->settingsTab = 2; }, &settings},
      {"settings advanced", [&] { app->settingsTab = 3; }, &settings},
      {"settings about", [&] { app->settingsTab = 4; }, &settings},
  };
  const auto showScreen = [&](const auto& s) {
    app->onboardingOpen = false;
    s.show();
    pump();
    settings.sync();
    QApplication::processEvents();
  };
  // Every screen is built in English first, as a user's window would be.
  for (const auto& s : screens) showScreen(s);

  switchedLocale = "zh-Hans";
  const std::set<QString> english = englishOnlyTexts();
  for (const auto& s : screens) {
    showScreen(s);
    for (const auto& [text, where] : visibleTexts(*s.root)) {
      EXPECT_FALSE(english.contains(text))
          << s.name << ": \"" << text.toStdString() << "\" in " << where.toStdString();
    }
  }
}

}  // namespace
}  // namespace larkspire::views
