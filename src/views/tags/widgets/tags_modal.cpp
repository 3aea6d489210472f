// The Tags dialog: start point, create form, filter, the painted tag list,
// the verification block, the selected tag's card, the remote picker and the
// action rows; and the rename dialog.

#include "views/tags/widgets/tags_modal.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <set>
#include <string>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/framework/dialogs.h"
#include "views/framework/format.h"
#include "views/kit/badge_paint.h"
#include "views/kit/bind.h"
#include "views/kit/chrome_parts.h"
#include "views/kit/kit.h"
#include "views/kit/modal_skeleton.h"
#include "views/kit/qt_text.h"
#include "views/kit/retranslate.h"
#include "views/kit/shown_text.h"
#include "views/kit/theme.h"
#include "views/session/session_part.h"
#include "views/tags/tags_part.h"

namespace larkspire::views {

namespace L = locales;
using kit::shownText;

namespace {

constexpr int kTagRowHeight = 28;
// The dialog's height: it keeps it while it is open, whatever a create, a
// selection or a verification shows. The tag list is 240 high and gives way
// (down to three rows) only to blocks that would not fit beside it; room
// left over lies above the actions, which stay at the bottom.
constexpr int kTagsHeight = 720;
constexpr int kTagListHeight = 240;
// Three rows of 28, so the list never shrinks below 84.
constexpr int kTagListMinHeight = 3 * kTagRowHeight;

// With a minimum width of 0 the layout may make the label narrower than its text, so a long tag
// name cannot push the dialog wider.
kit::TextLabel* label(QWidget* parent, kit::Role colour, const QFont& font, bool wrap = false) {
  kit::TextLabel* l = kit::plainLabel(parent, colour, font, wrap);
  l->setMinimumWidth(0);
  return l;
}

// A scroll box of a fixed height around a wrapped, selectable text.
QScrollArea* textBox(QWidget* parent, int height, kit::TextLabel*& text, const QFont& font,
                     kit::Role colour) {
  // text is an output: the caller's pointer is set to the new label. setWidget gives the label to
  // the scroll area, so the pointer is good only as long as the area lives.
  QScrollArea* area = kit::fixedScroll(parent, height);
  text = label(area, colour, font, true);
  text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  area->setWidget(text);
  return area;
}

// isVisibleTo asks whether w would show once its parent does. Plain isVisible is false for every
// child while the dialog itself is still hidden, as when the constructor runs sync(), and the
// comparison would then go wrong. Calls that change nothing are skipped.
void setShown(QWidget* w, bool on) {
  if (w->isVisibleTo(w->parentWidget()) != on) w->setVisible(on);
}

// The list or its empty texts: as high as the list would be, whatever page
// shows and however many rows it holds.
class ListBox : public QStackedWidget {
 public:
  using QStackedWidget::QStackedWidget;
  // The width still follows the pages. The height is only the preferred one: addList lets the
  // layout choose between 84 and 240.
  QSize sizeHint() const override { return {QStackedWidget::sizeHint().width(), kTagListHeight}; }
};

// Paints a row straight from the part's tags. The model supplies the index into gitTags for the
// row, and the text from its data() is not drawn.
class TagRowDelegate : public QStyledItemDelegate {
 public:
  TagRowDelegate(TagsPart& part, QObject* parent)
      : QStyledItemDelegate(parent), part_(part), session_(part.session()) {}

