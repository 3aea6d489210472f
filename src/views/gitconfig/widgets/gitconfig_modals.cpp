// The configuration viewer (a virtual list of key, value and origin under a
// filter field), the sparse-checkout dialog (badge, hint, warning, cone box,
// pattern editor, Disable, Close and Apply) and the output log (filter,
// one block per command with "exit · ms" and its error output). What Git
// hands us is drawn through shownText: controls and invalid bytes visible.

#include "views/gitconfig/widgets/gitconfig_modals.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <string>
#include <utility>
#include <vector>

#include "locales/catalog_gen.h"
#include "views/framework/dialogs.h"
#include "views/gitconfig/gitconfig_part.h"
#include "views/kit/dialog_stack.h"
#include "views/kit/kit.h"
#include "views/kit/modal_skeleton.h"
#include "views/kit/qt_text.h"
#include "views/kit/shown_text.h"
#include "views/session/session_part.h"

namespace larkspire::views {

using namespace kit;

namespace {

namespace L = locales;

// Made without a text or a tooltip; labelRefresh supplies the words at each sync of the dialog
// that owns the button.
KitButton* refreshButton(QWidget* parent, const char* name) {
  auto* b = iconAction(Icon::Refresh, QString(), false, parent);
  b->setObjectName(name);
  return b;
}

// The button shows just an icon, so the same words serve as its tooltip and as its name for screen
// readers.
void labelRefresh(KitButton* b) {
  b->setToolTip(qs(L::WorkbenchRefresh()));
  b->setAccessibleName(qs(L::WorkbenchRefresh()));
}

// ---- configuration viewer ---------------------------------------------------------

// The filtered entries of the last sync; rows point into the part's entries.
class ConfigModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;
  // Compares the pointers, not the entries' contents. An unchanged selection returns early, which
  // spares the view a reset and with it the loss of its current row; otherwise the swap has to sit
  // between the begin and end calls, so the view never reads a half-changed model.
  void setEntries(std::vector<const model::GitConfigEntry*> entries) {
    if (entries == entries_) return;
    beginResetModel();
    entries_ = std::move(entries);
    endResetModel();
  }
  // Does no range check: the row must come from an index of this model that is still current.
  // data() checks its index before it calls this.
  const model::GitConfigEntry& entry(int row) const { return *entries_[size_t(row)]; }
  int rowCount(const QModelIndex& parent) const override {
    // A valid parent means a row is being asked for its children; a flat list has none.
    return parent.isValid() ? 0 : int(entries_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= int(entries_.size())) return {};
    const model::GitConfigEntry& e = entry(index.row());
    // The delegate paints from the entry itself, so this joined "key = value" form mainly serves
    // accessibility and other readers of the model.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
      return shownText(e.Key) + " = " + shownLine(e.Value);
    }
    if (role == Qt::ToolTipRole) return shownText(e.Origin);
    return {};
  }

 private:
  std::vector<const model::GitConfigEntry*> entries_;
};

