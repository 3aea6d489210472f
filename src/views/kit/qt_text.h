#pragma once

// Our UTF-8 strings as Qt's strings.

#include <QString>
#include <string>

namespace larkspire::views {

inline QString qs(const std::string& s) {
  return QString::fromStdString(s);
}

}  // namespace larkspire::views
