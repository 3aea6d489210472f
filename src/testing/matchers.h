#pragma once

// gmock matchers for results: IsOk() and HasCode(code, op, msg) take a
// base::Err or any base::Result<T>; IsOkAndHolds(m) takes a base::Result<T>.
// A mismatch prints the error's text (see base::PrintTo); HasCode adds the
// code, Op and message it found, IsOkAndHolds the value it found.
//
// ASSERT_OK_AND_ASSIGN(lhs, expr) unwraps a base::Result<T> or ends the test.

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

template <class InnerMatcher>
class isOkAndHoldsMatcher {
 public:
  explicit isOkAndHoldsMatcher(InnerMatcher inner) : inner_(std::move(inner)) {}

  template <class R>
  operator ::testing::Matcher<R>() const {
    using Value = typename std::remove_cvref_t<R>::value_type;
    return ::testing::Matcher<R>(new impl<R>(::testing::SafeMatcherCast<const Value&>(inner_)));
  }

 private:
  template <class R>
  class impl : public ::testing::MatcherInterface<R> {
   public:
    using Value = typename std::remove_cvref_t<R>::value_type;
    explicit impl(::testing::Matcher<const Value&> inner) : inner_(std::move(inner)) {}

    bool MatchAndExplain(R result, ::testing::MatchResultListener* listener) const override {
      if (!result) {
        *listener << "which failed";  // the printed result already shows the error's text
        return false;
      }
      ::testing::StringMatchResultListener inner;
      bool ok = inner_.MatchAndExplain(*result, &inner);
      *listener << "whose value " << ::testing::PrintToString(*result)
                << (ok ? " matches" : " doesn't match");
      if (!inner.str().empty()) *listener << ", " << inner.str();
      return ok;
    }
    void DescribeTo(std::ostream* os) const override {
      *os << "succeeds with a value that ";
      inner_.DescribeTo(os);
    }
    void DescribeNegationTo(std::ostream* os) const override {
      *os << "fails or has a value that ";
      inner_.DescribeNegationTo(os);
    }

   private:
    ::testing::Matcher<const Value&> inner_;
  };

  InnerMatcher inner_;
};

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

// Matches a base::Result<T> holding a value that m matches (a value for
// equality or any matcher of T).
template <class M>
detail::isOkAndHoldsMatcher<M> IsOkAndHolds(M m) {
  return detail::isOkAndHoldsMatcher<M>(std::move(m));
}

}  // namespace larkspire::testing

// ASSERT_OK_AND_ASSIGN(lhs, expr): evaluates expr, a base::Result<T>, once. On
// failure the test fails with expr and the error's text and returns; on
// success lhs (a declaration such as `auto v` or an existing variable) takes
// the moved value. It expands to several statements, so it cannot be the
// lone body of an unbraced if or loop; lhs cannot hold a comma (no
// structured bindings: name the value and take its members).
#define ASSERT_OK_AND_ASSIGN(lhs, ...) \
  LARKSPIRE_ASSERT_OK_AND_ASSIGN_(LARKSPIRE_OK_CONCAT_(okResult_, __COUNTER__), lhs, __VA_ARGS__)

#define LARKSPIRE_OK_CONCAT_(a, b) LARKSPIRE_OK_CONCAT2_(a, b)
#define LARKSPIRE_OK_CONCAT2_(a, b) a##b
#define LARKSPIRE_ASSERT_OK_AND_ASSIGN_(result, lhs, ...)                            \
  auto result = (__VA_ARGS__);                                                       \
  if (!result) GTEST_FAIL() << #__VA_ARGS__ << " failed: " << result.error().what(); \
  lhs = std::move(*result)
