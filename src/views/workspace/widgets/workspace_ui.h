#pragma once

// The small pieces the workspace page's tabs are built from: labels and
// chips for what repositories hand us, the repository avatar, bordered row
// buttons, the status line items, the centred spinner and the empty page
// shown while the workspace holds no repository.

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "views/kit/chrome_parts.h"
#include "views/kit/kit.h"

class QHBoxLayout;
class QStackedWidget;

namespace larkspire::views {

struct SessionPart;

namespace workspace_ui {

// A one-line label that elides what repositories hand us.
ElidedLabel* elided(QWidget* parent, kit::Role colour, double px, int weight = 0);
// A small label 18 px high with a rounded frame and its text in colour. A
// text wider than maxWidth (0: no bound) is elided in the middle, whole in
// the tooltip, so a long name cannot widen its row past the window.
kit::TextLabel* chip(QWidget* parent, const std::string& s, kit::Role colour, int maxWidth = 0);
// The repository avatar of seed, framed in the accent colour for the open
// one.
QWidget* avatar(SessionPart& s, const std::string& seed, bool current, int size, QWidget* parent);
// A bordered row button with a hover background; its content goes in row.
HoverRow* borderedRow(QWidget* parent, QHBoxLayout*& row);
// A centred spinner with a text.
QWidget* centredBusy(QWidget* parent, kit::BusyLabel*& label);

void setShown(QWidget* w, bool on);
void setIndex(QStackedWidget* stack, QWidget* page);
// A toggle button of the tab strip or the code search's options.
void setToggle(kit::KitButton* b, bool on);

// A status line item: an optional icon and a one-line text.
struct StatusItem {
  QWidget* box;
  kit::IconView* icon;
  kit::TextLabel* label;
};
StatusItem statusItem(QWidget* parent, std::optional<Icon> icon, kit::Role colour);
void showItem(StatusItem& s, bool on, const std::string& t, const std::string& tip = {});
// The 18 px line that holds a tab's status items.
QWidget* statusLine(QWidget* parent, QHBoxLayout*& row);

// The page shown while the workspace holds no repository, with its "Add
// folder" action.
kit::EmptyState* noReposState(SessionPart& s, QWidget* parent, const std::function<void()>& acted);
void syncNoRepos(kit::EmptyState* e);

}  // namespace workspace_ui
}  // namespace larkspire::views
