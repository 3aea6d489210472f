#include "views/files/widgets/files_pane.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/app.h"
#include "views/framework/dialogs.h"
#include "views/framework/widgets/editor_button.h"
#include "views/kit/chrome_parts.h"
#include "views/kit/icons.h"
#include "views/kit/kit.h"
#include "views/kit/qt_text.h"
#include "views/kit/shown_text.h"
#include "views/kit/theme.h"

namespace larkspire::views {
namespace {

namespace L = locales;
using kit::shownText;

constexpr int kTreeRowHeight = 24;
constexpr int kLineRowHeight = 20;
constexpr int kGutter = 44;

QLabel* plainLabel(QWidget* parent, const QFont& font) {
  auto* l = new QLabel(parent);
  l->setTextFormat(Qt::PlainText);
  l->setFont(font);
  return l;
}

void setColour(QLabel* label, const QColor& colour) {
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, colour);
  label->setPalette(p);
}

QColor badgeColour(const DesignPalette& d, std::string_view badge) {
  switch (filesBadgeTone(badge)) {
    case FilesBadgeTone::Danger:
      return d.Danger;
    case FilesBadgeTone::Accent:
      return d.Accent;
    case FilesBadgeTone::Warning:
      return d.Warning;
    case FilesBadgeTone::Success:
      return d.Success;
    case FilesBadgeTone::Muted:
      break;
  }
  return d.TextMuted;
}

QColor tokenColour(const DesignPalette& d, int kind) {
  switch (kind) {
    case 1:
    case 5:
      return d.Accent;
    case 2:
      return d.Success;
    case 3:
      return d.TextFaint;
    case 4:
      return d.Warning;
    case 6:
      return d.TextSoft;
    case 7:
      return d.TextMuted;
    default:
      return d.Text;
  }
}

bool heldCut(const App& app, const std::string& path) {
  if (!app.filesClipboardCut) return false;
  for (const std::string& p : app.filesClipboard) {
    if (p == path) return true;
  }
  return false;
}

void showMenu(QWidget* owner, const QPoint& at, const std::vector<MenuItem>& items, App& app,
              const std::function<void()>& acted) {
  if (items.empty()) return;
  QMenu menu(owner);
  fillMenu(menu, items, app, acted);
  menu.exec(at);
}

// ---- the tree ------------------------------------------------------------------

class FilesTreeDelegate : public QStyledItemDelegate {
 public:
  FilesTreeDelegate(App& app, QObject* parent) : QStyledItemDelegate(parent), app_(app) {}
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return {0, kTreeRowHeight};
  }
  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    if (index.row() >= std::ssize(app_.filesRows)) return;
    const fileTreeRow& r = app_.filesRows[static_cast<size_t>(index.row())];
    const DesignPalette& d = kit::designOf(option.widget);
    const qreal dpr = option.widget ? option.widget->devicePixelRatioF() : 1.0;
    p->save();
    p->setClipRect(option.rect);
    if (index.row() == app_.filesSelected) {
      p->fillRect(option.rect, d.Hover);
    } else if (option.state & QStyle::State_MouseOver) {
      p->fillRect(option.rect, d.Hover);
    }
    int x = option.rect.left() + std::min(4 + 12 * r.Depth, 120);
    const int cy = option.rect.top() + (option.rect.height() - 16) / 2;
    if (r.Dir) {
      auto open = app_.filesExpanded.find(r.Path);
      const bool expanded = open != app_.filesExpanded.end() && open->second;
      p->drawPixmap(
          QRect(x + 2, cy + 2, 12, 12),
          iconPixmap(expanded ? Icon::ChevronDown : Icon::ChevronRight, d.TextMuted, 12, dpr));
    }
    x += 16 + 2;
    p->drawPixmap(QRect(x, cy + 1, 14, 14), iconPixmap(r.Dir ? Icon::Folder : Icon::File,
                                                       r.Dir ? d.TextMuted : d.TextFaint, 14, dpr));
    x += 14 + 6;
    int right = option.rect.right() - 6;
    auto badge = app_.filesBadges.find(r.Path);
    if (badge != app_.filesBadges.end()) {
      const QFont mono = kit::monoFontPx(11);
      p->setFont(mono);
      p->setPen(badgeColour(d, badge->second));
      const int w = QFontMetrics(mono).horizontalAdvance(qs(badge->second)) + 4;
      p->drawText(QRect(right - w, option.rect.top(), w, option.rect.height()),
                  Qt::AlignRight | Qt::AlignVCenter, qs(badge->second));
      right -= w + 6;
    }
    if (r.Symlink) {
      p->drawPixmap(QRect(right - 12, cy + 2, 12, 12),
                    iconPixmap(Icon::External, d.TextFaint, 12, dpr));
      right -= 18;
    }
    const QFont font = kit::uiFontPx(12.5);
    p->setFont(font);
    p->setPen(heldCut(app_, r.Path) ? d.TextFaint : d.Text);
    const int w = std::max(0, right - x);
    p->drawText(QRect(x, option.rect.top(), w, option.rect.height()),
                Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(font).elidedText(shownText(r.Name), Qt::ElideRight, w));
    p->restore();
  }

 private:
  App& app_;
};

}  // namespace

FilesTreeModel::FilesTreeModel(App& app, QObject* parent) : QAbstractListModel(parent), app_(app) {}

void FilesTreeModel::update() {
  const int n = static_cast<int>(app_.filesRows.size());
  if (app_.filesRowsRevision != revision_ || n != n_) {
    beginResetModel();
    revision_ = app_.filesRowsRevision;
    n_ = n;
    endResetModel();
  } else if (n > 0) {
    emit dataChanged(index(0), index(n - 1));
  }
}

int FilesTreeModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : std::max(n_, 0);
}

QVariant FilesTreeModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= std::ssize(app_.filesRows)) return {};
  const fileTreeRow& r = app_.filesRows[static_cast<size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      return shownText(r.Name);
    case Qt::ToolTipRole:
      return shownText(r.Path);
    case Qt::SizeHintRole:
      return QSize(0, kTreeRowHeight);
    default:
      return {};
  }
}

