#pragma once

// The "Open in editor" tool button of a file: with editors detected it opens
// a menu of them (and "System default"), the preferred one ticked; without
// any a click opens the file with the system's default application. The
// host sets the file it stands for and syncs it with the window.

#include <QMenu>
#include <functional>
#include <string>

#include "views/kit/kit.h"

namespace larkspire::views {

struct SessionPart;

class EditorButton : public kit::KitButton {
 public:
  EditorButton(SessionPart& session, QWidget* parent = nullptr);
  // path: relative to the folder the repository was opened at, or absolute;
  // line: 0 for the top.
  void setTarget(std::string path, int line);
  // Runs after a choice, so the window syncs.
  void setOnActed(std::function<void()> acted) { acted_ = std::move(acted); }
  // Follows the detected editors and the remembered choice.
  void sync();
  QMenu* menu() const { return menu_; }

 private:
  void clicked();
  SessionPart& session_;
  QMenu* menu_;
  std::string path_;
  int line_ = 0;
  std::function<void()> acted_;
};

}  // namespace larkspire::views
