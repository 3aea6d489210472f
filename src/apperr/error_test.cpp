/*
 * Tests how coded errors are built, printed and found again inside a chain of causes. The chains
 * mix Error with base::Wrap and with Annotated, a local failure type, so lookups must pass through
 * layers that carry no code. Null is tried as an input too, since it means success to the wrapping
 * functions but reads as "internal" to CodeOf.
 */
#include "apperr/error.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

namespace larkspire::apperr {
namespace {

// A failure from outside this package that keeps its cause reachable.
class Annotated final : public base::Failure {
 public:
  explicit Annotated(base::Err cause) : cause_(std::move(cause)) {}
  std::string what() const override { return "annotated: " + cause_.what(); }
  // Lookups reach the wrapped error through this; without it the chain would end here.
  base::Err unwrap() const override { return cause_; }

 private:
  base::Err cause_;
};

// Sets all four fields freely, including a message together with a cause, which neither New nor
// Wrap can produce.
base::Err MakeError(Code code, std::string op, std::string msg, base::Err err) {
  return std::make_shared<const Error>(std::move(code), std::move(op), std::move(msg),
                                       std::move(err));
}

TEST(ApperrErrorTest, TextJoinsOpMsgAndCause) {
  const base::Err cause = base::New("permission denied");
  struct Case {
    std::string op;
    std::string msg;
    base::Err err;
    std::string want;
  };
  // The cases cover message only, cause only, both and neither. The last shows that an empty op
  // still leaves its separator.
  const Case cases[] = {
      {"config.update", "nil update", nullptr, "config.update: nil update"},
      {"config.read", "", cause, "config.read: permission denied"},
      {"config.write", "cannot save", cause, "config.write: cannot save: permission denied"},
      {"config.read", "", nullptr, "config.read"},
      {"", "msg", nullptr, ": msg"},
  };
  for (const auto& c : cases) {
    // The code is set on every case and must never show in the text.
    EXPECT_EQ(MakeError(codes::GitLocked, c.op, c.msg, c.err).what(), c.want)
        << "op=" << c.op << " msg=" << c.msg;
  }
}

TEST(ApperrErrorTest, ConstructorsFillFields) {
  const base::Err cause = base::New("boom");

  // New returns the general base::Err, so AsError is needed to get at the fields. The ASSERT stops
  // the test before a null result is dereferenced.
  auto made = AsError(New(codes::Validation, "config.update", "nil update"));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Code, "validation");
  EXPECT_EQ(made->Op, "config.update");
  EXPECT_EQ(made->Msg, "nil update");
  EXPECT_FALSE(made->Err);

  auto wrapped = AsError(Wrap(codes::IO, "config.read", cause));
  ASSERT_NE(wrapped, nullptr);
  EXPECT_EQ(wrapped->Code, "io");
  EXPECT_EQ(wrapped->Msg, "");
  EXPECT_EQ(wrapped->Err, cause);
  EXPECT_EQ(wrapped->unwrap(), cause);
}

TEST(ApperrErrorTest, WrapOfSuccessIsSuccess) {
  EXPECT_FALSE(Wrap(codes::IO, "config.read", nullptr));
  // The null check comes before formatting, so the arguments given here are never turned into a
  // message.
  EXPECT_FALSE(Wrapf(codes::IO, "config.read", nullptr, "reading {}", "a.toml"));
}

TEST(ApperrErrorTest, WrapfFormatsMsg) {
  const base::Err cause = base::New("file exists");
  const base::Err err =
      Wrapf(codes::GitLocked, "git.commit", cause, "{} is held by pid {}", "index.lock", 4242);
  EXPECT_EQ(err.what(), "git.commit: index.lock is held by pid 4242: file exists");
  EXPECT_EQ(AsError(err)->Err, cause);

  // Braces in an argument are text, not format.
  EXPECT_EQ(AsError(Wrapf(codes::IO, "files.read", cause, "{}", "a {0} b"))->Msg, "a {0} b");
}

TEST(ApperrErrorTest, CodeOfFindsFirstError) {
  const base::Err locked = New(codes::GitLocked, "git.commit", "index is locked");
  struct Case {
    const char* name;
    base::Err err;
    Code want;
  };
  // The outermost Error decides: conflict around git_locked gives "conflict", and an empty code
  // around git_locked gives "internal" rather than the inner code. Layers that are not an Error
  // are skipped.
  const Case cases[] = {
      {"null", nullptr, "internal"},
      {"plain foreign", base::New("boom"), "internal"},
      {"empty code", New("", "git.commit", "x"), "internal"},
      {"base::Wrap around Error", base::Wrap(locked, "saving"), "git_locked"},
      {"custom failure around Error", std::make_shared<const Annotated>(locked), "git_locked"},
      {"Error around Error", Wrap(codes::Conflict, "git.merge", locked), "conflict"},
      {"empty code around Error", Wrap("", "git.merge", locked), "internal"},
  };
  for (const auto& c : cases) EXPECT_EQ(CodeOf(c.err), c.want) << c.name;
}

TEST(ApperrErrorTest, IsMatchesCodeExactly) {
  // The extra layer means Is has to search the chain, not just look at the outer error.
  const base::Err locked = base::Wrap(New(codes::GitLocked, "git.commit", ""), "saving");
  EXPECT_TRUE(Is(locked, "git_locked"));
  EXPECT_TRUE(Is(locked, codes::GitLocked));
  EXPECT_FALSE(Is(locked, "git_lock"));
  EXPECT_FALSE(Is(locked, "git_locked_"));
  EXPECT_FALSE(Is(locked, "GIT_LOCKED"));
  EXPECT_FALSE(Is(locked, "internal"));

  // Null and uncoded errors both count as "internal", so Is with that code does not prove that
  // something failed. Check the error itself first.
  EXPECT_TRUE(Is(nullptr, "internal"));
  EXPECT_TRUE(Is(base::New("boom"), "internal"));
  EXPECT_FALSE(Is(nullptr, ""));
}

TEST(ApperrErrorTest, BaseLookupsWalkThroughError) {
  // The sentinel ends up two layers deep, under a base::Wrap inside an Error, so finding it needs
  // Error::unwrap to work.
  const base::Err sentinel = base::New("locked");
  const base::Err err = Wrap(codes::GitLocked, "git.commit", base::Wrap(sentinel, "index"));
  EXPECT_TRUE(base::Is(err, sentinel));
  // A new error with the same text does not match: base::Is does not go by wording.
  EXPECT_FALSE(base::Is(err, base::New("locked")));

  const base::Err inner = New(codes::GitLocked, "git.commit", "");
  const base::Err outer = base::Wrap(inner, "saving");
  // Comparing raw pointers shows that the lookup returns the very object in the chain, not a copy
  // with equal fields.
  EXPECT_EQ(base::As<Error>(outer).get(), inner.get());
  EXPECT_EQ(AsError(outer).get(), inner.get());
  EXPECT_EQ(AsError(base::New("boom")), nullptr);
}

}  // namespace
}  // namespace larkspire::apperr