// The tree list: a click on a folder's arrow toggles it, Enter toggles a
// folder, the clipboard keys and Delete act on the selection.
class FilesTreeView : public QListView {
 public:
  FilesTreeView(App& app, std::function<void()> acted, QWidget* parent)
      : QListView(parent),
        app_(app),
        acted_(std::move(acted)),
        rows_(new FilesTreeModel(app, this)) {
    setObjectName("filesTree");
    setModel(rows_);
    setItemDelegate(new FilesTreeDelegate(app, this));
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    setSelectionMode(QAbstractItemView::SingleSelection);
    kit::softSelection(this);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& now) {
              if (syncing_ || !now.isValid() || now.row() == app_.filesSelected) return;
              app_.selectFilesRow(now.row());
              acted_();
            });
  }
  FilesTreeModel* rows() const { return rows_; }
  void sync() {
    syncing_ = true;
    rows_->update();
    const int sel = app_.filesSelected;
    if (sel >= 0 && sel < rows_->rowCount()) {
      if (currentIndex().row() != sel) {
        setCurrentIndex(rows_->index(sel));
        scrollTo(rows_->index(sel));
      }
    } else if (currentIndex().isValid()) {
      selectionModel()->clearCurrentIndex();
      clearSelection();
    }
    syncing_ = false;
  }

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    const auto mods = e->modifiers() & ~Qt::KeypadModifier;
    if (e->matches(QKeySequence::Copy)) {
      app_.copySelectedFiles();
    } else if (e->matches(QKeySequence::Cut)) {
      app_.cutSelectedFiles();
    } else if (e->matches(QKeySequence::Paste)) {
      app_.pasteFilesClipboard();
    } else if ((e->key() == Qt::Key_Delete || e->key() == Qt::Key_Backspace) &&
               mods == Qt::NoModifier) {
      app_.requestDeleteSelectedFile();
    } else if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
               mods == Qt::NoModifier) {
      const int sel = app_.filesSelected;
      if (sel >= 0 && sel < std::ssize(app_.filesRows) &&
          app_.filesRows[static_cast<size_t>(sel)].Dir)
        app_.toggleFilesDir(app_.filesRows[static_cast<size_t>(sel)].Path);
    } else {
      QListView::keyPressEvent(e);
      return;
    }
    e->accept();
    acted_();
  }
  bool event(QEvent* e) override {
    // The clipboard keys are the tree's while it has focus, before any
    // window-wide shortcut.
    if (e->type() == QEvent::ShortcutOverride) {
      auto* k = static_cast<QKeyEvent*>(e);
      if (k->matches(QKeySequence::Copy) || k->matches(QKeySequence::Cut) ||
          k->matches(QKeySequence::Paste) || k->key() == Qt::Key_Delete) {
        e->accept();
        return true;
      }
    }
    return QListView::event(e);
  }
  void mousePressEvent(QMouseEvent* e) override {
    const QModelIndex at = indexAt(e->pos());
    if (at.isValid() && at.row() < std::ssize(app_.filesRows) && e->button() == Qt::LeftButton) {
      const fileTreeRow& r = app_.filesRows[static_cast<size_t>(at.row())];
      const int x = std::min(4 + 12 * r.Depth, 120);
      if (r.Dir && e->pos().x() >= x && e->pos().x() < x + 18) {
        app_.toggleFilesDir(r.Path);
        acted_();
        return;
      }
    }
    QListView::mousePressEvent(e);
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    const QModelIndex at = indexAt(e->pos());
    if (at.isValid() && at.row() < std::ssize(app_.filesRows) &&
        app_.filesRows[static_cast<size_t>(at.row())].Dir) {
      app_.toggleFilesDir(app_.filesRows[static_cast<size_t>(at.row())].Path);
      acted_();
      return;
    }
    QListView::mouseDoubleClickEvent(e);
  }
  void contextMenuEvent(QContextMenuEvent* e) override {
    const QModelIndex at = indexAt(e->pos());
    if (!at.isValid()) return;
    std::vector<MenuItem> items = app_.filesRowMenu(at.row());
    acted_();
    showMenu(this, e->globalPos(), items, app_, acted_);
  }

 private:
  App& app_;
  std::function<void()> acted_;
  FilesTreeModel* rows_;
  bool syncing_ = false;
};

// ---- the search results -----------------------------------------------------------

namespace {

class FilesMatchModel : public QAbstractListModel {
 public:
  FilesMatchModel(App& app, QObject* parent) : QAbstractListModel(parent), app_(app) {}
  void update() {
    if (app_.filesMatchesRevision != revision_) {
      beginResetModel();
      revision_ = app_.filesMatchesRevision;
      n_ = static_cast<int>(app_.filesMatches.size());
      endResetModel();
    }
  }
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : n_; }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= std::ssize(app_.filesMatches)) return {};
    const model::FileMatch& m = app_.filesMatches[static_cast<size_t>(index.row())];
    switch (role) {
      case Qt::DisplayRole:
      case Qt::AccessibleTextRole:
      case Qt::ToolTipRole:
        return shownText(m.Path);
      case Qt::SizeHintRole:
        return QSize(0, m.Line > 0 ? 40 : 24);
      default:
        return {};
    }
  }

 private:
  App& app_;
  uint64_t revision_ = ~uint64_t(0);
  int n_ = 0;
};

class FilesMatchDelegate : public QStyledItemDelegate {
 public:
  FilesMatchDelegate(App& app, QObject* parent) : QStyledItemDelegate(parent), app_(app) {}
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    if (index.row() >= std::ssize(app_.filesMatches)) return {0, 24};
    return {0, app_.filesMatches[static_cast<size_t>(index.row())].Line > 0 ? 40 : 24};
  }
  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    if (index.row() >= std::ssize(app_.filesMatches)) return;
    const model::FileMatch& m = app_.filesMatches[static_cast<size_t>(index.row())];
    const DesignPalette& d = kit::designOf(option.widget);
    const qreal dpr = option.widget ? option.widget->devicePixelRatioF() : 1.0;
    p->save();
    p->setClipRect(option.rect);
    if (index.row() == app_.filesMatchSelected || (option.state & QStyle::State_MouseOver))
      p->fillRect(option.rect, d.Hover);
    const size_t slash = m.Path.rfind('/');
    const std::string base = slash == std::string::npos ? m.Path : m.Path.substr(slash + 1);
    const std::string folder = slash == std::string::npos ? std::string() : m.Path.substr(0, slash);
    const QRect r = option.rect.adjusted(8, 0, -8, 0);
    p->drawPixmap(QRect(r.left(), r.top() + 5, 14, 14),
                  iconPixmap(Icon::File, d.TextFaint, 14, dpr));
    const int left = r.left() + 20;
    int right = r.right();
    const QFont small = kit::monoFontPx(10.5);
    QString tail;
    if (m.Line > 0) {
      tail = QString::number(m.Line);
    } else if (!folder.empty()) {
      tail = shownText(folder + "/");
    }
    if (!tail.isEmpty()) {
      const int w = std::min(QFontMetrics(small).horizontalAdvance(tail) + 4, r.width() / 2);
      p->setFont(small);
      p->setPen(d.TextFaint);
      p->drawText(QRect(right - w, r.top(), w, 24), Qt::AlignRight | Qt::AlignVCenter,
                  QFontMetrics(small).elidedText(tail, Qt::ElideLeft, w));
      right -= w + 6;
    }
    const QFont font = kit::uiFontPx(12.5);
    p->setFont(font);
    p->setPen(d.Text);
    p->drawText(
        QRect(left, r.top(), std::max(0, right - left), 24), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(font).elidedText(shownText(base), Qt::ElideRight, std::max(0, right - left)));
    if (m.Line > 0) {
      const QFont mono = kit::monoFontPx(11);
      p->setFont(mono);
      QString text = m.Text.empty() ? shownText(folder + "/") : shownText(m.Text).trimmed();
      p->setPen(m.Text.empty() ? d.TextFaint : d.TextMuted);
      p->drawText(QRect(left, r.top() + 20, r.right() - left, 18), Qt::AlignLeft | Qt::AlignVCenter,
                  QFontMetrics(mono).elidedText(text, Qt::ElideRight, r.right() - left));
    }
    p->restore();
  }

 private:
  App& app_;
};

}  // namespace

