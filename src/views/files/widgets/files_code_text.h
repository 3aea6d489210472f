#pragma once

// A file's text as the Files tab draws it: the code's own characters (tabs
// kept, other controls made visible, kit::shownCode), each tab then widened
// with spaces to the next stop of eight columns, as the diff lays tabs out.

#include <QString>
#include <string_view>

namespace larkspire::views {

// One run of a line; column is where it starts on the line and moves on past
// it, so the coloured runs of one line line up as the whole line would.
QString filesCodeRun(std::string_view bytes, int& column);

// A whole line.
QString filesCodeLine(std::string_view bytes);

}  // namespace larkspire::views
