#include "views/stashes/widgets/stashes_pane.h"

#include <QAbstractListModel>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <set>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/app.h"
#include "views/framework/features.h"
#include "views/framework/format.h"
#include "views/kit/icons.h"
#include "views/kit/kit.h"
#include "views/kit/qt_text.h"
#include "views/kit/shown_text.h"

namespace larkspire::views {

namespace L = locales;
using kit::shownText;

// The filtered stash rows: the message on one line over its relative time.
class StashRowsModel : public QAbstractListModel {
 public:
  StashRowsModel(App& app, QObject* parent) : QAbstractListModel(parent), app_(app) {}
  // Resets only when the rows changed, so selection and scroll survive syncs.
  bool update() {
    std::vector<int> rows = app_.filteredStashIndexes();
    size_t key = std::hash<std::string>{}(app_.gitStashSearch);
    for (const model::Stash& s : app_.gitStashes) {
      key = key * 31 + std::hash<std::string>{}(s.Ref) + std::hash<std::string>{}(s.Message) +
            static_cast<size_t>(s.Time.Unix());
    }
    if (key == key_ && rows == rows_) {
      if (!rows_.empty()) emit dataChanged(index(0), index(int(rows_.size()) - 1));
      return false;
    }
    beginResetModel();
    rows_ = std::move(rows);
    key_ = key;
    endResetModel();
    return true;
  }
  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : int(rows_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const int at = rows_[index.row()];
    if (at >= int(app_.gitStashes.size())) return {};
    const model::Stash& s = app_.gitStashes[at];
    switch (role) {
      case Qt::DisplayRole:
        return shownText(s.Message) + "\n" + qs(formatRelativeTime(s.Time));
      case Qt::ToolTipRole: {
        const int64_t n = app_.stashCountOf(s.Ref);
        if (n > 0) return shownText(s.Ref) + " · " + qs(L::WorkbenchHistoryFiles(n));
        return shownText(s.Ref);
      }
      case Qt::SizeHintRole:
        return QSize(0, 44);
      default:
        return {};
    }
  }
  const std::vector<int>& rows() const { return rows_; }

 private:
  App& app_;
  std::vector<int> rows_;
  size_t key_ = ~size_t(0);
};

// The selected stash's files with their tick boxes.
class StashFilesModel : public QAbstractListModel {
 public:
  StashFilesModel(App& app, QObject* parent) : QAbstractListModel(parent), app_(app) {}
  void update() {
    const int n = int(app_.gitStashFiles.size());
    const uint64_t seq = app_.gitStashSeq.load();
    if (n != n_ || seq != seq_) {
      beginResetModel();
      n_ = n;
      seq_ = seq;
      endResetModel();
    } else if (n > 0) {
      emit dataChanged(index(0), index(n - 1));
    }
  }
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : n_; }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.row() < int(app_.gitStashFileChosen.size())) f |= Qt::ItemIsUserCheckable;
    return f;
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= int(app_.gitStashFiles.size())) return {};
    const model::CommitFile& f = app_.gitStashFiles[index.row()];
    switch (role) {
      case Qt::DisplayRole: {
        const size_t slash = f.Path.rfind('/');
        QString text = shownText(f.Status) + "  " +
                       shownText(slash == std::string::npos ? f.Path : f.Path.substr(slash + 1));
        if (slash != std::string::npos) text += "\n" + shownText(f.Path.substr(0, slash));
        if (f.Binary) text += "\n" + qs(L::WorkbenchBinary());
        return text;
      }
      case Qt::CheckStateRole:
        if (index.row() >= int(app_.gitStashFileChosen.size())) return {};
        return app_.gitStashFileChosen[index.row()] ? Qt::Checked : Qt::Unchecked;
      case Qt::ToolTipRole:
        if (f.Binary || f.Additions + f.Deletions == 0) return shownText(f.Path);
        return shownText(f.Path) + QString("\n+%1 −%2").arg(f.Additions).arg(f.Deletions);
      case Qt::FontRole:
        return kit::monoFontPx(11.5);
      default:
        return {};
    }
  }
  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    if (role != Qt::CheckStateRole || index.row() >= int(app_.gitStashFileChosen.size())) {
      return false;
    }
    app_.gitStashFileChosen[index.row()] = value.toInt() == Qt::Checked;
    emit dataChanged(index, index);
    if (onChanged) onChanged();
    return true;
  }
  std::function<void()> onChanged;

 private:
  App& app_;
  int n_ = -1;
  uint64_t seq_ = 0;
};

