// The Submodules dialog: a virtual list of painted rows (path, commit,
// status badge and the row's buttons), the add form, the remote options and
// the action row.

#include "views/submodules/widgets/submodules_modal.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/framework/dialogs.h"
#include "views/kit/badge_paint.h"
#include "views/kit/bind.h"
#include "views/kit/dialog_stack.h"
#include "views/kit/icons.h"
#include "views/kit/keyed_list_model.h"
#include "views/kit/kit.h"
#include "views/kit/modal_skeleton.h"
#include "views/kit/qt_text.h"
#include "views/kit/shown_text.h"
#include "views/session/session_part.h"
#include "views/submodules/submodules_part.h"

namespace larkspire::views {

using namespace kit;

namespace {

namespace L = locales;

// Paints the submodule rows, turns clicks on them into calls on the part, and keeps the dialog's
// widgets in step with the part's fields. sync() copies the submodules into rows and hands them to
// the model when something visible has changed; the delegate reads them back from there. Painting,
// hit testing and text layout take their button boxes from rowButtons with the same inner rect and
// busy flag, so a click lands on the button that was drawn. Typing goes the other way: the line
// fields write into the part, and sync() shows the part's strings again.
struct SubmoduleRow {
  model::Submodule s;
  friend bool operator==(const SubmoduleRow& a, const SubmoduleRow& b) {
    // Equality decides whether sync() hands new rows to the model, so a field the delegate starts
    // to draw must be compared here too, or its changes would not trigger an update.
    return a.s.Path == b.s.Path && a.s.SHA == b.s.SHA && a.s.Status == b.s.Status;
  }
};

using SubmoduleModel = KeyedListModel<SubmoduleRow>;

// The value ties a drawn button to the call on the part that editorEvent makes for it.
enum class RowAction { Update, Open, Remote, Remove };

struct RowButton {
  RowAction action;
  QString label;
  // Stays empty until the second pass of rowButtons, which needs the whole set of buttons before
  // it can place them.
  QRect box;
  // A disabled button is still drawn, in a fainter colour, and still takes the click without
  // acting.
  bool enabled;
};

// Used both to measure the labels in rowButtons and to draw them in paint; with two different
// fonts the labels would no longer fit their boxes.
QFont buttonFont() {
  return uiFontPx(11, 500);
}

// Shared by the badge's measurement in submoduleRowText and its painting, for the same reason as
// the button font.
QFont badgeFont() {
  return uiFontPx(9.5, 600);
}

// The commit a row shows: the first 12 characters of the trimmed id.
std::string shortSHA(const model::Submodule& s) {
  // Trimming comes first so that leading blanks do not use up the 12 characters: "
  // a0b1c2d3e4f5061" gives "a0b1c2d3e4f5". A shorter id is returned whole, because substr stops at
  // the end.
  return std::string(base::TrimSpace(s.SHA)).substr(0, 12);
}

// The buttons of a row from the right edge of r, in display order.
std::vector<RowButton> rowButtons(const model::Submodule& s, const QRect& r, bool busy) {
  std::vector<RowButton> out;
  // The status alone decides which buttons exist, while busy only disables them, so the layout
  // does not shift when an operation starts or ends.
  if (submoduleOffersUpdate(s.Status)) {
    out.push_back({RowAction::Update, qs(L::WorkbenchSubmoduleUpdate()), {}, !busy});
  }
  if (submoduleOffersOpen(s.Status)) {
    out.push_back({RowAction::Open, qs(L::WorkbenchOpenSubmodule()), {}, true});
  }
  // These last two are offered for every status, so the result holds at least two buttons.
  out.push_back({RowAction::Remote, qs(L::WorkbenchSubmoduleUpdateRemote()), {}, !busy});
  out.push_back({RowAction::Remove, qs(L::WorkbenchRemove()), {}, !busy});
  const QFontMetrics fm(buttonFont());
  int right = r.right();
  // Placed from last to first so that the row ends flush with the right edge while the vector
  // keeps display order. QRect::right() is inclusive: with right at 571 and a label 30 wide, w is
  // 46, the box spans 526 to 571, and the next one ends at 521, leaving 4 pixels between them.
  for (auto it = out.rbegin(); it != out.rend(); ++it) {
    const int w = fm.horizontalAdvance(it->label) + 16;
    it->box = QRect(right - w + 1, r.center().y() - 11, w, 22);
    right -= w + 4;
  }
  return out;
}

}  // namespace

// Works from right to left: the buttons fix buttonsLeft, the badge ends there, and the path gets
// what remains of the first line. The commit line passes under the badge, so it runs up to
// buttonsLeft.
SubmoduleRowText submoduleRowText(const model::Submodule& s, const QRect& r, bool busy) {
  const std::vector<RowButton> buttons = rowButtons(s, r, busy);
  // The first button in display order is the leftmost one, so its left edge less a gap of 8 bounds
  // the text.
  const int buttonsLeft = buttons.empty() ? r.right() + 1 : buttons.front().box.left() - 8;
  // Leaves room for the 14 pixel icon that paint draws at r.left(), plus a gap of 8.
  const int textLeft = r.left() + 22;
  const int pathHeight = QFontMetrics(uiFontPx(12)).height();
  const int badge = badgeWidth(qs(submoduleStatusLabel(s.Status)), badgeFont());
  const int badgeHeight = QFontMetrics(badgeFont()).height() + 2;
  SubmoduleRowText out;
  out.badge =
      QRect(buttonsLeft - badge, r.top() + (pathHeight - badgeHeight) / 2, badge, badgeHeight);
  // Clamped at 0 because a narrow row or a wide badge would make the width negative. With textLeft
  // 28 and the badge at 300 the width is 264, so the path ends at 291 and 8 pixels stay free.
  out.path = QRect(textLeft, r.top(), std::max(0, out.badge.left() - 8 - textLeft), pathHeight);
  out.commit = QRect(textLeft, r.top() + pathHeight, std::max(0, buttonsLeft - textLeft),
                     QFontMetrics(monoFontPx(10)).height());
  return out;
}

namespace {

// A row: icon, path over its commit, the status badge, then the buttons.
class SubmoduleDelegate : public QStyledItemDelegate {
 public:
  SubmoduleDelegate(SubmodulesPart& part, SubmoduleModel& model, QObject* parent)
      : QStyledItemDelegate(parent), part_(part), session_(part.session()), model_(model) {}

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    // The two 8s match the vertical inset that paint and editorEvent take off the row, so the
    // inner rect is exactly as high as the path line plus the commit line. Change them together.
    return {0, 8 + QFontMetrics(uiFontPx(12)).height() + QFontMetrics(monoFontPx(10)).height() + 8};
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const model::Submodule& s = model_.row(index.row()).s;
    const DesignPalette& d = designOf(option.widget);
    // Saved here and restored at the end, so that this row's pen, brush, font and render hint do
    // not leak into what is painted next.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_MouseOver) {
      p->setPen(Qt::NoPen);
      p->setBrush(d.Hover);
      p->drawRoundedRect(QRectF(option.rect).adjusted(0, 1, 0, -1), 4, 4);
    }
    // editorEvent must use the same insets, or clicks would miss the drawn buttons.
    const QRect r = option.rect.adjusted(6, 8, -6, -8);
    // The icon is requested at the widget's pixel ratio to stay sharp on scaled screens; without a
    // widget the ratio is 1.
    const qreal dpr = option.widget ? option.widget->devicePixelRatioF() : 1.0;
    p->drawPixmap(QRect(r.left(), r.center().y() - 7, 14, 14),
                  iconPixmap(Icon::Layers, d.TextMuted, 14, dpr));
    const std::vector<RowButton> buttons = rowButtons(s, r, session_.submodulesBusy);
    p->setFont(buttonFont());
    for (const RowButton& b : buttons) {
      p->setPen(QPen(d.BorderStrong, 1));
      p->setBrush(d.Surface);
      // A 1 pixel pen is centred on its path, so the half pixel inset keeps the whole border
      // inside the box.
      p->drawRoundedRect(QRectF(b.box).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
      p->setPen(b.enabled ? d.TextSoft : d.TextFaint);
      p->drawText(b.box, Qt::AlignCenter, b.label);
    }
    const SubmoduleRowText text = submoduleRowText(s, r, session_.submodulesBusy);
    // right() is the badge's last pixel, so adding 1 gives the edge it must end at.
    paintBadgeLeftOf(*p, text.badge.right() + 1, text.badge.center().y(),
                     qs(submoduleStatusLabel(s.Status)), badgeFont(), statusColour(s.Status, d),
                     d.Chrome);
    const QFontMetrics pm(uiFontPx(12));
    p->setFont(uiFontPx(12));
    p->setPen(d.Text);
    // Eliding in the middle keeps both the start of the path and its last component readable.
    p->drawText(text.path, Qt::AlignLeft | Qt::AlignVCenter,
                pm.elidedText(shownText(s.Path), Qt::ElideMiddle, text.path.width()));
    p->setFont(monoFontPx(10));
    p->setPen(d.TextMuted);
    p->drawText(text.commit, Qt::AlignLeft | Qt::AlignVCenter, shownText(shortSHA(s)));
    p->restore();
  }

