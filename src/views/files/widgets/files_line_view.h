#pragma once

// The preview's text: one row per line, its number in the gutter, the
// marked line tinted, coloured once the highlighting arrives; wrapped or
// scrolled sideways as the diff viewer's wrap setting says.

#include <QListView>
#include <cstdint>

namespace larkspire::views {

struct SessionPart;
struct FilesPart;
class FilesLineModel;
class FilesLineDelegate;

class FilesLineView : public QListView {
 public:
  FilesLineView(FilesPart& part, QWidget* parent);
  // Measures the widest line once per preview, then scrolls to the marked
  // line when the preview asks for it.
  void sync();

 private:
  FilesPart& part_;
  SessionPart& session_;
  FilesLineModel* rows_;
  FilesLineDelegate* lines_;
  uint64_t measuredFor_ = ~uint64_t(0);  // the preview generation the width is of
};

}  // namespace larkspire::views