// Draws a row as three columns, key, value and origin, reading the entry straight from the model
// because each column has its own font and colour. The view is kept to look up the current palette
// at each paint.
class ConfigDelegate : public QStyledItemDelegate {
 public:
  ConfigDelegate(QWidget* view, ConfigModel* model)
      : QStyledItemDelegate(view), view_(view), model_(model) {}
  void paint(QPainter* p, const QStyleOptionViewItem& opt,
             const QModelIndex& index) const override {
    const DesignPalette& d = designOf(view_);
    const model::GitConfigEntry& e = model_->entry(index.row());
    p->save();
    if (opt.state & QStyle::State_MouseOver) p->fillRect(opt.rect, d.Hover);
    QRect r = opt.rect.adjusted(4, 3, -4, -3);
    const QFont keyFont = monoFontPx(10.5);
    const QFont valueFont = monoFontPx(10);
    const QFont originFont = monoFontPx(9);
    const QString key = shownText(e.Key);
    const QString origin = shownText(e.Origin);
    const QFontMetrics km(keyFont), vm(valueFont), om(originFont);
    // The origin takes its own width up to 180 pixels, and the key then gets at most half of what
    // is left. In a row 728 wide from x = 0, the inner width is 720; with a full 180 for the
    // origin, the key stops at 270.
    const int originW = std::min(180, om.horizontalAdvance(origin) + 2);
    // a pixel to spare: elidedText measures a little wider than horizontalAdvance
    const int keyW = std::min(km.horizontalAdvance(key) + 2, (r.width() - originW) / 2);
    p->setFont(keyFont);
    p->setPen(d.TextSoft);
    p->drawText(QRect(r.left(), r.top(), keyW, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                km.elidedText(key, Qt::ElideRight, keyW));
    const int valueX = r.left() + keyW + 8;
    // The value fills the gap between the other two, with 8 pixels on either side. Continuing the
    // example with a key of 270, it starts at 282 and gets 723 - 180 - 8 - 282 = 253 pixels. In a
    // very narrow row the difference would turn negative, hence the floor of zero.
    const int valueW = std::max(0, r.right() - originW - 8 - valueX);
    p->setFont(valueFont);
    p->setPen(d.TextMuted);
    p->drawText(QRect(valueX, r.top(), valueW, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                vm.elidedText(shownLine(e.Value), Qt::ElideRight, valueW));
    p->setFont(originFont);
    p->setPen(d.TextFaint);
    // QRect's right() is the last pixel inside, so one is added to the width to reach it. Eliding
    // in the middle keeps both the start of a path and its file name readable.
    p->drawText(QRect(r.right() - originW, r.top(), originW + 1, r.height()),
                Qt::AlignVCenter | Qt::AlignRight, om.elidedText(origin, Qt::ElideMiddle, originW));
    p->restore();
  }
  // A fixed size, so no text is measured for the layout; the long parts are elided when painted.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return {100, 22};
  }

 private:
  QWidget* view_;
  ConfigModel* model_;
};

// The configuration viewer's widget. It keeps no copy of the entries or the filter: buttons call
// the part, and sync() draws the part's state again. The part must outlive it, as it is held by
// reference.
class GitConfigModal : public QWidget, public Syncable {
 public:
  explicit GitConfigModal(GitConfigPart& part) : part_(part) {
    setObjectName("gitConfigModal");
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    spinner_ = new Spinner(&DesignPalette::TextMuted, 12, this);
    refresh_ = refreshButton(this, "gitConfigRefresh");
    connect(refresh_, &QPushButton::clicked, this, [this] { part_.loadGitConfig(); });
    copy_ = ghostButton(QString(), this);
    copy_->setObjectName("gitConfigCopyAll");
    connect(copy_, &QPushButton::clicked, this, [this] { part_.copyGitConfig(); });
    edgeRow(col, {spinner_}, {refresh_, copy_}, 8);

    search_ = new QueueSearchField(QString(), this);
    search_->setObjectName("gitConfigSearch");
    // Typing goes into the part first and then redraws just this dialog, since the filter runs on
    // entries already loaded and needs no new Git call.
    search_->onChange([this](const QString& t) {
      part_.gitConfigSearch = t.toStdString();
      sync();
    });
    col->addWidget(search_);
    hint_ = plainLabel(this, &DesignPalette::TextFaint, 10, 0, true);
    col->addWidget(hint_);

    list_ = rowsList(this, "gitConfigList");
    list_->setFixedHeight(380);
    // The list is the parent of both the model and the delegate, so they are destroyed together
    // with it.
    model_ = new ConfigModel(list_);
    list_->setModel(model_);
    list_->setItemDelegate(new ConfigDelegate(list_, model_));
    col->addWidget(list_);
    empty_ = plainLabel(this, &DesignPalette::TextMuted, 11.5);
    empty_->setObjectName("gitConfigEmpty");
    empty_->setContentsMargins(12, 12, 12, 12);
    col->addWidget(empty_);

    close_ = ghostButton(QString(), this);
    close_->setObjectName("gitConfigClose");
    connect(close_, &QPushButton::clicked, this, [this] { part_.closeGitConfig(); });
    col->addSpacing(0);
    footerRow(col, {close_});
    // Comes last because sync() touches every widget made above, and it supplies the texts that
    // were left blank there.
    sync();
  }

  void sync() override {
    setWindowTitle(qs(L::WorkbenchGitConfig()));
    spinner_->setVisible(part_.gitConfigBusy);
    labelRefresh(refresh_);
    copy_->setText(kit::actionText(L::WorkbenchCopyAll()));
    // Depends on the loaded entries, not the filtered ones; when the filter keeps none,
    // copyGitConfig returns without copying.
    copy_->setEnabled(!part_.gitConfigEntries.empty());
    search_->setPlaceholder(qs(L::WorkbenchGitConfigSearchPlaceholder()));
    search_->setText(qs(part_.gitConfigSearch));
    hint_->setTextIfChanged(qs(L::WorkbenchGitConfigHint()));
    std::vector<const model::GitConfigEntry*> rows = part_.filteredGitConfigEntries();
    // Read before the move below, which leaves rows unfit for the test.
    const bool any = !rows.empty();
    model_->setEntries(std::move(rows));
    list_->setVisible(any);
    empty_->setTextIfChanged(qs(L::WorkbenchGitConfigEmpty()));
    empty_->setVisible(!any);
    close_->setText(kit::actionText(L::WorkbenchClose()));
  }

