#pragma once

// The History list's plain functions: what a row, the graph, the chips and
// the empty column show, without Qt.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/history.h"

namespace larkspire::views {

class HistoryRow;
struct HistoryPart;
struct SessionPart;

// Commits per page of the list.
inline constexpr int kHistoryPageSize = 50;

// The pieces of a graph text split at every single space; a blank lane
// yields an empty piece at its position.
std::vector<std::string_view> historyGraphCells(std::string_view graph);

// The row's tooltip: the subject, then the references joined by " · " on a
// line of their own.
std::string historyRowTooltip(const HistoryRow& commit);

// Which refs of a commit are drawn, in their order, at most limit of them:
// HEAD and the current branch first, then the others in Git's order. ref(i)
// reads the commit's i-th of count refs.
std::vector<size_t> refsShownFirst(size_t count, const std::function<std::string_view(size_t)>& ref,
                                   std::string_view branch, size_t limit);

// The file-history chip: the path, with " @ " and the first 12 characters of
// the start revision when one is set.
std::string historyFileChipText(std::string_view path, std::string_view ref);

// The hash the compare-mark chip names: the short form, else the first 7
// characters of the trimmed hash.
std::string historyCompareMarkHash(std::string_view base, std::string_view shortHash);

// What the list column shows when no commit is loaded.
enum class HistoryEmpty {
  None,       // commits are listed
  Loading,    // a repository opens or the first page loads
  NoMatches,  // the search found nothing
  NoCommits,  // the repository has no commit (yet)
};
HistoryEmpty historyEmpty(const HistoryPart& part);
// What the commit detail shows without a commit: a search that found nothing
// says so there too, never that the repository has no commit.
HistoryEmpty commitDetailEmpty(const HistoryPart& part);
// The message of the NoCommits state: the unborn-branch hint or the plain one.
std::string historyNoCommitsHint(const SessionPart& s);

}  // namespace larkspire::views
