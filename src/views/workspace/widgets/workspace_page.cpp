#include "views/workspace/widgets/workspace_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/app.h"
#include "views/framework/format.h"
#include "views/kit/chrome_parts.h"
#include "views/kit/columns.h"
#include "views/kit/kit.h"
#include "views/kit/qt_text.h"
#include "views/kit/shown_text.h"

namespace larkspire::views {

using namespace kit;

namespace {

namespace L = locales;

// A one-line label that elides what repositories hand us.
ElidedLabel* elided(QWidget* parent, Role colour, double px, int weight = 0) {
  auto* label = new ElidedLabel(colour, Qt::ElideRight, parent);
  label->setTextFormat(Qt::PlainText);
  label->setFont(uiFontPx(px, weight));
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  label->setMinimumWidth(20);
  return label;
}

// A small label 18 px high with a rounded frame and its text in colour.
TextLabel* chip(QWidget* parent, const std::string& s, Role colour) {
  auto* label = plainLabel(parent, colour, 10.5, 500);
  label->setProperty("kind", "card");
  label->setAttribute(Qt::WA_StyledBackground);
  label->setContentsMargins(6, 0, 6, 0);
  label->setFixedHeight(18);
  label->setText(shownText(s));
  return label;
}

// The repository avatar, framed in the accent colour for the open one.
class Avatar : public QWidget {
 public:
  Avatar(App& app, const std::string& seed, bool current, int size, QWidget* parent)
      : QWidget(parent), current_(current) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const AvatarItem& item = app.projectAvatarSprite(seed);
    item_ = item;  // the cache's item holds only until its next insertion
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    QPainterPath clip;
    clip.addRoundedRect(box, 6, 6);
    p.setClipPath(clip);
    p.fillRect(rect(), QColor::fromRgba(item_.fill));
    p.drawPixmap(0, 0, avatarPixmap(item_, width(), devicePixelRatioF()));
    p.setClipping(false);
    if (current_) {
      p.setPen(QPen(designOf(this).Accent, 2));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 5, 5);
    }
  }

 private:
  AvatarItem item_;
  bool current_;
};

// A bordered row button with a hover background; its content goes in the
// returned layout.
HoverRow* borderedRow(QWidget* parent, QHBoxLayout*& row) {
  auto* b = new HoverRow(6, parent);
  b->setProperty("kind", "card");
  b->setAttribute(Qt::WA_StyledBackground);
  row = b->row();
  row->setContentsMargins(10, 8, 10, 8);
  row->setSpacing(10);
  return b;
}

// A centred spinner with a text.
QWidget* centredBusy(QWidget* parent, BusyLabel*& label) {
  auto* box = new QWidget(parent);
  auto* col = new QVBoxLayout(box);
  col->addStretch(1);
  label = new BusyLabel(QString(), true, 0, 11.5, &DesignPalette::TextMuted, box);
  col->addWidget(label, 0, Qt::AlignHCenter);
  col->addStretch(1);
  return box;
}

void setShown(QWidget* w, bool on) {
  if (w->isVisibleTo(w->parentWidget()) != on) w->setVisible(on);
}

void setIndex(QStackedWidget* stack, QWidget* page) {
  if (stack->currentWidget() != page) stack->setCurrentWidget(page);
}

// A status line item: an optional icon and a one-line text.
struct StatusItem {
  QWidget* box;
  IconView* icon;
  TextLabel* label;
};

StatusItem statusItem(QWidget* parent, std::optional<Icon> icon, Role colour) {
  StatusItem s;
  s.box = new QWidget(parent);
  auto* h = new QHBoxLayout(s.box);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(4);
  s.icon = new IconView(icon, 12, colour, s.box);
  s.icon->setVisible(icon.has_value());
  h->addWidget(s.icon);
  s.label = plainLabel(s.box, colour, 11);
  h->addWidget(s.label);
  s.box->hide();
  return s;
}

void showItem(StatusItem& s, bool on, const std::string& t, const std::string& tip = {}) {
  setShown(s.box, on);
  if (!on) return;
  s.label->setTextIfChanged(shownText(t));
  if (s.box->toolTip() != qs(tip)) s.box->setToolTip(qs(tip));
}

QWidget* statusLine(QWidget* parent, QHBoxLayout*& row) {
  auto* line = new QWidget(parent);
  line->setFixedHeight(18);
  row = new QHBoxLayout(line);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  return line;
}

KitButton* sortChip(QWidget* parent) {
  auto* b = new KitButton({.kind = "secondary", .height = 26, .padX = 10, .textPx = 11.5},
                          QString(), parent);
  return b;
}

void setOn(KitButton* b, bool on) {
  if (b->property("accent").toBool() == on) return;
  b->setProperty("accent", on);
  b->setTextRole(on ? &DesignPalette::Accent : &DesignPalette::TextSoft);
  b->style()->unpolish(b);
  b->style()->polish(b);
}

std::string rowsKey(const App& app, const std::vector<model::WorkspaceRepo>& rows) {
  std::string key = app.gitRepo ? app.gitRepo->Root : std::string();
  key += '\n';
  key += std::to_string(app.workspaceAt.UnixMilli());
  for (const auto& r : rows) {
    key += '\n' + r.Path + '\0' + r.Branch + '\0' + r.Error + '\0' + r.LastHash + '\0' +
           r.Operation + '\0' + std::to_string(r.Dirty) + ',' + std::to_string(r.Staged) + ',' +
           std::to_string(r.Untracked) + ',' + std::to_string(r.StashCount) + ',' +
           std::to_string(r.Ahead) + ',' + std::to_string(r.Behind) + (r.Detached ? "d" : "");
  }
  return key;
}

}  // namespace

// ---- parts -----------------------------------------------------------------------

struct WorkspacePage::Parts {
  PageHeader* header;
  KitButton* tabs[3];
  QStackedWidget* bodies;

