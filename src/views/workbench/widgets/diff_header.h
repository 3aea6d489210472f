#pragma once

// The header above the diff body: the file bar with the path and the view
// options, the info bar (or the conflict toolbar), the find bar and, after a
// failed load, the red reload strip. Built once; sync() shows the part's state.

#include <QAbstractButton>
#include <QFrame>
#include <functional>
#include <optional>

#include "views/kit/kit.h"
#include "views/workbench/diff_header.h"
#include "views/workbench/widgets/diff_find_bar.h"

class QMenu;

namespace larkspire::views {

struct SessionPart;
struct WorkbenchPart;
class ChromeChip;

// One segment of the layout switch: an icon, Surface when selected.
class LayoutSegment : public QAbstractButton {
 public:
  LayoutSegment(Icon icon, QWidget* parent = nullptr);
  void setSelected(bool selected);
  bool selected() const { return selected_; }
  QSize sizeHint() const override { return {26, 22}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Icon icon_;
  bool selected_ = false;
};

// A small rounded label: text in one palette colour on another.
class Pill : public QWidget {
 public:
  Pill(kit::Role text, kit::Role background, QWidget* parent = nullptr);
  void setText(const QString& text);
  QString text() const { return text_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString text_;
  kit::Role textRole_, background_;
};

class DiffHeader : public QWidget {
 public:
  DiffHeader(WorkbenchPart& part, QWidget* parent = nullptr);
  void sync();
  void setOnActed(std::function<void()> acted);

  LayoutSegment* unifiedSegment() const { return segments_[0]; }
  LayoutSegment* splitSegment() const { return segments_[1]; }
  ChromeChip* wrapChip() const { return wrap_; }
  ChromeChip* ignoreWSChip() const { return ignoreWS_; }
  ChromeChip* stageButton() const { return stage_; }
  kit::TextLabel* nameLabel() const { return name_; }
  kit::TextLabel* addedLabel() const { return added_; }
  kit::TextLabel* removedLabel() const { return removed_; }
  kit::KitButton* findButton() const { return find_; }
  kit::KitButton* moreButton() const { return more_; }
  kit::KitButton* markdownButton() const { return markdown_; }
  // Filled from the part each time the more button opens it.
  QMenu* moreMenu() const { return moreMenu_; }
  DiffFindBar* findBar() const { return findBar_; }
  QWidget* failStrip() const { return fail_; }
  QAbstractButton* gitOutputButton() const { return gitOutput_; }

 private:
  void acted() {
    if (acted_) acted_();
  }
  QWidget* buildFileBar();
  QWidget* buildInfoBar();
  QWidget* buildConflictBar();
  QWidget* buildFailStrip();
  void openMenu(kit::KitButton* anchor, const std::vector<MenuItem>& items);
  // The Markdown switch's label and tooltip for what the file bar shows.
  void nameMarkdownSwitch();

  WorkbenchPart& part_;
  SessionPart& session_;
  std::function<void()> acted_;
  // file bar
  QWidget* pathRow_ = nullptr;
  kit::TextLabel* dir_ = nullptr;
  kit::TextLabel* name_ = nullptr;
  LayoutSegment* segments_[2] = {};
  ChromeChip* wrap_ = nullptr;
  ChromeChip* ignoreWS_ = nullptr;
  ChromeChip* stage_ = nullptr;
  kit::KitButton* markdown_ = nullptr;
  kit::KitButton* stash_ = nullptr;
  kit::KitButton* save_ = nullptr;
  kit::KitButton* discard_ = nullptr;
  // info bar
  QWidget* info_ = nullptr;
  kit::TextLabel* status_ = nullptr;
  kit::TextLabel* added_ = nullptr;
  kit::TextLabel* removed_ = nullptr;
  kit::TextLabel* hunks_ = nullptr;
  Pill* crlf_ = nullptr;
  kit::TextLabel* rename_ = nullptr;
  Pill* submodule_ = nullptr;
  kit::TextLabel* submoduleOIDs_ = nullptr;
  Pill* staged_ = nullptr;
  kit::KitButton* find_ = nullptr;
  kit::KitButton* more_ = nullptr;
  QMenu* moreMenu_ = nullptr;
  // conflict toolbar
  QWidget* conflict_ = nullptr;
  kit::KitButton* prevConflict_ = nullptr;
  kit::KitButton* nextConflict_ = nullptr;
  kit::KitButton* conflictMore_ = nullptr;
  QPushButton* useBoth_ = nullptr;
  // strips
  DiffFindBar* findBar_ = nullptr;
  QWidget* fail_ = nullptr;
  QAbstractButton* gitOutput_ = nullptr;

  std::optional<diffFileBarView> fileShown_;
  std::optional<diffStageButtonView> stageShown_;
  std::optional<diffInfoBarView> infoShown_;
  std::optional<diffFailStripView> failShown_;
};

}  // namespace larkspire::views
