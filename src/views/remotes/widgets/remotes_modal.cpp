// The Remotes dialog: the form row, the filter, the list of remotes (the
// name in bold over the fetch URL) and the action row; and the rename
// dialog: the hint, the new name, Cancel and Rename.

#include "views/remotes/widgets/remotes_modal.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/framework/dialogs.h"
#include "views/kit/bind.h"
#include "views/kit/dialog_stack.h"
#include "views/kit/keyed_list_model.h"
#include "views/kit/kit.h"
#include "views/kit/modal_skeleton.h"
#include "views/kit/qt_text.h"
#include "views/kit/retranslate.h"
#include "views/kit/shown_text.h"
#include "views/kit/theme.h"
#include "views/remotes/remotes_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {

namespace L = locales;

namespace {

struct RemoteRow {
  std::string name, fetchURL;
  bool operator==(const RemoteRow&) const = default;
};
using RemoteRowsModel = kit::KeyedListModel<RemoteRow>;

// A row: the name in bold over the fetch URL in a small monospace line.
class RemoteRowDelegate : public QStyledItemDelegate {
 public:
  RemoteRowDelegate(RemoteRowsModel& model, QObject* parent)
      : QStyledItemDelegate(parent), model_(model) {}

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return {0, 6 + QFontMetrics(nameFont()).height() + 2 + QFontMetrics(urlFont()).height() + 6};
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const RemoteRow& row = model_.row(index.row());
    const DesignPalette& d = kit::designOf(option.widget);
    const QRect r = option.rect;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const bool selected = option.state & QStyle::State_Selected;
    const bool hovered = option.state & QStyle::State_MouseOver;
    if (selected || hovered) {
      p->setPen(Qt::NoPen);
      p->setBrush(selected ? d.Selection : d.Hover);
      p->drawRoundedRect(QRectF(r).adjusted(0, 1, 0, -1), ThemeRadius, ThemeRadius);
    }
    const QRect text = r.adjusted(10, 6, -10, -6);
    const QFontMetrics nm(nameFont());
    const QFontMetrics um(urlFont());
    p->setFont(nameFont());
    p->setPen(d.Text);
    const QRect name(text.left(), text.top(), text.width(), nm.height());
    p->drawText(name, Qt::AlignLeft | Qt::AlignVCenter,
                nm.elidedText(kit::shownText(row.name), Qt::ElideRight, name.width()));
    p->setFont(urlFont());
    p->setPen(d.TextMuted);
    const QRect url(text.left(), name.bottom() + 1 + 2, text.width(), um.height());
    p->drawText(url, Qt::AlignLeft | Qt::AlignVCenter,
                um.elidedText(kit::shownText(row.fetchURL), Qt::ElideMiddle, url.width()));
    p->restore();
  }

  bool helpEvent(QHelpEvent* e, QAbstractItemView* view, const QStyleOptionViewItem&,
                 const QModelIndex& index) override {
    if (!index.isValid() || e->type() != QEvent::ToolTip) return false;
    QToolTip::showText(e->globalPos(), kit::shownText(model_.row(index.row()).fetchURL), view);
    return true;
  }

 private:
  static QFont nameFont() { return kit::uiFontPx(12, 600); }
  static QFont urlFont() { return kit::monoFontPx(10); }
  RemoteRowsModel& model_;
};

kit::TextLabel* muted(QWidget* parent) {
  auto* l = new kit::TextLabel(QString(), &DesignPalette::TextMuted, parent);
  l->setFont(kit::uiFontPx(11.5));
  l->setTextFormat(Qt::PlainText);
  l->setAlignment(Qt::AlignCenter);
  l->setMinimumHeight(60);
  return l;
}

