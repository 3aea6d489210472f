/*
 * Draws the repository rail with Qt and hands what the user does to ProjectsPart.
 * ProjectRail::sync has the part prepare its rows and then copies the part's state into the
 * widgets; the list takes over new rows when their revision has moved, and its delegate paints
 * them. Clicks, keys and menu choices call the part and then acted(), which passes from the list
 * to the rail and on to the owner's callback. The rows shown can lag behind the part's for a
 * while, because a mere change of order waits until the pointer has left the list.
 */
#include "views/projects/widgets/project_rail.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <set>
#include <utility>

#include "locales/catalog_gen.h"
#include "views/kit/chrome_parts.h"
#include "views/kit/kit.h"
#include "views/kit/qt_text.h"
#include "views/kit/shown_text.h"
#include "views/projects/projects_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;
using kit::shownText;

// A 28 px avatar centred in the row leaves 3 px above and below it.
constexpr int kRowHeight = 34;
constexpr int kIndent = 12;

// Each line drawn as the repository stored it, the lines kept apart.
QString shownTip(const std::string& text) {
  QStringList lines;
  size_t from = 0;
  for (;;) {
    // For "web\n/r/web\nmain" the newlines are found at 3 and 10, giving pieces of 3 and 6
    // characters and then the rest: without a further newline, npos as the length takes all that
    // is left. Empty text gives one empty line.
    const size_t nl = text.find('\n', from);
    lines << shownText(
        std::string_view(text).substr(from, nl == std::string::npos ? nl : nl - from));
    if (nl == std::string::npos) break;
    from = nl + 1;
  }
  return lines.join('\n');
}

// Paints folders and repositories, and avatars alone when collapsed. It reads the selection and
// the folded folders from the part while painting, so a change of these needs a repaint but no
// change to the model.
class ProjectRowDelegate : public QStyledItemDelegate {
 public:
  ProjectRowDelegate(ProjectsPart& part, const bool& collapsed, QObject* parent)
      : QStyledItemDelegate(parent), part_(part), session_(part.session()), collapsed_(collapsed) {}

