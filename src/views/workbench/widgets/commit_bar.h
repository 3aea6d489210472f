#pragma once

// The commit bar under the workbench's working row: the message field, the
// summary of what will be committed with the subject counter and the
// options, and the actions (identity, recent messages, the AI draft, the
// hints of the last commit and the last recovery snapshot, Commit); nothing
// the pointer may be over moves as its texts come and go. In a bare repository only
// a read-only row. What it shows is decided by views/workbench/commit_bar.h.

#include <QFrame>
#include <QPlainTextEdit>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/time.h"
#include "views/kit/acted_notice.h"
#include "views/kit/kit.h"

class QBoxLayout;
class QCheckBox;
class QMenu;
class QTimer;
class QVBoxLayout;

namespace larkspire::views {

struct SessionPart;
struct WorkbenchPart;
class StateDot;
class ElidedLabel;

class CommitBar : public QFrame, public kit::ActedNotice {
 public:
  CommitBar(WorkbenchPart& part, QWidget* parent = nullptr);
  void sync();

  QWidget* bareRow() const { return bare_; }
  QPlainTextEdit* messageField() const { return message_; }
  kit::TextLabel* counterLabel() const { return counter_; }
  QCheckBox* signoffBox() const { return signoff_; }
  QCheckBox* amendBox() const { return amend_; }
  QWidget* amendWarning() const;
  kit::KitButton* identityButton() const { return identity_; }
  kit::KitButton* recentButton() const { return recent_; }
  QWidget* commitHint() const { return commitHint_; }
  QWidget* recoveryHint() const { return recoveryHint_; }
  kit::KitButton* commitButton() const { return commit_; }
  // Fills the Recent menu and opens it below its button.
  QMenu* openRecentMenu();
  kit::KitButton* restoreButton() const { return restore_; }
  // The AI draft: the link that asks for one (busy during a turn), what a
  // running turn is doing beside it, and the row of a suggestion waiting for
  // Use or Discard.
  kit::KitButton* aiDraftLink() const { return aiDraft_; }
  QWidget* aiWorking() const { return aiBusy_; }
  QWidget* aiPreviewRow() const { return aiPreview_; }
  // The time the hints are measured against; the system clock by default.
  void setClock(std::function<base::Time()> now) { clock_ = std::move(now); }

 private:
  // The parts of the constructor, top to bottom.
  void addBareRow(QVBoxLayout* outer);
  void addAIPreview(QVBoxLayout* col);
  void addSummaryGroup(QWidget* groups);
  void addActionGroup(QWidget* groups);
  void syncBare();
  WorkbenchPart& part_;
  SessionPart& session_;
  std::function<base::Time()> clock_;

  QWidget* bare_;
  kit::TextLabel* bareText_;
  kit::KitButton* history_;

  QWidget* main_;
  QPlainTextEdit* message_;
  std::string shownMessage_;  // what the field holds, as the part last saw it
  QBoxLayout* groups_;
  StateDot* dot_;
  kit::TextLabel* summary_;
  std::string summaryRepo_;      // the repository the summary's width grew in
  std::string summaryLanguage_;  // the language its room was measured in
  std::string recentRepo_;       // the repository whose recent messages were listed
  kit::TextLabel* counter_;
  QCheckBox* signoff_;
  QCheckBox* amend_;
  ElidedLabel* amendWarning_;
  kit::KitButton* identity_;
  kit::KitButton* recent_;
  QMenu* recentMenu_;
  QWidget* commitHint_;
  kit::TextLabel* commitHintText_;
  kit::KitButton* undo_;
  kit::KitButton* push_;
  QWidget* recoveryHint_;
  ElidedLabel* recoveryText_;
  kit::KitButton* restore_;
  kit::KitButton* recovery_;
  kit::KitButton* commit_;
  QTimer* hintTimer_;  // a hint's 60 s run out
  kit::KitButton* aiDraft_;
  QWidget* aiBusy_;
  kit::TextLabel* aiBusyText_;
  kit::KitButton* aiCancel_;
  QWidget* aiPreview_;
  ElidedLabel* aiPreviewText_;
  // The aiPreviewRevision the preview row shows.
  std::optional<uint64_t> shownPreview_;
  kit::KitButton* aiUse_;
  kit::KitButton* aiDiscard_;
  void syncAI();
};

}  // namespace larkspire::views
