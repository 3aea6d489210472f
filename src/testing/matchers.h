#pragma once

// gmock matchers for results: IsOk() and HasCode(code, op, msg). Both take a
// base::Err or any base::Result<T>; a mismatch prints the error's text (see
// base::PrintTo) and HasCode adds the code, Op and message it found.

#include <gmock/gmock.h>

#include <ostream>
#include <string>
#include <type_traits>
#include <utility>

#include "apperr/error.h"
#include "base/error.h"

namespace larkspire::testing {

namespace detail {

inline const base::Err& errorOf(const base::Err& err) {
  return err;
}
template <class T>
base::Err errorOf(const base::Result<T>& result) {
  return result ? base::Err() : result.error();
}

class isOkMatcher {
 public:
  template <class T>
  bool MatchAndExplain(const T& value, ::testing::MatchResultListener*) const {
    return !errorOf(value);  // the printed value already shows the error's text
  }
  void DescribeTo(std::ostream* os) const { *os << "succeeds"; }
  void DescribeNegationTo(std::ostream* os) const { *os << "fails"; }
};

using StringMatcher = ::testing::Matcher<const std::string&>;

class hasCodeMatcher {
 public:
  hasCodeMatcher(StringMatcher code, StringMatcher op, StringMatcher msg)
      : code_(std::move(code)), op_(std::move(op)), msg_(std::move(msg)) {}

  template <class T>
  bool MatchAndExplain(const T& value, ::testing::MatchResultListener* listener) const {
    base::Err err = errorOf(value);
    if (!err) {
      *listener << "which succeeded";
      return false;
    }
    auto coded = apperr::AsError(err);
    if (!coded) {
      *listener << "which has no code";
      return false;
    }
    bool ok = code_.Matches(coded->Code) && op_.Matches(coded->Op) && msg_.Matches(coded->Msg);
    if (!ok) {
      *listener << "which has code \"" << coded->Code << "\", Op \"" << coded->Op
                << "\" and message \"" << coded->Msg << '"';
    }
    return ok;
  }
  void DescribeTo(std::ostream* os) const {
    *os << "fails with a code that ";
    code_.DescribeTo(os);
    *os << ", an Op that ";
    op_.DescribeTo(os);
    *os << " and a message that ";
    msg_.DescribeTo(os);
  }
  void DescribeNegationTo(std::ostream* os) const {
    *os << "does not ";
    DescribeTo(os);
  }

 private:
  StringMatcher code_;
  StringMatcher op_;
  StringMatcher msg_;
};

using anything = std::decay_t<decltype(::testing::_)>;

}  // namespace detail

// Matches a null base::Err and a base::Result<T> holding a value.
inline ::testing::PolymorphicMatcher<detail::isOkMatcher> IsOk() {
  return ::testing::MakePolymorphicMatcher(detail::isOkMatcher());
}

// Matches a failure whose first coded apperr::Error has a code, Op and
// message matching code, op and msg: each a string for equality or a string
// matcher (testing::_ for anything, the default for op and msg).
template <class Code, class Op = detail::anything, class Msg = detail::anything>
::testing::PolymorphicMatcher<detail::hasCodeMatcher> HasCode(Code code, Op op = {}, Msg msg = {}) {
  return ::testing::MakePolymorphicMatcher(
      detail::hasCodeMatcher(::testing::SafeMatcherCast<const std::string&>(std::move(code)),
                             ::testing::SafeMatcherCast<const std::string&>(std::move(op)),
                             ::testing::SafeMatcherCast<const std::string&>(std::move(msg))));
}

}  // namespace larkspire::testing
