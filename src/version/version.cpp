/*
 * Fills the gaps in the values fixed at configure time from the checkout's, field by field, and
 * keeps the result for the whole run.
 */
#include "version/version.h"

#include <utility>

#include "base/time.h"
#include "version/build_values.h"

namespace larkspire::version {

Info Resolve(Info fixed, const VCS& vcs) {
  if (fixed.Commit.empty()) fixed.Commit = vcs.Revision;
  if (fixed.BuildDate.empty()) {
    if (base::Result<base::Time> t = base::Time::ParseRFC3339(vcs.Time)) {
      // 2025-06-07T10:09:10.250+02:00 becomes 2025-06-07T10:09:10+02:00: the zero nanoseconds drop
      // the fraction, and In keeps the offset.
      fixed.BuildDate = base::Time::FromUnix(t->Unix(), 0).In(t->OffsetSeconds()).RFC3339Nano();
    }
  }
  return fixed;
}

const Info& Current() {
  static const Info info = Resolve(detail::FixedValues(), detail::CheckoutValues());
  return info;
}

}  // namespace larkspire::version