  // The fixed height is what lets TagList declare uniform item sizes. No width is asked for, since
  // paint() fits the name to the row it is given.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return {0, kTagRowHeight};
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    // The cast is unchecked: the delegate may be set only on a view whose model is a TagRowsModel,
    // without a proxy between them.
    const auto* model = static_cast<const TagRowsModel*>(index.model());
    if (index.row() >= std::ssize(model->rows())) return;
    const int at = model->rows()[static_cast<size_t>(index.row())];
    // The rows date from the last update(), while gitTags may have been replaced since. A row that
    // holds index 6 is skipped when only four tags are left, until the next sync gives new rows.
    if (at >= std::ssize(part_.gitTags)) return;
    const model::Tag& t = part_.gitTags[static_cast<size_t>(at)];
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // Without its text the style draws just the background, hover and selection; otherwise the
    // name would appear twice.
    opt.text.clear();
    option.widget->style()->drawControl(QStyle::CE_ItemViewItem, &opt, p, option.widget);
    const DesignPalette& d = kit::designOf(option.widget);
    const QRect inner = option.rect.adjusted(10, 0, -10, 0);
    // The view uses one painter for all rows, so the clip, font and pen set here must be undone by
    // the restore at the end.
    p->save();
    p->setClipRect(option.rect);
    p->setRenderHint(QPainter::Antialiasing);
    // The row is filled from the right: right moves left past the badge and the time, and the name
    // gets what remains. In a row from 0, 300 wide, inner runs from 10 to 289; with no badge and a
    // time 60 wide, right becomes 219 and the name has 209.
    int right = inner.right();
    if (t.Annotated) {
      right = kit::paintBadgeLeftOf(*p, right, inner.center().y(), QStringLiteral("annotated"),
                                    kit::uiFontPx(9.5, 500), d.TextMuted, d.ChromeAlt) -
              8;
    }
    const QFont timeFont = kit::uiFontPx(10);
    // A tag without a time gets no column at all, and the name takes the space.
    const QString when = t.Time.IsZero() ? QString() : qs(formatTime(t.Time));
    if (!when.isEmpty()) {
      const int w = QFontMetrics(timeFont).horizontalAdvance(when);
      p->setFont(timeFont);
      p->setPen(d.TextFaint);
      p->drawText(QRect(right - w, inner.top(), w, inner.height()),
                  Qt::AlignRight | Qt::AlignVCenter, when);
      right -= w + 10;
    }
    const QFont nameFont = kit::uiFontPx(12.5, 600);
    // In a very narrow row the badge and the time can use up everything; the width then stops at 0
    // instead of going negative.
    const int width = std::max(0, right - inner.left());
    p->setFont(nameFont);
    p->setPen(d.Text);
    p->drawText(QRect(inner.left(), inner.top(), width, inner.height()),
                Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(nameFont).elidedText(shownText(t.Name), Qt::ElideRight, width));
    p->restore();
  }

 private:
  TagsPart& part_;
  SessionPart& session_;
};

}  // namespace

// ---- the rows ------------------------------------------------------------------------

TagRowsModel::TagRowsModel(TagsPart& part, QObject* parent)
    : QAbstractListModel(parent), part_(part), session_(part.session()) {}

// Takes the filtered indexes anew and resets the model only when something shown has changed,
// because a reset costs the view its selection and scroll position. The key mixes the name, time
// and annotated flag of each row in order. A tag renamed in place leaves the indexes 0, 1, 2 as
// they were but changes the key. Returns whether a reset took place, which sync() needs to know.
bool TagRowsModel::update() {
  std::vector<int> rows = part_.filteredTagIndexes();
  size_t key = rows.size();
  for (int at : rows) {
    const model::Tag& t = part_.gitTags[static_cast<size_t>(at)];
    key = key * 31 + std::hash<std::string>{}(t.Name) + static_cast<size_t>(t.Time.Unix()) +
          (t.Annotated ? 1 : 0);
  }
  // The indexes are compared as well, since the key does not cover them. If a tag hidden by the
  // filter is deleted ahead of the shown ones, rows 3, 4 become 2, 3 with the same key, and the
  // old indexes would point at the wrong tags.
  if (key == key_ && rows == rows_) return false;
  // The rows may change only between these two calls; views drop their indexes into the old rows
  // here.
  beginResetModel();
  rows_ = std::move(rows);
  key_ = key;
  endResetModel();
  return true;
}

// A flat list: a valid parent is a row, and rows have no children.
int TagRowsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant TagRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= std::ssize(rows_)) return {};
  const int at = rows_[static_cast<size_t>(index.row())];
  if (at >= std::ssize(part_.gitTags)) return {};
  // The delegate does not draw this text; it serves the tool tip, screen readers and the view's
  // search by typing.
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole:
      return shownText(part_.gitTags[static_cast<size_t>(at)].Name);
    default:
      return {};
  }
}

// ---- the list ------------------------------------------------------------------------

TagList::TagList(TagsPart& part, QWidget* parent)
    : QListView(parent),
      part_(part),
      session_(part.session()),
      rows_(new TagRowsModel(part, this)) {
  setObjectName("tagList");
  setModel(rows_);
  setItemDelegate(new TagRowDelegate(part_, this));
  // Holds because the delegate gives every row the same height; it spares the view from measuring
  // each one.
  setUniformItemSizes(true);
  // Ctrl and Shift pick several rows; selectionChanged() turns them into the names of the
  // multi-selection.
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameShape(QFrame::NoFrame);
  setMouseTracking(true);
  viewport()->setAttribute(Qt::WA_Hover);
  kit::softSelection(this);
}