  // The height is the same for each row, which the list's uniform item sizes rely on. The width is
  // left at 0 because paint() cuts long names to the room there is.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return {0, kRowHeight};
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    // The cast holds as long as the list has a ProjectRowsModel set directly; a proxy model in
    // between would break it.
    const auto* model = static_cast<const ProjectRowsModel*>(index.model());
    if (index.row() >= std::ssize(model->rows())) return;
    const projectRow& row = model->row(index.row());
    const DesignPalette& d = kit::designOf(option.widget);
    const bool current = !row.Dir && index.row() == part_.projSelected;
    const bool hover = option.state & QStyle::State_MouseOver;
    const bool focused =
        (option.state & QStyle::State_HasFocus) && option.widget && option.widget->hasFocus();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(option.rect).adjusted(0, 1, 0, -1);
    // The current row keeps its selection colour under the pointer, since it is tested before
    // hover.
    if (current || hover) {
      p->setPen(Qt::NoPen);
      p->setBrush(current ? d.Selection : d.Hover);
      p->drawRoundedRect(box, 6, 6);
    }
    if (focused) {
      p->setPen(QPen(d.BorderStrong, 1));
      p->setBrush(Qt::NoBrush);
      // Half a pixel inwards, so that the 1 px line falls on whole pixels instead of being smeared
      // over two.
      p->drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
    const qreal dpr = option.widget ? option.widget->devicePixelRatioF() : 1.0;
    const int midY = option.rect.top() + option.rect.height() / 2;
    // A folder paints no content here but still takes up its row. For a row 56 px wide starting at
    // 0, center() is 27, so the avatar starts at 14 and leaves 14 px on either side.
    if (collapsed_) {
      if (!row.Dir)
        paintAvatar(p, QRect(option.rect.center().x() - 13, midY - 14, 28, 28), row, current, d,
                    dpr);
      // This early return needs its own restore to match the save above, or the painter's state
      // would leak into the next row.
      p->restore();
      return;
    }
    // A row at depth 2 starts 6 + 24 = 30 px from the left edge.
    int x = option.rect.left() + 6 + kIndent * row.Depth;
    const int right = option.rect.right() - 6;
    if (row.Dir) {
      // Looked up with find, because operator[] would add an entry for each folder painted. A
      // folder that is missing from the map or mapped to false is open.
      auto c = part_.projCollapsed.find(row.Path);
      const bool shut = c != part_.projCollapsed.end() && c->second;
      p->drawPixmap(
          QRect(x, midY - 6, 12, 12),
          iconPixmap(shut ? Icon::ChevronRight : Icon::ChevronDown, d.TextFaint, 12, dpr));
      x += 16;
      p->drawPixmap(QRect(x, midY - 7, 14, 14), iconPixmap(Icon::Folder, d.TextMuted, 14, dpr));
      // 16 for the arrow and 20 for the folder icon make 36, the same as the avatar's step below,
      // so names at one depth line up.
      x += 20;
      const QFont font = kit::uiFontPx(12.5);
      p->setFont(font);
      p->setPen(d.TextMuted);
      // Deep nesting in a narrow rail can put x beyond the right edge; the width then stays at 0
      // instead of going negative.
      const int w = std::max(0, right - x);
      p->drawText(QRect(x, option.rect.top(), w, option.rect.height()),
                  Qt::AlignLeft | Qt::AlignVCenter,
                  QFontMetrics(font).elidedText(shownText(row.Name), Qt::ElideRight, w));
    } else {
      paintAvatar(p, QRect(x, midY - 14, 28, 28), row, current, d, dpr);
      x += 36;
      const QFont font = kit::uiFontPx(12.5, current ? 500 : 0);
      p->setFont(font);
      p->setPen(d.Text);
      const int w = std::max(0, right - x);
      p->drawText(QRect(x, option.rect.top(), w, option.rect.height()),
                  Qt::AlignLeft | Qt::AlignVCenter,
                  QFontMetrics(font).elidedText(shownText(row.Name), Qt::ElideRight, w));
    }
    p->restore();
  }

 private:
  // The fill goes under the sprite, and both are clipped to rounded corners. The clip is undone
  // before the ring is drawn, so the ring of the current repository is not cut by it.
  void paintAvatar(QPainter* p, const QRect& r, const projectRow& row, bool current,
                   const DesignPalette& d, qreal dpr) const {
    const AvatarItem& item = session_.projectAvatarSprite(row.Name);
    p->save();
    QPainterPath clip;
    clip.addRoundedRect(QRectF(r), 6, 6);
    p->setClipPath(clip);
    p->fillRect(r, QColor::fromRgba(item.fill));
    p->drawPixmap(r, kit::avatarPixmap(item, r.width(), dpr));
    p->restore();
    if (current) {
      p->setPen(QPen(d.Accent, 2));
      p->setBrush(Qt::NoBrush);
      // A 2 px pen reaches 1 px to each side of its path, so with an inset of 1 the ring stays
      // within the avatar's square.
      p->drawRoundedRect(QRectF(r).adjusted(1, 1, -1, -1), 5, 5);
    }
  }

  ProjectsPart& part_;
  SessionPart& session_;
  // Refers to the list's own flag, so the delegate follows ProjectList::setCollapsed without being
  // told.
  const bool& collapsed_;
};

}  // namespace

// ---- the model ---------------------------------------------------------------------

ProjectRowsModel::ProjectRowsModel(ProjectsPart& part, QObject* parent)
    : kit::KeyedListModel<projectRow>([](const projectRow& r) { return projectRowID(r); },
                                      [](const projectRow& r) { return r.Name; }, parent),
      part_(part) {}

// The tooltip is made when Qt asks for it, from the row as shown; an invalid index or one past the
// end gets none. Other roles are left to the base model.
QVariant ProjectRowsModel::data(const QModelIndex& index, int role) const {
  if (role == Qt::ToolTipRole) {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    return shownTip(part_.projectRowTip(row(index.row())));
  }
  return kit::KeyedListModel<projectRow>::data(index, role);
}

