#pragma once

// The Files tab's widgets: the queue column (search field with its mode
// chip, tool row, clipboard strip, the tree or the search results), the
// preview pane of the main area and the path dialog.

#include <QAbstractListModel>
#include <QListView>
#include <QWidget>
#include <functional>
#include <string>
#include <string_view>

#include "views/kit/dialog_stack.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QTextBrowser;
class QTimer;

namespace larkspire::views {

struct App;
struct ImageSource;
class FilesTreeView;
class FilesMatchView;
class EditorButton;
class FilesLineView;
class ChromeChip;
namespace kit {
class EmptyState;
class KitButton;
class QueueSearchField;
class TextLabel;
}  // namespace kit

// The list of the tree's rows: the model resets only when App rebuilt the
// rows, so the scroll position survives syncs.
class FilesTreeModel : public QAbstractListModel {
 public:
  FilesTreeModel(App& app, QObject* parent);
  void update();
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  App& app_;
  uint64_t revision_ = ~uint64_t(0);
  int n_ = -1;
};

class FilesPane : public QWidget, public Syncable {
 public:
  explicit FilesPane(App& app, QWidget* parent = nullptr);
  void setOnActed(std::function<void()> acted) { acted_ = std::move(acted); }
  void sync() override;
  // The tree list.
  QListView* tree() const;
  kit::QueueSearchField* search() const { return search_; }
  // 0 the tree, 1 loading, 2 empty, 3 bare; 4 the search results.
  int bodyIndex() const;

 private:
  void acted() {
    if (acted_) acted_();
  }
  App& app_;
  std::function<void()> acted_;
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

class FilesPreviewPane : public QWidget, public Syncable {
 public:
  explicit FilesPreviewPane(App& app, QWidget* parent = nullptr);
  void setOnActed(std::function<void()> acted) { acted_ = std::move(acted); }
  // The window's way from a decoded picture to its QImage.
  void setImageOf(std::function<const QImage*(const ImageSource*)> imageOf);
  // The editor button's place in the header, for the editor menu.
  QWidget* editorSlot() const { return editorSlot_; }
  void sync() override;
  // The body state of FilesPart::filesPreviewBody.
  int bodyIndex() const;
  FilesLineView* lines() const { return lines_; }

 private:
  void acted() {
    if (acted_) acted_();
  }
  void syncMarkdown();
  App& app_;
  std::function<void()> acted_;
  std::function<const QImage*(const ImageSource*)> imageOf_;
  QLabel* path_;
  QLabel* lineChip_;
  QLabel* deleted_;
  kit::KitButton* diff_;
  kit::KitButton* markdown_;
  QLabel* language_;
  ChromeChip* wrap_;
  kit::KitButton* copyContents_;
  kit::KitButton* copyImage_;
  kit::KitButton* copyPath_;
  kit::KitButton* reveal_;
  QWidget* editorSlot_;
  EditorButton* editor_;
  kit::KitButton* reload_;
  QStackedWidget* body_;
  kit::EmptyState* none_;
  kit::EmptyState* folder_;
  QLabel* image_;
  kit::EmptyState* tooLarge_;
  kit::EmptyState* binary_;
  QWidget* linesPage_;
  FilesLineView* lines_;
  QLabel* linesNote_;
  QWidget* markdownPage_;
  QTextBrowser* markdownView_;
  QLabel* markdownNote_;
  kit::EmptyState* emptyFile_;
  uint32_t shownSeq_ = ~uint32_t(0);
  uint32_t markdownSeq_ = ~uint32_t(0);
  bool markdownDark_ = false;
};

// Picture bytes as PNG: PNG as it is, JPEG, GIF, BMP and the rest decoded and
// encoded again; empty when they decode as no picture. Any thread.
std::string pngFromPicture(std::string_view bytes);

// Registers the path dialog (480 wide).
void registerFilesDialogs(DialogStack& stack);

}  // namespace larkspire::views