namespace {

QLabel* plainLabel(QWidget* parent, const QFont& font) {
  auto* l = new QLabel(parent);
  l->setTextFormat(Qt::PlainText);
  l->setFont(font);
  return l;
}

void setShown(QWidget* w, bool on) {
  if (w->isVisibleTo(w->parentWidget()) != on) w->setVisible(on);
}

// The file row menu of the stash detail.
class StashFilesView : public QListView {
 public:
  StashFilesView(App& app, std::function<void()> acted, QWidget* parent)
      : QListView(parent), app_(app), acted_(std::move(acted)) {
    connect(this, &QListView::doubleClicked, this, [this](const QModelIndex& i) {
      const auto s = app_.selectedStashEntry();
      if (!s || i.row() >= int(app_.gitStashFiles.size())) return;
      const model::CommitFile& f = app_.gitStashFiles[i.row()];
      if (stashFileTakesHunks(f)) app_.openStashHunks(s->Ref, f.Path);
      acted_();
    });
  }

 protected:
  void contextMenuEvent(QContextMenuEvent* e) override {
    const QModelIndex index = indexAt(viewport()->mapFromGlobal(e->globalPos()));
    const auto s = app_.selectedStashEntry();
    if (!index.isValid() || !s || index.row() >= int(app_.gitStashFiles.size())) return;
    const model::CommitFile f = app_.gitStashFiles[index.row()];
    const std::string ref = s->Ref;
    QMenu menu(this);
    connect(menu.addAction(qs(L::WorkbenchViewStashFile())), &QAction::triggered, this,
            [this, ref, f] {
              app_.openCommitFile(ref, f.Path);
              acted_();
            });
    QAction* restore = menu.addAction(qs(L::WorkbenchRestoreStashFile()));
    restore->setEnabled(featureReady(Feature::RestoreFile));
    connect(restore, &QAction::triggered, this, [this, ref, f] {
      app_.requestRestoreStashFile(ref, f.Path);
      acted_();
    });
    if (stashFileTakesHunks(f)) {
      connect(menu.addAction(qs(L::WorkbenchStashHunksAction())), &QAction::triggered, this,
              [this, ref, f] {
                app_.openStashHunks(ref, f.Path);
                acted_();
              });
    }
    menu.exec(e->globalPos());
  }

 private:
  App& app_;
  std::function<void()> acted_;
};

}  // namespace

// ---- the list column --------------------------------------------------------------

