#pragma once

// The window's in-window dialogs: a backdrop and a centred modal frame per
// open dialog, created the first time it opens and kept. The framework decides
// which dialogs are open and in what order (stackDialogs); the stack shows them in
// that order. Escape, a click on the backdrop and × close the top dialog only,
// through closeTopDialog. Focus moves into a panel when it opens, stays inside
// it on Tab, and goes back where it was when it closes.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "views/framework/dialogs.h"

class QLabel;
class QPushButton;

namespace larkspire::views {

struct FrameworkPart;

// A dialog body that brings itself in line with the view state on every sync.
class Syncable {
 public:
  virtual ~Syncable() = default;
  virtual void sync() = 0;
};

// In a dialog Enter presses the focused button, else the one drawn as the
// default (QPushButton::setDefault). A button marked here presses on no
// Enter: it takes a click or Space (a prompt's approval).
void refuseEnter(QPushButton* b);

class DialogStack : public QWidget {
 public:
  // Builds a dialog's body once; its windowTitle is the panel's title, and
  // when it is a Syncable it is synced with every frame it shows in.
  using Factory = std::function<QWidget*()>;

  DialogStack(FrameworkPart& fw, QWidget* parent);
  ~DialogStack() override;

  // Dialogs without a factory are not shown. width and height are the
  // panel's design size (see ModalFrame::setDesignSize); ownLayout drops the
  // frame's header (see ModalFrame::setOwnLayout).
  void registerDialog(DialogID id, Factory factory, int width = 0, int height = 0,
                      bool ownLayout = false);
  // The panel hangs from the window's top instead of being centred (see
  // ModalFrame::setHung); call after registerDialog.
  void hangDialog(DialogID id, int top, int widthShare);
  // The panel is a frame of the dialog's own (see ModalFrame::setOwnFrame);
  // call after registerDialog.
  void frameDialog(DialogID id, QMargins padding, int widthShare, int heightShare);
  // The palette the panels are drawn in (the window's style sheet keeps its
  // QPalette from reaching this widget).
  void setDark(bool dark) { dark_ = dark; }
  // Whether opening fades in; off, a dialog shows at once.
  void setAnimated(bool on) { animated_ = on; }
  // Shows the open dialogs of order, lowest first, each laid out whole before
  // it is placed; an open dialog sized by its content grows, never shrinks.
  void sync(const std::vector<DialogID>& order);
  // Called after a dialog was closed from here, so the window syncs.
  void setOnClosed(std::function<void()> fn) { onClosed_ = std::move(fn); }
  // Where focus goes once a dialog closed, given where it was before the
  // dialog opened (or, when the dialog did not hold it, where it is now).
  // Unset: back to where it was.
  void setFocusReturn(std::function<void(QWidget* was)> fn) { focusReturn_ = std::move(fn); }

  // The dialogs shown, lowest first.
  const std::vector<DialogID>& shown() const { return shown_; }
  // The panel of a dialog once it has been built; null before.
  QWidget* panel(DialogID id) const;

  // Closes the top dialog as Escape does.
  void closeTop();

  // The framework whose dialog table the stack follows.
  FrameworkPart& framework() const { return fw_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  struct Layer;
  void enterPanel(Layer& layer);
  Layer& layerOf(DialogID id);
  void place();
  // Whether a dialog is fading in.
  bool fading() const;
  void fadeEnded();

  FrameworkPart& fw_;
  struct Registration {
    Factory factory;
    int width = 0, height = 0;
    bool ownLayout = false;
    int hungTop = -1;
    int hungShare = 0;
    bool ownFrame = false;
    QMargins padding{};
    int widthShare = 0, heightShare = 0;
  };
  std::map<DialogID, Registration> factories_;
  std::map<DialogID, std::unique_ptr<Layer>> layers_;
  std::vector<DialogID> shown_;
  std::function<void()> onClosed_;
  std::function<void(QWidget* was)> focusReturn_;
  bool animated_ = true;
  bool dark_ = false;
};

}  // namespace larkspire::views