 private:
  GitConfigPart& part_;
  Spinner* spinner_;
  KitButton* refresh_;
  QPushButton* copy_;
  QueueSearchField* search_;
  TextLabel* hint_;
  QListView* list_;
  ConfigModel* model_;
  TextLabel* empty_;
  QPushButton* close_;
};

// ---- sparse checkout ----------------------------------------------------------------

class SparseModal : public QWidget, public Syncable {
 public:
  explicit SparseModal(GitConfigPart& part) : part_(part), session_(part.session()) {
    setObjectName("sparseModal");
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    badge_ = plainLabel(this, &DesignPalette::Text, 11, 600);
    badge_->setObjectName("sparseBadge");
    // Without this the label would not paint the Window colour that sync() puts in its palette.
    badge_->setAutoFillBackground(true);
    badge_->setContentsMargins(8, 2, 8, 2);
    spinner_ = new Spinner(&DesignPalette::TextMuted, 12, this);
    edgeRow(col, {badge_, spinner_}, {}, 8);
    hint_ = plainLabel(this, &DesignPalette::TextMuted, 10, 0, true);
    col->addWidget(hint_);
    warning_ = plainLabel(this, &DesignPalette::Warning, 10, 0, true);
    col->addWidget(warning_);
    cone_ = new CheckBox(QString(), this);
    cone_->setObjectName("sparseCone");
    connect(cone_, &QCheckBox::toggled, this, [this](bool on) {
      // Ignores the toggle that sync() itself causes, so just a change by the user reaches the
      // part.
      if (syncing_) return;
      part_.sparseCone = on;
    });
    col->addWidget(cone_);
    text_ = new QPlainTextEdit(this);
    text_->setObjectName("sparseText");
    text_->setFont(monoFontPx(11.5));
    text_->setMinimumHeight(260);
    connect(text_, &QPlainTextEdit::textChanged, this, [this] {
      if (syncing_) return;
      part_.sparseText = text_->toPlainText().toStdString();
      // The first edit after a refused Apply takes the message away and refreshes the session;
      // later edits find the flag already false and skip that refresh.
      if (std::exchange(part_.sparseNoPatterns, false)) session_.refresh();
    });
    col->addWidget(text_, 1);
    // Said here: the banner lies under the dialog.
    noPatterns_ = plainLabel(this, &DesignPalette::Danger, 11, 0, true);
    noPatterns_->setObjectName("sparseNoPatterns");
    col->addWidget(noPatterns_);
    col->addSpacing(2);
    disable_ = ghostButton(QString(), this);
    disable_->setObjectName("sparseDisable");
    connect(disable_, &QPushButton::clicked, this, [this] { part_.requestSparseDisable(); });
    close_ = ghostButton(QString(), this);
    close_->setObjectName("sparseClose");
    connect(close_, &QPushButton::clicked, this, [this] { part_.closeSparseCheckout(); });
    apply_ = secondaryButton(QString(), true, false, this);
    apply_->setObjectName("sparseApply");
    connect(apply_, &QPushButton::clicked, this, [this] { part_.requestSparseApply(); });
    edgeRow(col, {disable_}, {close_, apply_}, 8);
    sync();
  }