class FilesMatchView : public QListView {
 public:
  FilesMatchView(App& app, std::function<void()> acted, QWidget* parent)
      : QListView(parent),
        app_(app),
        acted_(std::move(acted)),
        rows_(new FilesMatchModel(app, this)) {
    setObjectName("filesMatches");
    setModel(rows_);
    setItemDelegate(new FilesMatchDelegate(app, this));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    kit::softSelection(this);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& now) {
              if (syncing_ || !now.isValid()) return;
              open(now.row());
            });
  }
  void sync() {
    syncing_ = true;
    const uint64_t before = app_.filesMatchesRevision;
    if (before != shownRevision_) {
      rows_->update();
      shownRevision_ = before;
      scrollToTop();
    }
    syncing_ = false;
  }

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && currentIndex().isValid()) {
      open(currentIndex().row());
      return;
    }
    QListView::keyPressEvent(e);
  }
  void contextMenuEvent(QContextMenuEvent* e) override {
    const QModelIndex at = indexAt(e->pos());
    if (!at.isValid()) return;
    showMenu(this, e->globalPos(), app_.filesMatchMenu(at.row()), app_, acted_);
  }

 private:
  void open(int row) {
    if (row < 0 || row >= std::ssize(app_.filesMatches)) return;
    app_.filesMatchSelected = row;
    app_.openFilesSearchHit(app_.filesMatches[static_cast<size_t>(row)]);
    acted_();
  }
  App& app_;
  std::function<void()> acted_;
  FilesMatchModel* rows_;
  uint64_t shownRevision_ = ~uint64_t(0);
  bool syncing_ = false;
};

// ---- the column -----------------------------------------------------------------

FilesPane::FilesPane(App& app, QWidget* parent) : QWidget(parent), app_(app) {
  setObjectName("filesPane");
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);

  search_ = new kit::QueueSearchField(QString(), this);
  search_->setObjectName("filesSearch");
  search_->onChange([this](const QString& text) {
    app_.filesQuery = text.toStdString();
    app_.onFilesQueryChanged(std::chrono::steady_clock::now());
    acted();
  });
  search_->onSubmit([this] {
    app_.runFilesSearch();
    acted();
  });
  modeChip_ = new QPushButton(this);
  modeChip_->setObjectName("filesSearchMode");
  modeChip_->setFixedHeight(22);
  modeChip_->setCursor(Qt::PointingHandCursor);
  modeChip_->setFlat(true);
  connect(modeChip_, &QPushButton::clicked, this, [this] {
    app_.toggleFilesSearchMode(std::chrono::steady_clock::now());
    acted();
  });
  search_->addTrailing(modeChip_);
  col->addWidget(search_);

  debounce_ = new QTimer(this);
  debounce_->setSingleShot(true);
  connect(debounce_, &QTimer::timeout, this, [this] { acted(); });

  tools_ = new QWidget(this);
  auto* tools = new QHBoxLayout(tools_);
  tools->setContentsMargins(0, 0, 0, 0);
  tools->setSpacing(4);
  newFile_ = kit::toolButton(Icon::File, QString(), QString(), false, tools_);
  newFile_->setObjectName("filesNewFile");
  connect(newFile_, &QPushButton::clicked, this, [this] {
    app_.openFilesPathDialog("new-file");
    acted();
  });
  newFolder_ = kit::toolButton(Icon::Folder, QString(), QString(), false, tools_);
  newFolder_->setObjectName("filesNewFolder");
  connect(newFolder_, &QPushButton::clicked, this, [this] {
    app_.openFilesPathDialog("new-folder");
    acted();
  });
  refresh_ = kit::toolButton(Icon::Refresh, QString(), QString(), false, tools_);
  connect(refresh_, &QPushButton::clicked, this, [this] {
    app_.reloadFilesRoot();
    acted();
  });
  more_ = kit::toolButton(Icon::More, QString(), QString(), false, tools_);
  more_->setObjectName("filesMore");
  connect(more_, &QPushButton::clicked, this, [this] {
    showMenu(this, more_->mapToGlobal(QPoint(0, more_->height())), app_.filesMoreMenu(), app_,
             [this] { acted(); });
  });
  tools->addWidget(newFile_);
  tools->addWidget(newFolder_);
  tools->addStretch(1);
  tools->addWidget(refresh_);
  tools->addWidget(more_);
  col->addWidget(tools_);

  strip_ = new QWidget(this);
  auto* strip = new QHBoxLayout(strip_);
  strip->setContentsMargins(4, 0, 0, 0);
  stripText_ = plainLabel(strip_, kit::uiFontPx(11.5));
  stripClear_ = kit::linkButton(QString(), false, strip_);
  connect(stripClear_, &QPushButton::clicked, this, [this] {
    app_.clearFilesClipboard();
    acted();
  });
  strip->addWidget(stripText_, 1);
  strip->addWidget(stripClear_);
  col->addWidget(strip_);

  body_ = new QStackedWidget(this);
  auto* treePage = new QWidget(body_);
  auto* treeCol = new QVBoxLayout(treePage);
  treeCol->setContentsMargins(0, 0, 0, 0);
  treeCol->setSpacing(4);
  tree_ = new FilesTreeView(
      app_, [this] { acted(); }, treePage);
  treeCol->addWidget(tree_, 1);
  truncated_ = plainLabel(treePage, kit::uiFontPx(11.5));
  truncated_->setWordWrap(true);
  treeCol->addWidget(truncated_);
  body_->addWidget(treePage);
  body_->addWidget(new kit::PaneSpinner(body_));
  empty_ = kit::emptyStateActions(QString(), QString(), body_);
  emptyNew_ = kit::secondaryButton(QString(), true, false, empty_);
  connect(emptyNew_, &QPushButton::clicked, this, [this] {
    app_.openFilesPathDialog("new-file");
    acted();
  });
  empty_->actions()->addWidget(emptyNew_);
  // Ctrl+V on the empty tree pastes into the root.
  empty_->setFocusPolicy(Qt::ClickFocus);
  auto* paste = new QShortcut(QKeySequence::Paste, empty_);
  paste->setContext(Qt::WidgetWithChildrenShortcut);
  connect(paste, &QShortcut::activated, this, [this] {
    app_.pasteFilesClipboard();
    acted();
  });
  body_->addWidget(empty_);
  bare_ = kit::emptyState(QString(), QString(), body_);
  body_->addWidget(bare_);

  results_ = new QStackedWidget(body_);
  searching_ = plainLabel(results_, kit::uiFontPx(12));
  searching_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  results_->addWidget(searching_);
  auto* failedPage = new QWidget(results_);
  auto* failedCol = new QVBoxLayout(failedPage);
  failed_ = plainLabel(failedPage, kit::uiFontPx(12));
  failed_->setWordWrap(true);
  retry_ = kit::secondaryButton(QString(), false, false, failedPage);
  connect(retry_, &QPushButton::clicked, this, [this] {
    app_.runFilesSearch();
    acted();
  });
  failedCol->addWidget(failed_);
  failedCol->addWidget(retry_, 0, Qt::AlignLeft);
  failedCol->addStretch(1);
  results_->addWidget(failedPage);
  auto* listPage = new QWidget(results_);
  auto* listCol = new QVBoxLayout(listPage);
  listCol->setContentsMargins(0, 0, 0, 0);
  listCol->setSpacing(4);
  matchesHeader_ = plainLabel(listPage, kit::uiFontPx(11.5, 500));
  matchesTruncated_ = plainLabel(listPage, kit::uiFontPx(11.5));
  matchesTruncated_->setWordWrap(true);
  matches_ = new FilesMatchView(
      app_, [this] { acted(); }, listPage);
  listCol->addWidget(matchesHeader_);
  listCol->addWidget(matchesTruncated_);
  listCol->addWidget(matches_, 1);
  results_->addWidget(listPage);
  noMatches_ = kit::emptyState(QString(), QString(), results_);
  results_->addWidget(noMatches_);
  body_->addWidget(results_);
  col->addWidget(body_, 1);
}

