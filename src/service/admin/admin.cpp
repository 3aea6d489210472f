#include "service/admin/admin.h"

namespace larkspire::service {

Admin::Admin(const Env& env) : OperationGroup(env) {}

}  // namespace larkspire::service
