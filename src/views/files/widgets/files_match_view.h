#pragma once

// The Files tab's search results: a name result is the file; a content
// result adds its line number and the matched line. Choosing one opens it
// in the preview, at its line.

#include <QListView>
#include <cstdint>
#include <functional>

namespace larkspire::views {

struct SessionPart;
struct FilesPart;
class FilesMatchModel;

class FilesMatchView : public QListView {
 public:
  // window is the record the result menu hands to its items.
  FilesMatchView(FilesPart& part, std::function<void()> acted, QWidget* parent);
  // A new result list resets the rows and scrolls to the top.
  void sync();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  void open(int row);
  FilesPart& part_;
  SessionPart& session_;
  std::function<void()> acted_;
  FilesMatchModel* rows_;
  uint64_t shownRevision_ = ~uint64_t(0);
  bool syncing_ = false;
};

}  // namespace larkspire::views