  // overview
  QWidget* overview;
  QueueSearchField* filter;
  KitButton* sorts[3];  // Recent, Changes, Name
  KitButton* refresh;
  BusyLabel* busy;
  StatusItem updated, stale, err;
  QStackedWidget* overviewStack;
  EmptyState* emptyOverview;
  QWidget* listBox;
  CheckBox* selectAll;
  TextLabel* count;
  QWidget* runBox;
  BusyLabel* runLabel;
  QPushButton* cancelRun;
  KitButton* fetch;
  KitButton* pull;
  QVBoxLayout* rows;
  std::vector<QAbstractButton*> rowButtons;
  std::map<std::string, CheckBox*> ticks;
  std::string shownRowsKey = "\x01";
  QWidget* loadingBox;
  BusyLabel* loading;
  EmptyState* noMatches;

  // activity
  QWidget* activity;
  QueueSearchField* activityFilter;
  KitButton* activityClear;
  KitButton* activityRefresh;
  BusyLabel* activityBusy;
  StatusItem activityUpdated, activityCount, activityTruncated, activityStale, activityErr,
      activityFailed;
  QStackedWidget* activityStack;
  EmptyState* emptyActivityPage;
  QScrollArea* activityList;
  QVBoxLayout* activityRows;
  std::vector<QAbstractButton*> activityButtons;
  std::string shownActivityKey = "\x01";
  QWidget* activityLoadingBox;
  BusyLabel* activityLoading;
  EmptyState* activityEmpty;

  // code
  QWidget* code;
  QueueSearchField* codeQuery;
  KitButton* regex;
  KitButton* matchCase;
  QueueSearchField* codePath;
  KitButton* search;
  BusyLabel* codeBusy;
  StatusItem codeErr, codeCount, codeCap, codeSkipped;
  QStackedWidget* codeStack;
  EmptyState* emptyCodePage;
  QWidget* codeSearchingBox;
  BusyLabel* codeSearching;
  EmptyState* codeEmpty;
  QScrollArea* codeList;
  QVBoxLayout* codeRows;
  std::vector<QAbstractButton*> codeButtons;
  std::string shownCodeKey = "\x01";
};

namespace {

EmptyState* workspaceEmptyState(App& app, QWidget* parent, const std::function<void()>& acted) {
  auto* e = emptyStateActions(QString(), QString(), parent);
  auto* add = primaryActionButton(QString(), false, true, e);
  add->setObjectName("workspaceEmptyAction");
  QObject::connect(add, &QPushButton::clicked, e, [&app, acted] {
    app.addProjectFolder();
    acted();
  });
  e->actions()->addWidget(add);
  return e;
}

void syncWorkspaceEmpty(EmptyState* e) {
  e->setTitle(qs(L::WorkspaceEmptyTitle()));
  e->setMessage(qs(L::WorkspaceEmptyBody()));
  if (auto* b = e->findChild<KitButton*>("workspaceEmptyAction")) {
    setLabel(*b, qs(L::WorkspaceEmptyAction()));
  }
}

}  // namespace