// ---- the chip ----------------------------------------------------------------------

RailCountChip::RailCountChip(Icon icon, QWidget* parent) : QAbstractButton(parent), icon_(icon) {
  setCursor(Qt::PointingHandCursor);
  // Makes Qt send the hover events on which event() repaints.
  setAttribute(Qt::WA_Hover);
  setFixedHeight(22);
}

// Called on each sync, so layout and painting are asked for only when something changed. The count
// matters to the layout because 10 is wider than 9. The label is set regardless, as it may have
// changed language.
void RailCountChip::set(int count, bool highlighted, const QString& label) {
  if (count != count_ || highlighted != highlighted_) {
    count_ = count;
    highlighted_ = highlighted;
    updateGeometry();
    update();
  }
  setTip(*this, label);
  setAccessible(*this, label);
}

// Left margin 8, icon 14, gap 4, the digits, right margin 8. paintEvent uses the same steps: the
// icon at 8 and the number at 8 + 14 + 4 = 26, so change them together.
QSize RailCountChip::sizeHint() const {
  const QFontMetrics fm(kit::monoFontPx(11));
  return {8 + 14 + 4 + fm.horizontalAdvance(QString::number(count_)) + 8, 22};
}

void RailCountChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const DesignPalette& d = kit::designOf(this);
  if (highlighted_ || underMouse()) {
    p.setPen(Qt::NoPen);
    p.setBrush(highlighted_ ? d.Selection : d.Hover);
    p.drawRoundedRect(QRectF(rect()), 4, 4);
  }
  const QColor fg = highlighted_ ? d.Text : d.TextMuted;
  p.drawPixmap(QRect(8, 4, 14, 14), iconPixmap(icon_, fg, 14, devicePixelRatioF()));
  p.setFont(kit::monoFontPx(11));
  p.setPen(fg);
  p.drawText(QRect(26, 0, width() - 26, height()), Qt::AlignLeft | Qt::AlignVCenter,
             QString::number(count_));
}

bool RailCountChip::event(QEvent* e) {
  if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave) update();
  return QAbstractButton::event(e);
}

// ---- the list ----------------------------------------------------------------------

ProjectList::ProjectList(ProjectsPart& part, QWidget* parent)
    : QListView(parent), part_(part), model_(new ProjectRowsModel(part, this)) {
  setObjectName("projectList");
  setModel(model_);
  setItemDelegate(new ProjectRowDelegate(part_, collapsed_, this));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setUniformItemSizes(true);
  setFrameShape(QFrame::NoFrame);
  // Tracking and hover let the view notice the pointer without a pressed button, which the
  // delegate needs for its hover background.
  setMouseTracking(true);
  viewport()->setAttribute(Qt::WA_Hover);
  viewport()->setAutoFillBackground(false);
  setAutoFillBackground(false);
  setStyleSheet("QListView#projectList { background: transparent; border: none; }");
  restoreLook_ = kit::softSelection(this);
  // The index counts in the rows as shown, which may be in an older order than the part's, hence
  // the detour through activateShown.
  connect(this, &QListView::clicked, this,
          [this](const QModelIndex& index) { activateShown(index.row()); });
}

// Looks the shown row up in the part's rows by kind and path, since the same repository may be
// first on screen and third in the part. If it is gone from the part nothing is activated, but
// acted() still runs.
void ProjectList::activateShown(int index) {
  if (index < 0 || index >= model_->rowCount()) return;
  const projectRow& shown = model_->row(index);
  for (size_t i = 0; i < part_.projRows.size(); ++i) {
    const projectRow& r = part_.projRows[i];
    if (r.Dir == shown.Dir && r.Path == shown.Path) {
      part_.activateProjectRow(static_cast<int>(i));
      break;
    }
  }
  acted();
}

// A pressed button counts wherever the pointer is, so a press that began on a row and was dragged
// off the list does not shift the rows either.
bool ProjectList::holdOrder() const {
  return underMouse() || QApplication::mouseButtons() != Qt::NoButton;
}

