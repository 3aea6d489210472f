#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "apperr/error.h"

namespace larkspire::testing {

// Expects err to be a coded error with exactly this code, Op and message.
inline void ExpectCodedError(const base::Err& err, std::string_view code, std::string_view op,
                             std::string_view msg) {
  auto e = apperr::AsError(err);
  ASSERT_TRUE(e) << (err ? err.what() : "no error");
  EXPECT_EQ(e->Code, code) << err.what();
  EXPECT_EQ(e->Op, op);
  EXPECT_EQ(e->Msg, msg);
}

}  // namespace larkspire::testing
