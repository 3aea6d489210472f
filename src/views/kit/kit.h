#pragma once

// The design kit: the small widgets every screen is built from. Each is
// built once and kept; its setters change only what differs, so a screen's
// sync() may call them every time. Colours are named by their field of the
// design palette and looked up again whenever the window switches between
// light and dark; button chrome comes from the app-wide style sheet through
// the widget's "kind" property (theme.h lists the kinds).

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "views/framework/avatar_cache.h"
#include "views/kit/icons.h"
#include "views/kit/measured_label.h"
#include "views/kit/theme.h"

class QAbstractItemView;
class QBoxLayout;
class QHBoxLayout;
class QLineEdit;
class QTimer;
class QVBoxLayout;

namespace larkspire::views::kit {

// A colour of the design palette, by field: &DesignPalette::TextMuted.
using Role = QColor DesignPalette::*;

// The widget applyTheme themed: the nearest ancestor that carries its dark
// flag, else the top-level widget. (The window view need not be top-level.)
QWidget* themeRootOf(const QWidget* w);
// The design palette the widget is shown in, by the theme root's dark flag or
// else the lightness of its background. A widget's own palette cannot tell:
// a style sheet rule of a parent (a button, a card) replaces the palette its
// children inherit.
const DesignPalette& designOf(const QWidget* w);

// The UI font stack at a size in logical pixels, with a weight (0 keeps the
// default) and letter spacing in pixels.
QFont uiFontPx(double px, int weight = 0, double letterSpacing = 0);
QFont monoFontPx(double px);

// An animated arc; its timer runs only while it is visible.
class Spinner : public QWidget {
 public:
  explicit Spinner(Role colour = &DesignPalette::TextMuted, int diameter = 12,
                   QWidget* parent = nullptr);
  void setRole(Role colour);
  bool animating() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  Role role_;
  int diameter_;
  int angle_ = 0;
  QTimer* timer_;
};

// An icon of the set in a palette colour, drawn at the screen's pixel ratio
// so it stays sharp at 1x and 2x.
class IconView : public QWidget {
 public:
  IconView(std::optional<Icon> icon, int size, Role colour, QWidget* parent = nullptr);
  void setIcon(std::optional<Icon> icon);
  void setRole(Role colour);
  Role role() const { return role_; }
  QSize sizeHint() const override { return {size_, size_}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::optional<Icon> icon_;
  int size_;
  Role role_;
};

// A one-line label in a palette colour.
class TextLabel : public MeasuredLabel {
 public:
  TextLabel(const QString& text, Role colour, QWidget* parent = nullptr);
  void setTextIfChanged(const QString& text);
  void setRole(Role colour);
  Role role() const { return role_; }
  // Looks the colour up again (after a theme switch).
  void refreshColour();

 protected:
  void changeEvent(QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  void applyColour();
  Role role_;
};

// A small tag: plain text in one palette colour on a rounded fill of
// another, in the interface font of px pixels.
class TagLabel : public TextLabel {
 public:
  TagLabel(Role text, Role fill, double px, QMargins margins, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  Role fill_;
};

// Layouts on w with no margins (or pad on every side) and gap between items.
QHBoxLayout* hbox(QWidget* w, int gap);
QVBoxLayout* vbox(QWidget* w, int gap, int pad = 0);

// A form field's caption: 10 px, weight 500, in TextMuted.
TextLabel* fieldLabel(const QString& text, QWidget* parent = nullptr);

// An empty plain-text label (never read as rich text) in the interface font
// or the code font, for texts filled in later.
TextLabel* plainLabel(QWidget* parent, Role colour, double px, int weight = 0, bool wrap = false);
TextLabel* monoLabel(QWidget* parent, Role colour, double px, bool wrap = false);

// A row of an optional spinner and a one-line text, both in one colour.
class BusyLabel : public QWidget {
 public:
  BusyLabel(const QString& text, bool busy, int weight, double size, Role colour,
            QWidget* parent = nullptr);
  void setText(const QString& text);
  void setBusy(bool busy);
  void setRole(Role colour);
  QString text() const;
  bool busy() const { return busy_; }
  Spinner* spinner() const { return spinner_; }