// True when the same rows stand in another order: A, B, C against C, A, B. Adding, removing or
// replacing a row gives false, and so does an unchanged order with, say, a new branch; such
// changes are shown at once.
bool ProjectList::onlyReordered() const {
  const std::vector<projectRow>& shown = model_->rows();
  const std::vector<projectRow>& now = part_.projRows;
  if (shown.size() != now.size()) return false;
  std::set<std::pair<bool, std::string>> a, b;
  bool moved = false;
  for (size_t i = 0; i < now.size(); ++i) {
    moved = moved || shown[i].Dir != now[i].Dir || shown[i].Path != now[i].Path;
    a.emplace(shown[i].Dir, shown[i].Path);
    b.emplace(now[i].Dir, now[i].Path);
  }
  return moved && a == b;
}

void ProjectList::mouseReleaseEvent(QMouseEvent* e) {
  QListView::mouseReleaseEvent(e);  // the click, on the rows as shown
  // When the pointer left with the button down, leaveEvent could not show the new order yet, so it
  // is caught up on here. If the pointer is still on the list, leaving it does that later.
  if (!underMouse()) sync();
}

void ProjectList::leaveEvent(QEvent* e) {
  QListView::leaveEvent(e);
  // The order held while the pointer was on the rows is shown now.
  sync();
}

// Row heights are the same in both states, so a repaint is enough and the model is not touched.
void ProjectList::setCollapsed(bool collapsed) {
  if (collapsed_ == collapsed) return;
  collapsed_ = collapsed;
  setVerticalScrollBarPolicy(collapsed ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
  viewport()->update();
}

void ProjectList::sync() {
  // The rows move only when the feature rebuilt them; the model keeps the rows by
  // identity, so the scroll position and the current row survive.
  if (shownRevision_ != part_.projRowsRevision && !(holdOrder() && onlyReordered())) {
    // Noted only when the rows are really taken: while an order is held back the revisions stay
    // different, and a later sync tries again.
    shownRevision_ = part_.projRowsRevision;
    model_->setRows(part_.projRows, part_.projRowsRevision);
  }
  const int want = part_.projSelected;
  // Compared with the selection last applied and not with the view's current row, so arrow keys
  // can move through the list without each sync pulling them back.
  if (want != shownSelection_) {
    shownSelection_ = want;
    if (want < 0 || want >= model_->rowCount()) {
      selectionModel()->clear();
    } else {
      selectionModel()->setCurrentIndex(model_->index(want), QItemSelectionModel::ClearAndSelect);
    }
  }
  // Needed even when the rows stayed the same, because the delegate draws state that lives in the
  // part.
  viewport()->update();
}

void ProjectList::keyPressEvent(QKeyEvent* e) {
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && currentIndex().isValid()) {
    part_.activateProjectRow(currentIndex().row());
    acted();
    return;
  }
  QListView::keyPressEvent(e);
}

void ProjectList::contextMenuEvent(QContextMenuEvent* e) {
  // indexAt expects viewport coordinates, so the global position is mapped to the viewport and not
  // to the list.
  const QModelIndex index = indexAt(viewport()->mapFromGlobal(e->globalPos()));
  if (!index.isValid() || index.row() >= std::ssize(model_->rows())) return;
  // A copy, because exec() runs an event loop of its own, in which a sync may replace the model's
  // rows.
  const projectRow row = model_->row(index.row());
  const std::vector<MenuItem> items =
      row.Dir ? part_.projectFolderMenu(row) : part_.projectRowMenu(row);
  QMenu menu(this);
  fillMenu(menu, items, [this] { acted(); });
  menu.exec(e->globalPos());
}

void ProjectList::acted() {
  if (acted_) acted_();
}

// ---- the rail ----------------------------------------------------------------------