QListView* FilesPane::tree() const {
  return tree_;
}

int FilesPane::bodyIndex() const {
  return body_->currentIndex();
}

void FilesPane::sync() {
  const DesignPalette& d = currentPalette(*this);
  const bool bare = app_.gitRepo && app_.gitRepo->Bare;
  app_.ensureFilesState();
  if (!bare && app_.gitRepo && !app_.gitOpening && app_.filesRepoID != app_.gitRepo->ID)
    app_.reloadFilesRoot();
  app_.ensureFilesBadges();

  search_->setVisible(!bare);
  search_->setPlaceholder(qs(app_.filesSearchContent ? L::WorkbenchFilesContentPlaceholder()
                                                     : L::WorkbenchFilesSearchPlaceholder()));
  search_->setText(qs(app_.filesQuery));
  modeChip_->setText(qs(L::WorkbenchFilesSearchContents()));
  modeChip_->setToolTip(qs(L::WorkbenchFilesSearchContents()));
  modeChip_->setStyleSheet(
      QString("QPushButton{border:none;border-radius:4px;padding:0 8px;background:%1;color:%2;}")
          .arg(app_.filesSearchContent ? d.ChromeAlt.name() : QString("transparent"),
               (app_.filesSearchContent ? d.Text : d.TextMuted).name()));
  if (auto wait = app_.maybeRunFilesSearch(std::chrono::steady_clock::now())) {
    debounce_->start(static_cast<int>(wait->count()) + 1);
  }

  if (bare) {
    bare_->setTitle(qs(L::WorkbenchFilesBare()));
    tools_->hide();
    strip_->hide();
    body_->setCurrentWidget(bare_);
    return;
  }
  const bool searching = app_.filesSearchShown();
  tools_->setVisible(!searching);
  auto label = [](kit::KitButton* b, const std::string& text) {
    b->setLabel(qs(text));
    b->setToolTip(qs(text));
  };
  label(newFile_, L::WorkbenchFilesNewFile());
  label(newFolder_, L::WorkbenchFilesNewFolder());
  // The narrow column keeps Refresh and More as icons with their text as
  // tooltip and accessible name.
  for (auto [b, text] :
       {std::pair{refresh_, L::WorkbenchRefresh()}, std::pair{more_, L::WorkbenchMoreActions()}}) {
    b->setToolTip(qs(text));
    b->setAccessibleName(qs(text));
  }
  const auto held = static_cast<int64_t>(app_.filesClipboard.size());
  strip_->setVisible(!searching && held > 0);
  stripText_->setText(qs(app_.filesClipboardCut ? L::WorkbenchFilesClipboardCut(held)
                                                : L::WorkbenchFilesClipboard(held)));
  stripClear_->setLabel(qs(L::WorkbenchFilesClearClipboard()));

  if (searching) {
    body_->setCurrentWidget(results_);
    const int state = app_.filesSearchBody();
    results_->setCurrentIndex(state);
    searching_->setText(qs(L::WorkbenchFilesSearching()));
    failed_->setText(shownText(app_.filesSearchError));
    setColour(failed_, d.Danger);
    retry_->setLabel(qs(L::WorkbenchRefresh()));
    const auto n = static_cast<int64_t>(app_.filesMatches.size());
    std::string header = L::WorkbenchFilesMatches(n);
    if (app_.filesSearchContent)
      header += " · " + L::WorkbenchFilesMatchedFiles(app_.filesSearchFiles);
    matchesHeader_->setText(qs(header));
    matchesTruncated_->setVisible(app_.filesSearchTruncated);
    matchesTruncated_->setText(qs(L::WorkbenchFilesSearchTruncated(std::to_string(n))));
    setColour(matchesTruncated_, d.Warning);
    noMatches_->setTitle(qs(L::WorkbenchFilesNoMatches()));
    noMatches_->setMessage(shownText(std::string(base::TrimSpace(app_.filesQuery))));
    matches_->sync();
    return;
  }

  const int state = app_.filesTreeBody();
  body_->setCurrentIndex(state);
  empty_->setTitle(qs(L::WorkbenchFilesEmpty()));
  emptyNew_->setLabel(qs(L::WorkbenchFilesNewFile()));
  truncated_->setVisible(app_.filesTreeTruncated);
  truncated_->setText(qs(L::WorkbenchFilesEntriesTruncated("2000")));
  setColour(truncated_, d.Warning);
  tree_->sync();
}