// Brings the view in line with the part: first the rows, then the current row, then the
// multi-selection. syncing_ stays up throughout, so that currentChanged() and selectionChanged()
// ignore the moves made here; they would otherwise write back into the part and refresh the
// session from within a sync.
void TagList::sync() {
  syncing_ = true;
  // Read before the update, because a reset can move the scroll bar; it is put back at the end.
  const int keepScroll = verticalScrollBar()->value();
  const bool reset = rows_->update();
  const int want = part_.gitTagSelected;
  // -1, or a row past the end, means no selected tag. The view is cleared only if it still has a
  // current row or was just reset.
  if (want < 0 || want >= rows_->rowCount()) {
    if (currentIndex().isValid() || reset) selectionModel()->clear();
  } else if (reset || currentIndex().row() != want) {
    showSelection();
  } else if (!part_.gitTagSelection.empty() || selectionModel()->selectedIndexes().size() > 1) {
    // The multi-selection changed elsewhere (a delete emptied it).
    std::set<std::string> shown;
    // The current row is left out here and taken out of wanted below, because showSelection()
    // selects it whether or not it is multi-selected. With b current and b, d chosen, both sets
    // hold just d and nothing is done. Once a delete has emptied the selection, shown still holds
    // d while wanted is empty, and the view is redone.
    for (const QModelIndex& i : selectionModel()->selectedIndexes()) {
      if (i.row() != want && i.row() < std::ssize(rows_->rows()))
        shown.insert(part_.gitTags[static_cast<size_t>(rows_->rows()[i.row()])].Name);
    }
    std::set<std::string> wanted;
    for (const std::string& n : part_.selectedTagNames()) wanted.insert(n);
    const model::Tag& current = part_.gitTags[static_cast<size_t>(rows_->rows()[want])];
    wanted.erase(current.Name);
    if (shown.size() != wanted.size()) showSelection();
  }
  if (reset) verticalScrollBar()->setValue(keepScroll);
  syncing_ = false;
}

// Called with gitTagSelected already checked to be a row. The current row comes first, because
// ClearAndSelect drops whatever is selected; the others are then added with Select. In the
// opposite order they would be lost.
void TagList::showSelection() {
  selectionModel()->setCurrentIndex(rows_->index(part_.gitTagSelected),
                                    QItemSelectionModel::ClearAndSelect);
  // Multi-selected rows come back by name.
  if (part_.gitTagSelection.empty()) return;
  // The part keeps names, not rows, so the whole list is walked; names the filter hides simply
  // find no row.
  for (int i = 0; i < rows_->rowCount(); ++i) {
    const model::Tag& t = part_.gitTags[static_cast<size_t>(rows_->rows()[static_cast<size_t>(i)])];
    if (part_.gitTagSelection.contains(t.Name))
      selectionModel()->select(rows_->index(i), QItemSelectionModel::Select);
  }
}

// Carries a new current row from the view to the part. An invalid one, left by a clear or a reset,
// does not unselect the part's tag, and a row the part already has causes no second refresh.
void TagList::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QListView::currentChanged(current, previous);
  if (syncing_ || !current.isValid() || current.row() == part_.gitTagSelected) return;
  part_.selectTagRow(current.row());
  session_.refresh();
}

// gesture_ is up only while the base class handles the event. The selection changes it makes are
// reported within that call, so selectionChanged() can tell them from those made by code.
void TagList::mousePressEvent(QMouseEvent* e) {
  gesture_ = true;
  QListView::mousePressEvent(e);
  gesture_ = false;
}

// Dragging with the button held can extend the selection, so a move counts as a gesture too.
void TagList::mouseMoveEvent(QMouseEvent* e) {
  gesture_ = true;
  QListView::mouseMoveEvent(e);
  gesture_ = false;
}

// Covers Shift with the arrows and select all.
void TagList::keyPressEvent(QKeyEvent* e) {
  gesture_ = true;
  QListView::keyPressEvent(e);
  gesture_ = false;
}

// Only the user's gestures change the multi-selection: the view's own
// selection moves (focus, resets) leave it as the part holds it.
void TagList::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
  QListView::selectionChanged(selected, deselected);
  if (syncing_ || !gesture_) return;
  std::set<std::string> names;
  // The whole selection is read, not the two arguments, which hold only the difference. With b
  // selected, a Ctrl click on c gives the set b, c; a plain click on d afterwards gives an empty
  // set.
  const QModelIndexList chosen = selectionModel()->selectedIndexes();
  // One row is the selected tag, not a multi-selection.
  if (chosen.size() > 1) {
    for (const QModelIndex& i : chosen) {
      if (i.row() < std::ssize(rows_->rows()))
        names.insert(part_.gitTags[static_cast<size_t>(rows_->rows()[i.row()])].Name);
    }
  }
  part_.gitTagSelection = std::move(names);
  session_.refresh();
}

// ---- the dialog ----------------------------------------------------------------------

