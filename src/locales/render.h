#pragma once

// Writes a parsed message with its arguments. Never fails: a missing
// argument is written as "{name}".

#include <string>

#include "locales/args.h"
#include "locales/message.h"
#include "locales/number_format.h"

namespace larkspire::locales {

struct RenderLocales {
  const NumberFormat& display;  // numbers are written for the display locale
  const PluralRules& rules;     // plural categories follow the found locale
};

void Render(const Message& message, Args args, const RenderLocales& locales, std::string& out);

}  // namespace larkspire::locales
