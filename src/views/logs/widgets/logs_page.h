#pragma once

// The Logs page (route "/logs"): the page header with Refresh, Open folder
// and Export diagnostics, then the log files on the left (LogFileList) and
// the chosen file's tail on the right (LogViewer, both in logs_page.cpp)
// with its filter and Copy, split by a handle that changes the list's width.
// The lines are one plain text view: selectable, scrolling both ways, never
// wrapped.

#include <QWidget>
#include <functional>

class QListView;
class QPlainTextEdit;

namespace larkspire::views {

struct LogsPart;
struct SessionPart;
namespace kit {
class EmptyState;
class KitButton;
class QueueSearchField;
class TextLabel;
}  // namespace kit

class LogsPage : public QWidget {
 public:
  explicit LogsPage(LogsPart& part, QWidget* parent = nullptr);
  ~LogsPage() override;
  void sync();
  // Runs after a user event changed the window's state, so the window redraws.
  void setOnActed(std::function<void()> acted) { acted_ = std::move(acted); }

  // The parts tests look at.
  QListView* fileList() const;
  kit::TextLabel* noFiles() const;
  kit::QueueSearchField* filter() const;
  kit::KitButton* copyButton() const;
  QPlainTextEdit* lines() const;
  kit::TextLabel* noMatches() const;
  kit::KitButton* exportButton() const;

 private:
  struct Parts;
  void acted();
  LogsPart& part_;
  SessionPart& session_;
  std::function<void()> acted_;
  Parts* parts_;
};

}  // namespace larkspire::views