 private:
  bool busy_;
  Spinner* spinner_;
  TextLabel* label_;
};

// The one button class behind the builders below: a row of spinner, icon,
// label and hint inside a styled push button.
class KitButton : public QPushButton {
 public:
  struct Style {
    const char* kind;
    int height = 0;  // 0: as tall as the content
    int padX = 0;
    int gap = 6;
    double textPx = 12.5;
    int weight = 0;
    Role text = &DesignPalette::TextSoft;
    bool disableWhileBusy = true;
  };
  KitButton(const Style& style, const QString& label, QWidget* parent = nullptr);

  void setLabel(const QString& label);
  // Busy shows the spinner (in place of the icon) and, for most kinds,
  // disables the button.
  void setBusy(bool busy);
  // The caller's own enabled flag; the button is enabled when it is set and
  // not disabled by busy.
  void setAllowed(bool allowed);
  void setIcon(std::optional<Icon> icon, int size = 14);
  void setHint(const QString& hint);
  void setTextRole(Role colour);

  QString label() const;
  bool busy() const { return busy_; }
  Spinner* spinner() const { return spinner_; }
  TextLabel* hintLabel() const { return hint_; }
  TextLabel* textLabel() const { return label_; }
  IconView* iconView() const { return icon_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 private:
  void updateEnabled();
  Style style_;
  bool busy_ = false;
  bool allowed_ = true;
  Spinner* spinner_;
  IconView* icon_;
  TextLabel* label_;
  TextLabel* hint_;
};

KitButton* primaryActionButton(const QString& label, bool busy, bool enabled,
                               QWidget* parent = nullptr);
KitButton* actionButton(const QString& label, bool primary, bool busy = false,
                        QWidget* parent = nullptr);
KitButton* secondaryButton(const QString& label, bool accent, bool busy = false,
                           QWidget* parent = nullptr);
KitButton* linkButton(const QString& label, bool busy = false, QWidget* parent = nullptr);
// A plain push button with the label as its text, without background or
// border; callers style it further.
QPushButton* ghostButton(const QString& label, QWidget* parent = nullptr);
KitButton* queueAction(const QString& label, QWidget* parent = nullptr);
// The icon and tool buttons take focus by Tab only, never by a click.
KitButton* iconAction(Icon icon, const QString& label, bool danger, QWidget* parent = nullptr);
// Busy keeps it enabled: a running task can still be looked at.
KitButton* toolButton(std::optional<Icon> icon, const QString& label, const QString& hint,
                      bool busy = false, QWidget* parent = nullptr);

// A check box drawn from the design palette in both themes: a 14 px box,
// Surface with a BorderStrong edge, or Accent with a check in AccentText when
// checked; the text in TextSoft, TextFaint when disabled. The whole widget
// takes the click.
class CheckBox : public QCheckBox {
 public:
  explicit CheckBox(const QString& text, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// A select whose shown choice ends in "…" when the select is narrower than
// it, instead of being cut off mid-letter.
class ElidedComboBox : public QComboBox {
 public:
  using QComboBox::QComboBox;
  // Fitted to its contents, the field holds the widest entry whole: the
  // style's own hint can leave it a few pixels short.
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
};

// Empty row frames of the list panes, for the caller to fill.
QFrame* queueItemRow(QWidget* parent = nullptr);
QFrame* queueSectionRow(QWidget* parent = nullptr);
QFrame* filesItemRow(QWidget* parent = nullptr);
QHBoxLayout* rowLayout(QFrame* row);

// The row tooltip's box for the theme's spacing s (4 when not positive).
struct TooltipBox {
  int maxWidth, padY, padX, radius, marginStart;
};
TooltipBox tooltipBox(int spacing);
// Sets text as the element's accessible description and tooltip, shown
// beside the element; an empty text changes nothing. Returns the element.
QWidget* listRowTooltip(QWidget* element, const QString& text, int spacing = 4);

// Draws the view's selected rows in the pale Selection colour with normal
// text and Hover under the pointer, following theme switches. The returned
// function restores the view's previous look.
std::function<void()> softSelection(QAbstractItemView* view);

class PageHeader : public QWidget {
 public:
  PageHeader(const QString& title, const QString& subtitle, QWidget* parent = nullptr);
  void setTitle(const QString& title);
  void setSubtitle(const QString& subtitle);

 private:
  TextLabel* title_;
  TextLabel* subtitle_;
};

class Card : public QFrame {
 public:
  explicit Card(const QString& title, QWidget* parent = nullptr);
  void setTitle(const QString& title);
  // Where the caller puts the card's content.
  QVBoxLayout* body() const { return body_; }

 private:
  TextLabel* title_;
  QVBoxLayout* body_;
};

class KeyValueRow : public QWidget {
 public:
  KeyValueRow(const QString& key, const QString& value, QWidget* parent = nullptr);
  void setKey(const QString& key);
  void setValue(const QString& value);

 private:
  TextLabel* key_;
  TextLabel* value_;
};

// The loading state of a pane: a spinner centred in the free space.
class PaneSpinner : public QWidget {
 public:
  explicit PaneSpinner(QWidget* parent = nullptr);
  Spinner* spinner() const { return spinner_; }

 private:
  Spinner* spinner_;
};

// The empty state of a pane; with actions, topped by a check badge and
// followed by a row the caller fills.
class EmptyState : public QFrame {
 public:
  EmptyState(const QString& title, const QString& message, bool withActions,
             QWidget* parent = nullptr);
  void setTitle(const QString& title);
  void setMessage(const QString& message);
  TextLabel* titleLabel() const { return title_; }
  TextLabel* messageLabel() const { return message_; }
  // Null without actions.
  QHBoxLayout* actions() const { return actions_; }

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void fitHeight();

  QVBoxLayout* col_;
  QFrame* badge_ = nullptr;
  TextLabel* title_;
  TextLabel* message_;
  QHBoxLayout* actions_ = nullptr;
};
EmptyState* emptyState(const QString& title, const QString& message, QWidget* parent = nullptr);
EmptyState* emptyStateActions(const QString& title, const QString& message,
                              QWidget* parent = nullptr);

// The search row at the top of a list pane.
class QueueSearchField : public QFrame {
 public:
  QueueSearchField(const QString& placeholder, QWidget* parent = nullptr);
  // Shows text unless it is already shown or the user is typing.
  void setText(const QString& text);
  void setPlaceholder(const QString& placeholder);
  void onChange(std::function<void(const QString&)> fn) { change_ = std::move(fn); }
  void onSubmit(std::function<void()> fn) { submit_ = std::move(fn); }
  // Adds a control at the end of the row.
  void addTrailing(QWidget* w);
  QLineEdit* edit() const { return edit_; }

 private:
  QLineEdit* edit_;
  QHBoxLayout* row_;
  std::function<void(const QString&)> change_;
  std::function<void()> submit_;
};

// Commits ahead of and behind the upstream; a group with a count above 0 in
// TextMuted, else in TextFaint.
class AheadBehind : public QWidget {
 public:
  AheadBehind(int ahead, int behind, QWidget* parent = nullptr);
  void setCounts(int ahead, int behind);
  TextLabel* aheadLabel() const { return aheadText_; }
  TextLabel* behindLabel() const { return behindText_; }

 private:
  IconView* aheadIcon_;
  TextLabel* aheadText_;
  IconView* behindIcon_;
  TextLabel* behindText_;
  int ahead_ = -1, behind_ = -1;
};

// A splitter's handle: a grip drawn while it is hovered, dragged or focused;
// a drag, the arrow keys along its axis and a double click go to the
// subclass. resizes: Qt::Horizontal for a bar between columns (it changes
// widths), Qt::Vertical for one between rows.
class SplitHandle : public QWidget {
 public:
  SplitHandle(Qt::Orientation resizes, QWidget* parent = nullptr);
  bool dragging() const { return dragging_; }

 protected:
  virtual void dragStarted() {}
  // delta: since the last movement; offset: since the press. Never 0 delta.
  virtual void dragged(double delta, double offset) = 0;
  // moved: the pointer moved between press and release (a double click's
  // first half does not).
  virtual void dragEnded(bool moved) = 0;
  virtual void resetSize() = 0;
  // -1 for Left or Up, +1 for Right or Down.
  virtual void stepped(int direction) = 0;

  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool event(QEvent* e) override;

 private:
  double along(const QMouseEvent* e) const;
  Qt::Orientation resizes_;
  bool dragging_ = false;
  bool moved_ = false;
  double start_ = 0, last_ = 0;
};

// A 1 px line in Border, horizontal or vertical.
QFrame* divider(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);

// The width in pixels of the widest of the lines (by displayCells; the first
// on a tie) in the monospace stack at px; 0 for no lines or no cells. Only
// that one line is measured.
double widestMonoWidth(const std::vector<std::string>& lines, double px);

// The avatar picture as a pixmap, scaled to size without smoothing.
QPixmap avatarPixmap(const AvatarItem& item, int size, qreal dpr = 1.0);

}  // namespace larkspire::views::kit