TagsModal::TagsModal(TagsPart& part, QWidget* parent)
    : QWidget(parent), part_(part), session_(part.session()) {
  // The blocks are added in the order they have on screen, and without their texts. sync() has to
  // come last, since it touches the widgets of every block; as it also sets the labels, a change
  // of language needs no more than another sync().
  setObjectName("tagsModal");
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);

  addStartPoint(col);
  addCreateRow(col);
  addMessage(col);
  addFilter(col);
  addList(col);
  addVerification(col);
  addCard(col);
  addRemoteRow(col);
  addActions(col);
  sync();
}

// The start point a new tag is made at, and its clear link.
void TagsModal::addStartPoint(QVBoxLayout* col) {
  targetRow_ = new QWidget(this);
  auto* targetH = new QHBoxLayout(targetRow_);
  targetH->setContentsMargins(0, 0, 0, 0);
  target_ = label(targetRow_, &DesignPalette::TextMuted, kit::monoFontPx(10));
  target_->setObjectName("tagTarget");
  targetH->addWidget(target_, 1);
  clearTarget_ = kit::linkButton(QString(), false, targetRow_);
  clearTarget_->setObjectName("tagTargetClear");
  connect(clearTarget_, &QPushButton::clicked, this, [this] {
    part_.gitTagTarget.clear();
    acted();
  });
  targetH->addWidget(clearTarget_);
  col->addWidget(targetRow_);
}

// The name, the annotate and sign boxes and Create.
void TagsModal::addCreateRow(QVBoxLayout* col) {
  auto* create = new QHBoxLayout;
  create->setSpacing(8);
  name_ = new QLineEdit(this);
  name_->setObjectName("tagName");
  name_->setFixedHeight(28);
  // textEdited reports typing only. The text that sync() sets does not come back through here as
  // an edit.
  connect(name_, &QLineEdit::textEdited, this, [this](const QString& t) {
    part_.gitTagName = t.toStdString();
    acted();
  });
  connect(name_, &QLineEdit::returnPressed, this, [this] {
    // Return obeys the same rule as the Create button, which the key would otherwise bypass.
    if (part_.tagCanCreate()) part_.createTag();
    acted();
  });
  create->addWidget(name_, 1);
  annotate_ = new kit::CheckBox(QString(), this);
  annotate_->setObjectName("tagAnnotated");
  // clicked, unlike toggled, is not emitted when code sets the box, so sync() does not trigger it.
  connect(annotate_, &QCheckBox::clicked, this, [this](bool on) {
    part_.gitTagAnnotate = on;
    acted();
  });
  create->addWidget(annotate_);
  sign_ = new kit::CheckBox(QString(), this);
  sign_->setObjectName("tagSigned");
  connect(sign_, &QCheckBox::clicked, this, [this](bool on) {
    part_.gitTagSign = on;
    acted();
  });
  create->addWidget(sign_);
  create_ = kit::actionButton(QString(), true, false, this);
  create_->setObjectName("tagCreate");
  connect(create_, &QPushButton::clicked, this, [this] {
    part_.createTag();
    acted();
  });
  create->addWidget(create_);
  col->addLayout(create);
}

// The annotation message.
void TagsModal::addMessage(QVBoxLayout* col) {
  message_ = new QLineEdit(this);
  message_->setObjectName("tagMessage");
  message_->setFixedHeight(28);
  connect(message_, &QLineEdit::textEdited, this, [this](const QString& t) {
    part_.gitTagMessage = t.toStdString();
    acted();
  });
  col->addWidget(message_);
}

// The filter of the list.
void TagsModal::addFilter(QVBoxLayout* col) {
  search_ = new kit::QueueSearchField(QString(), this);
  search_->setObjectName("tagSearch");
  // Goes through setTagSearch rather than the field: the selected row is a position in the
  // filtered list and must be clamped with each edit.
  search_->onChange([this](const QString& t) {
    part_.setTagSearch(t.toStdString());
    acted();
  });
  col->addWidget(search_);
}

// The list, or its empty texts.
void TagsModal::addList(QVBoxLayout* col) {
  body_ = new ListBox(this);
  list_ = new TagList(part_, body_);
  // The order in which the pages are added gives their numbers, which sync() relies on: 0 the
  // list, 1 no tags at all, 2 no match for the filter.
  body_->addWidget(list_);
  noTags_ = label(body_, &DesignPalette::TextMuted, kit::uiFontPx(11.5));
  noTags_->setAlignment(Qt::AlignCenter);
  body_->addWidget(noTags_);
  noMatch_ = new QWidget(body_);
  auto* noMatchCol = new QVBoxLayout(noMatch_);
  noMatchCol->setContentsMargins(0, 8, 0, 8);
  noMatchTitle_ = label(noMatch_, &DesignPalette::TextMuted, kit::uiFontPx(11.5));
  noMatchText_ = label(noMatch_, &DesignPalette::TextFaint, kit::monoFontPx(10.5));
  noMatchText_->setObjectName("tagSearchShown");
  noMatchTitle_->setAlignment(Qt::AlignHCenter);
  noMatchText_->setAlignment(Qt::AlignHCenter);
  noMatchCol->addWidget(noMatchTitle_);
  noMatchCol->addWidget(noMatchText_);
  noMatchCol->addStretch(1);
  body_->addWidget(noMatch_);
  body_->setMinimumHeight(kTagListMinHeight);
  body_->setMaximumHeight(kTagListHeight);
  col->addWidget(body_);
}