// ---- the preview -----------------------------------------------------------------

namespace {

// One preview line: the number in the gutter, then the coloured text.
class FilesLineDelegate : public QStyledItemDelegate {
 public:
  FilesLineDelegate(App& app, QObject* parent) : QStyledItemDelegate(parent), app_(app) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int width = static_cast<int>(app_.filesPreviewWidth);
    if (!app_.gitDiffWrap || index.row() >= std::ssize(app_.filesPreview.Lines)) {
      return {width, kLineRowHeight};
    }
    const int textWidth = std::max(40, option.rect.width() - kGutter - 22);
    const QFontMetrics fm(kit::monoFontPx(11.5));
    const QRect r =
        fm.boundingRect(QRect(0, 0, textWidth, 100000), Qt::TextWrapAnywhere,
                        shownText(app_.filesPreview.Lines[static_cast<size_t>(index.row())]));
    return {0, std::max(kLineRowHeight, r.height() + 4)};
  }
  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const auto& lines = app_.filesPreview.Lines;
    if (index.row() >= std::ssize(lines)) return;
    const DesignPalette& d = kit::designOf(option.widget);
    const int64_t start = std::max<int64_t>(app_.filesPreview.StartLine, 1);
    const int64_t number = start + index.row();
    p->save();
    p->setClipRect(option.rect);
    if (number == app_.filesPreviewLine) p->fillRect(option.rect, d.AccentSoft);
    const QFont mono = kit::monoFontPx(11.5);
    p->setFont(mono);
    p->setPen(d.TextMuted);
    const QRect gutter(option.rect.left(), option.rect.top(), kGutter - 6, kLineRowHeight);
    p->drawText(gutter, Qt::AlignRight | Qt::AlignVCenter, QString::number(number));
    p->setPen(d.BorderSoft);
    p->drawLine(option.rect.left() + kGutter, option.rect.top(), option.rect.left() + kGutter,
                option.rect.bottom());
    const int left = option.rect.left() + kGutter + 10;
    const QRect text(left, option.rect.top(), option.rect.right() - left, option.rect.height());
    const size_t i = static_cast<size_t>(index.row());
    const int flags = app_.gitDiffWrap ? (Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere)
                                       : (Qt::AlignLeft | Qt::AlignVCenter);
    const QRect box = app_.gitDiffWrap ? text.adjusted(0, 2, 0, 0) : text;
    if (i < app_.filesPreview.Tokens.size() && !app_.filesPreview.Tokens[i].empty() &&
        !app_.gitDiffWrap) {
      int x = box.left();
      const QFontMetrics fm(mono);
      for (const model::SyntaxSpan& s : app_.filesPreview.Tokens[i]) {
        const QString t = shownText(s.Text);
        p->setPen(tokenColour(d, static_cast<int>(s.Kind)));
        p->drawText(QRect(x, box.top(), 100000, box.height()), Qt::AlignLeft | Qt::AlignVCenter, t);
        x += fm.horizontalAdvance(t);
        if (x > option.rect.right()) break;
      }
    } else {
      p->setPen(d.Text);
      p->drawText(box, flags, shownText(lines[i]));
    }
    p->restore();
  }

 private:
  App& app_;
};

class FilesLineModel : public QAbstractListModel {
 public:
  FilesLineModel(App& app, QObject* parent) : QAbstractListModel(parent), app_(app) {}
  bool update() {
    const int n = static_cast<int>(app_.filesPreview.Lines.size());
    if (seq_ != app_.filesPreviewSeq || n != n_ || wrap_ != app_.gitDiffWrap) {
      beginResetModel();
      seq_ = app_.filesPreviewSeq;
      n_ = n;
      wrap_ = app_.gitDiffWrap;
      endResetModel();
      return true;
    }
    if (n > 0) emit dataChanged(index(0), index(n - 1));
    return false;
  }
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : n_; }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= std::ssize(app_.filesPreview.Lines)) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
      return shownText(app_.filesPreview.Lines[static_cast<size_t>(index.row())]);
    return {};
  }

 private:
  App& app_;
  uint32_t seq_ = ~uint32_t(0);
  int n_ = 0;
  bool wrap_ = false;
};

}  // namespace

class FilesLineView : public QListView {
 public:
  FilesLineView(App& app, QWidget* parent)
      : QListView(parent), app_(app), rows_(new FilesLineModel(app, this)) {
    setObjectName("filesPreviewLines");
    setModel(rows_);
    setItemDelegate(new FilesLineDelegate(app, this));
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  }
  void sync() {
    // The width of the widest line, measured once per preview.
    if (!app_.filesPreviewWidthSet || app_.filesPreviewWidthSeq != app_.filesPreviewSeq) {
      app_.filesPreviewWidth =
          app_.filesPreview.Lines.empty()
              ? 0
              : static_cast<float>(kit::widestMonoWidth(app_.filesPreview.Lines, 11.5) + 66);
      app_.filesPreviewWidthSeq = app_.filesPreviewSeq;
      app_.filesPreviewWidthSet = true;
    }
    setUniformItemSizes(!app_.gitDiffWrap);
    setWordWrap(app_.gitDiffWrap);
    setHorizontalScrollBarPolicy(app_.gitDiffWrap ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    rows_->update();
    if (app_.filesPreviewScroll && rows_->rowCount() > 0) {
      app_.filesPreviewScroll = false;
      const int64_t start = std::max<int64_t>(app_.filesPreview.StartLine, 1);
      const int row = static_cast<int>(
          std::clamp<int64_t>(app_.filesPreviewLine - start, 0, rows_->rowCount() - 1));
      scrollTo(rows_->index(row), QAbstractItemView::PositionAtCenter);
    }
  }

 private:
  App& app_;
  FilesLineModel* rows_;
};

namespace {

// The Markdown document: images come from the view state's loader on pool
// threads; a blank stands in until each arrives.
class FilesMarkdownDocument : public QTextDocument {
 public:
  explicit FilesMarkdownDocument(QObject* parent) : QTextDocument(parent) {}
  MarkdownImageLoader loader;
  std::function<const QImage*(const ImageSource*)> imageOf;

