#include "views/framework/widgets/editor_button.h"

#include "locales/catalog_gen.h"
#include "views/app.h"
#include "views/kit/chrome_parts.h"
#include "views/kit/qt_text.h"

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

EditorButton::EditorButton(App& app, QWidget* parent)
    : kit::KitButton(toolStyle(), qs(L::WorkbenchOpenExternal()), parent),
      app_(app),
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
  app_.ensureEditors();
  setLabel(qs(L::WorkbenchOpenExternal()));
  setTip(*this, qs(app_.editorButtonTip()));
  setAccessible(*this, qs(L::WorkbenchOpenExternal()));
}

void EditorButton::clicked() {
  const auto acted = [this] {
    if (acted_) acted_();
  };
  if (!app_.editorButtonHasMenu()) {
    app_.clickEditorButton(path_, line_);
    acted();
    return;
  }
  fillMenu(*menu_, app_.fillEditorMenu(path_, line_), app_, acted);
  menu_->popup(mapToGlobal(QPoint(0, height())));
}

}  // namespace larkspire::views
