/*
 * Gives operation groups a settings snapshot, or the defaults without a store.
 */
#include "service/core/operation_group.h"

#include "config/store.h"

namespace larkspire::service {

config::Settings OperationGroup::settings() const {
  return cfg_ ? cfg_->Snapshot() : config::Default();
}

}  // namespace larkspire::service