 protected:
  QVariant loadResource(int type, const QUrl& name) override {
    if (type != QTextDocument::ImageResource) return QTextDocument::loadResource(type, name);
    const QString key = name.toString();
    if (!asked_.contains(key) && loader && imageOf) {
      asked_.insert(key);
      QPointer<FilesMarkdownDocument> self(this);
      auto load = loader;
      auto of = imageOf;
      const std::string ref = key.toStdString();
      QThreadPool::globalInstance()->start([self, load, of, ref, key] {
        auto got = load(ref);
        if (!got || !*got) return;
        const QImage* img = of(got->get());
        if (!img) return;
        QImage copy = *img;
        QMetaObject::invokeMethod(
            qApp,
            [self, key, copy] {
              if (!self) return;
              self->addResource(QTextDocument::ImageResource, QUrl(key), copy);
              self->markContentsDirty(0, self->characterCount());
            },
            Qt::QueuedConnection);
      });
    }
    return QImage();
  }

 private:
  QSet<QString> asked_;
};

}  // namespace

FilesPreviewPane::FilesPreviewPane(App& app, QWidget* parent) : QWidget(parent), app_(app) {
  setObjectName("filesPreviewPane");
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);

  auto* header = new QFrame(this);
  header->setObjectName("filesPreviewHeader");
  header->setProperty("kind", "viewerChrome");
  header->setAttribute(Qt::WA_StyledBackground);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(14, 8, 10, 8);
  row->setSpacing(6);
  path_ = plainLabel(header, kit::monoFontPx(12));
  path_->setObjectName("filesPreviewPath");
  path_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(path_, 1);
  lineChip_ = plainLabel(header, kit::uiFontPx(11, 500));
  row->addWidget(lineChip_);
  deleted_ = plainLabel(header, kit::uiFontPx(11.5));
  row->addWidget(deleted_);
  diff_ = kit::linkButton(QString(), false, header);
  connect(diff_, &QPushButton::clicked, this, [this] {
    app_.openFilesDiff(app_.filesSelectedPath);
    acted();
  });
  row->addWidget(diff_);
  markdown_ = kit::secondaryButton(QString(), false, false, header);
  connect(markdown_, &QPushButton::clicked, this, [this] {
    app_.toggleFilesMarkdown();
    acted();
  });
  row->addWidget(markdown_);
  language_ = plainLabel(header, kit::monoFontPx(10.5));
  row->addWidget(language_);
  wrap_ = new ChromeChip(Icon::Wrap, header);
  wrap_->setObjectName("filesWrapChip");
  connect(wrap_, &QAbstractButton::clicked, this, [this] {
    app_.toggleGitDiffWrap();
    acted();
  });
  row->addWidget(wrap_);
  copyContents_ = kit::toolButton(Icon::Copy, QString(), QString(), false, header);
  copyContents_->setObjectName("filesCopyContents");
  connect(copyContents_, &QPushButton::clicked, this, [this] {
    app_.copyFilesPreview();
    acted();
  });
  row->addWidget(copyContents_);
  copyImage_ = kit::toolButton(Icon::Copy, QString(), QString(), false, header);
  connect(copyImage_, &QPushButton::clicked, this, [this] {
    app_.copyFilesPreview();
    acted();
  });
  row->addWidget(copyImage_);
  copyPath_ = kit::toolButton(Icon::Document, QString(), QString(), false, header);
  connect(copyPath_, &QPushButton::clicked, this, [this] {
    app_.copyToClipboard(app_.filesSelectedPath);
    acted();
  });
  row->addWidget(copyPath_);
  reveal_ = kit::toolButton(Icon::Folder, QString(), QString(), false, header);
  connect(reveal_, &QPushButton::clicked, this, [this] {
    if (app_.host) app_.host->Reveal(app_.filesAbsPath(app_.filesSelectedPath));
    acted();
  });
  row->addWidget(reveal_);
  // The shown file in the user's editor, at the marked line.
  editorSlot_ = new QWidget(header);
  editorSlot_->setObjectName("filesEditorSlot");
  auto* slot = new QHBoxLayout(editorSlot_);
  slot->setContentsMargins(0, 0, 0, 0);
  editor_ = new EditorButton(app_, editorSlot_);
  editor_->setOnActed([this] { acted(); });
  slot->addWidget(editor_);
  row->addWidget(editorSlot_);
  reload_ = kit::toolButton(Icon::Refresh, QString(), QString(), false, header);
  connect(reload_, &QPushButton::clicked, this, [this] {
    app_.refreshFilesPreview();
    acted();
  });
  row->addWidget(reload_);
  col->addWidget(header);

  body_ = new QStackedWidget(this);
  none_ = kit::emptyState(QString(), QString(), body_);
  body_->addWidget(none_);                        // 0
  body_->addWidget(new kit::PaneSpinner(body_));  // 1
  folder_ = kit::emptyState(QString(), QString(), body_);
  body_->addWidget(folder_);                      // 2
  body_->addWidget(new kit::PaneSpinner(body_));  // 3
  image_ = new QLabel(body_);
  image_->setObjectName("filesImage");
  image_->setAlignment(Qt::AlignCenter);
  image_->setAutoFillBackground(true);
  image_->setContentsMargins(12, 12, 12, 12);
  image_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  body_->addWidget(image_);  // 4
  auto openExternal = [this](kit::EmptyState* state) {
    auto* b = kit::secondaryButton(QString(), false, false, state);
    b->setObjectName("filesOpenExternal");
    connect(b, &QPushButton::clicked, this, [this] {
      app_.openPathExternal(app_.filesAbsPath(app_.filesSelectedPath));
      acted();
    });
    state->actions()->addWidget(b);
  };
  tooLarge_ = kit::emptyStateActions(QString(), QString(), body_);
  openExternal(tooLarge_);
  body_->addWidget(tooLarge_);  // 5
  binary_ = kit::emptyStateActions(QString(), QString(), body_);
  openExternal(binary_);
  body_->addWidget(binary_);  // 6
  linesPage_ = new QWidget(body_);
  auto* linesCol = new QVBoxLayout(linesPage_);
  linesCol->setContentsMargins(0, 0, 0, 0);
  lines_ = new FilesLineView(app_, linesPage_);
  linesCol->addWidget(lines_, 1);
  linesNote_ = plainLabel(linesPage_, kit::uiFontPx(11.5));
  linesNote_->setContentsMargins(12, 4, 12, 6);
  linesCol->addWidget(linesNote_);
  body_->addWidget(linesPage_);  // 7
  markdownPage_ = new QWidget(body_);
  auto* mdCol = new QVBoxLayout(markdownPage_);
  mdCol->setContentsMargins(24, 0, 24, 0);
  markdownView_ = new QTextBrowser(markdownPage_);
  markdownView_->setObjectName("filesMarkdown");
  markdownView_->setFrameShape(QFrame::NoFrame);
  markdownView_->setOpenLinks(false);
  markdownView_->setDocument(new FilesMarkdownDocument(markdownView_));
  connect(markdownView_, &QTextBrowser::anchorClicked, this,
          [this](const QUrl& url) { app_.openMarkdownLink(url.toString().toStdString()); });
  mdCol->addWidget(markdownView_, 1);
  markdownNote_ = plainLabel(markdownPage_, kit::uiFontPx(11.5));
  mdCol->addWidget(markdownNote_);
  body_->addWidget(markdownPage_);  // 8
  emptyFile_ = kit::emptyState(QString(), QString(), body_);
  body_->addWidget(emptyFile_);  // 9
  col->addWidget(body_, 1);
}