  void sync() override {
    // Setting the text or the check box emits its signal at once. Without this flag, putting in
    // the text would run the edit handler, which could clear sparseNoPatterns and refresh the
    // session in the middle of this sync.
    syncing_ = true;
    const bool busy = part_.sparseBusy;
    setWindowTitle(qs(L::WorkbenchSparseCheckout()));
    badge_->setTextIfChanged(
        qs(part_.sparseEnabled ? L::WorkbenchSparseEnabled() : L::WorkbenchSparseDisabled()));
    const DesignPalette& d = designOf(this);
    QPalette pal = badge_->palette();
    pal.setColor(QPalette::Window, part_.sparseEnabled ? d.AccentSoft : d.Chrome);
    badge_->setPalette(pal);
    badge_->setRole(part_.sparseEnabled ? &DesignPalette::Accent : &DesignPalette::TextMuted);
    spinner_->setVisible(busy);
    hint_->setTextIfChanged(qs(L::WorkbenchSparseHint()));
    warning_->setTextIfChanged(qs(L::WorkbenchSparseWarning()));
    cone_->setText(qs(L::WorkbenchSparseCone()));
    if (cone_->isChecked() != part_.sparseCone) cone_->setChecked(part_.sparseCone);
    // Written just when it differs, because setPlainText moves the cursor to the start and drops
    // the undo history. While the user types, the part already holds the same text, so the editor
    // is left alone.
    if (const QString t = qs(part_.sparseText); text_->toPlainText() != t) text_->setPlainText(t);
    noPatterns_->setTextIfChanged(qs(L::WorkbenchSparseNoPatterns()));
    noPatterns_->setVisible(part_.sparseNoPatterns);
    disable_->setText(kit::actionText(L::WorkbenchSparseDisable()));
    // Follows the state Git last reported, not the edits in the dialog: there is nothing to switch
    // off until a load has found sparse checkout enabled.
    disable_->setVisible(part_.sparseEnabled);
    disable_->setEnabled(!busy);
    close_->setText(kit::actionText(L::WorkbenchClose()));
    apply_->setLabel(qs(L::WorkbenchSparseApply()));
    // Matches the check in requestSparseApply, which returns without a word while a load or change
    // is running.
    apply_->setAllowed(!busy);
    syncing_ = false;
  }

 private:
  GitConfigPart& part_;
  SessionPart& session_;
  TextLabel* badge_;
  Spinner* spinner_;
  TextLabel* hint_;
  TextLabel* warning_;
  CheckBox* cone_;
  QPlainTextEdit* text_;
  TextLabel* noPatterns_;
  QPushButton* disable_;
  QPushButton* close_;
  KitButton* apply_;
  bool syncing_ = false;
};

// ---- output log ---------------------------------------------------------------------

class OutputModal : public QWidget, public Syncable {
 public:
  explicit OutputModal(GitConfigPart& part) : part_(part) {
    setObjectName("outputModal");
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    searchBox_ = new QFrame(this);
    searchBox_->setObjectName("outputSearchBox");
    searchBox_->setFixedHeight(28);
    auto* sb = new QHBoxLayout(searchBox_);
    sb->setContentsMargins(8, 0, 8, 0);
    sb->setSpacing(6);
    sb->addWidget(new IconView(Icon::Search, 14, &DesignPalette::TextMuted, searchBox_));
    search_ = new QLineEdit(searchBox_);
    search_->setObjectName("outputSearch");
    search_->setFrame(false);
    search_->setStyleSheet("QLineEdit{background:transparent;border:none;padding:0;}");
    search_->setFont(uiFontPx(11.5));
    // textEdited is emitted for the user's typing but not for setText, so the write in sync() does
    // not come back through this handler.
    connect(search_, &QLineEdit::textEdited, this, [this](const QString& t) {
      part_.gitOutputSearch = t.toStdString();
      sync();
    });
    sb->addWidget(search_, 1);
    header->addWidget(searchBox_, 1);
    // Stands in for the search box while that is hidden, so Refresh and Close stay at the right
    // edge.
    spacer_ = new QWidget(this);
    spacer_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    header->addWidget(spacer_, 1);
    refresh_ = refreshButton(this, "outputRefresh");
    connect(refresh_, &QPushButton::clicked, this, [this] { part_.loadOutput(); });
    header->addWidget(refresh_);
    close_ = ghostButton(QString(), this);
    close_->setObjectName("outputClose");
    connect(close_, &QPushButton::clicked, this, [this] { part_.closeOutput(); });
    header->addWidget(close_);
    col->addLayout(header);

    empty_ = plainLabel(this, &DesignPalette::TextMuted, 11.5);
    empty_->setObjectName("outputEmpty");
    empty_->setContentsMargins(12, 12, 12, 12);
    col->addWidget(empty_);
    // The call hands back the column that rebuild() fills; nothing else in the class assigns it,
    // so it has to run before sync().
    area_ = rowsScroll(this, 440, column_, 0);
    area_->setObjectName("outputList");
    col->addWidget(area_);
    sync();
  }