// The verification of the selected tag: its status and Git's output.
void TagsModal::addVerification(QVBoxLayout* col) {
  verify_ = new QWidget(this);
  verify_->setObjectName("tagVerify");
  auto* verifyCol = new QVBoxLayout(verify_);
  verifyCol->setContentsMargins(0, 0, 0, 0);
  verifyCol->setSpacing(4);
  auto* verifyRow = new QHBoxLayout;
  verifyRow->setSpacing(8);
  verifyName_ = label(verify_, &DesignPalette::Text, kit::monoFontPx(10.5));
  verifyRow->addWidget(verifyName_, 1);
  verifyStatus_ = label(verify_, &DesignPalette::Warning, kit::uiFontPx(9, 600));
  verifyStatus_->setObjectName("tagVerifyStatus");
  verifyRow->addWidget(verifyStatus_);
  verifySpinner_ = new kit::Spinner(&DesignPalette::TextMuted, 12, verify_);
  verifyRow->addWidget(verifySpinner_);
  verifyCol->addLayout(verifyRow);
  // textBox() sets verifyOutput_, so the label can be named only after this call.
  verifyArea_ =
      textBox(verify_, 110, verifyOutput_, kit::monoFontPx(9.5), &DesignPalette::TextSoft);
  verifyOutput_->setObjectName("tagVerifyOutput");
  verifyCol->addWidget(verifyArea_);
  col->addWidget(verify_);
}

// The selected tag's card.
void TagsModal::addCard(QVBoxLayout* col) {
  card_ = new QFrame(this);
  card_->setObjectName("tagCard");
  card_->setProperty("kind", "card");
  auto* cardCol = new QVBoxLayout(card_);
  cardCol->setContentsMargins(10, 8, 10, 8);
  cardCol->setSpacing(4);
  auto* cardHead = new QHBoxLayout;
  cardHead->setSpacing(8);
  cardName_ = label(card_, &DesignPalette::Text, kit::monoFontPx(11));
  cardName_->setObjectName("tagCardName");
  cardHead->addWidget(cardName_, 1);
  cardBadge_ = label(card_, &DesignPalette::TextMuted, kit::uiFontPx(9.5, 500));
  cardBadge_->setProperty("kind", "badge");
  cardHead->addWidget(cardBadge_);
  cardCol->addLayout(cardHead);
  cardLine_ = label(card_, &DesignPalette::TextMuted, kit::uiFontPx(10));
  cardLine_->setObjectName("tagCardLine");
  cardCol->addWidget(cardLine_);
  cardArea_ = textBox(card_, 90, cardMessage_, kit::uiFontPx(10.5), &DesignPalette::TextSoft);
  cardMessage_->setObjectName("tagCardMessage");
  cardCol->addWidget(cardArea_);
  col->addWidget(card_);
}

// The remote the tags are pushed to.
void TagsModal::addRemoteRow(QVBoxLayout* col) {
  remoteRow_ = new QWidget(this);
  auto* remoteH = new QHBoxLayout(remoteRow_);
  remoteH->setContentsMargins(0, 0, 0, 0);
  remoteH->setSpacing(8);
  remoteLabel_ = label(remoteRow_, &DesignPalette::TextMuted, kit::uiFontPx(11));
  remoteH->addWidget(remoteLabel_);
  remote_ = new kit::ElidedComboBox(remoteRow_);
  remote_->setObjectName("tagRemote");
  remote_->setFixedWidth(160);
  // activated reports the user's choice only. i is used as an index into remoteNames_, which
  // sync() must therefore keep in the same order as the box's entries.
  connect(remote_, &QComboBox::activated, this, [this](int i) {
    if (i >= 0 && i < std::ssize(remoteNames_)) part_.gitTagRemote = remoteNames_[i];
    acted();
  });
  remoteH->addWidget(remote_);
  remoteH->addStretch(1);
  col->addWidget(remoteRow_);
}