void FilesPreviewPane::setImageOf(std::function<const QImage*(const ImageSource*)> imageOf) {
  imageOf_ = std::move(imageOf);
}

int FilesPreviewPane::bodyIndex() const {
  return body_->currentIndex();
}

void FilesPreviewPane::syncMarkdown() {
  const DesignPalette& d = currentPalette(*this);
  const bool dark = &d == &designPalette(true);
  if (markdownSeq_ == app_.filesPreviewSeq && markdownDark_ == dark &&
      app_.filesMarkdownOwner == app_.filesSelectedPath)
    return;
  markdownSeq_ = app_.filesPreviewSeq;
  markdownDark_ = dark;
  app_.filesMarkdownOwner = app_.filesSelectedPath;
  auto* doc = static_cast<FilesMarkdownDocument*>(markdownView_->document());
  doc->loader = app_.filesMarkdownImageLoader();
  doc->imageOf = imageOf_;
  doc->setDefaultFont(kit::uiFontPx(13));
  doc->setDefaultStyleSheet(
      QString("a{color:%1;} code{color:%2;background:%3;} pre{background:%4;} "
              "h1,h2{border-bottom:1px solid %5;} blockquote{color:%6;}")
          .arg(d.Accent.name(), d.TextSoft.name(), d.AccentSoft.name(), d.ChromeAlt.name(),
               d.BorderSoft.name(), d.TextMuted.name()));
  QString text;
  for (size_t i = 0; i < app_.filesPreview.Lines.size(); ++i) {
    if (i) text += '\n';
    text += qs(app_.filesPreview.Lines[i]);
  }
  doc->setMarkdown(text);
  // The theme: 1.6 line height, a rule under headings of levels 1 and 2,
  // code blocks on ChromeAlt, inline code in TextSoft on AccentSoft, links
  // and quotes in their colours.
  QTextCursor cursor(doc);
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
    QTextBlockFormat bf = b.blockFormat();
    bool picture = false;
    for (auto it = b.begin(); !it.atEnd() && !picture; ++it)
      picture = it.fragment().charFormat().isImageFormat();
    if (!picture) bf.setLineHeight(160, QTextBlockFormat::ProportionalHeight);
    if (bf.headingLevel() == 1 || bf.headingLevel() == 2)
      bf.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth, 1);
    const bool code = bf.hasProperty(QTextFormat::BlockCodeFence) || bf.nonBreakableLines();
    if (code) bf.setBackground(d.ChromeAlt);
    if (bf.hasProperty(QTextFormat::BlockQuoteLevel) &&
        bf.intProperty(QTextFormat::BlockQuoteLevel) > 0) {
      QTextCharFormat quote;
      quote.setForeground(d.TextMuted);
      cursor.setPosition(b.position());
      cursor.setPosition(b.position() + b.length() - 1, QTextCursor::KeepAnchor);
      cursor.mergeCharFormat(quote);
    }
    cursor.setPosition(b.position());
    cursor.setBlockFormat(bf);
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      QTextCharFormat cf = f.charFormat();
      if (cf.isAnchor()) {
        cf.setForeground(d.Accent);
      } else if (!code && cf.fontFixedPitch()) {
        cf.setForeground(d.TextSoft);
        cf.setBackground(d.AccentSoft);
      } else {
        continue;
      }
      cursor.setPosition(f.position());
      cursor.setPosition(f.position() + f.length(), QTextCursor::KeepAnchor);
      cursor.setCharFormat(cf);
    }
  }
  QPalette p = markdownView_->palette();
  p.setColor(QPalette::Text, d.Text);
  p.setColor(QPalette::Base, d.Surface);
  markdownView_->setPalette(p);
}

