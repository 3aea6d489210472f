#pragma once

// The design's two palettes and what the widgets make of them: a QPalette,
// the small style sheet of the window's frames, and the font stacks. The
// full style sheet of the design kit replaces styleSheetOf when it lands.

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>
#include <string_view>

namespace larkspire::views {

struct DesignPalette {
  QColor Background, Surface, SurfaceWarm, Chrome, ChromeAlt, Hover, Text, TextSoft, TextMuted,
      TextFaint, Border, BorderSoft, BorderStrong, Accent, AccentHover, AccentPressed, AccentText,
      AccentSoft, Success, Warning, Danger, AddWash, DelWash, WarnWash, DangerWash, InfoWash,
      Selection, Focus, Shadow;
};

const DesignPalette& designPalette(bool dark);

// Whether the theme setting shows the dark palette: "dark" and "light" say
// so; anything else follows the system's appearance, read from the
// application palette the platform installed.
bool themeIsDark(std::string_view theme);

QPalette qpaletteOf(const DesignPalette& p);
QString styleSheetOf(const DesignPalette& p);

// The UI and monospace font stacks, CJK text falling back to Noto Sans CJK SC.
QFont uiFont(double pointSize = 10);
QFont monoFont(double pointSize = 10);

}  // namespace larkspire::views