// The actions, in three rows wrapped to the dialog's width.
void TagsModal::addActions(QVBoxLayout* col) {
  // Takes up the height the blocks above leave over, which keeps the actions at the bottom.
  col->addStretch(1);
  // Each action runs first and the dialog is brought up to date after it, so a button made here
  // needs no refresh of its own. The name serves as the object name.
  auto button = [this](const char* name, std::function<void()> run) {
    kit::KitButton* b = kit::secondaryButton(QString(), false, false, this);
    b->setObjectName(name);
    connect(b, &QPushButton::clicked, this, [this, run = std::move(run)] {
      run();
      acted();
    });
    return b;
  };
  openLink_ = button("tagOpenLink", [this] { part_.openTagOnRemote(); });
  copyLink_ = button("tagCopyLink", [this] { part_.copyTagLink(); });
  verifyButton_ = button("tagVerifyButton", [this] { part_.verifySelectedTag(); });
  notes_ = button("tagReleaseNotes", [this] { part_.copyReleaseNotes(); });
  push_ = button("tagPush", [this] { part_.pushSelectedTag(); });
  pushAll_ = button("tagPushAll", [this] { part_.pushAllTags(); });
  deleteRemote_ = button("tagDeleteRemote", [this] { part_.requestDeleteRemoteTag(); });
  rename_ = button("tagRename", [this] { part_.openTagRename(); });
  // The names are gathered at the click, so tags that have left the list since they were chosen
  // are not asked about.
  deleteMany_ =
      button("tagDeleteMany", [this] { part_.requestDeleteTags(part_.selectedTagNames()); });
  delete_ = button("tagDelete", [this] {
    // The selection may be empty, in which case nothing is asked.
    if (const model::Tag* t = part_.selectedTag()) part_.requestDeleteTag(t->Name);
  });
  close_ = kit::ghostButton(QString(), this);
  close_->setObjectName("tagsClose");
  connect(close_, &QPushButton::clicked, this, [this] { part_.closeTags(); });
  // In their order, wrapped to the dialog's width.
  const std::vector<std::vector<QWidget*>> rows = {
      {openLink_, copyLink_, verifyButton_, notes_},
      {push_, pushAll_, deleteRemote_},
      {rename_, deleteMany_, delete_, close_},
  };
  for (const std::vector<QWidget*>& buttons : rows) kit::footerRow(col, buttons, 6);
}

// Runs after each change made in the dialog. The session is refreshed and the part read back in
// full, since an action can change more than its own field: a filter edit also moves the
// selection, and a create empties the form.
void TagsModal::acted() {
  session_.refresh();
  sync();
}

