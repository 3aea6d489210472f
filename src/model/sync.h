#pragma once

// Fetch, pull and push requests. Kept apart from the remotes because a push
// carries its approval, whose records include the push target of remote.h.

#include <string>

#include "model/push_safety.h"

namespace larkspire::model {

// One fetch, pull or push.
struct SyncRequest {
  std::string RepoID;
  std::string Remote;           // empty for the operation's default choice
  std::string Branch;           // empty for the current branch
  bool SetUpstream = false;     // make the pushed branch track the remote branch
  bool ForceWithLease = false;  // push with a lease on the remote tip
  PushApproval Approval;        // every push must carry one
};

}  // namespace larkspire::model
