#pragma once

// The Git operation in progress in a repository.

#include <cstdint>
#include <string>
#include <vector>

namespace larkspire::model {

// Values of Operation::Kind; an empty kind means no operation is in progress.
namespace operation_kind {
inline const std::string Rebase = "rebase";
inline const std::string Am = "am";  // a mailbox apply
inline const std::string Merge = "merge";
inline const std::string CherryPick = "cherry-pick";
inline const std::string Revert = "revert";
inline const std::string Bisect = "bisect";
}  // namespace operation_kind

// The operation Git is in the middle of, filled with the status. Only Kind
// says whether there is one: with an empty Kind the other fields mean nothing.
struct Operation {
  std::string Kind;
  int64_t Step = 0;   // current step of a rebase or mailbox apply
  int64_t Total = 0;  // steps of a rebase or mailbox apply
  int64_t Conflicts = 0;
  std::string Detail;              // first line of the step's commit message, shortened with "…"
  std::vector<std::string> Todos;  // remaining lines of an interactive rebase's todo list
  std::string Stopped;             // commit at which a rebase stopped
  bool EditStop = false;           // the rebase stopped at an "edit" step
};

}  // namespace larkspire::model