  bool editorEvent(QEvent* e, QAbstractItemModel*, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
    // Only the release of the left button acts; other events return false and count as unhandled.
    if (e->type() != QEvent::MouseButtonRelease) return false;
    const auto* me = static_cast<QMouseEvent*>(e);
    if (me->button() != Qt::LeftButton) return false;
    // A copy, not a reference: the call on the part may lead to sync() replacing the model's rows
    // while the path is still in use.
    const model::Submodule s = model_.row(index.row()).s;
    const QRect r = option.rect.adjusted(6, 8, -6, -8);
    for (const RowButton& b : rowButtons(s, r, session_.submodulesBusy)) {
      if (!b.box.contains(me->position().toPoint())) continue;
      // The click counts as handled even though nothing runs, because it did hit a button.
      if (!b.enabled) return true;
      switch (b.action) {
        case RowAction::Update:
          part_.updateSubmodule(s.Path);
          break;
        case RowAction::Open:
          part_.openSubmodule(s.Path);
          break;
        case RowAction::Remote:
          part_.updateSubmoduleRemote(s.Path);
          break;
        case RowAction::Remove:
          part_.requestRemoveSubmodule(s.Path);
          break;
      }
      return true;
    }
    return false;
  }

  bool helpEvent(QHelpEvent* e, QAbstractItemView* view, const QStyleOptionViewItem&,
                 const QModelIndex& index) override {
    if (!index.isValid() || e->type() != QEvent::ToolTip) return false;
    // Shows the whole path, since the painted one may be elided.
    QToolTip::showText(e->globalPos(), shownText(model_.row(index.row()).s.Path), view);
    return true;
  }