void FilesPreviewPane::sync() {
  const DesignPalette& d = currentPalette(*this);
  const std::string& path = app_.filesSelectedPath;
  const bool file = !path.empty() && !app_.filesSelectedDir;
  const model::FilePreview& pv = app_.filesPreview;
  const bool loaded = file && !app_.filesPreviewLoading && pv.Path == path;

  path_->setText(path.empty() ? qs(L::WorkbenchFilesTab()) : shownText(path));
  path_->setToolTip(shownText(path));
  lineChip_->setVisible(app_.filesPreviewLine > 0);
  lineChip_->setText(qs(L::WorkbenchFilesMatchAt(std::to_string(app_.filesPreviewLine))));
  setColour(lineChip_, d.Accent);
  deleted_->setVisible(app_.filesPreviewDeleted);
  deleted_->setText(qs(L::WorkbenchFilesMarkdownDeleted()));
  setColour(deleted_, d.Warning);

  auto tool = [](kit::KitButton* b, const std::string& text, bool shown) {
    b->setLabel(qs(text));
    b->setToolTip(qs(text));
    b->setVisible(shown);
  };
  const bool text = loaded && !pv.Binary && !pv.Lines.empty();
  tool(diff_, L::WorkbenchDiff(), file && app_.filesPreviewHasDiff());
  tool(markdown_,
       app_.filesMarkdownRendered ? L::WorkbenchFilesMarkdownSource()
                                  : L::WorkbenchFilesMarkdownRendered(),
       text && isMarkdownPath(path));
  language_->setVisible(text && !pv.Language.empty());
  language_->setText(qs(pv.Language));
  setColour(language_, d.TextMuted);
  wrap_->setLabel(qs(L::WorkbenchDiffWrap()));
  wrap_->setOn(app_.gitDiffWrap);
  wrap_->setVisible(text);
  tool(copyContents_, L::WorkbenchCopyContents(), text);
  tool(copyImage_, L::WorkbenchCopyImage(),
       loaded && pv.Binary && !pv.Image.empty() && app_.filesImage);
  tool(copyPath_, L::WorkbenchCopyPath(), file);
  tool(reveal_, L::WorkbenchReveal(), file);
  editorSlot_->setVisible(file);
  if (file) {
    editor_->setTarget(app_.filesSelectedPath, static_cast<int>(app_.filesPreviewLine));
    editor_->sync();
  }
  tool(reload_, L::WorkbenchRefresh(), file);

  const int state = app_.filesPreviewBody();
  if (body_->currentIndex() != state) body_->setCurrentIndex(state);
  none_->setTitle(qs(L::WorkbenchFilesSelectFile()));
  folder_->setTitle(qs(L::WorkbenchFilesDirectory()));
  folder_->setMessage(shownText(path));
  tooLarge_->setTitle(qs(L::WorkbenchImageTooLarge()));
  tooLarge_->setMessage(shownText(path));
  binary_->setTitle(qs(L::WorkbenchFilesBinary()));
  binary_->setMessage(shownText(path));
  for (auto* b : findChildren<kit::KitButton*>("filesOpenExternal"))
    b->setLabel(qs(L::WorkbenchOpenExternal()));
  emptyFile_->setTitle(qs(L::WorkbenchFilesEmptyFile()));
  emptyFile_->setMessage(shownText(path));

  QString note;
  if (pv.Truncated) note = qs(L::WorkbenchFilesPreviewTruncated());
  if (pv.CRLF) {
    if (!note.isEmpty()) note += "   ";
    note += qs(L::WorkbenchDiffCRLF());
  }
  for (QLabel* n : {linesNote_, markdownNote_}) {
    n->setText(note);
    n->setVisible(!note.isEmpty());
    setColour(n, pv.CRLF && !pv.Truncated ? d.Warning : d.TextMuted);
  }

  if (state == 4) {
    if (shownSeq_ != app_.filesPreviewSeq || image_->pixmap().isNull()) {
      shownSeq_ = app_.filesPreviewSeq;
      const QImage* img = imageOf_ ? imageOf_(app_.filesImage.get()) : nullptr;
      QImage shown = img ? *img : QImage::fromData(QByteArray::fromStdString(pv.Image));
      const QSize room = body_->size() - QSize(24, 24);
      if (!shown.isNull() && (shown.width() > room.width() || shown.height() > room.height()) &&
          room.width() > 0 && room.height() > 0)
        shown = shown.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
      image_->setPixmap(QPixmap::fromImage(shown));
    }
    QPalette p = image_->palette();
    p.setColor(QPalette::Window, d.Surface);
    image_->setPalette(p);
  } else if (state == 7) {
    lines_->sync();
  } else if (state == 8) {
    syncMarkdown();
  }
}

// ---- the path dialog -------------------------------------------------------------

namespace {

class FilesPathModal : public QWidget, public Syncable {
 public:
  explicit FilesPathModal(App& app) : app_(app) {
    setObjectName("filesPathModal");
    auto* col = new QVBoxLayout(this);
    col->setSpacing(10);
    hint_ = plainLabel(this, kit::uiFontPx(12));
    col->addWidget(hint_);
    field_ = new QLineEdit(this);
    field_->setObjectName("filesPathDraft");
    field_->setFont(kit::monoFontPx(12.5));
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& t) {
      app_.filesPathDraft = t.toStdString();
      sync();
    });
    connect(field_, &QLineEdit::returnPressed, this, [this] { app_.submitFilesPathDialog(); });
    col->addWidget(field_);
    current_ = plainLabel(this, kit::monoFontPx(11));
    col->addWidget(current_);
    error_ = plainLabel(this, kit::uiFontPx(12));
    error_->setObjectName("filesPathError");
    error_->setWordWrap(true);
    col->addWidget(error_);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    cancel_ = kit::actionButton(QString(), false, false, this);
    connect(cancel_, &QPushButton::clicked, this, [this] { app_.closeFilesPathDialog(); });
    submit_ = kit::actionButton(QString(), true, false, this);
    submit_->setObjectName("filesPathSubmit");
    connect(submit_, &QPushButton::clicked, this, [this] { app_.submitFilesPathDialog(); });
    row->addWidget(cancel_);
    row->addWidget(submit_);
    col->addLayout(row);
    sync();
    QTimer::singleShot(0, field_, [f = field_] { f->setFocus(); });
  }
  void sync() override {
    const DesignPalette& d = currentPalette(*this);
    const std::string& kind = app_.filesPathDialogKind;
    setWindowTitle(qs(kind == "new-folder" ? L::WorkbenchFilesNewFolderTitle()
                      : kind == "rename"   ? L::WorkbenchFilesRenameTitle()
                                           : L::WorkbenchFilesNewFileTitle()));
    hint_->setText(qs(L::WorkbenchFilesPathHint()));
    setColour(hint_, d.TextMuted);
    field_->setPlaceholderText(qs(L::WorkbenchFilesPathLabel()));
    if (field_->text().toStdString() != app_.filesPathDraft)
      field_->setText(qs(app_.filesPathDraft));
    current_->setVisible(kind == "rename");
    current_->setText(shownText(app_.filesSelectedPath));
    setColour(current_, d.TextFaint);
    error_->setVisible(!app_.errorMsg.empty());
    error_->setText(qs(app_.errorMsg));
    setColour(error_, d.Danger);
    cancel_->setLabel(qs(L::ActionCancel()));
    submit_->setLabel(
        qs(kind == "rename" ? L::WorkbenchFilesRenameAction() : L::WorkbenchFilesCreate()));
    submit_->setAllowed(!base::TrimSpace(app_.filesPathDraft).empty());
  }

 private:
  App& app_;
  QLabel* hint_;
  QLineEdit* field_;
  QLabel* current_;
  QLabel* error_;
  kit::KitButton* cancel_;
  kit::KitButton* submit_;
};

}  // namespace

std::string pngFromPicture(std::string_view bytes) {
  if (bytes.starts_with("\x89PNG\r\n\x1a\n")) return std::string(bytes);
  QImage image;
  if (!image.loadFromData(
          QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()))))
    return {};
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) return {};
  return out.toStdString();
}

void registerFilesDialogs(DialogStack& stack) {
  stack.registerDialog(
      DialogID::FilesPath, [](App& app) { return new FilesPathModal(app); }, 480);
}

}  // namespace larkspire::views