ProjectRail::ProjectRail(ProjectsPart& part, QWidget* parent)
    : QWidget(parent), part_(part), session_(part.session()) {
  setObjectName("projectRail");
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(6);

  // Room for the window's title row, which sits beside an expanded rail.
  dragStrip_ = new QWidget(this);
  dragStrip_->setFixedHeight(30);
  col->addWidget(dragStrip_);

  header_ = new QWidget(this);
  auto* head = new QHBoxLayout(header_);
  head->setContentsMargins(0, 0, 0, 0);
  head->setSpacing(2);
  search_ = new kit::QueueSearchField(QString(), header_);
  search_->onChange([this](const QString& t) {
    part_.setProjectQuery(t.toStdString());
    acted();
  });
  head->addWidget(search_, 1);
  scan_ = kit::iconAction(Icon::Refresh, QString(), false, header_);
  connect(scan_, &QPushButton::clicked, this, [this] {
    part_.rescanProjects();
    acted();
  });
  head->addWidget(scan_);
  collapse_ = kit::iconAction(Icon::ArrowLeft, QString(), false, header_);
  connect(collapse_, &QPushButton::clicked, this, [this] {
    part_.setRepoRailCollapsed(true);
    acted();
  });
  head->addWidget(collapse_);
  col->addWidget(header_);

  // Takes the place of the header while collapsed; sync shows one of the two.
  collapsedHeader_ = new QWidget(this);
  auto* ch = new QHBoxLayout(collapsedHeader_);
  ch->setContentsMargins(0, 0, 0, 0);
  expand_ = kit::iconAction(Icon::ChevronRight, QString(), false, collapsedHeader_);
  connect(expand_, &QPushButton::clicked, this, [this] {
    part_.setRepoRailCollapsed(false);
    acted();
  });
  ch->addStretch(1);
  ch->addWidget(expand_);
  ch->addStretch(1);
  col->addWidget(collapsedHeader_);

  // The tab strip goes here (setTabStrip), at index 3.

  section_ = new QWidget(this);
  section_->setFixedHeight(20);
  auto* sec = new QHBoxLayout(section_);
  sec->setContentsMargins(4, 0, 4, 0);
  sec->setSpacing(6);
  title_ = new kit::TextLabel(QString(), &DesignPalette::TextMuted, section_);
  title_->setFont(kit::uiFontPx(11, 600));
  sec->addWidget(title_);
  sec->addStretch(1);
  count_ = new kit::TextLabel(QString(), &DesignPalette::TextFaint, section_);
  count_->setFont(kit::monoFontPx(11));
  sec->addWidget(count_);
  col->addWidget(section_);

  filters_ = new QWidget(this);
  auto* fil = new QHBoxLayout(filters_);
  fil->setContentsMargins(0, 0, 0, 0);
  fil->setSpacing(2);
  visible_ = new RailCountChip(Icon::Eye, filters_);
  connect(visible_, &QAbstractButton::clicked, this, [this] {
    part_.setProjectHiddenFilter(false);
    acted();
  });
  fil->addWidget(visible_);
  hidden_ = new RailCountChip(Icon::EyeOff, filters_);
  connect(hidden_, &QAbstractButton::clicked, this, [this] {
    part_.setProjectHiddenFilter(true);
    acted();
  });
  fil->addWidget(hidden_);
  fil->addStretch(1);
  listMode_ = new ChromeChip(Icon::List, filters_);
  connect(listMode_, &QAbstractButton::clicked, this, [this] {
    // Clicking the mode already in use does not call the part, though the click is still reported.
    if (part_.projTree) part_.setProjectTree(false);
    acted();
  });
  fil->addWidget(listMode_);
  treeMode_ = new ChromeChip(Icon::Tree, filters_);
  connect(treeMode_, &QAbstractButton::clicked, this, [this] {
    if (!part_.projTree) part_.setProjectTree(true);
    acted();
  });
  fil->addWidget(treeMode_);
  col->addWidget(filters_);

  list_ = new ProjectList(part_, this);
  list_->setOnActed([this] { acted(); });
  col->addWidget(list_, 1);

  empty_ = new kit::TextLabel(QString(), &DesignPalette::TextMuted, this);
  empty_->setWordWrap(true);
  empty_->setFont(kit::uiFontPx(12));
  empty_->setContentsMargins(6, 4, 6, 0);
  empty_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  col->addWidget(empty_);
  // Stretches like the list and is shown when the list is not, so the footer stays at the bottom
  // of an empty rail.
  spacer_ = new QWidget(this);
  spacer_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  col->addWidget(spacer_, 1);

  footer_ = new QFrame(this);
  footer_->setProperty("kind", "queueFooter");
  auto* foot = new QHBoxLayout(footer_);
  foot->setContentsMargins(0, 6, 0, 6);
  add_ = kit::toolButton(Icon::Plus, QString(), QString(), false, footer_);
  add_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(add_, &QPushButton::clicked, this, [this] {
    part_.addProjectFolder();
    acted();
  });
  foot->addWidget(add_);
  col->addWidget(footer_);
}