class RemotesModal : public QWidget, public Syncable {
 public:
  explicit RemotesModal(RemotesPart& part) : part_(part), session_(part.session()) {
    setObjectName("remotesModal");
    auto* col = new QVBoxLayout(this);
    col->setSpacing(8);

    auto* form = new QHBoxLayout;
    form->setSpacing(8);
    name_ = new QLineEdit(this);
    name_->setObjectName("remoteName");
    name_->setFixedWidth(160);
    name_->setFixedHeight(30);
    kit::retranslate(*name_, &L::WorkbenchRemoteName,
                     [this](const QString& t) { name_->setPlaceholderText(t); });
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& t) {
      part_.gitRemoteName = t.toStdString();
      session_.refresh();
    });
    form->addWidget(name_);
    url_ = new QLineEdit(this);
    url_->setObjectName("remoteURL");
    url_->setFont(kit::monoFontPx(11));
    url_->setFixedHeight(30);
    kit::retranslate(*url_, &L::WorkbenchRemoteURL,
                     [this](const QString& t) { url_->setPlaceholderText(t); });
    connect(url_, &QLineEdit::textEdited, this, [this](const QString& t) {
      part_.gitRemoteURL = t.toStdString();
      session_.refresh();
    });
    connect(url_, &QLineEdit::returnPressed, this, [this] { part_.saveRemote(); });
    form->addWidget(url_, 1);
    save_ = kit::secondaryButton(QString(), true, false, this);
    save_->setObjectName("remoteSave");
    connect(save_, &QPushButton::clicked, this, [this] { part_.saveRemote(); });
    form->addWidget(save_);
    col->addLayout(form);

    search_ = new kit::QueueSearchField(QString(), this);
    search_->setObjectName("remoteSearch");
    search_->onChange([this](const QString& t) { part_.setRemoteSearch(t.toStdString()); });
    col->addWidget(search_);

    stack_ = new QStackedWidget(this);
    none_ = muted(stack_);
    stack_->addWidget(none_);
    list_ = new QListView(stack_);
    list_->setObjectName("remoteList");
    list_->setFixedHeight(200);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setMouseTracking(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setUniformItemSizes(true);
    model_ = new RemoteRowsModel([](const RemoteRow& r) { return r.name; },
                                 [](const RemoteRow& r) { return r.name; }, list_);
    list_->setModel(model_);
    list_->setItemDelegate(new RemoteRowDelegate(*model_, list_));
    kit::softSelection(list_);
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
      const QModelIndexList rows = list_->selectionModel()->selectedRows();
      if (rows.isEmpty()) return;
      part_.selectRemote(rows.front().row());
    });
    stack_->addWidget(list_);
    col->addWidget(stack_);

    col->addSpacing(8);
    auto button = [&](const char* name, auto run) {
      auto* b = kit::secondaryButton(QString(), false, false, this);
      b->setObjectName(name);
      connect(b, &QPushButton::clicked, this, run);
      return b;
    };
    fetchTags_ = button("remoteFetchTags", [this] { part_.fetchRemoteTags(); });
    prune_ = button("remotePrune", [this] { part_.pruneSelectedRemote(); });
    open_ = button("remoteOpen", [this] { part_.openSelectedRemote(); });
    rename_ = button("remoteRename", [this] { part_.openRemoteRename(); });
    delete_ = button("remoteDelete", [this] {
      if (const auto r = part_.selectedRemote()) part_.requestDeleteRemote(r->Name);
    });
    close_ = kit::ghostButton(QString(), this);
    close_->setObjectName("remotesClose");
    connect(close_, &QPushButton::clicked, this, [this] { part_.closeRemotes(); });
    // The room deleted remotes leave, while the dialog keeps its size, lies
    // above the actions.
    col->addStretch(1);
    kit::footerRow(col, {fetchTags_, prune_, open_, rename_, delete_, close_}, 6);
  }

  void sync() override {
    setWindowTitle(qs(L::WorkbenchRemotes()));
    kit::bindText(name_, part_.gitRemoteName);
    kit::bindText(url_, part_.gitRemoteURL);
    save_->setLabel(qs(L::WorkbenchSaveRemote()));
    const bool any = !session_.gitRemotes.empty();
    search_->setVisible(any);
    search_->setPlaceholder(qs(L::WorkbenchRemoteSearchPlaceholder()));
    search_->setText(qs(part_.gitRemoteSearch));

    std::vector<RemoteRow> rows;
    for (int i : part_.shownRemoteIndexes()) {
      const model::Remote& r = session_.gitRemotes[static_cast<size_t>(i)];
      rows.push_back({r.Name, r.FetchURL});
    }
    if (rows != shown_) {
      shown_ = rows;
      QSignalBlocker block(list_->selectionModel());
      model_->setRows(std::move(rows), ++revision_);
    }
    none_->setTextIfChanged(qs(any ? L::WorkbenchRemoteSearchEmpty() : L::WorkbenchNoRemotes()));
    stack_->setCurrentIndex(shown_.empty() ? 0 : 1);
    stack_->setFixedHeight(shown_.empty() ? 60 : 200);
    kit::bindSelection(list_, part_.gitRemoteSelected);

    const bool selected = part_.selectedRemote().has_value();
    fetchTags_->setLabel(qs(L::WorkbenchFetchTags()));
    fetchTags_->setAllowed(any);
    prune_->setLabel(qs(L::WorkbenchPruneRemote()));
    prune_->setAllowed(selected);
    open_->setLabel(qs(L::WorkbenchOpenRemote()));
    open_->setAllowed(!part_.selectedRemoteWebURL().empty());
    rename_->setLabel(qs(L::WorkbenchRenameRemote()));
    rename_->setAllowed(selected);
    delete_->setLabel(qs(L::WorkbenchDeleteRemote()));
    delete_->setAllowed(selected);
    close_->setText(kit::actionText(L::WorkbenchClose()));
  }

 private:
  RemotesPart& part_;
  SessionPart& session_;
  QLineEdit* name_;
  QLineEdit* url_;
  kit::KitButton* save_;
  kit::QueueSearchField* search_;
  QStackedWidget* stack_;
  kit::TextLabel* none_;
  QListView* list_;
  RemoteRowsModel* model_;
  std::vector<RemoteRow> shown_;
  uint64_t revision_ = 0;
  kit::KitButton* fetchTags_;
  kit::KitButton* prune_;
  kit::KitButton* open_;
  kit::KitButton* rename_;
  kit::KitButton* delete_;
  QPushButton* close_;
};