 private:
  // A status that matches none of the three, including an empty one, gets the success colour, in
  // line with the label helper, which treats it as current.
  static QColor statusColour(const std::string& status, const DesignPalette& d) {
    if (status == model::submodule_status::Conflict) return d.Danger;
    if (status == model::submodule_status::Modified) return d.Warning;
    if (status == model::submodule_status::Uninitialized) return d.TextMuted;
    return d.Success;
  }

  SubmodulesPart& part_;
  SessionPart& session_;
  SubmoduleModel& model_;
};

QLineEdit* lineField(QWidget* parent) {
  auto* f = new QLineEdit(parent);
  f->setFont(uiFontPx(12));
  f->setFixedHeight(28);
  return f;
}

void showText(QLineEdit* f, const std::string& text) {
  // setText moves the cursor to the end and drops the selection and undo history, so an unchanged
  // text is left alone. Without this check, typing in the middle of a field would throw the cursor
  // to its end, as each edit of the URL or path calls sync().
  if (const QString t = qs(text); f->text() != t) f->setText(t);
}

class SubmodulesModal : public QWidget, public Syncable {
 public:
  // Builds the widgets with empty texts and connects them; the closing sync() fills in the labels
  // and states. Texts set only here would not follow a later change of language.
  explicit SubmodulesModal(SubmodulesPart& part) : part_(part), session_(part.session()) {
    setObjectName("submodulesModal");
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);

    spinner_ = new Spinner(&DesignPalette::TextMuted, 12, this);
    refresh_ = toolButton(Icon::Refresh, QString(), QString(), false, this);
    refresh_->setObjectName("submodulesRefresh");
    connect(refresh_, &QPushButton::clicked, this, [this] { part_.reloadSubmodules(); });
    edgeRow(col, {spinner_}, {refresh_});

    stack_ = new QStackedWidget(this);
    loading_ = new BusyLabel(QString(), true, 0, 11, &DesignPalette::TextMuted, stack_);
    // The order of the addWidget calls matters: sync() selects pages by index, 0 for loading, 1
    // for the list and 2 for the empty note.
    stack_->addWidget(loading_);
    list_ = rowsList(stack_, "submodulesList");
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    list_->viewport()->setAutoFillBackground(false);
    model_ = new SubmoduleModel([](const SubmoduleRow& r) { return r.s.Path; },
                                [](const SubmoduleRow& r) { return r.s.Path; }, list_);
    list_->setModel(model_);
    list_->setItemDelegate(new SubmoduleDelegate(part_, *model_, list_));
    stack_->addWidget(list_);
    none_ = new TextLabel(QString(), &DesignPalette::TextMuted, stack_);
    none_->setFont(uiFontPx(11.5));
    none_->setWordWrap(true);
    none_->setContentsMargins(12, 12, 12, 12);
    none_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    stack_->addWidget(none_);
    col->addWidget(stack_);

