#pragma once

#include <memory>
#include <string>
#include <vector>

#include "logging/level_var.h"
#include "logging/line_output.h"
#include "logging/slog.h"
#include "logging/writer.h"

namespace larkspire::logging {

// Writes each record as one line of key=value fields separated by blanks:
//
//   time=2026-12-14T10:15:00.123+01:00 level=INFO msg="commit created" op=git.commit
//
// The time has exactly three fractional digits (left out for the zero time);
// keys under a group read "group.key"; a key or value that is empty or holds
// blanks, quotes, "=" or control characters is quoted with escapes. Durations
// read "1.5s", errors as their text.
class TextHandler final : public Handler {
 public:
  TextHandler(std::shared_ptr<Writer> out, std::shared_ptr<const LevelVar> level);

  bool Enabled(logging::Level level) const override { return output_.Enabled(level); }
  base::Err Handle(const Record& record) override;
  std::shared_ptr<Handler> WithAttrs(const std::vector<Attr>& attrs) const override;
  std::shared_ptr<Handler> WithGroup(const std::string& name) const override;

 private:
  // The line Handle writes for record, newline included.
  std::string Format(const Record& record) const;
  void appendAttrs(std::string& out, const std::vector<Attr>& attrs) const;

  LineOutput output_;
  std::string groupPrefix_;   // "group.inner." for the groups opened so far
  std::string preformatted_;  // the attributes of WithAttrs, each after a blank
};

}  // namespace larkspire::logging
