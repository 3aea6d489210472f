#pragma once

#include <gmock/gmock.h>

#include <string>
#include <string_view>

#include "testing/matchers.h"

namespace larkspire::testing {

// Expects err to be a coded error with exactly this code, Op and message.
// New tests write EXPECT_THAT(err, HasCode(code, op, msg)).
inline void ExpectCodedError(const base::Err& err, std::string_view code, std::string_view op,
                             std::string_view msg) {
  EXPECT_THAT(err, HasCode(std::string(code), std::string(op), std::string(msg)));
}

}  // namespace larkspire::testing