void ProjectRail::setTabStrip(QWidget* strip) {
  auto* col = static_cast<QVBoxLayout*>(layout());
  // Index 3 comes after the drag strip (0), the header (1) and the collapsed header (2). Adding or
  // removing a widget above that point in the constructor means changing this number.
  col->insertWidget(3, strip);
}

void ProjectRail::setOnActed(std::function<void()> acted) {
  acted_ = std::move(acted);
}

void ProjectRail::acted() {
  if (acted_) acted_();
}

void ProjectRail::sync() {
  // Must come first: the counts, rows and selection read below are what this call brings up to
  // date.
  part_.prepareProjectRail();
  const bool collapsed = session_.projRailCollapsed();
  const QString locale = qs(L::ProjectsSearch());
  // The search placeholder stands in for the language: when its text differs from last time, the
  // fixed labels are set again, and otherwise that work is skipped.
  if (locale != locale_) {
    locale_ = locale;
    search_->setPlaceholder(qs(L::ProjectsSearch()));
    for (auto [b, text] :
         {std::pair{scan_, L::ProjectsScan()}, std::pair{collapse_, L::ProjectsCollapse()},
          std::pair{expand_, L::ProjectsExpand()}}) {
      b->setToolTip(qs(text));
      b->setAccessibleName(qs(text));
    }
    title_->setTextIfChanged(qs(L::ProjectsCatalogTitle()));
    listMode_->setLabel(qs(L::ProjectsList()));
    treeMode_->setLabel(qs(L::ProjectsTree()));
  }
  dragStrip_->setVisible(!collapsed);
  header_->setVisible(!collapsed);
  collapsedHeader_->setVisible(collapsed);
  section_->setVisible(!collapsed);
  filters_->setVisible(!collapsed);
  // These widgets are hidden while collapsed and may go stale; the sync that expands the rail
  // fills them again.
  if (!collapsed) {
    search_->setText(qs(part_.projQuery));
    scan_->setAllowed(!session_.projSnap().Scanning);
    count_->setTextIfChanged(QString::number(session_.projSnap().Repos.size()));
    // The title's count covers the whole catalogue, while the chips split it: two repositories
    // with one hidden read 2, and then 1 and 1.
    const auto [shown, hidden] = part_.projCounts;
    visible_->set(shown, !part_.projHiddenFilter, qs(L::ProjectsVisible()));
    hidden_->set(hidden, part_.projHiddenFilter, qs(L::ProjectsHidden()));
    listMode_->setOn(!part_.projTree);
    treeMode_->setOn(part_.projTree);
  }
  list_->setCollapsed(collapsed);
  list_->sync();
  const bool rows = !part_.projRows.empty();
  list_->setVisible(rows);
  // Collapsed without rows, neither the list nor the text is shown and the spacer alone fills the
  // column.
  empty_->setVisible(!rows && !collapsed);
  if (!rows && !collapsed) empty_->setTextIfChanged(qs(part_.projectEmptyText()));
  spacer_->setVisible(!rows);
  const QString addText = qs(L::ProjectsAddRepo());
  // The collapsed strip has no room for the words, so they move into the tooltip; the accessible
  // name is kept in both states.
  setLabel(*add_, collapsed ? QString() : addText);
  setAccessible(*add_, addText);
  setTip(*add_, collapsed ? addText : QString());
}

}  // namespace larkspire::views
