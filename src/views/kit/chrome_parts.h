#pragma once

// Small widgets the window chrome (title bar, toolbar, status bar,
// popovers) is made of: the state dot, the icon chip, a button holding a row of widgets,
// a label that elides, and the menus built from the chrome's item lists.

#include <QHBoxLayout>
#include <QPushButton>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "views/framework/menu.h"
#include "views/kit/icons.h"
#include "views/kit/kit.h"
#include "views/kit/qt_text.h"

class QMenu;

namespace larkspire::views {

// A key cap ("Esc", "Ctrl+Enter") in the code font on the chrome colour.
class KeyChip : public QLabel {
 public:
  KeyChip(const QString& text, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent*) override;
};

// The palette field of a state dot's colour.
kit::Role dotRole(Dot dot);

// A 6 x 6 round dot in a palette colour.
class StateDot : public QWidget {
 public:
  explicit StateDot(QWidget* parent = nullptr);
  void setRole(kit::Role role);
  kit::Role role() const { return role_; }
  QSize sizeHint() const override { return {6, 6}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  kit::Role role_ = &DesignPalette::TextFaint;
};

// A push button whose content is a row of child widgets (its chrome comes
// from the style sheet by kind); as large as the row.
class RowButton : public QPushButton {
 public:
  RowButton(const char* kind, int height, int padX, int gap, QWidget* parent = nullptr);
  QHBoxLayout* row() const { return row_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  // A child's new size reaches the layout the button sits in.
  bool event(QEvent* e) override;

 private:
  QHBoxLayout* row_;
  int height_;
};

// The 28 x 26 icon chip of headers and toolbars: ChromeAlt with the icon in Text when on,
// transparent with TextMuted when off.
class ChromeChip : public QAbstractButton {
 public:
  ChromeChip(Icon icon, QWidget* parent = nullptr);
  void setIconOf(Icon icon);
  void setLabel(const QString& label);
  void setOn(bool on);
  bool on() const { return on_; }
  QSize sizeHint() const override { return {28, 26}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  bool event(QEvent* e) override;

 private:
  Icon icon_;
  bool on_ = false;
};

// A row button without chrome of its own that paints a rounded Hover
// background under the pointer (unless told not to) and, when it is set, a
// fill colour of its own; its children are the row's content.
class HoverRow : public RowButton {
 public:
  HoverRow(int radius, QWidget* parent = nullptr);
  // Whether the pointer shows Hover (rows that are current show their fill).
  void setHoverable(bool on);
  // A palette colour painted beneath the content at all times; null: none.
  void setFill(kit::Role fill);

 protected:
  void paintEvent(QPaintEvent*) override;
  bool event(QEvent* e) override;

 private:
  int radius_;
  bool hoverable_ = true;
  kit::Role fill_ = nullptr;
};

// A one-line label in a palette colour that elides its text to the width
// it is given.
class ElidedLabel : public kit::TextLabel {
 public:
  ElidedLabel(kit::Role colour, Qt::TextElideMode mode, QWidget* parent = nullptr);
  void setFullText(const QString& text);
  QString fullText() const { return full_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void elide();
  QString full_;
  Qt::TextElideMode mode_;
};

// Fills menu with the items (a separator for an item without label); a
// chosen item runs, then acted runs.
void fillMenu(QMenu& menu, const std::vector<MenuItem>& items, const std::function<void()>& acted);

// The text as rich text with a line height in percent (a label's only way to
// one); line breaks are kept.
QString withLineHeight(const std::string& text, int percent);

// A wrapping, left-aligned label for text with a line height, in a palette
// colour at px pixels.
kit::TextLabel* paragraphLabel(kit::Role colour, double px, QWidget* parent = nullptr);
// Shows text in it with the line height (only when it differs) and names it
// by the plain text.
void setParagraph(QLabel& label, const std::string& text, int percent);

// Whether w keeps its place in its layout while it is hidden, so what lies
// after it does not move when it shows or hides.
void keepPlaceWhenHidden(QWidget& w, bool keep = true);

// Setters that touch the widget only when the value differs.
void setTip(QWidget& w, const QString& tip);
void setAccessible(QWidget& w, const QString& name);
void setLabel(kit::KitButton& b, const QString& label);

}  // namespace larkspire::views