WorkspacePage::WorkspacePage(App& app, QWidget* parent)
    : QWidget(parent), app_(app), parts_(new Parts) {
  setObjectName("workspacePage");
  Parts& p = *parts_;
  auto acted = [this] { this->acted(); };
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(20, 20, 20, 20);
  col->setSpacing(12);

  // header row
  auto* head = new QHBoxLayout;
  head->setSpacing(12);
  p.header = new PageHeader(QString(), QString(), this);
  head->addWidget(p.header, 1);
  auto* strip = new QFrame(this);
  strip->setProperty("kind", "settingsTabs");
  strip->setAttribute(Qt::WA_StyledBackground);
  auto* stripRow = new QHBoxLayout(strip);
  stripRow->setContentsMargins(3, 3, 3, 3);
  stripRow->setSpacing(3);
  const Icon tabIcons[3] = {Icon::Layers, Icon::Pulse, Icon::Search};
  for (int i = 0; i < 3; ++i) {
    auto* b = new KitButton({.kind = "settingsTab",
                             .height = 26,
                             .padX = 6,
                             .gap = 6,
                             .textPx = 11.5,
                             .weight = 500,
                             .text = &DesignPalette::TextMuted},
                            QString(), strip);
    b->setIcon(tabIcons[i], 13);
    b->setFixedWidth(96);
    b->setProperty("selected", false);
    connect(b, &QPushButton::clicked, this, [this, i] {
      if (app_.workspaceTab != i) app_.onWorkspaceTabChange(i);
      this->acted();
    });
    p.tabs[i] = b;
    stripRow->addWidget(b);
  }
  head->addWidget(strip, 0, Qt::AlignVCenter);
  col->addLayout(head);

  p.bodies = new QStackedWidget(this);
  col->addWidget(p.bodies, 1);

  // ---- overview ----
  p.overview = new QWidget(p.bodies);
  {
    auto* oc = new QVBoxLayout(p.overview);
    oc->setContentsMargins(0, 0, 0, 0);
    oc->setSpacing(8);
    auto* bar = new QHBoxLayout;
    bar->setSpacing(6);
    p.filter = new QueueSearchField(QString(), p.overview);
    p.filter->setFixedWidth(210);
    p.filter->onChange([this](const QString& t) {
      app_.setWorkspaceQuery(t.toStdString());
      this->acted();
    });
    bar->addWidget(p.filter);
    const workspaceSortMode modes[3] = {0, 2, 1};
    for (int i = 0; i < 3; ++i) {
      p.sorts[i] = sortChip(p.overview);
      const workspaceSortMode mode = modes[i];
      connect(p.sorts[i], &QPushButton::clicked, this, [this, mode] {
        app_.setWorkspaceSort(mode);
        this->acted();
      });
      bar->addWidget(p.sorts[i]);
    }
    bar->addStretch(1);
    p.refresh = toolButton(Icon::Refresh, QString(), QString(), false, p.overview);
    connect(p.refresh, &QPushButton::clicked, this, [this] {
      app_.refreshWorkspaceOverview();
      this->acted();
    });
    bar->addWidget(p.refresh);
    oc->addLayout(bar);

    QHBoxLayout* line = nullptr;
    oc->addWidget(statusLine(p.overview, line));
    p.busy = new BusyLabel(QString(), true, 0, 11, &DesignPalette::TextMuted, p.overview);
    line->addWidget(p.busy);
    p.updated = statusItem(p.overview, std::nullopt, &DesignPalette::TextMuted);
    line->addWidget(p.updated.box);
    p.stale = statusItem(p.overview, std::nullopt, &DesignPalette::Warning);
    line->addWidget(p.stale.box);
    p.err = statusItem(p.overview, Icon::Warning, &DesignPalette::Danger);
    line->addWidget(p.err.box, 1);
    line->addStretch(1);

    p.overviewStack = new QStackedWidget(p.overview);
    p.emptyOverview = workspaceEmptyState(app_, p.overviewStack, acted);
    p.overviewStack->addWidget(p.emptyOverview);

    p.listBox = new QWidget(p.overviewStack);
    auto* lc = new QVBoxLayout(p.listBox);
    lc->setContentsMargins(0, 0, 0, 0);
    lc->setSpacing(8);
    auto* bulk = new QHBoxLayout;
    bulk->setSpacing(8);
    p.selectAll = new CheckBox(QString(), p.listBox);
    p.selectAll->setObjectName("workspace-bulk-all");
    connect(p.selectAll, &QCheckBox::clicked, this, [this](bool on) {
      app_.setWorkspaceBulkAll(app_.workspaceVisibleRows(), on);
      this->acted();
    });
    bulk->addWidget(p.selectAll);
    p.count = plainLabel(p.listBox, &DesignPalette::TextMuted, 11);
    bulk->addWidget(p.count);
    bulk->addStretch(1);
    p.runBox = new QWidget(p.listBox);
    auto* rb = new QHBoxLayout(p.runBox);
    rb->setContentsMargins(0, 0, 0, 0);
    rb->setSpacing(8);
    p.runLabel = new BusyLabel(QString(), true, 0, 11, &DesignPalette::TextMuted, p.runBox);
    rb->addWidget(p.runLabel);
    p.cancelRun = ghostButton(QString(), p.runBox);
    p.cancelRun->setObjectName("workspaceBulkCancel");
    connect(p.cancelRun, &QPushButton::clicked, this, [this] {
      app_.cancelWorkspaceBulk();
      this->acted();
    });
    rb->addWidget(p.cancelRun);
    bulk->addWidget(p.runBox);
    p.fetch = toolButton(Icon::Download, QString(), QString(), false, p.listBox);
    connect(p.fetch, &QPushButton::clicked, this, [this] {
      app_.startWorkspaceBulk(model::bulk_sync_op::Fetch);
      this->acted();
    });
    bulk->addWidget(p.fetch);
    p.pull = toolButton(Icon::Cloud, QString(), QString(), false, p.listBox);
    connect(p.pull, &QPushButton::clicked, this, [this] {
      app_.startWorkspaceBulk(model::bulk_sync_op::Pull);
      this->acted();
    });
    bulk->addWidget(p.pull);
    lc->addLayout(bulk);
    lc->addWidget(kit::scrollColumn(p.listBox, p.rows, 6, 4), 1);
    p.overviewStack->addWidget(p.listBox);

    p.loadingBox = centredBusy(p.overviewStack, p.loading);
    p.overviewStack->addWidget(p.loadingBox);
    p.noMatches = emptyState(QString(), QString(), p.overviewStack);
    p.overviewStack->addWidget(p.noMatches);
    oc->addWidget(p.overviewStack, 1);
  }
  p.bodies->addWidget(p.overview);

  // ---- activity ----
  p.activity = new QWidget(p.bodies);
  {
    auto* ac = new QVBoxLayout(p.activity);
    ac->setContentsMargins(0, 0, 0, 0);
    ac->setSpacing(8);
    auto* bar = new QHBoxLayout;
    bar->setSpacing(6);
    p.activityFilter = new QueueSearchField(QString(), p.activity);
    p.activityFilter->setFixedWidth(300);
    p.activityFilter->onChange([this](const QString& t) {
      app_.setWorkspaceActivityQuery(t.toStdString());
      this->acted();
    });
    bar->addWidget(p.activityFilter);
    p.activityClear = secondaryButton(QString(), false, false, p.activity);
    connect(p.activityClear, &QPushButton::clicked, this, [this] {
      app_.clearWorkspaceActivityQuery();
      parts_->activityFilter->edit()->clear();
      this->acted();
    });
    bar->addWidget(p.activityClear);
    bar->addStretch(1);
    p.activityRefresh = toolButton(Icon::Refresh, QString(), QString(), false, p.activity);
    connect(p.activityRefresh, &QPushButton::clicked, this, [this] {
      app_.refreshWorkspaceActivity();
      this->acted();
    });
    bar->addWidget(p.activityRefresh);
    ac->addLayout(bar);

    QHBoxLayout* line = nullptr;
    ac->addWidget(statusLine(p.activity, line));
    p.activityBusy = new BusyLabel(QString(), true, 0, 11, &DesignPalette::TextMuted, p.activity);
    line->addWidget(p.activityBusy);
    p.activityUpdated = statusItem(p.activity, std::nullopt, &DesignPalette::TextMuted);
    p.activityCount = statusItem(p.activity, std::nullopt, &DesignPalette::TextMuted);
    p.activityTruncated = statusItem(p.activity, std::nullopt, &DesignPalette::TextMuted);
    p.activityStale = statusItem(p.activity, std::nullopt, &DesignPalette::Warning);
    p.activityErr = statusItem(p.activity, Icon::Warning, &DesignPalette::Danger);
    p.activityFailed = statusItem(p.activity, Icon::Warning, &DesignPalette::Warning);
    for (StatusItem* s : {&p.activityUpdated, &p.activityCount, &p.activityTruncated,
                          &p.activityStale, &p.activityErr, &p.activityFailed}) {
      line->addWidget(s->box);
    }
    line->addStretch(1);

    p.activityStack = new QStackedWidget(p.activity);
    p.emptyActivityPage = workspaceEmptyState(app_, p.activityStack, acted);
    p.activityStack->addWidget(p.emptyActivityPage);
    p.activityList = kit::scrollColumn(p.activityStack, p.activityRows, 4, 4);
    p.activityStack->addWidget(p.activityList);
    p.activityLoadingBox = centredBusy(p.activityStack, p.activityLoading);
    p.activityStack->addWidget(p.activityLoadingBox);
    p.activityEmpty = emptyState(QString(), QString(), p.activityStack);
    p.activityStack->addWidget(p.activityEmpty);
    ac->addWidget(p.activityStack, 1);
  }
  p.bodies->addWidget(p.activity);

  // ---- code ----
  p.code = new QWidget(p.bodies);
  {
    auto* cc = new QVBoxLayout(p.code);
    cc->setContentsMargins(0, 0, 0, 0);
    cc->setSpacing(8);
    auto* bar = new QHBoxLayout;
    bar->setSpacing(8);
    p.codeQuery = new QueueSearchField(QString(), p.code);
    p.codeQuery->setFixedWidth(320);
    p.codeQuery->onChange([this](const QString& t) {
      app_.workspaceCodeQuery = t.toStdString();
      this->acted();
    });
    p.codeQuery->onSubmit([this] {
      app_.startWorkspaceCodeSearch();
      this->acted();
    });
    bar->addWidget(p.codeQuery);
    auto toggle = [&](bool App::*flag) {
      auto* b = new KitButton({.kind = "settingsTab",
                               .height = 26,
                               .padX = 8,
                               .textPx = 11.5,
                               .text = &DesignPalette::TextMuted},
                              QString(), p.code);
      b->setProperty("selected", false);
      connect(b, &QPushButton::clicked, this, [this, flag] {
        app_.*flag = !(app_.*flag);
        app_.refresh();
        this->acted();
      });
      bar->addWidget(b);
      return b;
    };
    p.regex = toggle(&App::workspaceCodeRegex);
    p.matchCase = toggle(&App::workspaceCodeCase);
    p.codePath = new QueueSearchField(QString(), p.code);
    p.codePath->setFixedWidth(190);
    p.codePath->onChange([this](const QString& t) {
      app_.workspaceCodePath = t.toStdString();
      this->acted();
    });
    p.codePath->onSubmit([this] {
      app_.startWorkspaceCodeSearch();
      this->acted();
    });
    bar->addWidget(p.codePath);
    bar->addStretch(1);
    p.search = primaryActionButton(QString(), false, false, p.code);
    connect(p.search, &QPushButton::clicked, this, [this] {
      app_.startWorkspaceCodeSearch();
      this->acted();
    });
    bar->addWidget(p.search);
    cc->addLayout(bar);

    QHBoxLayout* line = nullptr;
    cc->addWidget(statusLine(p.code, line));
    p.codeBusy = new BusyLabel(QString(), true, 0, 11, &DesignPalette::TextMuted, p.code);
    line->addWidget(p.codeBusy);
    p.codeErr = statusItem(p.code, Icon::Warning, &DesignPalette::Danger);
    p.codeCount = statusItem(p.code, std::nullopt, &DesignPalette::TextMuted);
    p.codeCap = statusItem(p.code, std::nullopt, &DesignPalette::Warning);
    p.codeSkipped = statusItem(p.code, Icon::Warning, &DesignPalette::Warning);
    for (StatusItem* s : {&p.codeErr, &p.codeCount, &p.codeCap, &p.codeSkipped}) {
      line->addWidget(s->box);
    }
    line->addStretch(1);

    p.codeStack = new QStackedWidget(p.code);
    p.emptyCodePage = workspaceEmptyState(app_, p.codeStack, acted);
    p.codeStack->addWidget(p.emptyCodePage);
    p.codeSearchingBox = centredBusy(p.codeStack, p.codeSearching);
    p.codeStack->addWidget(p.codeSearchingBox);
    p.codeEmpty = emptyState(QString(), QString(), p.codeStack);
    p.codeStack->addWidget(p.codeEmpty);
    p.codeList = kit::scrollColumn(p.codeStack, p.codeRows, 0, 4);
    p.codeStack->addWidget(p.codeList);
    cc->addWidget(p.codeStack, 1);
  }
  p.bodies->addWidget(p.code);
}

