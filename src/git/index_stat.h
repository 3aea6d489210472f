#pragma once

// How far the file facts the index records (times and size) have fallen
// behind the work tree, read from the index's bytes and a sample of its
// files without running git. A status read compares each entry's facts with
// its file and reads the whole file again where they differ but the size
// matches; until some git writes the index, every later read does so again.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace larkspire::git {

struct StaleStatSample {
  int64_t Entries = 0;  // stage-0 entries of files and symbolic links
  int64_t Sampled = 0;  // those compared with their file
  int64_t Stale = 0;    // sampled ones of the same size with other times

  // The stale entries of the whole index, scaled from the sample.
  int64_t Estimate() const { return Sampled == 0 ? 0 : Stale * Entries / Sampled; }
};

// Compares at most sampleSize entries of index (the bytes of an index file),
// spread evenly over it, with the files under workTree. Entries git does not
// compare (assumed valid, outside the sparse checkout, submodules) and files
// that are gone are left out. None when the bytes do not read as an index
// of either object-name length, or the index is split.
std::optional<StaleStatSample> SampleStaleStat(std::string_view index, const std::string& workTree,
                                               int64_t sampleSize);

}  // namespace larkspire::git
