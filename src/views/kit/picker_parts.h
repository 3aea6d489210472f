#pragma once

// The parts the two keyboard pickers (the command palette and quick open)
// are made of: a strip with a rule, the query strip at their head, the list
// of rows, and the highlight of the selected or hovered row.

#include <QRect>
#include <QWidget>

#include "views/kit/icons.h"
#include "views/kit/theme.h"

class QAbstractItemDelegate;
class QAbstractItemModel;
class QLineEdit;
class QListView;
class QPainter;
class QVBoxLayout;

namespace larkspire::views::kit {

// A full-width strip with a one-pixel rule along its top or bottom edge.
class RuledStrip : public QWidget {
 public:
  RuledStrip(bool top, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool top_;
};

// Adds to col the picker's head: a strip ruled below with the icon, a
// frameless query field at fontPx and an "Esc" chip. The field's key events
// go to filter first. Returns the field.
QLineEdit* addQueryStrip(QVBoxLayout* col, QWidget* parent, Icon icon, int iconPx, double fontPx,
                         const char* objectName, QObject* filter);

// A picker's list over model, painted by delegate: no frame, no selection of
// its own (the window's state holds it), hover tracked, scrolled by pixels
// and never sideways. Its key events go to filter first.
QListView* pickerList(QWidget* parent, QAbstractItemModel* model, QAbstractItemDelegate* delegate,
                      const char* objectName, bool uniformRows, QObject* filter);

// Fills a picker row's rectangle in the soft accent when selected, else in
// the info wash when hovered.
void paintPickerHighlight(QPainter& p, const QRect& rect, const DesignPalette& d, bool selected,
                          bool hover);

}  // namespace larkspire::views::kit