WorkspacePage::~WorkspacePage() {
  delete parts_;
}

void WorkspacePage::acted() {
  if (acted_) acted_();
}

QAbstractButton* WorkspacePage::tab(int i) const {
  return parts_->tabs[i];
}
std::vector<QAbstractButton*> WorkspacePage::repoRows() const {
  return parts_->rowButtons;
}
std::vector<QAbstractButton*> WorkspacePage::activityRows() const {
  return parts_->activityButtons;
}
std::vector<QAbstractButton*> WorkspacePage::codeRows() const {
  return parts_->codeButtons;
}
CheckBox* WorkspacePage::selectAll() const {
  return parts_->selectAll;
}
QLineEdit* WorkspacePage::codeQuery() const {
  return parts_->codeQuery->edit();
}
KitButton* WorkspacePage::codeSearchButton() const {
  return parts_->search;
}
QAbstractButton* WorkspacePage::refreshButton() const {
  return parts_->refresh;
}
QAbstractButton* WorkspacePage::fetchButton() const {
  return parts_->fetch;
}
QWidget* WorkspacePage::overviewBusy() const {
  return parts_->busy;
}

namespace {

// ---- overview rows ---------------------------------------------------------------

QWidget* repoRow(App& app, const model::WorkspaceRepo& r, QWidget* parent, CheckBox*& tick,
                 QAbstractButton*& button, const std::function<void()>& acted) {
  auto* box = new QWidget(parent);
  auto* h = new QHBoxLayout(box);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(8);
  tick = new CheckBox(QString(), box);
  tick->setObjectName(qs("workspace-bulk:" + r.Path));
  tick->setAccessibleName(qs(L::WorkspaceBulkSelectRepo(r.Name)));
  const std::string path = r.Path;
  QObject::connect(tick, &QCheckBox::clicked, box, [&app, path, acted](bool on) {
    app.setBulkSelected(path, on);
    acted();
  });
  h->addWidget(tick, 0, Qt::AlignVCenter);

  QHBoxLayout* row = nullptr;
  HoverRow* b = borderedRow(box, row);
  listRowTooltip(b, shownText(r.Path));
  QObject::connect(b, &QPushButton::clicked, box, [&app, path, acted] {
    app.openWorkspaceRepo(path);
    acted();
  });
  row->addWidget(new Avatar(app, r.AvatarSeed.empty() ? r.Name : r.AvatarSeed,
                            app.railPathIsCurrent(r.Path), 28, b),
                 0, Qt::AlignVCenter);
  auto* mid = new QVBoxLayout;
  mid->setSpacing(3);
  auto* first = new QHBoxLayout;
  first->setSpacing(6);
  auto* name = plainLabel(b, &DesignPalette::Text, 12.5, 500);
  name->setText(shownText(r.Name));
  first->addWidget(name);
  if (!r.Branch.empty()) {
    auto* branch = monoLabel(b, &DesignPalette::TextMuted, 11);
    branch->setText(shownText(r.Branch));
    first->addWidget(branch);
  }
  if (r.Detached) first->addWidget(chip(b, L::WorkbenchDetached(), &DesignPalette::TextMuted));
  if (std::string op = workspaceOperationLabel(r.Operation); !op.empty()) {
    first->addWidget(chip(b, op, &DesignPalette::Warning));
  }
  if (r.StashCount > 0) {
    first->addWidget(
        chip(b, L::WorkspaceStashes(std::to_string(r.StashCount)), &DesignPalette::TextMuted));
  }
  first->addStretch(1);
  mid->addLayout(first);
  auto* second = new QHBoxLayout;
  second->setSpacing(6);
  if (!r.Error.empty()) {
    auto* e = elided(b, &DesignPalette::Danger, 11);
    e->setFullText(qs(L::WorkspaceReadFailed(workspaceErrorText(r.Error))));
    second->addWidget(e, 1);
  } else if (!r.LastSubject.empty()) {
    auto* subject = elided(b, &DesignPalette::TextMuted, 11);
    subject->setFullText(shownText(r.LastSubject));
    second->addWidget(subject, 1);
    auto* by = plainLabel(b, &DesignPalette::TextFaint, 11);
    by->setText(shownText(r.LastAuthor) + qs(" · " + formatRelativeTime(r.LastAt)));
    second->addWidget(by);
  } else {
    auto* unborn = plainLabel(b, &DesignPalette::TextFaint, 11);
    unborn->setText(qs(L::WorkbenchUnborn()));
    second->addWidget(unborn);
    second->addStretch(1);
  }
  mid->addLayout(second);
  row->addLayout(mid, 1);

  auto* end = new QVBoxLayout;
  end->setSpacing(3);
  auto* chips = new QHBoxLayout;
  chips->setSpacing(4);
  chips->addStretch(1);
  static constexpr Role kChipColours[3] = {&DesignPalette::Success, &DesignPalette::Warning,
                                           &DesignPalette::TextMuted};
  for (const workspaceCountChip& c : workspaceCountLabels(r)) {
    chips->addWidget(chip(b, c.text, kChipColours[c.kind]));
  }
  end->addLayout(chips);
  auto* tail = new QHBoxLayout;
  tail->setSpacing(6);
  tail->addStretch(1);
  tail->addWidget(new AheadBehind(static_cast<int>(r.Ahead), static_cast<int>(r.Behind), b));
  auto* when = monoLabel(b, &DesignPalette::TextFaint, 10.5);
  when->setText(qs(formatRelativeTime(r.LastAt)));
  tail->addWidget(when);
  end->addLayout(tail);
  row->addLayout(end);
  h->addWidget(b, 1);
  button = b;
  return box;
}

// ---- activity rows ---------------------------------------------------------------

QWidget* activityRow(App& app, const model::WorkspaceActivityCommit& c, QWidget* parent,
                     QAbstractButton*& button, const std::function<void()>& acted) {
  QHBoxLayout* row = nullptr;
  HoverRow* b = borderedRow(parent, row);
  listRowTooltip(b, qs(L::WorkspaceActivityOpenCommit(c.RepoName, c.Short)));
  QObject::connect(b, &QPushButton::clicked, b, [&app, c, acted] {
    app.openWorkspaceActivityCommit(c);
    acted();
  });
  row->addWidget(new Avatar(app, c.AvatarSeed.empty() ? c.RepoName : c.AvatarSeed,
                            app.railPathIsCurrent(c.RepoPath), 24, b),
                 0, Qt::AlignVCenter);
  auto* mid = new QVBoxLayout;
  mid->setSpacing(3);
  auto* first = new QHBoxLayout;
  first->setSpacing(6);
  first->addWidget(chip(b, c.RepoName, &DesignPalette::TextMuted));
  auto* subject = elided(b, &DesignPalette::Text, 12, 500);
  subject->setFullText(shownText(c.Subject));
  first->addWidget(subject, 1);
  mid->addLayout(first);
  auto* second = new QHBoxLayout;
  second->setSpacing(6);
  auto* author = plainLabel(b, &DesignPalette::TextMuted, 11);
  author->setText(shownText(c.Author));
  second->addWidget(author);
  auto* hash = monoLabel(b, &DesignPalette::TextFaint, 10.5);
  hash->setText(shownText(c.Short));
  second->addWidget(hash);
  for (const std::string& ref : workspaceActivityRefChips(c.Refs)) {
    second->addWidget(chip(b, ref, &DesignPalette::TextMuted));
  }
  second->addStretch(1);
  mid->addLayout(second);
  row->addLayout(mid, 1);
  auto* when = plainLabel(b, &DesignPalette::TextFaint, 11);
  when->setText(qs(formatRelativeTime(c.Time)));
  row->addWidget(when, 0, Qt::AlignVCenter);
  button = b;
  return b;
}

std::string activityKey(const App& app) {
  std::string key = app.gitRepo ? app.gitRepo->Root : std::string();
  key += '\n' + std::to_string(app.workspaceActivityAt.UnixMilli()) + L::WorkspaceTitle();
  for (const auto& c : app.workspaceActivity.Commits) key += '\n' + c.RepoPath + '\0' + c.Hash;
  return key;
}

std::string codeKey(const App& app) {
  std::string key = app.gitRepo ? app.gitRepo->Root : std::string();
  key += L::WorkspaceTitle();
  for (const auto& m : app.workspaceCode.Matches) {
    key += '\n' + m.RepoPath + '\0' + m.File + '\0' + std::to_string(m.Line) + '\0' + m.Preview;
  }
  return key;
}

void setToggle(KitButton* b, bool on) {
  if (b->property("selected").toBool() == on) return;
  b->setProperty("selected", on);
  b->setTextRole(on ? &DesignPalette::Text : &DesignPalette::TextMuted);
  b->style()->unpolish(b);
  b->style()->polish(b);
}

}  // namespace

