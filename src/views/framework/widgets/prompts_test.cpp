// The prompts' widgets over the framework alone, driven with real key
// presses and clicks, offscreen.

#include "views/framework/widgets/prompts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "locales/application.h"
#include "locales/catalog_gen.h"
#include "views/framework/framework_fixture.h"
#include "views/framework/widgets/dialog_window_fixture.h"
#include "views/framework/widgets/input_hold.h"
#include "views/kit/dialog_stack.h"
#include "views/kit/kit.h"
#include "views/kit/modal_frame.h"
#include "views/kit/qt_app_fixture.h"
#include "views/session/part_fixture.h"
#include "views/session/session_link.h"

namespace larkspire::views {
namespace {

std::string shownLanguage;
std::string languageNow() {
  return shownLanguage;
}

// No feature on the session: the prompts are the framework's own.
class PromptsViewTest : public PartTest<NoFeature, registerNoFeature, QtAppTest> {
 protected:
  void SetUp() override {
    FrameworkFixture::settings(*app_).Motion = "off";
    view = std::make_unique<DialogWindow>(*app_);
    registerPrompts(view->dialogs());
    ASSERT_TRUE(view->showActive());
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
    std::sort(out.begin(), out.end(), [](auto* a, auto* b) {
      return std::pair(a->mapToGlobal(QPoint()).y(), a->x()) <
             std::pair(b->mapToGlobal(QPoint()).y(), b->x());
    });
    return out;
  }
  // Waits until the prompt takes input again after a new request showed.
  void waitForHold(DialogID id) {
    auto* frame = dynamic_cast<ModalFrame*>(view->dialogs().panel(id));
    ASSERT_TRUE(frame);
    auto* hold = frame->body()->findChild<InputHold*>();
    ASSERT_TRUE(hold);
    if (!hold->holding()) return;
    QSignalSpy lifted(hold, &InputHold::lifted);
    ASSERT_TRUE(lifted.wait(5000));
  }
  std::vector<std::string> labels(DialogID id) {
    std::vector<std::string> out;
    auto* frame = dynamic_cast<ModalFrame*>(view->dialogs().panel(id));
    if (!frame) return out;
    for (auto* l : frame->body()->findChildren<QLabel*>()) {
      if (l->isVisibleTo(frame)) out.push_back(l->text().toStdString());
    }
    return out;
  }

