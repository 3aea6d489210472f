#pragma once

// The state an operation in progress (a merge, cherry-pick, revert, rebase or
// patch series) keeps in the Git folder, saved into the work-tree snapshot of
// its abort as "operation/" with "operation.json" (the kind, and where HEAD
// stood), so that the snapshot's restore resumes the operation instead of
// leaving its files without it.

#include <optional>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "git/runner.h"
#include "service/recovery/head_move.h"

namespace larkspire::service {

inline constexpr const char* kOperationFolderName = "operation";
inline constexpr const char* kOperationRecordName = "operation.json";

// The aborted operation a snapshot holds: its kind and where HEAD stood.
struct savedOperation {
  std::string kind;
  headPosition head;
};

// Whether an abort of this kind of operation can be undone whole: its state
// lies in the Git folder and the commits it names can be kept.
bool operationStateSaved(std::string_view kind);

// Copies the operation's files of the Git folder into the snapshot folder
// and keeps the commits they name (and HEAD's) under the pin ref of id.
base::Err saveOperationState(const base::Context& ctx, const git::Runner& runner,
                             const std::string& folder, const std::string& id,
                             const std::string& kind, const headPosition& head);

// The saved operation; none when the snapshot holds files only.
base::Result<std::optional<savedOperation>> readSavedOperation(const std::string& folder);

// Refused unless every saved file of the operation is absent from the Git
// folder or already as saved (an interrupted restore got that far): another
// operation started since must not be overwritten.
base::Err operationStateFits(const base::Context& ctx, const git::Runner& runner,
                             const std::string& folder);

// Copies the saved files of the operation back into the Git folder.
base::Err putOperationStateBack(const base::Context& ctx, const git::Runner& runner,
                                const std::string& folder);

}  // namespace larkspire::service
