#pragma once

// What Git keeps in the repository's files, read without running git: a
// test compares states many times over, and a process per look costs more
// than the rest of the test.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/error.h"

namespace larkspire::testing {

struct IndexEntry {
  uint32_t Mode = 0;
  std::string Oid;  // hexadecimal
  int Stage = 0;
  std::string Path;
};

// The entries of an index file (versions 2 and 3) in the file's order, as
// `git ls-files --stage` lists them; a missing file has none.
base::Result<std::vector<IndexEntry>> ReadIndex(const std::string& path);

// Every ref below gitDir's "refs" and in its "packed-refs", loose over
// packed, name → object id, in name order as `git for-each-ref` lists them.
// A symbolic ref is followed to the object it names.
std::map<std::string, std::string> ReadRefs(const std::string& gitDir);

}  // namespace larkspire::testing
