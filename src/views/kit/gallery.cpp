/*
 * Builds a sample page of the kit's widgets in the light or the dark theme. The Gallery
 * constructor creates a header, three columns and a grid of icons, and a helper fills each of
 * them; the helpers get titled boxes from section and add to them through body. No button is
 * connected to anything here. The avatars take two steps: addRows leaves labels that carry just a
 * name in a property, and the constructor draws them once all the helpers have run.
 */
#include "views/kit/gallery.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "locales/catalog_gen.h"
#include "views/framework/format.h"
#include "views/kit/kit.h"

namespace larkspire::views::kit {
namespace {

QString q(const std::string& s) {
  return QString::fromStdString(s);
}

// Returns the box and not its layout, because callers also need it as the parent of what they put
// inside; body gets the layout back from it.
QWidget* section(QVBoxLayout* column, const QString& title, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  col->addWidget(fieldLabel(title.toUpper(), box));
  column->addWidget(box);
  return box;
}

// The cast is unchecked and holds for widgets made by section, which gives them a QVBoxLayout. A
// widget with another kind of layout must not be passed.
QVBoxLayout* body(QWidget* section) {
  return static_cast<QVBoxLayout*>(section->layout());
}

// One line of a button: normal, busy and disabled.
void buttonRow(QGridLayout* grid, int row, const QString& name,
               const std::function<QPushButton*(bool busy)>& make, QWidget* parent) {
  // The name takes column 0 and the three states columns 1 to 3. make runs once per state, since a
  // widget can sit in one place only.
  grid->addWidget(new TextLabel(name, &DesignPalette::TextMuted, parent), row, 0, Qt::AlignVCenter);
  QPushButton* disabled = make(false);
  disabled->setEnabled(false);
  QPushButton* const states[] = {make(false), make(true), disabled};
  for (int col = 0; col < 3; ++col) {
    grid->addWidget(states[col], row, col + 1, Qt::AlignLeft | Qt::AlignVCenter);
  }
}

// A static toast in the look of the toast layer's rows.
QFrame* toastFrame(const QString& text, const QString& action, QWidget* parent) {
  auto* f = new QFrame(parent);
  f->setProperty("kind", QStringLiteral("toast"));
  auto* row = new QHBoxLayout(f);
  row->setContentsMargins(14, 8, 10, 8);
  row->setSpacing(12);
  auto* label = new TextLabel(text, &DesignPalette::Text, f);
  label->setFont(uiFontPx(12.5));
  row->addWidget(label);
  // An empty action leaves the button out, as in the first toast of addStates.
  if (!action.isEmpty()) {
    auto* b = linkButton(action, false, f);
    b->setTextRole(&DesignPalette::TextSoft);
    row->addWidget(b);
  }
  // The stretch takes the spare width, so the action stays next to the text instead of drifting to
  // the far edge.
  row->addStretch(1);
  return f;
}

// The buttons in every kind and state, the labels and the busy labels.
void addButtons(QVBoxLayout* left, QWidget* page) {
  auto* buttons = section(left, QStringLiteral("Buttons"), page);
  auto* grid = new QGridLayout();
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(8);
  // The grid joins the section's layout while still empty; the buttons added later already have
  // the section as their parent.
  body(buttons)->addLayout(grid);
  const QString commit = q(locales::WorkbenchCommit());
  const QString push = q(locales::WorkbenchPush());
  const QString cancel = q(locales::ActionCancel());
  const QString fetch = q(locales::WorkbenchFetch());
  const QString copy = q(locales::ActionCopy());
  const QString stageAll = q(locales::WorkbenchStageAll());
  // The lambdas below capture this and the texts by reference. That holds because buttonRow calls
  // them before it returns; keeping one for later would leave it with dangling references.
  QWidget* b = buttons;
  const QString openRepo = q(locales::WorkbenchOpenRepo());
  // The escapes are the Command and Shift symbols.
  const QString hint = q(shortcutFor(runningSystem(), {"\u2318", "\u21e7", "F"}));
  buttonRow(
      grid, 0, QStringLiteral("primary"),
      [&](bool busy) { return primaryActionButton(commit, busy, true, b); }, b);
  buttonRow(
      grid, 1, QStringLiteral("action"),
      [&](bool busy) { return actionButton(push, false, busy, b); }, b);
  // This row and the accent one come from the same factory and differ in its second argument,
  // false here and true there.
  buttonRow(
      grid, 2, QStringLiteral("secondary"),
      [&](bool busy) { return secondaryButton(cancel, false, busy, b); }, b);
  buttonRow(
      grid, 3, QStringLiteral("accent"),
      [&](bool busy) { return secondaryButton(fetch, true, busy, b); }, b);
  buttonRow(
      grid, 4, QStringLiteral("link"), [&](bool busy) { return linkButton(openRepo, busy, b); }, b);
  // The maker ignores busy, so the first two buttons of this row are made alike; the queue row
  // does the same.
  buttonRow(
      grid, 5, QStringLiteral("ghost"), [&](bool) { return ghostButton(copy, b); }, b);
  buttonRow(
      grid, 6, QStringLiteral("queue"), [&](bool) { return queueAction(stageAll, b); }, b);
  buttonRow(
      grid, 7, QStringLiteral("tool"),
      [&](bool busy) { return toolButton(Icon::Refresh, fetch, hint, busy, b); }, b);
  // Busy has no look of its own here: the middle one shows the danger colour.
  buttonRow(
      grid, 8, QStringLiteral("icon"),
      [&](bool busy) { return iconAction(busy ? Icon::Trash : Icon::Copy, copy, busy, b); }, b);
  // Column 4 holds nothing and takes the spare width, which keeps the three button columns packed
  // to the left.
  grid->setColumnStretch(4, 1);

  auto* labels = section(left, QStringLiteral("Labels"), page);
  body(labels)->addWidget(fieldLabel(q(locales::SettingsGitBinary()), labels));
  body(labels)->addWidget(new BusyLabel(q(locales::WorkbenchSyncCanceled()), true, 500, 12.5,
                                        &DesignPalette::TextSoft, labels));
  // Spare height goes below the last section rather than between the sections; the other two
  // columns end the same way.
  left->addStretch(1);
}

// The search fields, the rows and the key-value lists.
void addRows(QVBoxLayout* middle, QWidget* page) {
  const QString stageAll = q(locales::WorkbenchStageAll());
  auto* search = section(middle, QStringLiteral("Search field"), page);
  auto* field = new QueueSearchField(q(locales::NotesSearchPlaceholder()), search);
  field->addTrailing(iconAction(Icon::Sliders, q(locales::LogsFilter()), false, field));
  body(search)->addWidget(field);
  // The second field holds text, so that the placeholder and typed text, Latin and Chinese mixed,
  // can be compared.
  auto* filled = new QueueSearchField(q(locales::NotesSearchPlaceholder()), search);
  filled->setText(QStringLiteral("fix: 中文 wrap"));
  body(search)->addWidget(filled);

  auto* rows = section(middle, QStringLiteral("Rows"), page);
  auto* sectionRow = queueSectionRow(rows);
  auto* staged =
      new TextLabel(q(locales::WorkbenchStaged()), &DesignPalette::TextMuted, sectionRow);
  staged->setFont(uiFontPx(11, 500, 0.4));
  rowLayout(sectionRow)->addWidget(staged);
  rowLayout(sectionRow)->addStretch(1);
  rowLayout(sectionRow)->addWidget(queueAction(stageAll, sectionRow));
  body(rows)->addWidget(sectionRow);
  // One repository is 3 ahead and the other 2 behind, so each side of AheadBehind gets a value and
  // a zero. The Chinese names are why fromUtf8 is used on these strings below.
  struct Repo {
    const char* name;
    const char* branch;
    int ahead, behind;
  } repos[] = {{"larkspire", "main", 3, 0}, {"中文仓库", "feature/登录", 0, 2}};
  for (const auto& r : repos) {
    auto* item = queueItemRow(rows);
    auto* avatar = new QLabel(item);
    // The size has to match the 28 at which the constructor draws the picture.
    avatar->setFixedSize(28, 28);
    avatar->setAlignment(Qt::AlignCenter);
    // The label stays blank until the constructor finds this property; a label without it is
    // passed over there.
    avatar->setProperty("avatarName", QString::fromUtf8(r.name));
    rowLayout(item)->addWidget(avatar);
    auto* text = new QVBoxLayout();
    text->setSpacing(2);
    auto* name = new TextLabel(QString::fromUtf8(r.name), &DesignPalette::Text, item);
    name->setFont(uiFontPx(12.5, 500));
    auto* branch = new TextLabel(QString::fromUtf8(r.branch), &DesignPalette::TextMuted, item);
    branch->setFont(uiFontPx(11));
    text->addWidget(name);
    text->addWidget(branch);
    // The stretch of 1 gives the text the spare width and so pushes the counts to the right end of
    // the row.
    rowLayout(item)->addLayout(text, 1);
    rowLayout(item)->addWidget(new AheadBehind(r.ahead, r.behind, item));
    listRowTooltip(item, QString::fromUtf8(r.name));
    body(rows)->addWidget(item);
  }
  for (const char* path : {"src/views/format.cpp", "docs/界面.md"}) {
    auto* file = filesItemRow(rows);
    rowLayout(file)->addWidget(new IconView(Icon::File, 14, &DesignPalette::TextMuted, file));
    auto* l = new TextLabel(QString::fromUtf8(path), &DesignPalette::TextSoft, file);
    l->setFont(uiFontPx(12));
    rowLayout(file)->addWidget(l, 1);
    rowLayout(file)->addWidget(iconAction(Icon::Undo, q(locales::WorkbenchDiscard()), true, file));
    body(rows)->addWidget(file);
  }

  // The card goes straight into the column, without a box from section around it.
  auto* card = new Card(q(locales::SettingsAboutVersion()), page);
  card->body()->addWidget(
      new KeyValueRow(q(locales::SettingsAboutVersion()), QStringLiteral("0.27.0 (dev)"), card));
  card->body()->addWidget(
      new KeyValueRow(q(locales::SettingsGitBinary()), QStringLiteral("/usr/bin/git"), card));
  // The card's rows hold fixed sample values, not the program's state; this one shows 1536
  // formatted as a byte count.
  card->body()->addWidget(
      new KeyValueRow(q(locales::SettingsSchemaVersion()), q(formatBytes(1536)), card));
  middle->addWidget(card);
  middle->addStretch(1);
}

// The empty states, the toasts and a modal.
void addStates(QVBoxLayout* right, QWidget* page) {
  const QString cancel = q(locales::ActionCancel());
  auto* states = section(right, QStringLiteral("Empty states"), page);
  auto* empty =
      emptyState(q(locales::WorkbenchNoRepo()), q(locales::WorkbenchNoRepoHint()), states);
  empty->setMinimumHeight(170);
  body(states)->addWidget(empty);
  auto* done = emptyStateActions(q(locales::WorkbenchEmptyTree()),
                                 q(locales::WorkbenchNothingToStage()), states);
  // The buttons go into the layout that actions() returns, but have the empty state itself as
  // their parent.
  done->actions()->addWidget(actionButton(q(locales::WorkbenchOpenRepo()), true, false, done));
  done->actions()->addWidget(secondaryButton(q(locales::WorkbenchRefresh()), false, false, done));
  body(states)->addWidget(done);
  auto* spinner = new PaneSpinner(states);
  // With a fixed height the spinner takes the same space whatever size it would ask for itself.
  spinner->setFixedHeight(48);
  body(states)->addWidget(spinner);

  auto* toasts = section(right, QStringLiteral("Toasts"), page);
  body(toasts)->addWidget(toastFrame(q(locales::WorkbenchCopied()), QString(), toasts));
  body(toasts)->addWidget(
      toastFrame(q(locales::WorkbenchSyncCanceled()), q(locales::ActionRetry()), toasts));

  auto* modal = section(right, QStringLiteral("Modal"), page);
  // The modal is a frame inside the page, not a window of its own, so no dialog opens and the rest
  // of the page stays usable.
  auto* panel = new QFrame(modal);
  panel->setObjectName(QStringLiteral("dialogPanel"));
  auto* pcol = new QVBoxLayout(panel);
  pcol->setContentsMargins(20, 14, 20, 16);
  pcol->setSpacing(12);
  auto* head = new QHBoxLayout();
  auto* ptitle =
      new TextLabel(q(locales::WorkbenchSetUpstreamTitle()), &DesignPalette::Text, panel);
  ptitle->setFont(uiFontPx(15, 500, 0.2));
  // The stretch lets the title fill the line and keeps the close button at the right.
  head->addWidget(ptitle, 1);
  head->addWidget(iconAction(Icon::Close, q(locales::ActionClose()), false, panel));
  pcol->addLayout(head);
  pcol->addWidget(divider(Qt::Horizontal, panel));
  auto* ptext = new TextLabel(q(locales::WorkbenchNoUpstream()), &DesignPalette::TextSoft, panel);
  // Without wrapping, the label would demand the width of its whole text on one line and widen the
  // column.
  ptext->setWordWrap(true);
  ptext->setFont(uiFontPx(12.5));
  pcol->addWidget(ptext);
  auto* pbuttons = new QHBoxLayout();
  pbuttons->setSpacing(8);
  // A stretch ahead of the buttons moves them to the right end.
  pbuttons->addStretch(1);
  pbuttons->addWidget(actionButton(cancel, false, false, panel));
  pbuttons->addWidget(actionButton(q(locales::WorkbenchSetUpstreamAction()), true, false, panel));
  pcol->addLayout(pbuttons);
  body(modal)->addWidget(panel);
  right->addStretch(1);
}

// Every icon, in a grid under the columns.
void addIcons(QVBoxLayout* outer, QWidget* page) {
  auto* icons = new QWidget(page);
  auto* icol = new QVBoxLayout(icons);
  icol->setContentsMargins(0, 0, 0, 0);
  icol->setSpacing(8);
  // The title is written in capitals because it does not pass through section, which would convert
  // it.
  icol->addWidget(fieldLabel(QStringLiteral("ICONS"), icons));
  auto* igrid = new QGridLayout();
  igrid->setSpacing(12);
  // The cast relies on the icons being numbered from 0 to IconCount - 1 without gaps; a new icon
  // then appears here by itself.
  for (int n = 0; n < IconCount; ++n) {
    const Icon icon = static_cast<Icon>(n);
    // Each row holds 31 icons: number 35 lands in row 1, column 4.
    igrid->addWidget(new IconView(icon, 16, &DesignPalette::TextSoft, icons), n / 31, n % 31);
  }
  // The icons end at column 30, so the empty column 31 takes the spare width and they stay close
  // together.
  igrid->setColumnStretch(31, 1);
  icol->addLayout(igrid);
  outer->addWidget(icons);
}
}  // namespace

Gallery::Gallery(bool dark, QWidget* parent) : QWidget(parent) {
  applyTheme(*this, dark ? "dark" : "light", "comfortable");
  setObjectName(QStringLiteral("kitGallery"));
  // A plain QWidget inside another does not paint a background by itself, so the parent would show
  // through.
  setAutoFillBackground(true);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(32, 28, 32, 28);
  outer->setSpacing(24);
  outer->addWidget(new PageHeader(q(locales::AppName()), q(locales::WorkbenchNoRepoHint()), this));

  auto* columns = new QHBoxLayout();
  columns->setSpacing(32);
  // The columns take the height that the header and the icons leave over.
  outer->addLayout(columns, 1);
  auto* left = new QVBoxLayout();
  auto* middle = new QVBoxLayout();
  auto* right = new QVBoxLayout();
  for (auto* c : {left, middle, right}) {
    c->setSpacing(24);
    // Equal stretch factors share out the width evenly as far as the contents' minimum widths
    // allow.
    columns->addLayout(c, 1);
  }

  addButtons(left, this);
  addRows(middle, this);
  addStates(right, this);
  addIcons(outer, this);

  // Has to come after addRows, which creates the labels. The search goes through all levels and
  // finds other labels too; those have no avatarName, read as an empty string, and are skipped.
  for (QLabel* avatar : findChildren<QLabel*>()) {
    const QString name = avatar->property("avatarName").toString();
    if (name.isEmpty()) continue;
    const AvatarItem item = drawAvatar(name.toStdString());
    avatar->setPixmap(avatarPixmap(item, 28, 2.0));
    // The mask drops whatever lies above the 24 colour bits, and the padding keeps six digits:
    // 0xff00a1b2 becomes #00a1b2, where a bare a1b2 would no longer name that colour.
    avatar->setStyleSheet(QStringLiteral("background: #%1; border-radius: 6px;")
                              .arg(item.fill & 0xffffff, 6, 16, QLatin1Char('0')));
  }
}

}  // namespace larkspire::views::kit
