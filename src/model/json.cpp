/*
 * Defines the JSON functions of the listed model types, for single values and for lists, by
 * sending them all through two small helpers. Writing converts the value to Json and dumps it;
 * reading hands the text to the codec with a callback that calls the type's Read. Each listed type
 * therefore needs a Json conversion and a Read overload, or its line does not compile.
 */
#include "model/json.h"

#include <ostream>

#include "model/admin.h"
#include "model/branch_review.h"
#include "model/diagnostics.h"
#include "model/json_codec.h"
#include "model/notes.h"
#include "model/repo.h"
#include "model/rewrite.h"
#include "model/snapshot.h"

namespace larkspire::model {
namespace {

template <class T>
std::string encode(const T& value) {
  return Dump(Json(value));
}

template <class T>
base::Err decode(std::string_view text, T& out) {
  return codec::Decode(text, out, [](codec::Reader& r, T& v) { Read(r, v); });
}

// Being more specialized, this overload wins for a vector, so Read is needed for the element type
// alone.
template <class T>
base::Err decode(std::string_view text, std::vector<T>& out) {
  return codec::DecodeList(text, out, [](codec::Reader& r, T& v) { Read(r, v); });
}

}  // namespace

// PrintTo is the hook GoogleTest looks for, so a failed comparison prints the value as JSON.
#define LARKSPIRE_MODEL_JSON(T)                                    \
  std::string ToJSON(const T& value) {                             \
    return encode(value);                                          \
  }                                                                \
  std::string ToJSON(const std::vector<T>& values) {               \
    return encode(values);                                         \
  }                                                                \
  base::Err FromJSON(std::string_view text, T& out) {              \
    return decode(text, out);                                      \
  }                                                                \
  base::Err FromJSON(std::string_view text, std::vector<T>& out) { \
    return decode(text, out);                                      \
  }                                                                \
  void PrintTo(const T& value, std::ostream* os) {                 \
    *os << encode(value);                                          \
  }

// These lines take no semicolon, since each expands to complete function definitions.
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