  std::unique_ptr<DialogWindow> view;
};

// Deny is the default: focus rests on it, Enter on it and Escape deny. A
// request that shows ignores clicks and keys for a moment, so neither an
// Enter typed as it appears nor a second click meant for the request before
// it answers it.
TEST_F(PromptsViewTest, ANewApprovalIgnoresInputForAMomentAndDefaultsToDeny) {
  auto wait = std::make_shared<OneSlot<bool>>();
  FrameworkFixture::prompts(*app_).mcpApprovalReq = {"a1",        "index.stage", "r1",
                                                     "src/a.txt", "origin",      "stage a.txt"};
  FrameworkFixture::prompts(*app_).mcpApprovalWait = wait;
  FrameworkFixture::putMCPApprovalOpen(*app_, true);
  view->sync();
  ASSERT_EQ(view->dialogs().shown(), std::vector<DialogID>{kMCPApprovalDialog});
  auto row = buttons(kMCPApprovalDialog);
  ASSERT_EQ(row.size(), 2u);
  kit::KitButton* deny = row[0];
  kit::KitButton* approve = row[1];
  EXPECT_EQ(deny->label().toStdString(), locales::SettingsMCPApprovalDeny());
  EXPECT_EQ(approve->label().toStdString(), locales::SettingsMCPApprovalApprove());
  EXPECT_EQ(QApplication::focusWidget(), deny);
  EXPECT_FALSE(approve->isDefault() || approve->autoDefault());
  for (auto key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
    QTest::keyClick(QApplication::focusWidget(), key);
    settle();
  }
  QTest::mouseClick(approve, Qt::LeftButton);
  settle();
  EXPECT_TRUE(app_->mcpApprovalOpen());
  EXPECT_FALSE(wait->Full());

  // Approve by a click; the next request takes its place at once and a
  // second click, meant for the first, does not approve it.
  waitForHold(kMCPApprovalDialog);
  auto next = std::make_shared<OneSlot<bool>>();
  FrameworkFixture::prompts(*app_).mcpApprovalQueue.push_back(
      {{"a2", "git.fetch", "r1", "", "", ""}, next});
  QTest::mouseClick(approve, Qt::LeftButton);
  view->sync();
  ASSERT_TRUE(wait->Full());
  EXPECT_EQ(wait->Receive(systemPromptClock(), std::chrono::milliseconds(0)), true);
  ASSERT_EQ(app_->mcpApprovalReq().ID, "a2");
  QTest::mouseClick(approve, Qt::LeftButton);
  settle();
  EXPECT_FALSE(next->Full()) << "a click meant for the first approved the second";
  EXPECT_EQ(QApplication::focusWidget(), deny);

  // Once it takes input, Enter on the focused Deny denies.
  waitForHold(kMCPApprovalDialog);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  settle();
  ASSERT_TRUE(next->Full());
  EXPECT_EQ(next->Receive(systemPromptClock(), std::chrono::milliseconds(0)), false);
  EXPECT_FALSE(app_->mcpApprovalOpen());

  // Escape denies too.
  auto third = std::make_shared<OneSlot<bool>>();
  FrameworkFixture::prompts(*app_).mcpApprovalReq = {"a3", "index.unstage", "r1", "b.txt", "", ""};
  FrameworkFixture::prompts(*app_).mcpApprovalWait = third;
  FrameworkFixture::putMCPApprovalOpen(*app_, true);
  view->sync();
  waitForHold(kMCPApprovalDialog);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  settle();
  ASSERT_TRUE(third->Full());
  EXPECT_EQ(third->Receive(systemPromptClock(), std::chrono::milliseconds(0)), false);
}

// The summary is ours, in the interface's language, not the client's text.
TEST_F(PromptsViewTest, ApprovalSummaryFollowsTheInterfaceLanguage) {
  struct Case {
    model::MCPApprovalRequest req;
    const char* en;
    const char* zh;
  };
  const Case cases[] = {
      {{"a", "index.stage", "r1", "img.png", "", "stage img.png"}, "Stage img.png", "暂存 img.png"},
      {{"a", "index.unstage", "r1", "img.png", "", "unstage img.png"},
       "Unstage img.png",
       "取消暂存 img.png"},
      {{"a", "git.fetch", "r1", "", "origin", "fetch origin"},
       "Fetch from origin",
       "从 origin 获取"},
      {{"a", "git.fetch", "r1", "", "", "fetch all remotes"},
       "Fetch from all remotes",
       "从所有远程仓库获取"},
  };
  locales::SetLocaleProvider(&languageNow);
  for (const auto& c : cases) {
    for (const char* language : {"en", "zh-Hans"}) {
      SCOPED_TRACE(std::string(language) + " " + c.req.Summary);
      shownLanguage = language;
      FrameworkFixture::prompts(*app_).mcpApprovalReq = c.req;
      FrameworkFixture::putMCPApprovalOpen(*app_, true);
      view->sync();
      const std::string want = shownLanguage == "en" ? c.en : c.zh;
      EXPECT_THAT(labels(kMCPApprovalDialog), ::testing::Contains(want));
      EXPECT_THAT(labels(kMCPApprovalDialog), ::testing::Not(::testing::Contains(c.req.Summary)));
    }
  }
  locales::SetLocaleProvider(nullptr);
}

// A peer's 1 MiB title, thousands of locations and options with long names
// are drawn bounded: the panel fits the window and every button shows.
TEST_F(PromptsViewTest, AHugePermissionRequestKeepsItsButtonsOnScreen) {
  model::PermissionRequest req;
  req.Title = std::string(1 << 20, 'T');
  req.Kind = std::string(1 << 16, 'k');
  for (int i = 0; i < 1000; ++i) req.Locations.push_back("/repo/" + std::string(5000, 'p'));
  for (int i = 0; i < 3000; ++i) {
    req.Options.push_back(
        {"id" + std::to_string(i), std::to_string(i) + std::string(1000, 'n'), "allow_once"});
  }
  FrameworkFixture::prompts(*app_).permissionReq = std::move(req);
  FrameworkFixture::prompts(*app_).permissionWait = std::make_shared<OneSlot<std::string>>();
  FrameworkFixture::putPermissionOpen(*app_, true);
  view->sync();
  settle();
  auto* frame = view->dialogs().panel(kPermissionDialog);
  ASSERT_TRUE(frame);
  const QRect window = view->rect();
  EXPECT_TRUE(window.contains(QRect(frame->mapTo(view.get(), QPoint()), frame->size())))
      << "the panel is " << frame->width() << "×" << frame->height();
  auto row = buttons(kPermissionDialog);
  ASSERT_EQ(row.size(), 7u);  // Reject and the first six options
  EXPECT_EQ(row[0]->label().toStdString(), locales::WorkbenchPermissionReject());
  for (auto* b : row) {
    EXPECT_LE(b->label().size(), 41) << b->label().left(20).toStdString();
    EXPECT_TRUE(window.contains(QRect(b->mapTo(view.get(), QPoint()), b->size())))
        << b->label().left(20).toStdString();
  }
  size_t longest = 0;
  for (const auto& text : labels(kPermissionDialog)) longest = std::max(longest, text.size());
  EXPECT_LE(longest, 2000u);
  EXPECT_THAT(labels(kPermissionDialog),
              ::testing::Contains(locales::WorkbenchPermissionMoreOptions(2994)));
  EXPECT_THAT(labels(kPermissionDialog),
              ::testing::Contains(locales::WorkbenchPermissionMoreLocations(995)));
  // The options shown still answer with their own ids.
  waitForHold(kPermissionDialog);
  QTest::mouseClick(row[6], Qt::LeftButton);
  EXPECT_EQ(app_->permissionWait(), nullptr);
}

TEST_F(PromptsViewTest, PermissionButtonsAnswerWithTheirOption) {
  auto wait = std::make_shared<OneSlot<std::string>>();
  FrameworkFixture::prompts(*app_).permissionReq = {
      "Edit a.txt",
      "edit",
      {"/repo/a.txt"},
      {{"once", "Allow", "allow_once"}, {"never", "Refuse", "reject_always"}}};
  FrameworkFixture::prompts(*app_).permissionWait = wait;
  FrameworkFixture::putPermissionOpen(*app_, true);
  view->sync();
  auto row = buttons(kPermissionDialog);
  ASSERT_EQ(row.size(), 3u);
  EXPECT_EQ(row[0]->label().toStdString(), locales::WorkbenchPermissionReject());
  EXPECT_EQ(row[1]->label(), "Allow");
  EXPECT_EQ(row[1]->hintLabel()->text(), "allow once");
  EXPECT_EQ(row[2]->hintLabel()->text(), "reject always");
  EXPECT_EQ(QApplication::focusWidget(), row[0]);  // Reject is the default
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  settle();
  EXPECT_FALSE(wait->Full());  // typed as it appeared
  waitForHold(kPermissionDialog);
  QTest::mouseClick(row[2], Qt::LeftButton);
  EXPECT_FALSE(app_->permissionOpen());
  ASSERT_TRUE(wait->Full());
  EXPECT_EQ(wait->Receive(systemPromptClock(), std::chrono::milliseconds(0)), "never");
}

// What an agent or an automation client sends is drawn as sent: a line feed
// draws no fake row, a bidirectional control turns no name round.
TEST_F(PromptsViewTest, PromptsDrawTheRequestsControlsVisibly) {
  const std::string fakeRow = "a.txt\nRepository /home/me/bank";
  const std::string turned = "photo\u202Etxt.exe";
  const std::string separated = "a.txt\u2028Path /home/me/bank\u200B";
  struct Case {
    DialogID id;
    std::vector<std::string> want;  // texts drawn, each in one label
  };
  FrameworkFixture::prompts(*app_).permissionReq = {
      "rm -rf /\rlive", turned, {fakeRow}, {{"go", turned, "allow_once"}}};
  FrameworkFixture::prompts(*app_).permissionWait = std::make_shared<OneSlot<std::string>>();
  FrameworkFixture::putPermissionOpen(*app_, true);
  FrameworkFixture::prompts(*app_).mcpApprovalReq = {"a1", "index.stage", "r1\u2066", separated, "",
                                                     ""};
  FrameworkFixture::prompts(*app_).mcpApprovalWait = std::make_shared<OneSlot<bool>>();
  FrameworkFixture::putMCPApprovalOpen(*app_, true);
  view->sync();
  const Case cases[] = {
      {kPermissionDialog,
       {"rm -rf /⟨U+000D⟩live", "photo⟨U+202E⟩txt.exe", "a.txt⟨U+000A⟩Repository /home/me/bank"}},
      {kMCPApprovalDialog,
       {"r1⟨U+2066⟩", "a.txt⟨U+2028⟩Path /home/me/bank⟨U+200B⟩",
        "Stage a.txt⟨U+2028⟩Path /home/me/bank⟨U+200B⟩"}},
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
      EXPECT_EQ(text.find("\u2028"), std::string::npos) << text;
      EXPECT_EQ(text.find("\u200B"), std::string::npos) << text;
    }
  }
  auto row = buttons(kPermissionDialog);
  ASSERT_EQ(row.size(), 2u);
  EXPECT_EQ(row[1]->label().toStdString(), "photo⟨U+202E⟩txt.exe");
}

}  // namespace
}  // namespace larkspire::views
