#pragma once

// The preview's Markdown page: the shown file rendered in the theme's
// colours (1.6 line height, a rule under headings of levels 1 and 2, code
// blocks on ChromeAlt, inline code in TextSoft on AccentSoft, links and
// quotes in their colours); its pictures load off the main thread.

#include <QTextBrowser>
#include <cstdint>
#include <functional>

class QImage;

namespace larkspire::views {

struct SessionPart;
struct FilesPart;
struct DesignPalette;
struct ImageSource;

class FilesMarkdownView : public QTextBrowser {
 public:
  FilesMarkdownView(FilesPart& part, QWidget* parent);
  // The window's way from a decoded picture to its QImage.
  void setImageOf(std::function<const QImage*(const ImageSource*)> imageOf);
  // Renders the shown file again when the preview, the theme (d) or the
  // file changed.
  void sync(const DesignPalette& d);

 private:
  FilesPart& part_;
  SessionPart& session_;
  std::function<const QImage*(const ImageSource*)> imageOf_;
  uint64_t shown_ = ~uint64_t(0);  // the preview generation rendered
  bool dark_ = false;
};

}  // namespace larkspire::views
