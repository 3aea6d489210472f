#pragma once

// Test-only: one tab of the settings window over the settings part alone,
// offscreen, and the Git tab's fixture for the feature alone and the whole
// window alike. The tab: the tab's sections in a scroll area laid out as the window lays
// them, sync() bringing each in line (hidden ones too, as the window does),
// and an action in a section asking for one sync at the next turn of the
// event loop, as the window's redraw request does.

#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "views/framework/fake_host.h"
#include "views/framework/framework_fixture.h"
#include "views/kit/kit.h"
#include "views/kit/qt_app_fixture.h"
#include "views/kit/queued_call.h"
#include "views/settings/widgets/settings_pages.h"

namespace larkspire::views {

class SettingsTab : public QScrollArea {
 public:
  explicit SettingsTab(std::vector<SettingsPage*> parts)
      : parts_(std::move(parts)), syncCall_(this, [this] { sync(); }) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(16);
    for (SettingsPage* part : parts_) {
      part->setParent(content);
      part->setOnActed([this] { requestSync(); });
      column->addWidget(part);
    }
    column->addStretch(1);
    setWidget(content);
  }

  void sync() {
    for (SettingsPage* part : parts_) part->sync();
  }
  void requestSync() { syncCall_.request(); }

 private:
  std::vector<SettingsPage*> parts_;
  kit::QueuedCall syncCall_;
};

// The Git tab over the record Window makes (PartWindow<SettingsPart,
// registerSettings> for the feature alone, WholeWindow for the whole one),
// shown in the View show() builds over it; its rows found by accessible name
// or label.
template <class Window, class View>
class SettingsGitOn : public QtAppTest {
 protected:
  template <class MakeView>
  void show(MakeView makeView) {
    app = Window::make(&host);
    FrameworkFixture::settings(*app).Motion = "off";
    app->settingsTab = 1;
    view = makeView(*app);
    view->resize(780, 720);
    view->show();
    view->sync();
  }

  template <class W>
  W* named(const std::string& accessibleName) {
    for (auto* w : view->template findChildren<W*>()) {
      if (w->accessibleName() == QString::fromStdString(accessibleName)) return w;
    }
    return nullptr;
  }
  kit::KitButton* button(const std::string& label) {
    for (auto* b : view->template findChildren<kit::KitButton*>()) {
      if (b->label() == QString::fromStdString(label)) return b;
    }
    return nullptr;
  }

  FakeHost host;
  std::unique_ptr<typename Window::Record> app;
  std::unique_ptr<View> view;
};

}  // namespace larkspire::views
