#include "git/index_stat.h"

#include <sys/stat.h>

#include "base/path.h"
#include "git/index_file.h"

namespace larkspire::git {
namespace {

// Git's modes of the entries it compares with a file: regular files and
// symbolic links.
bool comparedByStat(const IndexRecord& e) {
  const uint32_t type = e.Mode & 0170000;
  return e.Stage == 0 && !e.AssumeValid && !e.SkipWorktree && (type == 0100000 || type == 0120000);
}

}  // namespace

std::optional<StaleStatSample> SampleStaleStat(std::string_view index, const std::string& workTree,
                                               int64_t sampleSize) {
  // The index does not name its object-name length; only the right one
  // reads through to the checksum.
  for (const size_t oidBytes : {size_t{20}, size_t{32}}) {
    int64_t entries = 0;
    const bool read = WalkIndex(index, oidBytes, [&](const IndexRecord& e) {
      if (comparedByStat(e)) ++entries;
    });
    if (!read) continue;
    StaleStatSample s;
    s.Entries = entries;
    if (entries == 0 || sampleSize <= 0) return s;
    const int64_t stride = (entries + sampleSize - 1) / sampleSize;
    int64_t n = 0;
    WalkIndex(index, oidBytes, [&](const IndexRecord& e) {
      if (!comparedByStat(e) || n++ % stride != 0) return;
      struct stat st {};
      if (::lstat(base::JoinPath(workTree, std::string(e.Path)).c_str(), &st) != 0) return;
      ++s.Sampled;
      if (static_cast<uint32_t>(st.st_size) != e.Size) return;  // changed: no rereading
      if (static_cast<uint32_t>(st.st_mtim.tv_sec) != e.MtimeSec ||
          static_cast<uint32_t>(st.st_mtim.tv_nsec) != e.MtimeNsec ||
          static_cast<uint32_t>(st.st_ctim.tv_sec) != e.CtimeSec) {
        ++s.Stale;
      }
    });
    return s;
  }
  return std::nullopt;
}

}  // namespace larkspire::git
