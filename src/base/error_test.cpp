/*
 * Checks the error chain end to end: texts, identity and type lookup through wrapped causes, and
 * what TRY returns or yields. The helpers before the tests use TRY on both Err and Result
 * operands, in functions that return either.
 */
#include "base/error.h"

#include <errno.h>
#include <gtest/gtest.h>

namespace larkspire::base {
namespace {

// A failure kind defined outside the library, to show that the chain walk needs only unwrap.
class CustomFailure final : public Failure {
 public:
  explicit CustomFailure(Err cause) : cause_(std::move(cause)) {}
  std::string what() const override { return "custom: " + cause_.what(); }
  Err unwrap() const override { return cause_; }

 private:
  Err cause_;
};

const Err kSentinel = New("sentinel");

Result<int> half(int v) {
  if (v % 2 != 0) return Fail(Errorf("{} is odd", v));
  return v / 2;
}

Result<int> quarter(int v) {
  // 12 gives 6 and then 3; 6 gives 3, whose halving fails, so the error names 3 and not 6.
  int h = TRY(half(v));
  return TRY(half(h));
}

Err checkEven(int v) {
  TRY(half(v));
  return nullptr;
}

Err passThrough(Err e) {
  TRY(e);
  return New("not reached");
}

TEST(ErrorTest, NullHandleIsSuccessWithEmptyText) {
  Err ok;
  EXPECT_FALSE(ok);
  EXPECT_EQ(ok.what(), "");
  EXPECT_FALSE(Wrap(nullptr, "context"));
}

TEST(ErrorTest, TextsOfTheBuiltInKinds) {
  EXPECT_EQ(Errorf("bad {}", 7).what(), "bad 7");
  EXPECT_EQ(Wrapf(New("cause"), "open {}", "x").what(), "open x: cause");
  EXPECT_EQ(SystemError(ENOENT, "open", "/missing").what(),
            "open /missing: no such file or directory");
  EXPECT_EQ(SystemError(EACCES, "pipe").what(), "pipe: permission denied");
}

TEST(ErrorTest, IsComparesIdentityThroughTheChain) {
  // A custom node sits between two wraps, so the walk must pass through unwrap of both kinds to
  // reach the sentinel.
  Err wrapped = Wrap(std::make_shared<const CustomFailure>(Wrap(kSentinel, "inner")), "outer");
  EXPECT_TRUE(Is(wrapped, kSentinel));
  EXPECT_EQ(wrapped.what(), "outer: custom: inner: sentinel");
  // Same text, different node: not the sentinel.
  EXPECT_FALSE(Is(New("sentinel"), kSentinel));
  EXPECT_FALSE(Is(nullptr, kSentinel));
}

TEST(ErrorTest, AsFindsTheFirstNodeOfAType) {
  auto custom = std::make_shared<const CustomFailure>(SystemError(EPERM, "kill"));
  Err chain = Wrap(custom, "stop");
  EXPECT_EQ(As<CustomFailure>(chain), custom);
  auto sys = As<SystemFailure>(chain);
  ASSERT_TRUE(sys);
  EXPECT_EQ(sys->errnum(), EPERM);
  // The chain ends in a SystemFailure, so no text node is found.
  EXPECT_FALSE(As<TextFailure>(chain));
}

TEST(ErrorTest, TryPropagatesFailuresAndYieldsValues) {
  EXPECT_EQ(quarter(12).value(), 3);
  auto odd = quarter(6);
  ASSERT_FALSE(odd);
  EXPECT_EQ(odd.error().what(), "3 is odd");
  EXPECT_FALSE(checkEven(4));
  EXPECT_EQ(checkEven(5).what(), "5 is odd");
  EXPECT_EQ(passThrough(kSentinel), kSentinel);
  EXPECT_EQ(passThrough(nullptr).what(), "not reached");
}

}  // namespace
}  // namespace larkspire::base