  void sync() override {
    setWindowTitle(qs(L::WorkbenchGitOutput()));
    const DesignPalette& d = designOf(this);
    // Built from the palette at each sync so that the box follows the current colours. The
    // selector names the frame, which keeps the border off the widgets inside it.
    searchBox_->setStyleSheet(QString("QFrame#outputSearchBox{background:%1;border:1px solid "
                                      "%2;border-radius:6px;}")
                                  .arg(d.Surface.name(), d.BorderStrong.name()));
    const bool any = !part_.gitOutput.empty();
    searchBox_->setVisible(any);
    spacer_->setVisible(!any);
    search_->setPlaceholderText(qs(L::WorkbenchOutputSearchPlaceholder()));
    // Text in a focused field is left as it is, so a refresh while the user types does not move
    // the cursor.
    if (const QString t = qs(part_.gitOutputSearch); search_->text() != t && !search_->hasFocus()) {
      search_->setText(t);
    }
    labelRefresh(refresh_);
    close_->setText(kit::actionText(L::WorkbenchClose()));
    const std::vector<size_t> kept = part_.filteredOutputIndexes();
    // Tells an empty log apart from a filter that matches no record. When records are kept the
    // text does not matter, as the label is hidden below.
    if (!any) {
      empty_->setTextIfChanged(qs(L::WorkbenchNoOutput()));
    } else if (kept.empty()) {
      empty_->setTextIfChanged(qs(L::WorkbenchOutputSearchEmpty()));
    }
    empty_->setVisible(kept.empty());
    area_->setVisible(!kept.empty());
    std::vector<const model::CommandRecord*> shown;
    for (size_t i : kept) shown.push_back(&part_.gitOutput[i]);
    // Kept pointers are compared instead of the records' contents. The buffer's address is checked
    // too, since two empty selections are equal even after a load has replaced the records.
    if (shown != shown_ || part_.gitOutput.data() != records_) {
      shown_ = shown;
      records_ = part_.gitOutput.data();
      rebuild();
    }
  }

 private:
  void rebuild() {
    // Stops at one item, so the last item of the column stays and the new blocks go in before it.
    while (column_->count() > 1) {
      QLayoutItem* item = column_->takeAt(0);
      // Taking an item out of a layout hands over the item but does not delete its widget, so each
      // is released separately; the widget goes once control is back in the event loop.
      if (item->widget()) item->widget()->deleteLater();
      delete item;
    }
    int at = 0;
    for (const model::CommandRecord* r : shown_) {
      auto* block = new QWidget(area_->widget());
      block->setObjectName("outputEntry");
      auto* v = new QVBoxLayout(block);
      v->setContentsMargins(8, 6, 8, 6);
      v->setSpacing(2);
      auto* row = new QHBoxLayout;
      row->setSpacing(8);
      auto* command = plainLabel(block, &DesignPalette::TextSoft, 11);
      command->setFont(monoFontPx(11));
      command->setText(shownText(outputCommandLine(*r)));
      command->setToolTip(shownText(outputCommandLine(*r)));
      // A long command line would otherwise widen the dialog. With its size hint ignored it gets
      // the room the exit text leaves, and the tooltip holds the whole line.
      command->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
      row->addWidget(command, 1);
      auto* exit = plainLabel(block, &DesignPalette::TextMuted, 10);
      exit->setObjectName("outputExit");
      exit->setText(qs(outputExitText(*r)));
      row->addWidget(exit);
      v->addLayout(row);
      if (!r->Stderr.empty()) {
        auto* err = plainLabel(block, &DesignPalette::TextMuted, 10, 0, true);
        err->setObjectName("outputStderr");
        err->setText(shownLines(r->Stderr));
        v->addWidget(err);
      }
      // Counting up from zero puts the blocks in the order of the records, ahead of the item that
      // was left in place.
      column_->insertWidget(at++, block);
    }
  }

  GitConfigPart& part_;
  QFrame* searchBox_;
  QLineEdit* search_;
  QWidget* spacer_;
  KitButton* refresh_;
  QPushButton* close_;
  TextLabel* empty_;
  QScrollArea* area_;
  QVBoxLayout* column_;
  // The records last drawn, pointing into the part's list. After a load has replaced that list
  // they serve for comparison until sync() renews them, and must not be read before then.
  std::vector<const model::CommandRecord*> shown_;
  const model::CommandRecord* records_ = nullptr;
};

}  // namespace

// Ties each dialog to the widget that draws it, under the same IDs registerGitConfig uses for the
// open and close functions. Each factory captures the part by reference, so it must still exist
// whenever the stack builds a dialog.
void registerGitConfigModals(DialogStack& stack, GitConfigPart& part) {
  stack.registerDialog(
      kGitConfigDialog, [&part]() { return new GitConfigModal(part); }, 760);
  stack.registerDialog(
      kSparseDialog, [&part]() { return new SparseModal(part); }, 720);
  stack.registerDialog(
      kGitOutputDialog, [&part]() { return new OutputModal(part); }, 760);
}

}  // namespace larkspire::views