StashesPane::StashesPane(App& app, QWidget* parent) : QWidget(parent), app_(app) {
  setObjectName("stashesPane");
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(6);

  // The create form.
  auto* form = new QFrame(this);
  form->setObjectName("stashCreateForm");
  auto* formCol = new QVBoxLayout(form);
  formCol->setContentsMargins(8, 6, 8, 8);
  formCol->setSpacing(6);
  message_ = new QLineEdit(form);
  message_->setObjectName("stashMessage");
  connect(message_, &QLineEdit::textEdited, this, [this](const QString& t) {
    app_.gitStashMessage = t.toStdString();
    acted();
  });
  formCol->addWidget(message_);
  auto* opts = new QHBoxLayout();
  untracked_ = new kit::CheckBox(QString(), form);
  connect(untracked_, &QCheckBox::clicked, this, [this](bool on) {
    app_.gitStashIncludeUntracked = on;
    acted();
  });
  stagedOnly_ = new kit::CheckBox(QString(), form);
  connect(stagedOnly_, &QCheckBox::clicked, this, [this](bool on) {
    app_.gitStashStagedOnly = on;
    acted();
  });
  opts->addWidget(untracked_);
  opts->addWidget(stagedOnly_);
  opts->addStretch(1);
  formCol->addLayout(opts);
  auto* createRow = new QHBoxLayout();
  createRow->addStretch(1);
  create_ = kit::actionButton(QString(), true, false, form);
  create_->setObjectName("stashCreate");
  connect(create_, &QPushButton::clicked, this, [this] {
    app_.createStash();
    acted();
  });
  createRow->addWidget(create_);
  formCol->addLayout(createRow);
  col->addWidget(form);
  col->addWidget(kit::divider(Qt::Horizontal, this));

  // The list or its empty states.
  body_ = new QStackedWidget(this);
  list_ = new QListView(body_);
  list_->setObjectName("stashList");
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setUniformItemSizes(true);
  list_->setTextElideMode(Qt::ElideRight);
  list_->setWordWrap(false);
  rows_ = new StashRowsModel(app_, list_);
  list_->setModel(rows_);
  list_->setIconSize(QSize(14, 14));
  kit::softSelection(list_);
  connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    std::set<std::string> refs;
    for (const QModelIndex& i : list_->selectionModel()->selectedRows()) {
      if (i.row() < int(rows_->rows().size()))
        refs.insert(app_.gitStashes[rows_->rows()[i.row()]].Ref);
    }
    app_.gitStashSelection = std::move(refs);
    acted();
  });
  connect(list_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& cur) {
            if (!cur.isValid() || cur.row() == app_.gitStashSelected) return;
            app_.selectStashRow(cur.row());
            acted();
          });
  body_->addWidget(list_);
  body_->addWidget(new kit::PaneSpinner(body_));
  noStashes_ = new kit::TextLabel(QString(), &DesignPalette::TextMuted, body_);
  noStashes_->setFont(kit::uiFontPx(11));
  noStashes_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  body_->addWidget(noStashes_);
  noMatch_ = kit::emptyState(QString(), QString(), body_);
  body_->addWidget(noMatch_);
  col->addWidget(body_);

  // The worktrees.
  worktrees_ = new QWidget(this);
  auto* wcol = new QVBoxLayout(worktrees_);
  wcol->setContentsMargins(8, 6, 8, 6);
  wcol->setSpacing(4);
  worktreesHeader_ = new kit::TextLabel(QString(), &DesignPalette::TextMuted, worktrees_);
  worktreesHeader_->setFont(kit::uiFontPx(11, 600));
  wcol->addWidget(worktreesHeader_);
  worktreeRows_ = new QVBoxLayout();
  worktreeRows_->setSpacing(2);
  wcol->addLayout(worktreeRows_);
  col->addWidget(worktrees_);
  col->addStretch(1);
  sync();
}

int StashesPane::bodyIndex() const {
  return body_->currentIndex();
}

void StashesPane::sync() {
  message_->setPlaceholderText(qs(L::WorkbenchStashMessage()));
  if (message_->text().toStdString() != app_.gitStashMessage) {
    message_->setText(QString::fromStdString(app_.gitStashMessage));
  }
  {
    QSignalBlocker a(untracked_), b(stagedOnly_);
    untracked_->setText(qs(L::WorkbenchStashIncludeUntracked()));
    stagedOnly_->setText(qs(L::WorkbenchStashStagedOnly()));
    untracked_->setChecked(app_.gitStashIncludeUntracked);
    untracked_->setEnabled(!app_.gitStashStagedOnly);
    stagedOnly_->setChecked(app_.gitStashStagedOnly);
  }
  create_->setLabel(qs(L::WorkbenchStashCreate()));
  create_->setAllowed(app_.stashableCount() > 0 && featureReady(Feature::Stashes));

  int page = 0;
  if (app_.gitStashes.empty()) {
    page = app_.gitOpening ? 1 : 2;
  } else if (app_.filteredStashIndexes().empty()) {
    page = 3;
  }
  noStashes_->setTextIfChanged(qs(L::WorkbenchNoStashes()));
  noMatch_->setTitle(qs(L::WorkbenchStashSearchEmpty()));
  noMatch_->setMessage(shownText(app_.gitStashSearch));
  if (body_->currentIndex() != page) body_->setCurrentIndex(page);
  {
    QSignalBlocker block(list_->selectionModel());
    rows_->update();
    const int sel = app_.gitStashSelected;
    if (sel >= 0 && sel < rows_->rowCount() && list_->currentIndex().row() != sel) {
      list_->setCurrentIndex(rows_->index(sel));
    }
  }
  const int n = rows_->rowCount();
  body_->setFixedHeight(page == 0 ? stashListHeight(n) : (page == 3 ? 120 : 40));
  syncWorktrees();
}

