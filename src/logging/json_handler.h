#pragma once

#include <memory>
#include <string>
#include <vector>

#include "logging/level_var.h"
#include "logging/line_output.h"
#include "logging/slog.h"
#include "logging/writer.h"

namespace larkspire::logging {

// Writes each record as one JSON object on a line of its own:
//
//   {"time":"2026-12-14T10:15:00.123456+01:00","level":"INFO","msg":"commit
//   created","op":"git.commit"}
//
// "time" is the record's time at its own offset (left out for the zero time),
// then "level" and "msg", then the attributes in order, groups as nested
// objects. Errors are written as their text, durations as integer
// nanoseconds, times in RFC 3339 with nanoseconds.
class JSONHandler final : public Handler {
 public:
  JSONHandler(std::shared_ptr<Writer> out, std::shared_ptr<const LevelVar> level);

  bool Enabled(logging::Level level) const override { return output_.Enabled(level); }
  base::Err Handle(const Record& record) override;
  std::shared_ptr<Handler> WithAttrs(const std::vector<Attr>& attrs) const override;
  std::shared_ptr<Handler> WithGroup(const std::string& name) const override;

 private:
  // The line Handle writes for record, newline included.
  std::string Format(const Record& record) const;
  // Opens the groups from opened onwards, as `"name":{`.
  void openGroups(std::string& out, std::size_t opened) const;

  LineOutput output_;
  std::vector<std::string> groups_;  // every group, open in preformatted_ or not
  std::size_t opened_ = 0;           // groups already opened in preformatted_
  std::string preformatted_;         // the attributes of WithAttrs, each after a comma
};

}  // namespace larkspire::logging
