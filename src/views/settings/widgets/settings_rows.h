#pragma once

// The settings window's row kit: a titled card per section, groups inside
// it, sub-headings, icon rows with a control at their end (a switch, a
// select or any widget), read-only value rows, rows of buttons and the
// settings button. Every piece is built once; its setters change only what
// differs, so a section's sync() calls them all every time (texts included,
// which keeps a language switch in step).
//
// Switches and selects are bound to the stored value: sync() hands them the
// value of the settings in force and they show it, so after a save that
// failed the control shows the stored value again. A user's change is
// reported through onChange and never shown as saved by the control itself.

#include <QAbstractButton>
#include <QCheckBox>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "views/kit/icons.h"
#include "views/kit/kit.h"
#include "views/kit/toggle_switch.h"
#include "views/settings/settings_screen.h"

class QComboBox;
class QHBoxLayout;
class QVBoxLayout;

namespace larkspire::views {

// A titled card: a heading row (icon and title in TextMuted; hidden for an
// empty title) above a card whose column holds the section's rows.
class SettingsSection : public QWidget {
 public:
  explicit SettingsSection(std::optional<Icon> icon, QWidget* parent = nullptr);
  void setTitle(const QString& title);
  // The card's column (padding 16), where the rows go.
  QVBoxLayout* body() const { return body_; }
  QWidget* card() const { return card_; }

 private:
  QWidget* heading_;
  kit::TextLabel* title_;
  QWidget* card_;
  QVBoxLayout* body_;
};

// A column of groups 16 apart, added to a section's body; and one group in it.
QVBoxLayout* settingsGroups(QVBoxLayout* body);
QVBoxLayout* settingsGroup(QVBoxLayout* groups);

// A sub-heading inside a section: 10.5 px, weight 600, TextMuted.
kit::TextLabel* settingsSubhead(QWidget* parent = nullptr);

// A row: a 16 x 16 icon box, the title (13 px) with an optional wrapped
// description (10.5 px, TextMuted) taking the free width, and the control
// at its end. Items are centred without a description, top-aligned with one.
class SettingsIconRow : public QWidget {
 public:
  SettingsIconRow(std::optional<Icon> icon, QWidget* control, QWidget* parent = nullptr);
  // The title is also the control's accessible name.
  void setTitle(const QString& title);
  void setDescription(const QString& description);
  QString title() const;
  QString description() const;
  QWidget* control() const { return control_; }

 private:
  void align();
  QHBoxLayout* row_;
  kit::IconView* icon_;
  QWidget* iconBox_;
  kit::TextLabel* title_;
  kit::TextLabel* description_;
  QWidget* control_;
};

// A switch: a pill with a knob, Accent when on. Space and a click toggle it.
using SettingsSwitch = kit::ToggleSwitch;

// An icon row whose control is a switch bound to a stored flag.
class SettingsSwitchRow : public SettingsIconRow {
 public:
  explicit SettingsSwitchRow(std::optional<Icon> icon, QWidget* parent = nullptr);
  // Shows the stored flag.
  void setValue(bool stored);
  // Called with the new flag when the user toggles the switch.
  void onChange(std::function<void(bool)> fn) { change_ = std::move(fn); }
  SettingsSwitch* toggle() const { return switch_; }

 private:
  SettingsSwitch* switch_;
  std::function<void(bool)> change_;
};

// A drop-down select of the pages: the design's field with a chevron.
QComboBox* settingsSelect(QWidget* parent = nullptr);

// An icon row whose control is a drop-down select (220 x 28) over labels.
class SettingsSelectRow : public SettingsIconRow {
 public:
  explicit SettingsSelectRow(std::optional<Icon> icon, QWidget* parent = nullptr);
  // Shows the labels (rebuilt only when they differ) with current selected.
  void setChoices(const std::vector<std::string>& labels, int current);
  // Called with the chosen position when the user picks an entry.
  void onChange(std::function<void(int)> fn) { change_ = std::move(fn); }
  QComboBox* select() const { return select_; }

 private:
  QComboBox* select_;
  std::function<void(int)> change_;
};

// A read-only row: an empty 16 x 16 box (so labels line up with the titles
// of icon rows), the label (13 px, TextSoft) and the value in the monospace
// stack (10.5 px, TextMuted), elided in the middle when it does not fit.
class SettingsValueRow : public QWidget {
 public:
  explicit SettingsValueRow(QWidget* parent = nullptr);
  void setLabel(const QString& label);
  void setValue(const QString& value);
  QString label() const;
  QString value() const;

 private:
  kit::TextLabel* label_;
  class ValueText;
  ValueText* value_;
};

// Value rows kept in place under each other: as many shown as there are
// values, the others hidden.
class SettingsValueRows {
 public:
  SettingsValueRows(size_t count, QVBoxLayout* into, QWidget* parent);
  void setValues(const std::vector<SettingsValue>& values);
  const std::vector<SettingsValueRow*>& rows() const { return rows_; }

 private:
  std::vector<SettingsValueRow*> rows_;
};

// A row of buttons (gap 8, centred vertically), padded 8 vertically.
class SettingsActionRow : public QWidget {
 public:
  explicit SettingsActionRow(QWidget* parent = nullptr);
  // Adds a widget after the ones already there; one with a stretch takes
  // the free width.
  void add(QWidget* w, int stretch = 0);
  // Takes the free width here: what is added afterwards sits at the row's end.
  void addSpacer();

 private:
  QHBoxLayout* row_;
};

// A checkbox with its text: a 14 px box in BorderStrong on Surface, filled
// with Accent and a tick in AccentText when checked; the text at 12.5 px in
// TextSoft. Drawn from the design palette, so it follows theme switches.
class SettingsCheck : public QCheckBox {
 public:
  explicit SettingsCheck(QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// The settings button: 28 px, Surface with a BorderStrong line, the icon in
// TextMuted (a spinner while busy, which also disables it) and the label at
// 12.5 px / 500 in TextSoft, or in Accent when accent is set.
kit::KitButton* settingsButton(std::optional<Icon> icon, const QString& label, bool accent,
                               bool busy = false, QWidget* parent = nullptr);

}  // namespace larkspire::views
