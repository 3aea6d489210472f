/*
 * Builds one repository's line in the overview as a snapshot: every text, chip and colour is read
 * from r once, and nothing here updates them later, so a changed repository needs a new row. The
 * bulk tick and the row button sit side by side in a plain box, so ticking does not open the
 * repository. Both clicks change the part first and then run acted, which lets the caller follow
 * the new state.
 */
#include "views/workspace/widgets/workspace_repo_row.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <string>

#include "locales/catalog_gen.h"
#include "views/framework/format.h"
#include "views/kit/chrome_parts.h"
#include "views/kit/kit.h"
#include "views/kit/qt_text.h"
#include "views/kit/shown_text.h"
#include "views/session/session_part.h"
#include "views/workspace/widgets/workspace_ui.h"
#include "views/workspace/workspace_part.h"

namespace larkspire::views::workspace_ui {

using namespace kit;
namespace L = locales;

QWidget* repoRow(WorkspacePart& part, const model::WorkspaceRepo& r, QWidget* parent,
                 CheckBox*& tick, QAbstractButton*& button, const std::function<void()>& acted) {
  SessionPart& s = part.session();
  auto* box = new QWidget(parent);
  auto* h = new QHBoxLayout(box);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(8);
  // Its checked state is not set here; the caller gets the tick back and sets it.
  tick = new CheckBox(QString(), box);
  tick->setObjectName(qs("workspace-bulk:" + r.Path));
  tick->setAccessibleName(qs(L::WorkspaceBulkSelectRepo(r.Name)));
  // The handlers outlive this call, so they hold copies of the path and of acted instead of r. The
  // part is held by reference and must outlive the row.
  const std::string path = r.Path;
  // clicked comes from the user alone, not from setChecked, so setting the tick from the part's
  // state does not write back into the part.
  QObject::connect(tick, &QCheckBox::clicked, box, [&part, path, acted](bool on) {
    part.setBulkSelected(path, on);
    acted();
  });
  h->addWidget(tick, 0, Qt::AlignVCenter);

  QHBoxLayout* row = nullptr;
  HoverRow* b = borderedRow(box, row);
  listRowTooltip(b, shownText(r.Path));
  QObject::connect(b, &QPushButton::clicked, box, [&part, path, acted] {
    part.openWorkspaceRepo(path);
    acted();
  });
  row->addWidget(
      avatar(s, r.AvatarSeed.empty() ? r.Name : r.AvatarSeed, shownRepoIs(s, r.Path), 28, b), 0,
      Qt::AlignVCenter);
  auto* mid = new QVBoxLayout;
  mid->setSpacing(3);
  auto* first = new QHBoxLayout;
  first->setSpacing(6);
  auto* name = plainLabel(b, &DesignPalette::Text, 12.5, 500);
  name->setText(shownText(r.Name));
  first->addWidget(name);
  // State chips follow the name only when there is something to tell; the stretch after them keeps
  // them to the left.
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
  // The order of the cases matters: a read error takes the line even when a last commit is known,
  // and an empty subject without an error counts as a branch with no commit yet.
  if (!r.Error.empty()) {
    auto* e = elided(b, &DesignPalette::Danger, 11);
    e->setFullText(qs(L::WorkspaceReadFailed(workspaceErrorText(r.Error))));
    second->addWidget(e, 1);
  } else if (!r.LastSubject.empty()) {
    auto* subject = elided(b, &DesignPalette::TextMuted, 11);
    subject->setFullText(shownText(r.LastSubject));
    // The subject takes the leftover width and is cut first, so the author keeps its own width.
    second->addWidget(subject, 1);
    auto* by = plainLabel(b, &DesignPalette::TextFaint, 11);
    // The time is the end column's alone.
    by->setText(shownText(r.LastAuthor));
    second->addWidget(by);
  } else {
    auto* unborn = plainLabel(b, &DesignPalette::TextFaint, 11);
    unborn->setText(qs(L::WorkbenchUnborn()));
    second->addWidget(unborn);
    // No elided label fills this line, so a stretch holds the text at the left.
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
  // c.kind indexes the three colours: 0 is Success, 1 Warning and 2 TextMuted. A new kind needs a
  // new entry here.
  for (const workspaceCountChip& c : workspaceCountLabels(r)) {
    chips->addWidget(chip(b, c.text, kChipColours[c.kind]));
  }
  end->addLayout(chips);
  auto* tail = new QHBoxLayout;
  tail->setSpacing(6);
  tail->addStretch(1);
  tail->addWidget(new AheadBehind(static_cast<int>(r.Ahead), static_cast<int>(r.Behind), b));
  auto* when = monoLabel(b, &DesignPalette::TextFaint, 10.5);
  // The age is worded when the row is built and does not advance by itself.
  when->setText(qs(formatRelativeTime(r.LastAt)));
  tail->addWidget(when);
  end->addLayout(tail);
  row->addLayout(end);
  h->addWidget(b, 1);
  button = b;
  return box;
}

}  // namespace larkspire::views::workspace_ui
