#pragma once

// The About page (route "/about"): the program's name, version and build
// facts, the links to the project's pages and the buttons that open the data
// and log folders. What it shows is decided in views/framework/about.h, which the
// settings window's About section shares.

#include <QWidget>
#include <functional>

namespace larkspire::views {

struct LogsPart;
struct SessionPart;

class AboutPage : public QWidget {
 public:
  explicit AboutPage(LogsPart& part, QWidget* parent = nullptr);
  ~AboutPage() override;
  void sync();
  // Runs after a click changed the window's state, so the window redraws.
  void setOnActed(std::function<void()> acted) { acted_ = std::move(acted); }

 private:
  struct Parts;
  void acted();
  LogsPart& part_;
  SessionPart& session_;
  std::function<void()> acted_;
  Parts* parts_;
};

}  // namespace larkspire::views