// ---- sync ------------------------------------------------------------------------

void WorkspacePage::sync() {
  Parts& p = *parts_;
  App& a = app_;
  a.prepareWorkspacePage();
  const std::function<void()> acted = [this] { this->acted(); };

  p.header->setTitle(qs(L::WorkspaceTitle()));
  p.header->setSubtitle(qs(L::WorkspaceSubtitle()));
  const std::string tabLabels[3] = {L::WorkspaceTabOverview(), L::WorkspaceTabActivity(),
                                    L::WorkspaceTabCode()};
  for (int i = 0; i < 3; ++i) {
    setLabel(*p.tabs[i], qs(tabLabels[i]));
    setToggle(p.tabs[i], a.workspaceTab == i);
  }
  const bool noRepos = a.workspaceCatalogPaths().empty();

  if (a.workspaceTab == 1) {
    setIndex(p.bodies, p.activity);
    // toolbar
    p.activityFilter->setPlaceholder(qs(L::WorkspaceActivitySearch()));
    setAccessible(*p.activityFilter->edit(), qs(L::WorkspaceActivitySearch()));
    p.activityFilter->setText(qs(a.workspaceActivityQuery));
    const bool filtered = !base::TrimSpace(a.workspaceActivityQuery).empty();
    setShown(p.activityClear, filtered);
    setLabel(*p.activityClear, qs(L::WorkspaceActivityClear()));
    setTip(*p.activityClear, qs(L::WorkspaceActivityClear()));
    setLabel(*p.activityRefresh, qs(L::WorkspaceActivityRefresh()));
    setTip(*p.activityRefresh, qs(L::WorkspaceActivityRefresh()));
    p.activityRefresh->setAllowed(!a.workspaceActivityLoading());
    // status line
    const auto& res = a.workspaceActivity;
    const bool held = !res.Commits.empty();
    setShown(p.activityBusy, a.workspaceActivityLoading());
    p.activityBusy->setText(
        qs(held ? L::WorkspaceActivityRefreshing() : L::WorkspaceActivityLoading()));
    showItem(p.activityUpdated, !a.workspaceActivityLoading() && !a.workspaceActivityAt.IsZero(),
             L::WorkspaceActivityUpdated(formatRelativeTime(a.workspaceActivityAt)));
    showItem(p.activityCount, held, L::WorkspaceActivityCount(std::to_string(res.Commits.size())));
    showItem(p.activityTruncated, res.Truncated, L::WorkspaceActivityTruncated("300"));
    showItem(p.activityStale, !a.workspaceActivityLoading() && a.workspaceActivityIsStale(),
             L::WorkspaceActivityStale());
    showItem(p.activityErr, !a.workspaceActivityErr.empty(), a.workspaceActivityErr);
    showItem(p.activityFailed, !res.Errors.empty(),
             L::WorkspaceActivityReposFailed(static_cast<int64_t>(res.Errors.size())),
             workspaceActivityFailedTip(res.Errors));
    // body
    if (noRepos) {
      syncWorkspaceEmpty(p.emptyActivityPage);
      setIndex(p.activityStack, p.emptyActivityPage);
    } else if (held) {
      setIndex(p.activityStack, p.activityList);
      std::string key = activityKey(a);
      if (key != p.shownActivityKey) {
        p.shownActivityKey = std::move(key);
        kit::clearColumn(p.activityRows);
        p.activityButtons.clear();
        QWidget* inner = p.activityList->widget();
        int at = 0;
        for (const workspaceActivityDay& day :
             workspaceActivityDays(res.Commits, a.workspaceNow())) {
          auto* head = new QWidget(inner);
          auto* hh = new QHBoxLayout(head);
          hh->setContentsMargins(2, 8, 2, 2);
          hh->setSpacing(8);
          auto* label = plainLabel(head, &DesignPalette::TextMuted, 11, 600);
          label->setText(qs(day.Label));
          hh->addWidget(label);
          auto* n = monoLabel(head, &DesignPalette::TextFaint, 10.5);
          n->setText(QString::number(day.Commits.size()));
          hh->addWidget(n);
          hh->addStretch(1);
          p.activityRows->insertWidget(at++, head);
          for (const auto& c : day.Commits) {
            QAbstractButton* b = nullptr;
            p.activityRows->insertWidget(at++, activityRow(a, c, inner, b, acted));
            p.activityButtons.push_back(b);
          }
        }
      }
    } else if (a.workspaceActivityLoading()) {
      p.activityLoading->setText(qs(L::WorkspaceActivityLoading()));
      setIndex(p.activityStack, p.activityLoadingBox);
    } else {
      if (!a.workspaceActivityErr.empty()) {
        p.activityEmpty->setTitle(qs(L::WorkspaceActivityEmptyTitle()));
        p.activityEmpty->setMessage(qs(a.workspaceActivityErr));
      } else if (filtered) {
        p.activityEmpty->setTitle(qs(L::WorkspaceActivityNoMatchesTitle()));
        p.activityEmpty->setMessage(qs(L::WorkspaceActivityNoMatchesBody()));
      } else {
        p.activityEmpty->setTitle(qs(L::WorkspaceActivityEmptyTitle()));
        p.activityEmpty->setMessage(qs(L::WorkspaceActivityEmptyBody()));
      }
      setIndex(p.activityStack, p.activityEmpty);
    }
    return;
  }

  if (a.workspaceTab == 2) {
    setIndex(p.bodies, p.code);
    p.codeQuery->setPlaceholder(qs(L::WorkspaceCodeSearchPlaceholder()));
    setAccessible(*p.codeQuery->edit(), qs(L::WorkspaceCodeSearchPlaceholder()));
    p.codeQuery->setText(qs(a.workspaceCodeQuery));
    setLabel(*p.regex, qs(L::WorkspaceCodeRegex()));
    setTip(*p.regex, qs(L::WorkspaceCodeRegexHint()));
    setToggle(p.regex, a.workspaceCodeRegex);
    setLabel(*p.matchCase, qs(L::WorkspaceCodeCase()));
    setTip(*p.matchCase, qs(L::WorkspaceCodeCaseHint()));
    setToggle(p.matchCase, a.workspaceCodeCase);
    p.codePath->setPlaceholder(qs(L::WorkspaceCodePathPlaceholder()));
    setAccessible(*p.codePath->edit(), qs(L::WorkspaceCodePathPlaceholder()));
    p.codePath->setText(qs(a.workspaceCodePath));
    setLabel(*p.search, qs(L::WorkspaceCodeSearchAction()));
    p.search->setAllowed(workspaceCodeQueryReady(a.workspaceCodeQuery));

    const auto& res = a.workspaceCode;
    const std::vector<workspaceCodeRepoGroup> groups = workspaceCodeGroups(res.Matches);
    const bool held = !res.Matches.empty();
    setShown(p.codeBusy, a.workspaceCodeLoading());
    p.codeBusy->setText(qs(L::WorkspaceCodeSearching()));
    showItem(p.codeErr, !a.workspaceCodeErr.empty(), a.workspaceCodeErr);
    showItem(
        p.codeCount,
        !a.workspaceCodeLoading() && a.workspaceCodeErr.empty() && a.workspaceCodeSearched && held,
        L::WorkspaceCodeCount(std::to_string(res.Matches.size()), std::to_string(groups.size())));
    showItem(p.codeCap, res.Truncated,
             L::WorkspaceCodeCapNote(std::to_string(res.Matches.size()), "20", "300"));
    showItem(p.codeSkipped, !res.Errors.empty(),
             L::WorkspaceCodeReposSkipped(static_cast<int64_t>(res.Errors.size())),
             workspaceCodeFailedTip(res.Errors));

    if (noRepos) {
      syncWorkspaceEmpty(p.emptyCodePage);
      setIndex(p.codeStack, p.emptyCodePage);
    } else if (a.workspaceCodeLoading() && !held) {
      p.codeSearching->setText(qs(L::WorkspaceCodeSearching()));
      setIndex(p.codeStack, p.codeSearchingBox);
    } else if (!a.workspaceCodeErr.empty()) {
      p.codeEmpty->setTitle(qs(L::WorkspaceCodeErrorTitle()));
      p.codeEmpty->setMessage(qs(a.workspaceCodeErr));
      setIndex(p.codeStack, p.codeEmpty);
    } else if (!a.workspaceCodeSearched) {
      p.codeEmpty->setTitle(qs(L::WorkspaceCodeEmptyTitle()));
      const bool tooShort = !base::TrimSpace(a.workspaceCodeQuery).empty() &&
                            !workspaceCodeQueryReady(a.workspaceCodeQuery);
      p.codeEmpty->setMessage(
          qs(tooShort ? L::WorkspaceCodeMinQuery() : L::WorkspaceCodeEmptyBody()));
      setIndex(p.codeStack, p.codeEmpty);
    } else if (held) {
      setIndex(p.codeStack, p.codeList);
      std::string key = codeKey(a);
      if (key != p.shownCodeKey) {
        p.shownCodeKey = std::move(key);
        kit::clearColumn(p.codeRows);
        p.codeButtons.clear();
        QWidget* inner = p.codeList->widget();
        int at = 0;
        for (const workspaceCodeRepoGroup& g : groups) {
          auto* head = new QWidget(inner);
          auto* hh = new QHBoxLayout(head);
          hh->setContentsMargins(4, 10, 8, 4);
          hh->setSpacing(8);
          hh->addWidget(new Avatar(a, g.AvatarSeed.empty() ? g.Name : g.AvatarSeed,
                                   a.railPathIsCurrent(g.Path), 20, head));
          auto* name = plainLabel(head, &DesignPalette::Text, 12, 600);
          name->setText(shownText(g.Name));
          hh->addWidget(name);
          auto* n = monoLabel(head, &DesignPalette::TextFaint, 10.5);
          n->setText(QString::number(g.matchCount()));
          hh->addWidget(n);
          hh->addStretch(1);
          p.codeRows->insertWidget(at++, head);
          for (const workspaceCodeFileGroup& f : g.Files) {
            auto* fileRow = new QWidget(inner);
            auto* fh = new QHBoxLayout(fileRow);
            fh->setContentsMargins(26, 6, 8, 2);
            fh->setSpacing(6);
            fh->addWidget(new IconView(Icon::File, 13, &DesignPalette::TextFaint, fileRow));
            auto* path = new ElidedLabel(&DesignPalette::TextSoft, Qt::ElideMiddle, fileRow);
            path->setFont(monoFontPx(11));
            path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            path->setFullText(shownText(f.File));
            fh->addWidget(path, 1);
            auto* fn = monoLabel(fileRow, &DesignPalette::TextFaint, 10.5);
            fn->setText(QString::number(f.Matches.size()));
            fh->addWidget(fn);
            p.codeRows->insertWidget(at++, fileRow);
            for (const model::WorkspaceCodeMatch& m : f.Matches) {
              auto* b = new HoverRow(5, inner);
              QHBoxLayout* mr = b->row();
              mr->setContentsMargins(26, 3, 8, 3);
              mr->setSpacing(10);
              auto* line = monoLabel(b, &DesignPalette::TextFaint, 10.5);
              line->setFixedWidth(46);
              line->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
              line->setText(QString::number(m.Line));
              mr->addWidget(line);
              auto* preview = new ElidedLabel(&DesignPalette::TextMuted, Qt::ElideRight, b);
              preview->setFont(monoFontPx(10.5));
              preview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
              preview->setFullText(shownCode(m.Preview));
              mr->addWidget(preview, 1);
              listRowTooltip(b, qs(L::WorkspaceCodeOpenPreview(m.File, std::to_string(m.Line))));
              QObject::connect(b, &QPushButton::clicked, b, [&a, m, acted] {
                a.openWorkspaceCodeMatch(m);
                acted();
              });
              p.codeRows->insertWidget(at++, b);
              p.codeButtons.push_back(b);
            }
          }
        }
      }
    } else {
      p.codeEmpty->setTitle(qs(L::WorkspaceCodeNoMatchesTitle()));
      p.codeEmpty->setMessage(qs(L::WorkspaceCodeNoMatchesBody()));
      setIndex(p.codeStack, p.codeEmpty);
    }
    return;
  }

  // ---- overview ----
  setIndex(p.bodies, p.overview);
  p.filter->setPlaceholder(qs(L::WorkspaceSearch()));
  setAccessible(*p.filter->edit(), qs(L::WorkspaceSearch()));
  p.filter->setText(qs(a.workspaceQuery));
  const std::string sortLabels[3] = {L::WorkspaceSortRecent(), L::WorkspaceSortDirty(),
                                     L::WorkspaceSortName()};
  const workspaceSortMode modes[3] = {0, 2, 1};
  for (int i = 0; i < 3; ++i) {
    setLabel(*p.sorts[i], qs(sortLabels[i]));
    setTip(*p.sorts[i], qs(sortLabels[i]));
    setOn(p.sorts[i], a.workspaceSort == modes[i]);
  }
  setLabel(*p.refresh, qs(L::WorkspaceRefresh()));
  setTip(*p.refresh, qs(L::WorkspaceRefresh()));
  p.refresh->setAllowed(!a.workspaceLoading());

  setShown(p.busy, a.workspaceLoading());
  p.busy->setText(qs(a.workspaceRows.empty() ? L::WorkspaceLoading() : L::WorkspaceRefreshing()));
  showItem(p.updated, !a.workspaceLoading() && !a.workspaceAt.IsZero(),
           L::WorkspaceUpdated(formatRelativeTime(a.workspaceAt)));
  showItem(p.stale, !a.workspaceLoading() && a.workspaceIsStale(), L::WorkspaceStale());
  showItem(p.err, !a.workspaceErr.empty(), a.workspaceErr);

  if (noRepos) {
    syncWorkspaceEmpty(p.emptyOverview);
    setIndex(p.overviewStack, p.emptyOverview);
    return;
  }
  const std::vector<model::WorkspaceRepo> visible = a.workspaceVisibleRows();
  if (visible.empty()) {
    if (a.workspaceLoading()) {
      p.loading->setText(qs(L::WorkspaceLoading()));
      setIndex(p.overviewStack, p.loadingBox);
    } else {
      p.noMatches->setTitle(qs(L::WorkspaceTitle()));
      p.noMatches->setMessage(qs(L::WorkspaceNoMatches()));
      setIndex(p.overviewStack, p.noMatches);
    }
    return;
  }
  setIndex(p.overviewStack, p.listBox);
  // the bulk bar
  {
    QSignalBlocker block(p.selectAll);
    p.selectAll->setChecked(a.workspaceBulkAllTicked(visible));
  }
  if (p.selectAll->text() != qs(L::WorkspaceBulkSelectAll())) {
    p.selectAll->setText(qs(L::WorkspaceBulkSelectAll()));
  }
  p.selectAll->setEnabled(!a.bulkSyncBusy());
  const int64_t ticked = a.workspaceBulkCount();
  p.count->setTextIfChanged(qs(L::WorkspaceBulkSelectedCount(ticked)));
  setShown(p.runBox, a.bulkSyncBusy());
  setShown(p.fetch, !a.bulkSyncBusy());
  setShown(p.pull, !a.bulkSyncBusy());
  if (a.bulkSyncBusy()) {
    p.runLabel->setText(qs(
        workspaceBulkProgressLabel(a.bulkSyncOp, static_cast<int64_t>(a.bulkSyncPending.size()))));
    if (p.cancelRun->text() != qs(L::WorkspaceBulkCancel())) {
      p.cancelRun->setText(qs(L::WorkspaceBulkCancel()));
    }
  }
  setLabel(*p.fetch, qs(L::WorkspaceBulkFetchSelected()));
  setTip(*p.fetch, qs(L::WorkspaceBulkFetchSelected()));
  p.fetch->setAllowed(ticked > 0);
  setLabel(*p.pull, qs(L::WorkspaceBulkPullSelected()));
  setTip(*p.pull, qs(L::WorkspaceBulkPullSelected()));
  p.pull->setAllowed(ticked > 0);

  std::string key = rowsKey(a, visible) + "\n" + L::WorkspaceTitle();
  if (key != p.shownRowsKey) {
    p.shownRowsKey = std::move(key);
    kit::clearColumn(p.rows);
    p.rowButtons.clear();
    p.ticks.clear();
    QWidget* inner = p.rows->parentWidget();
    int at = 0;
    for (const auto& r : visible) {
      CheckBox* tick = nullptr;
      QAbstractButton* b = nullptr;
      p.rows->insertWidget(at++, repoRow(a, r, inner, tick, b, acted));
      p.rowButtons.push_back(b);
      p.ticks[r.Path] = tick;
    }
  }
  for (auto& [path, tick] : p.ticks) {
    QSignalBlocker block(tick);
    tick->setChecked(a.bulkSelected(path));
  }
}

}  // namespace larkspire::views
