#pragma once

// The rendered preview of a changed Markdown file in the diff viewer: Qt's
// own Markdown reader in a read-only text view. Images arrive from the view
// state's loader on pool threads, a placeholder standing in until then;
// links go to the view state, which opens only web addresses.

#include <QHash>
#include <QImage>
#include <QTextBrowser>
#include <QTextDocument>
#include <QWidget>
#include <cstdint>
#include <functional>

#include "views/kit/acted_notice.h"
#include "views/workbench/workbench_part.h"

class QStackedWidget;

namespace larkspire::views {

namespace kit {
class EmptyState;
class KitButton;
class TextLabel;
}  // namespace kit

// The document of the preview: every image of the Markdown is renamed to a
// private key when it is read, so the reference reaches the loader exactly
// as written and is asked for once however often it occurs.
class MarkdownDocument : public QTextDocument {
 public:
  explicit MarkdownDocument(QObject* parent = nullptr);
  // Reads the text; with wrap, code blocks wrap like the rest. Links and
  // code blocks take the theme's colours.
  void setContent(const QString& markdown, bool wrapCode, QColor link, QColor codeBackground);
  void setWrapCode(bool wrap);
  // The reference behind a key; empty for none.
  QString referenceOf(const QUrl& key) const { return refs_.value(key.toString()); }
  // Called for a key the first time the layout asks for it.
  std::function<void(const QUrl& key, const QString& ref)> onImageWanted;

 protected:
  QVariant loadResource(int type, const QUrl& name) override;

 private:
  QHash<QString, QString> refs_;  // key → reference as written
  QList<int> codeBlocks_;
  bool wrapCode_ = false;
};

class MarkdownPreviewPane : public QWidget, public kit::ActedNotice {
 public:
  explicit MarkdownPreviewPane(WorkbenchPart& part, QWidget* parent = nullptr);
  ~MarkdownPreviewPane() override;
  void sync();

  int pageIndex() const;
  QTextBrowser* view() const { return view_; }
  MarkdownDocument* document() const { return doc_; }
  // Images still being loaded.
  int pendingImages() const { return pending_; }

 private:
  void startImage(const QUrl& key, const QString& ref);
  void imageArrived(uint64_t generation, const QUrl& key, QImage image);

  WorkbenchPart& part_;
  SessionPart& session_;
  QStackedWidget* pages_;
  kit::EmptyState* failed_;
  kit::KitButton* refresh_;
  kit::EmptyState* empty_;
  QTextBrowser* view_;
  MarkdownDocument* doc_;
  kit::TextLabel* truncated_;
  kit::TextLabel* crlf_;
  MarkdownImageLoader loader_;
  uint64_t shownRevision_ = UINT64_MAX;
  uint64_t generation_ = 0;  // moves with every new document; late images check it
  int pending_ = 0;
  bool wrap_ = false;
  int dark_ = -1;
};

}  // namespace larkspire::views
