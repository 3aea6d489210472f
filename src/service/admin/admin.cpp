/*
 * Constructs the group of administration operations.
 */
#include "service/admin/admin.h"

namespace larkspire::service {

// snapshots_ is const, so it is set here.
Admin::Admin(const Env& env, std::shared_ptr<SnapshotStore> snapshots)
    : OperationGroup(env), snapshots_(std::move(snapshots)) {}

}  // namespace larkspire::service
