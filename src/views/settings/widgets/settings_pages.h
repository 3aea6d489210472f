#pragma once

// The content of the settings window's tabs. Each tab is a column of parts,
// built once when the window is made; a part holds one or more sections of
// the row kit (settings_rows.h) and brings them in line with the view state in sync(),
// which the window calls on every frame while the part's tab is shown.
//
//   tab 0 General:  generalParts   General and Keyboard, Appearance, Updates
//   tab 1 Git:      gitParts       the Git page (the window adds the forge tokens)
//   tab 2 AI:       aiParts        the AI page (settings_ai.cpp)
//   tab 3 Advanced: advancedParts  Logging, the automation server (mcpPart), Data
//   tab 4 About:    aboutParts     About

#include <QWidget>
#include <functional>
#include <vector>

namespace larkspire::views {

struct SettingsPart;

class SettingsPage : public QWidget {
 public:
  explicit SettingsPage(QWidget* parent = nullptr);
  virtual void sync() = 0;
  // Runs after the part handled a user's action, so the window redraws.
  void setOnActed(std::function<void()> fn) { acted_ = std::move(fn); }

 protected:
  void acted() const {
    if (acted_) acted_();
  }

 private:
  std::function<void()> acted_;
};

std::vector<SettingsPage*> generalParts(SettingsPart& part);
std::vector<SettingsPage*> gitParts(SettingsPart& part);
std::vector<SettingsPage*> aiParts(SettingsPart& part);
std::vector<SettingsPage*> advancedParts(SettingsPart& part);
// The automation server's section (settings_mcp.cpp).
SettingsPage* mcpPart(SettingsPart& part);
std::vector<SettingsPage*> aboutParts(SettingsPart& part);

}  // namespace larkspire::views
