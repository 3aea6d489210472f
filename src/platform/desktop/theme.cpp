#include <QGuiApplication>
#include <QPalette>

#include "platform/desktop/desktop.h"
#include "platform/desktop/gui_thread.h"

namespace larkspire::platform {
namespace {

struct Colors {
  QColor window, text, base, alternateBase, button, highlight, highlightedText, link, placeholder,
      disabled, tooltipBase, tooltipText;
};

QPalette paletteOf(const Colors& c) {
  QPalette p;
  p.setColor(QPalette::Window, c.window);
  p.setColor(QPalette::WindowText, c.text);
  p.setColor(QPalette::Base, c.base);
  p.setColor(QPalette::AlternateBase, c.alternateBase);
  p.setColor(QPalette::ToolTipBase, c.tooltipBase);
  p.setColor(QPalette::ToolTipText, c.tooltipText);
  p.setColor(QPalette::PlaceholderText, c.placeholder);
  p.setColor(QPalette::Text, c.text);
  p.setColor(QPalette::Button, c.button);
  p.setColor(QPalette::ButtonText, c.text);
  p.setColor(QPalette::BrightText, Qt::red);
  p.setColor(QPalette::Link, c.link);
  p.setColor(QPalette::Highlight, c.highlight);
  p.setColor(QPalette::HighlightedText, c.highlightedText);
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    p.setColor(QPalette::Disabled, role, c.disabled);
  }
  return p;
}

QPalette darkPalette() {
  return paletteOf({QColor(45, 45, 45), QColor(230, 230, 230), QColor(30, 30, 30),
                    QColor(53, 53, 53), QColor(53, 53, 53), QColor(42, 130, 218), Qt::white,
                    QColor(90, 160, 240), QColor(140, 140, 140), QColor(120, 120, 120),
                    QColor(60, 60, 60), QColor(230, 230, 230)});
}

QPalette lightPalette() {
  return paletteOf({QColor(239, 239, 239), Qt::black, Qt::white, QColor(247, 247, 247),
                    QColor(239, 239, 239), QColor(48, 140, 198), Qt::white, QColor(0, 90, 200),
                    QColor(120, 120, 120), QColor(150, 150, 150), QColor(255, 255, 220),
                    Qt::black});
}

}  // namespace

void ApplyTheme(std::string_view name) {
  std::string theme(name);
  runOnGuiThread([theme] {
    if (theme == "dark") {
      QGuiApplication::setPalette(darkPalette());
    } else if (theme == "light") {
      QGuiApplication::setPalette(lightPalette());
    } else {
      // A palette with no colour of its own gives the application back the
      // platform theme's palette, which follows the system.
      QGuiApplication::setPalette(QPalette());
    }
  });
}

}  // namespace larkspire::platform
