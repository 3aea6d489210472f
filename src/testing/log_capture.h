#pragma once

// Test-only: a log handler that keeps every record, to check what code logs.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "logging/masking_handler.h"
#include "logging/slog.h"

namespace larkspire::testing {

class RecordingHandler final : public logging::Handler,
                               public std::enable_shared_from_this<RecordingHandler> {
 public:
  bool Enabled(logging::Level) const override { return true; }

  base::Err Handle(const logging::Record& record) override {
    std::lock_guard lock(mu_);
    records_.push_back(record);
    return nullptr;
  }

  // Derived loggers record here too; their extra attributes are not kept.
  std::shared_ptr<logging::Handler> WithAttrs(const std::vector<logging::Attr>&) const override {
    return std::const_pointer_cast<RecordingHandler>(shared_from_this());
  }
  std::shared_ptr<logging::Handler> WithGroup(const std::string&) const override {
    return std::const_pointer_cast<RecordingHandler>(shared_from_this());
  }

  std::vector<logging::Record> Records() const {
    std::lock_guard lock(mu_);
    return records_;
  }

  // Each record as "LEVEL message key=value …" (strings, integers and errors);
  // the records are taken, so the next call sees only newer ones.
  std::vector<std::string> TakeLines() {
    std::lock_guard lock(mu_);
    std::vector<std::string> lines;
    for (const auto& r : records_) {
      std::string line = logging::LevelName(r.Level) + " " + r.Message;
      for (const auto& a : r.Attrs) {
        line += " " + a.Key + "=";
        if (auto* s = std::get_if<std::string>(&a.Val)) line += *s;
        if (auto* i = std::get_if<int64_t>(&a.Val)) line += std::to_string(*i);
        if (auto* e = std::get_if<base::Err>(&a.Val)) line += e->what();
      }
      lines.push_back(line);
    }
    records_.clear();
    return lines;
  }

 private:
  mutable std::mutex mu_;
  std::vector<logging::Record> records_;
};

// A logger over a fresh recording handler. Records pass the masking of
// secrets first, as they do in the application's logger, so the handler sees
// what the log files would hold.
struct RecordingLogger {
  std::shared_ptr<RecordingHandler> handler = std::make_shared<RecordingHandler>();
  logging::SLogger logger{std::make_shared<logging::MaskingHandler>(handler)};
};

// The value of attribute key of r; fails the test when it is missing or of
// another type.
template <class T>
T AttrOf(const logging::Record& r, std::string_view key) {
  for (const logging::Attr& a : r.Attrs) {
    if (a.Key == key && std::holds_alternative<T>(a.Val)) return std::get<T>(a.Val);
  }
  ADD_FAILURE() << "no attribute " << key << " in record " << r.Message;
  return T{};
}

}  // namespace larkspire::testing
