#pragma once

// The Files tab's queue column: the search field with its mode chip, the
// tool row, the clipboard strip, and the tree or the search results. The
// window builds the whole tab from this header: the preview pane, the path
// dialog and the picture encoder come with it.

#include <QListView>
#include <QWidget>
#include <functional>

#include "views/files/widgets/files_path_dialog.h"
#include "views/files/widgets/files_picture.h"
#include "views/files/widgets/files_preview_pane.h"
#include "views/kit/acted_notice.h"
#include "views/kit/dialog_stack.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QTimer;

namespace larkspire::views {

struct SessionPart;
struct FilesPart;
class FilesTreeView;
class FilesMatchView;
namespace kit {
class EmptyState;
class KitButton;
class QueueSearchField;
}  // namespace kit

class FilesPane : public QWidget, public Syncable, public kit::ActedNotice {
 public:
  // window is the record the menus hand to their items.
  FilesPane(FilesPart& part, QWidget* parent = nullptr);
  void sync() override;
  // The tree list.
  QListView* tree() const;
  kit::QueueSearchField* search() const { return search_; }
  // 0 the tree, 1 loading, 2 empty, 3 bare; 4 the search results.
  int bodyIndex() const;

 private:
  FilesPart& part_;
  SessionPart& session_;
  kit::QueueSearchField* search_;
  QPushButton* modeChip_;
  QWidget* tools_;
  kit::KitButton* newFile_;
  kit::KitButton* newFolder_;
  kit::KitButton* refresh_;
  kit::KitButton* more_;
  QWidget* strip_;
  QLabel* stripText_;
  kit::KitButton* stripClear_;
  QStackedWidget* body_;
  FilesTreeView* tree_;
  kit::EmptyState* empty_;
  kit::KitButton* emptyNew_;
  kit::EmptyState* bare_;
  QLabel* truncated_;
  // the search results
  QStackedWidget* results_;
  QLabel* searching_;
  QLabel* failed_;
  kit::KitButton* retry_;
  QLabel* matchesHeader_;
  QLabel* matchesTruncated_;
  FilesMatchView* matches_;
  kit::EmptyState* noMatches_;
  QTimer* debounce_;
};

}  // namespace larkspire::views
