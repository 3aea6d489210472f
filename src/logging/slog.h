#pragma once

// The structured logger every part of the system logs through: a short
// lower-case English message plus key/value attributes, at four levels.
//
//   log.Info("commit created", "op", "git.commit", "hash", hash);
//
// An SLogger is a cheap handle; a default-constructed one discards every
// record, so services given no logger simply do not log.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/time.h"

namespace larkspire::logging {

enum class Level : int { Debug = -4, Info = 0, Warn = 4, Error = 8 };

// "debug", "warn" and "error" give their level; anything else gives info.
Level ParseLevel(std::string_view name);
// "DEBUG", "INFO", "WARN", "ERROR" (other numbers as "INFO+2" and the like).
std::string LevelName(Level level);

// An attribute value: strings, integers, floats, booleans, errors (written
// as their text), times, durations (integer nanoseconds).
using Value = std::variant<std::string, int64_t, double, bool, base::Err, base::Time,
                           std::chrono::nanoseconds>;

struct Attr {
  std::string Key;
  Value Val;
};

struct Record {
  base::Time Time;
  logging::Level Level = logging::Level::Info;
  std::string Message;
  std::vector<Attr> Attrs;
};

// Where records go. Implementations serialise their own writes.
class Handler {
 public:
  virtual ~Handler() = default;
  virtual bool Enabled(logging::Level level) const = 0;
  virtual base::Err Handle(const Record& record) = 0;
  // A handler that adds attrs to every record (nested in the current group).
  virtual std::shared_ptr<Handler> WithAttrs(const std::vector<Attr>& attrs) const = 0;
  // A handler under which further attributes nest under name.
  virtual std::shared_ptr<Handler> WithGroup(const std::string& name) const = 0;
};

namespace detail {

template <class T>
Value toValue(T&& v) {
  using D = std::decay_t<T>;
  if constexpr (std::is_same_v<D, bool>) {
    return v;
  } else if constexpr (std::is_integral_v<D>) {
    return static_cast<int64_t>(v);
  } else if constexpr (std::is_floating_point_v<D>) {
    return static_cast<double>(v);
  } else if constexpr (std::is_convertible_v<D, std::string_view>) {
    return std::string(std::string_view(v));
  } else if constexpr (std::is_same_v<D, base::Err>) {
    return v;
  } else if constexpr (std::is_same_v<D, base::Time>) {
    return v;
  } else {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(v);
  }
}

inline void collect(std::vector<Attr>&) {}

template <class... Rest>
void collect(std::vector<Attr>& out, Attr a, Rest&&... rest);

template <class K, class V, class... Rest>
requires(!std::is_same_v<std::decay_t<K>, Attr>) void collect(std::vector<Attr>& out, K&& key,
                                                              V&& value, Rest&&... rest) {
  out.push_back(Attr{std::string(std::string_view(key)), toValue(std::forward<V>(value))});
  collect(out, std::forward<Rest>(rest)...);
}

template <class... Rest>
void collect(std::vector<Attr>& out, Attr a, Rest&&... rest) {
  out.push_back(std::move(a));
  collect(out, std::forward<Rest>(rest)...);
}

}  // namespace detail

// Builds the attribute list from alternating keys and values (or ready Attrs).
template <class... Args>
std::vector<Attr> Attrs(Args&&... args) {
  std::vector<Attr> out;
  out.reserve(sizeof...(Args));
  detail::collect(out, std::forward<Args>(args)...);
  return out;
}

class SLogger {
 public:
  SLogger() = default;
  explicit SLogger(std::shared_ptr<Handler> handler) : handler_(std::move(handler)) {}

  explicit operator bool() const { return handler_ != nullptr; }
  const std::shared_ptr<Handler>& handler() const { return handler_; }

  bool Enabled(Level level) const { return handler_ && handler_->Enabled(level); }

  template <class... Args>
  void Debug(std::string_view msg, Args&&... args) const {
    Log(Level::Debug, msg, std::forward<Args>(args)...);
  }
  template <class... Args>
  void Info(std::string_view msg, Args&&... args) const {
    Log(Level::Info, msg, std::forward<Args>(args)...);
  }
  template <class... Args>
  void Warn(std::string_view msg, Args&&... args) const {
    Log(Level::Warn, msg, std::forward<Args>(args)...);
  }
  template <class... Args>
  void Error(std::string_view msg, Args&&... args) const {
    Log(Level::Error, msg, std::forward<Args>(args)...);
  }

  template <class... Args>
  void Log(Level level, std::string_view msg, Args&&... args) const {
    if (!Enabled(level)) return;
    LogAttrs(level, msg, Attrs(std::forward<Args>(args)...));
  }

  // Writes one record; a handler's failure is dropped (logging never fails
  // the operation that logs).
  void LogAttrs(Level level, std::string_view msg, std::vector<Attr> attrs) const;

  template <class... Args>
  SLogger With(Args&&... args) const {
    if (!handler_) return {};
    return SLogger(handler_->WithAttrs(Attrs(std::forward<Args>(args)...)));
  }
  SLogger WithGroup(const std::string& name) const {
    if (!handler_) return {};
    return SLogger(handler_->WithGroup(name));
  }

 private:
  std::shared_ptr<Handler> handler_;
};

// The process-wide default logger (discards until one is installed).
SLogger Default();
void SetDefault(SLogger logger);

}  // namespace larkspire::logging
