#pragma once

// The diff find bar's matching, Qt-free: which rows contain the query, where
// in a line it occurs, and the styled runs of a line with its find hits and
// changed words. Offsets are byte offsets into the line's text as drawn.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/diff.h"

namespace larkspire::views {

// What a computed match list depends on; a change of any part recomputes it.
struct diffFindCacheKey {
  std::string query;  // trimmed
  std::string repoID;
  uint64_t diffGeneration = 0;    // the diff load's
  uint64_t collapseRevision = 0;  // the collapse set's
  bool split = false;
  bool operator==(const diffFindCacheKey&) const = default;
};

// One hit in a line: bytes [start, end).
struct findRange {
  size_t start = 0;
  size_t end = 0;
  bool operator==(const findRange&) const = default;
};

// One styled run of a line: its text, inside a changed word, inside a hit.
struct findRun {
  std::string text;
  bool changed = false;
  bool found = false;
  bool operator==(const findRun&) const = default;
};

// Every character lower-cased (Unicode simple case mapping); bytes that are
// not UTF-8 stay as they are.
std::string lowerText(std::string_view text);

// Whether the lower-cased line contains lowerQuery; false for an empty query.
bool lineContainsLower(std::string_view line, std::string_view lowerQuery);

// The non-overlapping hits of query in text, left to right, ignoring case
// where lower-casing keeps every character's length (else matching the case
// as typed). Every range starts and ends on a character boundary; bytes that
// are not UTF-8 count as characters of their own.
std::vector<findRange> diffFindRanges(std::string_view text, std::string_view query);

// The line cut at the ends of its changed words and of its hits, in order and
// covering the whole text; a run is found when a hit contains it, changed when
// a changed word does. The find highlight wins where both hold.
std::vector<findRun> diffFindSpans(std::string_view text, const std::vector<model::WordSpan>& words,
                                   const std::vector<findRange>& ranges);

}  // namespace larkspire::views