    col->addSpacing(8);
    addTitle_ = new TextLabel(QString(), &DesignPalette::TextMuted, this);
    addTitle_->setFont(uiFontPx(11));
    col->addWidget(addTitle_);
    url_ = lineField(this);
    url_->setObjectName("submoduleURL");
    // textEdited fires for the user's edits but not for setText, so sync() can write the field
    // without coming back here. The sync() call is needed because the add button depends on this
    // text.
    connect(url_, &QLineEdit::textEdited, this, [this](const QString& t) {
      part_.gitSubmoduleURL = t.toStdString();
      sync();
    });
    col->addWidget(url_);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    path_ = lineField(this);
    path_->setObjectName("submodulePath");
    connect(path_, &QLineEdit::textEdited, this, [this](const QString& t) {
      part_.gitSubmodulePath = t.toStdString();
      sync();
    });
    row->addWidget(path_, 1);
    branch_ = lineField(this);
    branch_->setObjectName("submoduleBranch");
    branch_->setFixedWidth(140);
    // No sync() here: the branch is optional and no other widget's state depends on it.
    connect(branch_, &QLineEdit::textEdited, this,
            [this](const QString& t) { part_.gitSubmoduleBranch = t.toStdString(); });
    row->addWidget(branch_);
    add_ = secondaryButton(QString(), true, false, this);
    add_->setObjectName("submoduleAdd");
    connect(add_, &QPushButton::clicked, this, [this] { part_.addSubmodule(); });
    row->addWidget(add_);
    col->addLayout(row);

    col->addSpacing(6);
    merge_ = new CheckBox(QString(), this);
    merge_->setObjectName("submoduleRemoteMerge");
    connect(merge_, &QCheckBox::toggled, this,
            [this](bool on) { part_.gitSubmoduleRemoteMerge = on; });
    col->addWidget(merge_);
    remoteHint_ = new TextLabel(QString(), &DesignPalette::TextMuted, this);
    remoteHint_->setFont(uiFontPx(9.5));
    remoteHint_->setWordWrap(true);
    col->addWidget(remoteHint_);

    col->addSpacing(10);
    sync_ = ghostButton(QString(), this);
    sync_->setObjectName("submodulesSync");
    connect(sync_, &QPushButton::clicked, this, [this] { part_.syncSubmodules(); });
    reveal_ = ghostButton(QString(), this);
    reveal_->setObjectName("submodulesRevealParent");
    connect(reveal_, &QPushButton::clicked, this, [this] { part_.revealSubmoduleParent(); });
    remoteAll_ = ghostButton(QString(), this);
    remoteAll_->setObjectName("submodulesRemoteAll");
    // The empty path stands for all submodules; a row's own button passes its path instead.
    connect(remoteAll_, &QPushButton::clicked, this, [this] { part_.updateSubmoduleRemote({}); });
    updateAll_ = secondaryButton(QString(), true, false, this);
    updateAll_->setObjectName("submodulesUpdateAll");
    connect(updateAll_, &QPushButton::clicked, this, [this] { part_.updateSubmodules(); });
    close_ = ghostButton(QString(), this);
    close_->setObjectName("submodulesClose");
    connect(close_, &QPushButton::clicked, this, [this] { part_.closeSubmodules(); });
    edgeRows(col, {sync_, reveal_}, {remoteAll_, updateAll_, close_}, 8)
        ->setObjectName("submodulesFooter");
    sync();
  }

