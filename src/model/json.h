#pragma once

// JSON text of the records that are ever written as JSON, under exactly their
// keys, through the codec of base/json.h. Decoding is strict: a value of the
// wrong type is an error, null keeps what the target holds, unknown keys are
// ignored, and a failed decode leaves the target alone. Invalid UTF-8 (git
// data may hold it) is written as U+FFFD, never an exception.

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace larkspire::model {

struct RecentRepo;
struct BatchJournal;
struct Rewrite;
struct LFSLock;
struct Note;
struct LogFile;
struct Backup;
struct SystemInfo;
struct BranchReviewReceipt;

// PrintTo shows a record in test failures as its JSON text.
#define LARKSPIRE_MODEL_JSON(T)                                   \
  std::string ToJSON(const T& value);                             \
  std::string ToJSON(const std::vector<T>& values);               \
  base::Err FromJSON(std::string_view text, T& out);              \
  base::Err FromJSON(std::string_view text, std::vector<T>& out); \
  void PrintTo(const T& value, std::ostream* os);

LARKSPIRE_MODEL_JSON(RecentRepo)
LARKSPIRE_MODEL_JSON(BatchJournal)
LARKSPIRE_MODEL_JSON(Rewrite)
LARKSPIRE_MODEL_JSON(LFSLock)
LARKSPIRE_MODEL_JSON(Note)
LARKSPIRE_MODEL_JSON(LogFile)
LARKSPIRE_MODEL_JSON(Backup)
LARKSPIRE_MODEL_JSON(SystemInfo)
LARKSPIRE_MODEL_JSON(BranchReviewReceipt)

#undef LARKSPIRE_MODEL_JSON

}  // namespace larkspire::model