// Writes the state of the part and the session into the widgets. It keeps nothing of its own but
// remoteNames_, so it may run at any time and any number of times. Steps depend on earlier ones:
// the page on the list's rows, the buttons on the selected tag and the remotes.
void TagsModal::sync() {
  SessionPart& s = session_;
  setWindowTitle(qs(L::WorkbenchTags()));

  // 1. the start point
  const std::string_view target = base::TrimSpace(part_.gitTagTarget);
  // A start point shown keeps its line until the dialog closes, so the form
  // under it stays put when a create or Clear empties it.
  if (!target.empty()) keepPlaceWhenHidden(*targetRow_, true);
  setShown(targetRow_, !target.empty());
  target_->setTextIfChanged(shownText(L::WorkbenchTagTarget(tagTargetShort(target))));
  clearTarget_->setLabel(qs(L::WorkbenchClear()));

  // 2., 3. the form
  name_->setPlaceholderText(qs(L::WorkbenchTagName()));
  kit::bindText(name_, part_.gitTagName);
  annotate_->setText(qs(L::WorkbenchAnnotatedTag()));
  sign_->setText(qs(L::WorkbenchSignedTag()));
  kit::bindSwitch(annotate_, part_.gitTagAnnotate);
  kit::bindSwitch(sign_, part_.gitTagSign);
  create_->setLabel(qs(L::WorkbenchCreateTag()));
  create_->setAllowed(part_.tagCanCreate());
  // Only annotated and signed tags carry a message. Hiding the field does not empty gitTagMessage,
  // so the text is back when a box is ticked again.
  setShown(message_, part_.gitTagAnnotate || part_.gitTagSign);
  message_->setPlaceholderText(qs(L::WorkbenchTagMessage()));
  kit::bindText(message_, part_.gitTagMessage);

  // 4., 5. the filter and the list
  const bool any = !part_.gitTags.empty();
  setShown(search_, any);
  search_->setPlaceholder(qs(L::WorkbenchTagSearchPlaceholder()));
  search_->setText(qs(part_.gitTagSearch));
  // Must come before the page is chosen, because it updates the rows counted below. With five tags
  // and a filter that matches none, the count is 0 and page 2 shows; without tags it is page 1,
  // whatever the filter.
  list_->sync();
  int page = 0;
  if (!any) {
    page = 1;
  } else if (list_->rows()->rowCount() == 0) {
    page = 2;
  }
  noTags_->setTextIfChanged(qs(L::WorkbenchNoTags()));
  noMatchTitle_->setTextIfChanged(qs(L::WorkbenchTagSearchEmpty()));
  noMatchText_->setTextIfChanged(shownText(base::TrimSpace(part_.gitTagSearch)));
  if (body_->currentIndex() != page) body_->setCurrentIndex(page);

  // 6. the verification
  setShown(verify_, !part_.tagVerifyName.empty());
  // The block names the tag that was verified, which need not be the selected one: selecting
  // another row leaves it as it is.
  verifyName_->setTextIfChanged(shownText(part_.tagVerifyName));
  verifyStatus_->setTextIfChanged(qs(tagVerifyLabel(part_.tagVerify)));
  switch (tagVerifyTone(part_.tagVerify)) {
    case TagVerifyTone::Success:
      verifyStatus_->setRole(&DesignPalette::Success);
      break;
    case TagVerifyTone::Danger:
      verifyStatus_->setRole(&DesignPalette::Danger);
      break;
    case TagVerifyTone::Warning:
      verifyStatus_->setRole(&DesignPalette::Warning);
      break;
  }
  setShown(verifySpinner_, part_.tagVerifyBusy);
  setShown(verifyArea_, !part_.tagVerify.Output.empty());
  verifyOutput_->setTextIfChanged(kit::shownLines(part_.tagVerify.Output));

  // 7. the card
  const model::Tag* sel = part_.selectedTag();
  setShown(card_, sel != nullptr);
  if (sel) {
    cardName_->setTextIfChanged(shownText(sel->Name));
    cardBadge_->setTextIfChanged(qs(L::WorkbenchAnnotatedTag()));
    // The card stays in place for a lightweight tag and loses just its badge.
    setShown(cardBadge_, sel->Annotated);
    // Each optional part brings its own separator, so a missing one leaves no gap: target, tagger
    // and time for a full tag, the target alone for one with neither.
    std::string line = L::WorkbenchTagTarget(tagTargetShort(sel->Target));
    if (!sel->Tagger.empty()) line += " · " + sel->Tagger;
    if (!sel->Time.IsZero()) line += " · " + formatTime(sel->Time);
    cardLine_->setTextIfChanged(shownText(line));
    const std::string_view message = base::TrimSpace(sel->Message);
    setShown(cardArea_, !message.empty());
    cardMessage_->setTextIfChanged(kit::shownLines(message));
  }

  // 8. the remote row
  const bool remotes = !s.gitRemotes.empty();
  setShown(remoteRow_, remotes);
  remoteLabel_->setTextIfChanged(qs(L::WorkbenchTagRemote()));
  // This call may write: a chosen remote that is gone is replaced by the first one and stored, so
  // old with origin and fork becomes origin. The box thus shows the remote that a push will use.
  const std::string chosen = remotes ? part_.tagRemote() : std::string();
  remoteNames_.clear();
  for (const model::Remote& r : s.gitRemotes) remoteNames_.push_back(r.Name);
  kit::bindNames(remote_, remoteNames_);
  // Looks up the position to select: fork among origin, fork is entry 1. When there are no remotes
  // nothing is found and the box is left alone.
  if (const auto at = std::ranges::find(remoteNames_, chosen); at != remoteNames_.end()) {
    kit::bindSelect(remote_, static_cast<int>(at - remoteNames_.begin()));
  }

  // 9. the actions
  const bool link = !part_.tagWebLink().empty();
  openLink_->setLabel(qs(L::WorkbenchOpenTagOnRemote()));
  // Without a selected tag, or a remote that has a web page, the link is empty and both link
  // buttons are off.
  openLink_->setAllowed(link);
  copyLink_->setLabel(qs(L::WorkbenchCopyTagLink()));
  copyLink_->setAllowed(link);
  verifyButton_->setLabel(qs(L::WorkbenchVerifyTag()));
  // A lightweight tag has no tag object that could hold a signature, and a second verification
  // must wait for the first.
  verifyButton_->setAllowed(sel && sel->Annotated && !part_.tagVerifyBusy);
  // Unlike its neighbours this button is never turned off: with no tag selected the notes are made
  // for HEAD.
  notes_->setLabel(qs(L::WorkbenchCopyReleaseNotes()));
  push_->setLabel(qs(L::WorkbenchPushTag()));
  push_->setAllowed(sel && remotes);
  pushAll_->setLabel(qs(L::WorkbenchPushAllTags()));
  // any counts the whole list, so the button stays on when the filter hides every tag.
  pushAll_->setAllowed(any && remotes);
  deleteRemote_->setLabel(qs(L::WorkbenchDeleteRemoteTag()));
  deleteRemote_->setAllowed(sel && remotes);
  rename_->setLabel(qs(L::WorkbenchRenameTag()));
  rename_->setAllowed(sel != nullptr);
  // Counts only names still listed: with b and a deleted tag chosen it is 1, and the button goes,
  // because a delete of several needs at least two.
  const size_t many = part_.selectedTagNames().size();
  setShown(deleteMany_, many > 1);
  deleteMany_->setLabel(qs(L::WorkbenchDeleteTags(std::to_string(many))));
  delete_->setLabel(qs(L::WorkbenchDeleteTag()));
  delete_->setAllowed(sel != nullptr);
  close_->setText(kit::actionText(L::WorkbenchClose()));
}