  // Brings each widget in line with the part and the session. It runs on every edit of the URL or
  // path, so the costlier list update is skipped when nothing visible has changed.
  void sync() override {
    const bool busy = session_.submodulesBusy;
    const auto& all = part_.gitSubmodules;
    setWindowTitle(qs(L::WorkbenchSubmodules()));
    spinner_->setVisible(busy);
    refresh_->setToolTip(qs(L::WorkbenchRefresh()));
    refresh_->setAccessibleName(qs(L::WorkbenchRefresh()));
    loading_->setText(qs(L::WorkbenchSubmodulesLoading()));
    none_->setTextIfChanged(qs(L::WorkbenchNoSubmodules()));
    // The loading page appears only while there is nothing to list. During an operation on
    // existing rows the list stays up with its buttons disabled.
    const int page = busy && all.empty() ? 0 : all.empty() ? 2 : 1;
    stack_->setCurrentIndex(page);
    stack_->setFixedHeight(page == 1 ? 320 : 56);
    std::vector<SubmoduleRow> rows;
    rows.reserve(all.size());
    for (const model::Submodule& s : all) rows.push_back({s});
    // The delegate also draws from the busy flag and the translated button labels, which the rows
    // do not hold, so both are compared separately. The word for Remove serves as the sign of a
    // language change.
    if (rows != shown_ || busy != shownBusy_ || language_ != qs(L::WorkbenchRemove())) {
      // Copied before rows is moved into the model below; the other order would store an emptied
      // vector.
      shown_ = rows;
      shownBusy_ = busy;
      language_ = qs(L::WorkbenchRemove());
      model_->setRows(std::move(rows), ++revision_);
      // Asks for a repaint even if the rows are equal, as after a change of busy or language
      // alone.
      list_->viewport()->update();
    }

    addTitle_->setTextIfChanged(qs(L::WorkbenchAddSubmodule()));
    url_->setPlaceholderText(qs(L::WorkbenchSubmoduleURL()));
    showText(url_, part_.gitSubmoduleURL);
    path_->setPlaceholderText(qs(L::WorkbenchSubmodulePath()));
    showText(path_, part_.gitSubmodulePath);
    branch_->setPlaceholderText(qs(L::WorkbenchSubmoduleBranch()));
    showText(branch_, part_.gitSubmoduleBranch);
    for (QLineEdit* f : {url_, path_, branch_}) f->setEnabled(!busy);
    add_->setLabel(qs(L::WorkbenchAdd()));
    // Blank text counts as missing, so a URL or path of spaces keeps the button off. The branch is
    // not required.
    add_->setAllowed(!busy && !base::TrimSpace(part_.gitSubmoduleURL).empty() &&
                     !base::TrimSpace(part_.gitSubmodulePath).empty());
    merge_->setText(qs(L::WorkbenchSubmoduleRemoteMerge()));
    kit::bindSwitch(merge_, part_.gitSubmoduleRemoteMerge);
    remoteHint_->setTextIfChanged(qs(L::WorkbenchSubmoduleRemoteHint()));

    const bool any = !all.empty();
    sync_->setText(kit::actionText(L::WorkbenchSubmoduleSync()));
    sync_->setEnabled(!busy && any);
    reveal_->setText(kit::actionText(L::WorkbenchRevealParent()));
    // Needs a submodule but ignores busy, unlike its neighbours, so it stays available during an
    // operation.
    reveal_->setEnabled(any);
    remoteAll_->setText(kit::actionText(L::WorkbenchSubmoduleRemoteAll()));
    remoteAll_->setEnabled(!busy && any);
    updateAll_->setLabel(qs(L::WorkbenchUpdateSubmodules()));
    updateAll_->setAllowed(!busy && any);
    close_->setText(kit::actionText(L::WorkbenchClose()));
  }

 private:
  SubmodulesPart& part_;
  SessionPart& session_;
  Spinner* spinner_;
  KitButton* refresh_;
  QStackedWidget* stack_;
  BusyLabel* loading_;
  QListView* list_;
  SubmoduleModel* model_;
  TextLabel* none_;
  TextLabel* addTitle_;
  QLineEdit* url_;
  QLineEdit* path_;
  QLineEdit* branch_;
  KitButton* add_;
  CheckBox* merge_;
  TextLabel* remoteHint_;
  QPushButton* sync_;
  QPushButton* reveal_;
  QPushButton* remoteAll_;
  KitButton* updateAll_;
  QPushButton* close_;
  // The rows, busy flag and language last handed to the list; sync() compares against them.
  std::vector<SubmoduleRow> shown_;
  bool shownBusy_ = false;
  QString language_;
  // Raised before each handover, so every set of rows reaches the model with a new number.
  uint64_t revision_ = 0;
};

}  // namespace

// The factory holds part by reference, so part must outlive any use of the registration.
void registerSubmodulesModal(DialogStack& stack, SubmodulesPart& part) {
  stack.registerDialog(
      kSubmodulesDialog, [&part]() { return new SubmodulesModal(part); }, 620);
}

}  // namespace larkspire::views
