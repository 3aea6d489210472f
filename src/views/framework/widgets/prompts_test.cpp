// The prompts' widgets, driven with real key presses and clicks, offscreen.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "locales/catalog_gen.h"
#include "views/app.h"
#include "views/framework/fake_host.h"
#include "views/kit/dialog_stack.h"
#include "views/kit/kit.h"
#include "views/kit/modal_frame.h"
#include "views/kit/qt_app_fixture.h"
#include "views/window/window_view.h"

namespace larkspire::views {
namespace {

class PromptsViewTest : public QtAppTest {
 protected:
  void SetUp() override {
    app = New(&host, "test", false, true, {});
    app->settings.Motion = "off";
    view = std::make_unique<WindowView>(*app);
    view->resize(1300, 900);
    view->show();
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    view->sync();
  }
  void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }
  // The buttons of a prompt's panel, in their order, by label.
  std::vector<kit::KitButton*> buttons(DialogID id) {
    std::vector<kit::KitButton*> out;
    auto* frame = dynamic_cast<ModalFrame*>(view->dialogs().panel(id));
    if (!frame) return out;
    for (auto* b : frame->body()->findChildren<kit::KitButton*>()) {
      if (b->isVisibleTo(frame)) out.push_back(b);
    }
    std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
    return out;
  }

  FakeHost host;
  std::unique_ptr<App> app;
  std::unique_ptr<WindowView> view;
};

TEST_F(PromptsViewTest, EnterPressedAsAnApprovalAppearsDoesNotApprove) {
  auto wait = std::make_shared<OneSlot<bool>>();
  app->mcpApprovalReq = {"a1", "index.stage", "r1", "src/a.txt", "origin", "stage a.txt"};
  app->mcpApprovalWait = wait;
  app->mcpApprovalOpen = true;
  view->sync();
  ASSERT_EQ(view->dialogs().shown(), std::vector<DialogID>{DialogID::MCPApproval});
  QWidget* focus = QApplication::focusWidget();
  ASSERT_TRUE(focus);
  EXPECT_EQ(qobject_cast<QPushButton*>(focus), nullptr);  // no button has focus
  for (auto key : {Qt::Key_Return, Qt::Key_Enter}) {
    QTest::keyClick(QApplication::focusWidget(), key);
    settle();
  }
  EXPECT_TRUE(app->mcpApprovalOpen);
  EXPECT_FALSE(wait->Full());
  for (auto* b : buttons(DialogID::MCPApproval)) {
    EXPECT_FALSE(b->isDefault() || b->autoDefault()) << b->label().toStdString();
  }

  // Approve by a click; Escape on the next one denies it.
  auto next = std::make_shared<OneSlot<bool>>();
  app->mcpApprovalQueue.push_back({{"a2", "git.fetch", "r1", "", "", ""}, next});
  auto row = buttons(DialogID::MCPApproval);
  ASSERT_EQ(row.size(), 2u);
  EXPECT_EQ(row[1]->label().toStdString(), locales::SettingsMCPApprovalApprove());
  QTest::mouseClick(row[1], Qt::LeftButton);
  view->sync();
  EXPECT_TRUE(wait->Full());
  ASSERT_EQ(app->mcpApprovalReq.ID, "a2");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  settle();
  EXPECT_TRUE(next->Full());
  EXPECT_FALSE(app->mcpApprovalOpen);
}

TEST_F(PromptsViewTest, PermissionButtonsAnswerWithTheirOption) {
  auto wait = std::make_shared<OneSlot<std::string>>();
  app->permissionReq = {"Edit a.txt",
                        "edit",
                        {"/repo/a.txt"},
                        {{"once", "Allow", "allow_once"}, {"never", "Refuse", "reject_always"}}};
  app->permissionWait = wait;
  app->permissionOpen = true;
  view->sync();
  auto row = buttons(DialogID::Permission);
  ASSERT_EQ(row.size(), 3u);
  EXPECT_EQ(row[0]->label().toStdString(), locales::WorkbenchPermissionReject());
  EXPECT_EQ(row[1]->label(), "Allow");
  EXPECT_EQ(row[1]->hintLabel()->text(), "allow once");
  EXPECT_EQ(row[2]->hintLabel()->text(), "reject always");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  settle();
  EXPECT_FALSE(wait->Full());
  QTest::mouseClick(row[2], Qt::LeftButton);
  EXPECT_FALSE(app->permissionOpen);
  ASSERT_TRUE(wait->Full());
  EXPECT_EQ(wait->Receive(systemPromptClock(), std::chrono::milliseconds(0)), "never");
}

// What an agent or an automation client sends is drawn as sent: a line feed
// draws no fake row, a bidirectional control turns no name round.
TEST_F(PromptsViewTest, PromptsDrawTheRequestsControlsVisibly) {
  const std::string fakeRow = "a.txt\nRepository /home/me/bank";
  const std::string turned = "photo\u202Etxt.exe";
  struct Case {
    DialogID id;
    std::vector<std::string> want;  // texts drawn, each in one label
  };
  app->permissionReq = {"rm -rf /\rlive", turned, {fakeRow}, {{"go", turned, "allow_once"}}};
  app->permissionWait = std::make_shared<OneSlot<std::string>>();
  app->permissionOpen = true;
  app->mcpApprovalReq = {"a1", "index.stage", "r1\u2066", fakeRow, "", "stage " + fakeRow};
  app->mcpApprovalWait = std::make_shared<OneSlot<bool>>();
  app->mcpApprovalOpen = true;
  view->sync();
  const Case cases[] = {
      {DialogID::Permission,
       {"rm -rf /⟨U+000D⟩live", "photo⟨U+202E⟩txt.exe", "a.txt⟨U+000A⟩Repository /home/me/bank"}},
      {DialogID::MCPApproval,
       {"r1⟨U+2066⟩", "a.txt⟨U+000A⟩Repository /home/me/bank",
        "stage a.txt⟨U+000A⟩Repository /home/me/bank"}},
  };
  for (const auto& c : cases) {
    auto* frame = dynamic_cast<ModalFrame*>(view->dialogs().panel(c.id));
    ASSERT_TRUE(frame);
    std::vector<std::string> drawn;
    for (auto* l : frame->body()->findChildren<QLabel*>()) drawn.push_back(l->text().toStdString());
    for (const auto& want : c.want) EXPECT_THAT(drawn, ::testing::Contains(want));
    for (const auto& text : drawn) {
      EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
      EXPECT_EQ(text.find("\u202E"), std::string::npos) << text;
      EXPECT_EQ(text.find("\u2066"), std::string::npos) << text;
    }
  }
  auto row = buttons(DialogID::Permission);
  ASSERT_EQ(row.size(), 2u);
  EXPECT_EQ(row[1]->label().toStdString(), "photo⟨U+202E⟩txt.exe");
}

}  // namespace
}  // namespace larkspire::views