void StashesPane::syncWorktrees() {
  const auto& wts = app_.gitWorktrees;
  setShown(worktrees_, !wts.empty());
  worktreesHeader_->setTextIfChanged(qs(L::WorkbenchWorktrees()) +
                                     QString("  %1").arg(static_cast<qlonglong>(wts.size())));
  if (wts.size() == worktreesShown_) return;
  worktreesShown_ = wts.size();
  while (QLayoutItem* item = worktreeRows_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (const model::WorktreeInfo& w : wts) {
    auto* row = new QWidget(worktrees_);
    auto* rc = new QVBoxLayout(row);
    rc->setContentsMargins(0, 2, 0, 2);
    rc->setSpacing(0);
    auto* top = new QHBoxLayout();
    auto* path = plainLabel(row, kit::uiFontPx(12));
    path->setText(shownText(w.Path));
    path->setToolTip(shownText(w.Path));
    top->addWidget(path, 1);
    if (w.Current) {
      auto* chip = plainLabel(row, kit::uiFontPx(10, 600));
      chip->setText("HEAD");
      top->addWidget(chip);
    }
    rc->addLayout(top);
    auto* branch = plainLabel(row, kit::monoFontPx(10.5));
    branch->setText(shownText(w.Branch.empty() ? w.Head.substr(0, 8) : w.Branch));
    rc->addWidget(branch);
    worktreeRows_->addWidget(row);
  }
}

// ---- the detail -------------------------------------------------------------------

StashDetailPane::StashDetailPane(App& app, QWidget* parent) : QWidget(parent), app_(app) {
  setObjectName("stashDetailPane");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  body_ = new QStackedWidget(this);
  outer->addWidget(body_);

  auto* page = new QWidget(body_);
  auto* col = new QVBoxLayout(page);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  auto* header = new QFrame(page);
  header->setObjectName("viewerHeader");
  auto* hrow = new QHBoxLayout(header);
  hrow->setContentsMargins(12, 6, 12, 6);
  auto* word = plainLabel(header, kit::monoFontPx(10));
  word->setText("stash");
  hrow->addWidget(word);
  ref_ = plainLabel(header, kit::monoFontPx(12));
  hrow->addWidget(ref_);
  hrow->addStretch(1);
  badge_ = plainLabel(header, kit::uiFontPx(10.5, 600));
  hrow->addWidget(badge_);
  col->addWidget(header);

  auto* scroll = new QScrollArea(page);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* inner = new QWidget(scroll);
  auto* ic = new QVBoxLayout(inner);
  ic->setContentsMargins(16, 12, 16, 12);
  ic->setSpacing(8);
  title_ = plainLabel(inner, kit::uiFontPx(21, 600));
  title_->setWordWrap(true);
  title_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  ic->addWidget(title_);
  meta_ = plainLabel(inner, kit::monoFontPx(11));
  ic->addWidget(meta_);

  auto* actions = new QHBoxLayout();
  actions->setSpacing(6);
  auto button = [&](bool primary) {
    QPushButton* b =
        primary ? static_cast<QPushButton*>(kit::actionButton(QString(), true, false, inner))
                : kit::ghostButton(QString(), inner);
    actions->addWidget(b);
    return b;
  };
  apply_ = button(true);
  pop_ = button(false);
  drop_ = button(false);
  branch_ = button(false);
  restoreChosen_ = button(false);
  dropMany_ = button(false);
  actions->addStretch(1);
  ic->addLayout(actions);
  connect(apply_, &QPushButton::clicked, this, [this] {
    app_.applyStash(false);
    acted();
  });
  connect(pop_, &QPushButton::clicked, this, [this] {
    app_.applyStash(true);
    acted();
  });
  connect(drop_, &QPushButton::clicked, this, [this] {
    app_.requestDropStash();
    acted();
  });
  connect(branch_, &QPushButton::clicked, this, [this] {
    app_.openStashBranch();
    acted();
  });
  connect(restoreChosen_, &QPushButton::clicked, this, [this] {
    app_.requestRestoreChosenStashFiles();
    acted();
  });
  connect(dropMany_, &QPushButton::clicked, this, [this] {
    app_.requestDropStashes(app_.selectedStashRefs());
    acted();
  });

  restoreIndex_ = new kit::CheckBox(QString(), inner);
  connect(restoreIndex_, &QCheckBox::clicked, this, [this](bool on) {
    app_.gitStashRestoreIndex = on;
    acted();
  });
  ic->addWidget(restoreIndex_);
  restoreHint_ = plainLabel(inner, kit::uiFontPx(11));
  ic->addWidget(restoreHint_);

  outcome_ = new QFrame(inner);
  outcome_->setObjectName("stashOutcome");
  auto* oc = new QVBoxLayout(outcome_);
  oc->setContentsMargins(10, 8, 10, 8);
  auto* otop = new QHBoxLayout();
  outcomeText_ = plainLabel(outcome_, kit::uiFontPx(12, 600));
  outcomeText_->setWordWrap(true);
  otop->addWidget(outcomeText_, 1);
  auto* close = kit::ghostButton("×", outcome_);
  connect(close, &QPushButton::clicked, this, [this] {
    app_.stashRestoreResult = {};
    acted();
  });
  otop->addWidget(close);
  oc->addLayout(otop);
  outcomePaths_ = plainLabel(outcome_, kit::monoFontPx(11));
  oc->addWidget(outcomePaths_);
  ic->addWidget(outcome_);

  filesHeading_ = plainLabel(inner, kit::uiFontPx(13, 600));
  ic->addWidget(filesHeading_);
  filesHint_ = plainLabel(inner, kit::uiFontPx(11));
  filesHint_->setWordWrap(true);
  ic->addWidget(filesHint_);
  filesBody_ = new QStackedWidget(inner);
  files_ = new StashFilesView(
      app_, [this] { acted(); }, filesBody_);
  files_->setObjectName("stashFiles");
  files_->setUniformItemSizes(false);
  fileRows_ = new StashFilesModel(app_, files_);
  fileRows_->onChanged = [this] { acted(); };
  files_->setModel(fileRows_);
  filesBody_->addWidget(files_);
  filesBody_->addWidget(new kit::PaneSpinner(filesBody_));
  noFiles_ = plainLabel(filesBody_, kit::uiFontPx(12));
  filesBody_->addWidget(noFiles_);
  filesBody_->setMinimumHeight(240);
  ic->addWidget(filesBody_, 1);
  scroll->setWidget(inner);
  col->addWidget(scroll, 1);
  body_->addWidget(page);
  body_->addWidget(new kit::PaneSpinner(body_));
  empty_ = kit::emptyState(QString(), QString(), body_);
  body_->addWidget(empty_);
  sync();
}

int StashDetailPane::bodyIndex() const {
  return body_->currentIndex();
}

void StashDetailPane::sync() {
  const std::optional<model::Stash> s = app_.selectedStashEntry();
  if (!s) {
    const bool filtered = !std::string(base::TrimSpace(app_.gitStashSearch)).empty();
    int page = 2;
    if (filtered) {
      empty_->setTitle(qs(L::WorkbenchStashSearchEmpty()));
      empty_->setMessage(shownText(app_.gitStashSearch));
    } else if (app_.gitOpening) {
      page = 1;
    } else {
      empty_->setTitle(qs(L::WorkbenchNoStashes()));
      empty_->setMessage(QString());
    }
    if (body_->currentIndex() != page) body_->setCurrentIndex(page);
    return;
  }
  if (body_->currentIndex() != 0) body_->setCurrentIndex(0);
  ref_->setText(shownText(s->Ref));
  badge_->setText(qs(L::WorkbenchHistoryFiles(static_cast<int64_t>(app_.gitStashFiles.size()))));
  title_->setText(shownText(s->Message));
  meta_->setText(shownText(s->Ref) + " · " + qs(formatRelativeTime(s->Time)));
  const bool ops = featureReady(Feature::Stashes);
  static_cast<kit::KitButton*>(apply_)->setLabel(qs(L::WorkbenchApply()));
  pop_->setText(qs(L::WorkbenchPop()));
  drop_->setText(qs(L::WorkbenchDrop()));
  branch_->setText(qs(L::WorkbenchStashBranch()));
  for (QPushButton* b : {pop_, drop_, branch_}) b->setEnabled(ops);
  static_cast<kit::KitButton*>(apply_)->setAllowed(ops);
  const std::vector<std::string> chosen = app_.chosenStashPaths();
  setShown(restoreChosen_, !chosen.empty());
  restoreChosen_->setText(qs(L::WorkbenchRestoreStashSelected(std::to_string(chosen.size()))));
  restoreChosen_->setEnabled(featureReady(Feature::RestoreFile));
  const size_t many = app_.selectedStashRefs().size();
  setShown(dropMany_, many >= 2);
  dropMany_->setText(qs(L::WorkbenchDropStashes(std::to_string(many))));
  {
    QSignalBlocker block(restoreIndex_);
    restoreIndex_->setText(qs(L::WorkbenchStashRestoreIndex()));
    restoreIndex_->setChecked(app_.gitStashRestoreIndex);
  }
  restoreHint_->setText(qs(L::WorkbenchStashRestoreIndexHint()));

  const model::RestoreStashSelectionResult& r = app_.stashRestoreResult;
  const bool outcome = r.Ref == s->Ref && (!r.Paths.empty() || !r.Skipped.empty());
  setShown(outcome_, outcome);
  if (outcome) {
    // tinted as a success, or as a notice when every path was skipped
    const DesignPalette& pal = kit::designOf(this);
    const QString tint =
        QStringLiteral("#stashOutcome{background:%1;border-radius:6px;}")
            .arg((r.Paths.empty() ? pal.InfoWash : pal.AddWash).name(QColor::HexArgb));
    if (outcome_->styleSheet() != tint) outcome_->setStyleSheet(tint);
    const QString skipped = qs(L::WorkbenchStashRestoreSkipped(std::to_string(r.Skipped.size())));
    if (!r.Paths.empty()) {
      outcomeText_->setText(qs(L::WorkbenchStashRestoreHunksDone(std::to_string(r.Hunks), r.Ref,
                                                                 std::to_string(r.Files))));
      QStringList lines;
      for (const std::string& p : r.Paths) lines << shownText(p);
      if (!r.Skipped.empty()) lines << skipped;
      outcomePaths_->setText(lines.join("\n"));
    } else {
      outcomeText_->setText(skipped);
    }
    setShown(outcomePaths_, !r.Paths.empty());
  }

  filesHeading_->setText(qs(L::WorkbenchStashFiles()));
  filesHint_->setText(qs(L::WorkbenchStashHunksHint()));
  setShown(filesHint_, !app_.gitStashFiles.empty());
  noFiles_->setText(qs(L::WorkbenchNoDiff()));
  const int fpage = app_.gitStashLoading ? 1 : (app_.gitStashFiles.empty() ? 2 : 0);
  if (filesBody_->currentIndex() != fpage) filesBody_->setCurrentIndex(fpage);
  fileRows_->update();
}

}  // namespace larkspire::views