class RemoteRenameModal : public QWidget, public Syncable {
 public:
  explicit RemoteRenameModal(RemotesPart& part) : part_(part), session_(part.session()) {
    setObjectName("remoteRenameModal");
    auto* col = new QVBoxLayout(this);
    col->setSpacing(10);
    hint_ = kit::plainLabel(this, &DesignPalette::TextMuted, 10.5, 0, true);
    col->addWidget(hint_);
    name_ = new QLineEdit(this);
    name_->setObjectName("remoteRenameTo");
    name_->setFont(kit::monoFontPx(11.5));
    name_->setFixedHeight(30);
    kit::retranslate(*name_, &L::WorkbenchRenameRemotePlaceholder,
                     [this](const QString& t) { name_->setPlaceholderText(t); });
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& t) {
      part_.remoteRenameTo = t.toStdString();
      session_.refresh();
    });
    connect(name_, &QLineEdit::returnPressed, this, [this] { part_.saveRemoteRename(); });
    col->addWidget(name_);
    cancel_ = kit::secondaryButton(QString(), false, false, this);
    cancel_->setObjectName("remoteRenameCancel");
    connect(cancel_, &QPushButton::clicked, this, [this] { part_.cancelRemoteRename(); });
    rename_ = kit::primaryActionButton(QString(), false, false, this);
    rename_->setObjectName("remoteRenameAction");
    connect(rename_, &QPushButton::clicked, this, [this] { part_.saveRemoteRename(); });
    kit::footerRow(col, {cancel_, rename_});
  }

  void sync() override {
    const bool busy = part_.remoteRenameBusy;
    setWindowTitle(qs(L::WorkbenchRenameRemoteTitle()));
    hint_->setTextIfChanged(kit::shownText(L::WorkbenchRenameRemoteHint(part_.remoteRenameFrom)));
    kit::bindText(name_, part_.remoteRenameTo);
    name_->setEnabled(!busy);
    cancel_->setLabel(qs(L::ActionCancel()));
    cancel_->setAllowed(!busy);
    rename_->setLabel(qs(L::WorkbenchRenameRemoteAction()));
    rename_->setBusy(busy);
    rename_->setAllowed(!base::TrimSpace(part_.remoteRenameTo).empty());
  }

 private:
  RemotesPart& part_;
  SessionPart& session_;
  kit::TextLabel* hint_;
  QLineEdit* name_;
  kit::KitButton* cancel_;
  kit::KitButton* rename_;
};

}  // namespace

void registerRemotesModals(DialogStack& stack, RemotesPart& part) {
  stack.registerDialog(
      kRemotesDialog, [&part]() { return new RemotesModal(part); }, 680);
  stack.registerDialog(
      kRemoteRenameDialog, [&part]() { return new RemoteRenameModal(part); }, 460);
}

}  // namespace larkspire::views
