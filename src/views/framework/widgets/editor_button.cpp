/*
 * Opens the target file from a tool button, either at once or through a menu filled at click time.
 * setTarget() only stores path and line, and clicked() reads them when pressed, so the latest
 * target counts. The session supplies the behaviour through callbacks, each of which may be unset.
 */
#include "views/framework/widgets/editor_button.h"

#include "locales/catalog_gen.h"
#include "views/kit/chrome_parts.h"
#include "views/kit/qt_text.h"
#include "views/session/session_part.h"

namespace larkspire::views {

namespace L = locales;

namespace {

// The look of the kit's tool buttons.
kit::KitButton::Style toolStyle() {
  return {.kind = "tool",
          .height = 26,
          .padX = 6,
          .gap = 5,
          .textPx = 11,
          .text = &DesignPalette::TextMuted,
          .disableWhileBusy = false};
}

}  // namespace

EditorButton::EditorButton(SessionPart& session, QWidget* parent)
    : kit::KitButton(toolStyle(), qs(L::WorkbenchOpenExternal()), parent),
      session_(session),
      menu_(new QMenu(this)) {
  setObjectName("editorButton");
  setIcon(Icon::External);
  connect(this, &QPushButton::clicked, this, [this] { clicked(); });
}

void EditorButton::setTarget(std::string path, int line) {
  path_ = std::move(path);
  line_ = line;
}

void EditorButton::sync() {
  const std::string tip = session_.editorButton.tip ? session_.editorButton.tip() : std::string();
  setLabel(qs(L::WorkbenchOpenExternal()));
  setTip(*this, qs(tip));
  setAccessible(*this, qs(L::WorkbenchOpenExternal()));
}

void EditorButton::clicked() {
  const auto acted = [this] {
    if (acted_) acted_();
  };
  const SessionPart::EditorButtonCalls& calls = session_.editorButton;
  // An unset hasMenu counts as no menu: the direct path is taken and acted runs right away, even
  // if open is unset too.
  if (!calls.hasMenu || !calls.hasMenu()) {
    if (calls.open) calls.open(path_, line_);
    acted();
    return;
  }
  std::vector<MenuItem> items;
  if (session_.editorMenu) items = session_.editorMenu(path_, line_);
  // popup() returns before a choice is made, so acted is handed to the menu; it captures only
  // this, not locals of this call.
  fillMenu(*menu_, items, acted);
  menu_->popup(mapToGlobal(QPoint(0, height())));
}

}  // namespace larkspire::views
