#pragma once

// Error values: an immutable chain of failures handed around by a shared
// handle. A null handle means success. Failures are values, never thrown.

#include <fmt/format.h>

#include <expected>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace larkspire::base {

class Failure;

// Handle to an error chain; null means success. Copies share the node, so
// identity comparison (operator==) is how sentinels are recognised.
class [[nodiscard]] Err {
 public:
  Err() = default;
  Err(std::nullptr_t) {}
  template <class T>
  requires std::is_base_of_v<Failure, T> Err(std::shared_ptr<const T> node)
      : node_(std::move(node)) {}
  template <class T>
  requires std::is_base_of_v<Failure, T> Err(std::shared_ptr<T> node) : node_(std::move(node)) {}

  explicit operator bool() const { return node_ != nullptr; }
  const Failure* get() const { return node_.get(); }
  const Failure& operator*() const { return *node_; }
  const Failure* operator->() const { return node_.get(); }
  const std::shared_ptr<const Failure>& node() const { return node_; }

  // The text of the whole chain; empty for success.
  std::string what() const;

  friend bool operator==(const Err& a, const Err& b) { return a.node_ == b.node_; }

 private:
  std::shared_ptr<const Failure> node_;
};

// One node of an error chain.
class Failure {
 public:
  virtual ~Failure() = default;
  virtual std::string what() const = 0;
  // The wrapped cause; null when this node is the end of the chain.
  virtual Err unwrap() const { return nullptr; }
};

inline std::string Err::what() const {
  return node_ ? node_->what() : std::string();
}

// A plain text error without a cause.
class TextFailure final : public Failure {
 public:
  explicit TextFailure(std::string text) : text_(std::move(text)) {}
  std::string what() const override { return text_; }

 private:
  std::string text_;
};

// "context: cause" — adds words in front of a cause and keeps it reachable.
class WrapFailure final : public Failure {
 public:
  WrapFailure(std::string context, Err cause)
      : context_(std::move(context)), cause_(std::move(cause)) {}
  std::string what() const override { return context_ + ": " + cause_.what(); }
  Err unwrap() const override { return cause_; }

 private:
  std::string context_;
  Err cause_;
};

// A failed system call: "op path: message" (path omitted when empty), with the
// errno kept for callers that branch on it.
class SystemFailure final : public Failure {
 public:
  SystemFailure(int errnum, std::string op, std::string path)
      : errnum_(errnum), op_(std::move(op)), path_(std::move(path)) {}
  std::string what() const override;
  int errnum() const { return errnum_; }
  const std::string& op() const { return op_; }
  const std::string& path() const { return path_; }

 private:
  int errnum_;
  std::string op_;
  std::string path_;
};

// The lower-case system message of an errno value ("no such file or directory").
std::string ErrnoText(int errnum);

inline Err New(std::string text) {
  return std::make_shared<const TextFailure>(std::move(text));
}

template <class... Args>
Err Errorf(fmt::format_string<Args...> format, Args&&... args) {
  return New(fmt::format(format, std::forward<Args>(args)...));
}

// Wraps cause under a context text; a null cause stays null.
inline Err Wrap(Err cause, std::string context) {
  if (!cause) return nullptr;
  return std::make_shared<const WrapFailure>(std::move(context), std::move(cause));
}

template <class... Args>
Err Wrapf(Err cause, fmt::format_string<Args...> format, Args&&... args) {
  return Wrap(std::move(cause), fmt::format(format, std::forward<Args>(args)...));
}

inline Err SystemError(int errnum, std::string op, std::string path = {}) {
  return std::make_shared<const SystemFailure>(errnum, std::move(op), std::move(path));
}

// True when err or anything it wraps is the very node target.
bool Is(const Err& err, const Err& target);

// The first node of the chain that is a T, or null.
template <class T>
std::shared_ptr<const T> As(const Err& err) {
  for (Err cur = err; cur; cur = cur->unwrap()) {
    if (auto hit = std::dynamic_pointer_cast<const T>(cur.node())) return hit;
  }
  return nullptr;
}

// True when err is, or wraps, a system failure with ENOENT (nothing there).
bool IsNotExist(const Err& err);

// Value or error.
template <class T>
using Result = std::expected<T, Err>;

// How test failures show an error: "no error", or its text quoted.
void PrintTo(const Err& err, std::ostream* os);
namespace detail {
void PrintResultTo(bool hasValue, const Err& err, std::ostream* os);
}  // namespace detail
// A result shows as "a value" (its type may have no printer) or as its error.
template <class T>
void PrintTo(const Result<T>& result, std::ostream* os) {
  detail::PrintResultTo(result.has_value(), result ? Err() : result.error(), os);
}

inline std::unexpected<Err> Fail(Err err) {
  return std::unexpected<Err>(std::move(err));
}

namespace detail {

// What TRY returns on failure: converts to Err or to any Result<U>.
struct Propagated {
  Err err;
  operator Err() && { return std::move(err); }
  template <class U>
  operator Result<U>() && {
    return std::unexpected<Err>(std::move(err));
  }
};

inline bool Failed(const Err& e) {
  return static_cast<bool>(e);
}
template <class T>
bool Failed(const Result<T>& r) {
  return !r.has_value();
}
inline Propagated TakeFailure(Err& e) {
  return {std::move(e)};
}
template <class T>
Propagated TakeFailure(Result<T>& r) {
  return {std::move(r.error())};
}
inline void TakeValue(Err&) {}
template <class T>
T TakeValue(Result<T>& r) {
  return std::move(*r);
}

}  // namespace detail

}  // namespace larkspire::base

// TRY(expr): expr is an Err or a Result<T>. On failure, returns the failure
// from the enclosing function (which returns Err or some Result<U>); otherwise
// evaluates to the value (nothing for an Err).
#define TRY(expr)                                                 \
  ({                                                              \
    auto _try_result = (expr);                                    \
    if (::larkspire::base::detail::Failed(_try_result))           \
      return ::larkspire::base::detail::TakeFailure(_try_result); \
    ::larkspire::base::detail::TakeValue(_try_result);            \
  })
