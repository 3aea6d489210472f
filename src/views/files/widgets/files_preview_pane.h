#pragma once

// The Files tab's preview in the main area: the header (path, line chip,
// the deleted note, Diff, Markdown, language, wrap, the copy, reveal,
// editor and reload buttons) over the body the preview's state picks: a
// hint, a spinner, the folder, the picture, a card for a binary or too large
// file, the lines, the rendered Markdown or the empty file.

#include <QWidget>
#include <cstdint>
#include <functional>

#include "views/kit/acted_notice.h"
#include "views/kit/dialog_stack.h"

class QImage;
class QLabel;
class QStackedWidget;

namespace larkspire::views {

struct SessionPart;
struct FilesPart;
struct ImageSource;
class ChromeChip;
class EditorButton;
class FilesLineView;
class FilesMarkdownView;
namespace kit {
class EmptyState;
class KitButton;
}  // namespace kit

class FilesPreviewPane : public QWidget, public Syncable, public kit::ActedNotice {
 public:
  explicit FilesPreviewPane(FilesPart& part, QWidget* parent = nullptr);
  // The window's way from a decoded picture to its QImage.
  void setImageOf(std::function<const QImage*(const ImageSource*)> imageOf);
  // The editor button's place in the header, for the editor menu.
  QWidget* editorSlot() const { return editorSlot_; }
  void sync() override;
  // The body state of FilesPart::filesPreviewBody.
  int bodyIndex() const;
  FilesLineView* lines() const { return lines_; }

 private:
  FilesPart& part_;
  SessionPart& session_;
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
  FilesMarkdownView* markdownView_;
  QLabel* markdownNote_;
  kit::EmptyState* emptyFile_;
  uint64_t shownImage_ = ~uint64_t(0);  // the preview generation the picture is of
};

}  // namespace larkspire::views
