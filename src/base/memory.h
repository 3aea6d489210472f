#pragma once

// The process's memory as the system sees it.

namespace larkspire::base {

// Hands the heap's free pages back to the system. The C library keeps what
// a large value freed for its own reuse, so after a read that built and
// dropped a few hundred megabytes of scratch the process would stay at its
// peak; called once such a read is done. Costs a walk over the heap: not for
// every small read.
void ReturnFreedMemory();

}  // namespace larkspire::base
