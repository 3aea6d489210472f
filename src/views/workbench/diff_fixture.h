#pragma once

// Test-only: small diff records for the diff viewer's tests.

#include <cstdint>
#include <string>

#include "model/diff.h"

namespace larkspire::views {

inline model::DiffLine diffLine(char kind, std::string text) {
  model::DiffLine l;
  l.Kind = static_cast<uint8_t>(kind);
  l.Text = std::move(text);
  return l;
}

}  // namespace larkspire::views
