#pragma once

// The History tab's viewer pane: the shown commit's header bar, its summary
// (subject, author, counts, refs, signature strip, parents, body) and its
// patch as one virtual list of file, hunk and line rows painted by a
// delegate; the summary scrolls away above the rows as one surface. Built
// once, synced from history's part and the session.

#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "views/kit/acted_notice.h"
#include "views/kit/dialog_stack.h"

class QLabel;
class QListView;
class QHBoxLayout;
class QVBoxLayout;
class QStackedWidget;
class QPushButton;

namespace larkspire::views {

struct HistoryPart;
struct SessionPart;
class CommitRowsModel;
class ChromeChip;
namespace kit {
class TextLabel;
class Spinner;
class EmptyState;
class KitButton;
class HeaderScroll;
class FlowLayout;
}  // namespace kit

class CommitDetailPane : public QWidget, public Syncable, public kit::ActedNotice {
 public:
  // window is handed to the items of the commit's and the files' menus.
  CommitDetailPane(HistoryPart& part, QWidget* parent = nullptr);
  // The rows leave the list first: their delegate asks the pane for the
  // row width, which a pane being destroyed cannot answer.
  ~CommitDetailPane() override;
  void sync() override;

  QListView* rows() const { return list_; }
  // The one scrolling surface of the summary and the rows.
  kit::HeaderScroll* scroll() const { return scroll_; }
  ChromeChip* ignoreWSChip() const { return ignoreWS_; }
  // The row width while lines do not wrap: measured once per hash.
  int rowWidth() const;

 private:
  // The parts of the constructor, top to bottom.
  void addHeaderBar(QWidget* page, QVBoxLayout* col);
  void addSignatureStrip(QWidget* summary, QVBoxLayout* scol);
  void syncSummary();
  void syncEmpty();
  void syncSignature();
  void showMenu();

  HistoryPart& part_;
  SessionPart& session_;
  QStackedWidget* stack_;  // spinner, empty state, detail
  kit::EmptyState* empty_;
  kit::TextLabel* headWord_;
  kit::TextLabel* shortHash_;
  ChromeChip* ignoreWS_;
  kit::KitButton* copyHash_;
  kit::KitButton* more_;
  kit::TextLabel* subject_;
  kit::TextLabel* meta_;
  kit::TextLabel* adds_;
  kit::TextLabel* dels_;
  QWidget* refs_;
  kit::FlowLayout* refsRow_;
  QWidget* signature_;
  kit::Spinner* sigSpinner_;
  kit::TextLabel* sigText_;
  QLabel* sigBadge_;
  kit::TextLabel* sigSigner_;
  kit::TextLabel* sigFingerprint_;
  kit::KitButton* sigCopy_;
  kit::TextLabel* sigHint_;
  QWidget* parents_;
  QHBoxLayout* parentsRow_;
  kit::TextLabel* body_;
  kit::EmptyState* noDiff_;
  QListView* list_;
  kit::HeaderScroll* scroll_;
  CommitRowsModel* model_;
  std::string shownHash_;
  uint64_t shownRevision_ = UINT64_MAX;
  std::string chipsHash_;  // the commit and refs the ref and parent chips show
  std::vector<std::string> chipsRefs_;
};

// The containing-branches and file-at-commit dialogs, with the window's stack.
void registerCommitDetailDialogs(DialogStack& stack, HistoryPart& part);

}  // namespace larkspire::views