void TagsModal::hideEvent(QHideEvent* e) {
  // Closed: the next opening lays the dialog out afresh.
  keepPlaceWhenHidden(*targetRow_, false);
  QWidget::hideEvent(e);
}

// ---- the rename dialog ---------------------------------------------------------------

namespace {

// A view of the part's rename fields: typing writes tagRenameTo, Save hands over to the part, and
// sync() reads the text and the busy flag back. The dialog decides nothing about success; after a
// refusal the part keeps it open with the text as typed.
class TagRenameModal : public QWidget, public Syncable {
 public:
  explicit TagRenameModal(TagsPart& part) : part_(part), session_(part.session()) {
    setObjectName("tagRenameModal");
    auto* col = new QVBoxLayout(this);
    col->setSpacing(10);
    hint_ = label(this, &DesignPalette::TextMuted, kit::uiFontPx(10.5), true);
    col->addWidget(hint_);
    name_ = new QLineEdit(this);
    name_->setObjectName("tagRenameTo");
    name_->setFont(kit::monoFontPx(11.5));
    name_->setFixedHeight(30);
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& t) {
      part_.tagRenameTo = t.toStdString();
      acted();
    });
    // Return does not check for a blank name; saveTagRename refuses one itself. While a rename
    // runs the field is disabled, so Return cannot start a second.
    connect(name_, &QLineEdit::returnPressed, this, [this] {
      part_.saveTagRename();
      acted();
    });
    col->addWidget(name_);
    cancel_ = kit::secondaryButton(QString(), false, false, this);
    cancel_->setObjectName("tagRenameCancel");
    connect(cancel_, &QPushButton::clicked, this, [this] {
      part_.closeTagRename();
      acted();
    });
    save_ = kit::primaryActionButton(QString(), false, false, this);
    save_->setObjectName("tagRenameSave");
    connect(save_, &QPushButton::clicked, this, [this] {
      part_.saveTagRename();
      acted();
    });
    kit::footerRow(col, {cancel_, save_});
    // In a constructor this virtual call reaches the sync() of this very class, and all widgets it
    // uses exist by now.
    sync();
  }

  void sync() override {
    setWindowTitle(qs(L::WorkbenchTagRenameTitle()));
    hint_->setTextIfChanged(shownText(L::WorkbenchTagRenameHint(part_.tagRenameFrom)));
    name_->setPlaceholderText(qs(L::WorkbenchTagRenamePlaceholder()));
    kit::bindText(name_, part_.tagRenameTo);
    const bool busy = part_.tagRenameBusy;
    // The name must not change under a running rename, and Cancel is locked with it.
    name_->setEnabled(!busy);
    cancel_->setLabel(qs(L::ActionCancel()));
    cancel_->setAllowed(!busy);
    save_->setLabel(qs(L::WorkbenchTagRenameAction()));
    save_->setBusy(busy);
    save_->setAllowed(!base::TrimSpace(part_.tagRenameTo).empty());
  }

 private:
  void acted() {
    session_.refresh();
    sync();
  }

  TagsPart& part_;
  SessionPart& session_;
  kit::TextLabel* hint_;
  QLineEdit* name_;
  kit::KitButton* cancel_;
  kit::KitButton* save_;
};

}  // namespace

// The factories capture part by reference, so it must outlive the stack. The Tags dialog is given
// a fixed height beside its width of 620; the rename dialog passes only a width.
void registerTagsModals(DialogStack& stack, TagsPart& part) {
  stack.registerDialog(
      kTagsDialog, [&part]() { return new TagsModal(part); }, 620, kTagsHeight);
  stack.registerDialog(
      kTagRenameDialog, [&part]() { return new TagRenameModal(part); }, 460);
}

}  // namespace larkspire::views
