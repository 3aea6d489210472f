#include "service/worktree/history_pages.h"

#include <algorithm>
#include <utility>

namespace larkspire::service {
namespace {

// Appends a commit the walk passed to the view's list; past the list's bound
// the list and the walk are dropped and the view is marked too long.
void see(HistoryView& view, const git::LogEntry& e) {
  if (view.TooLong) return;
  if (view.Seen.Size() < kMaxListedCommits && view.Seen.Add(e.Hash, e.Parents)) return;
  view.TooLong = true;
  view.Seen.Clear();
  view.Complete = false;
}

// Starts the view's walk again from the top, after an idle stop or a failed
// read. The commits it passes first are checked against the list: where they
// differ (a commit-graph file written meanwhile may order unrelated commits
// differently) the list is cut and the new order taken, and lanes laid past
// that point are dropped.
base::Err restartWalk(const HistorySource& src, HistoryView& view) {
  view.Walk = TRY(git::LogWalk::Start(src.Runner, src.Revision, src.Path, src.Opts));
  const size_t known = view.Seen.Size();
  size_t i = 0;
  bool differs = false;
  TRY(view.Walk->Read(src.Ctx, known, [&](git::LogEntry& e) {
    if (!differs && view.Seen.HashIs(i, e.Hash)) {
      ++i;
      return;
    }
    if (!differs) {
      differs = true;
      view.Seen.Truncate(i);
      if (view.Next > static_cast<int64_t>(i)) {
        view.Next = 0;
        view.Lanes = model::LaneLayout{};
      }
    }
    see(view, e);
    ++i;
  }));
  if (i < known) {  // the log ended early
    view.Seen.Truncate(i);
    view.Complete = true;
    view.Walk.reset();
  }
  return nullptr;
}

// Reads up to count further commits from the view's walk, each into the
// list and handed to onEntry; the view is complete when the log ends first.
// A failed read drops the walk, which the next read starts again.
base::Err walkOn(const HistorySource& src, HistoryView& view, size_t count,
                 const std::function<void(git::LogEntry&)>& onEntry) {
  if (view.Complete || view.TooLong || count == 0) return nullptr;
  base::Err err;
  if (!view.Walk) err = restartWalk(src, view);
  size_t given = 0;
  if (!err && view.Walk) {
    err = view.Walk->Read(src.Ctx, count, [&](git::LogEntry& e) {
      see(view, e);
      onEntry(e);
      ++given;
    });
  }
  if (err || view.TooLong) {
    view.Walk.reset();
    return err;
  }
  if (given < count) {
    view.Complete = true;
    view.Walk.reset();
  }
  return nullptr;
}

// Whether the view's log goes on past its list, the walk started again
// when it is not running.
base::Result<bool> walkHasMore(const HistorySource& src, HistoryView& view) {
  if (view.Complete || view.TooLong) return false;
  base::Err err;
  if (!view.Walk) err = restartWalk(src, view);
  if (!err && !view.Walk) return false;  // the restart found the end
  auto more = err ? base::Result<bool>(base::Fail(err)) : view.Walk->HasMore(src.Ctx);
  if (!more) {
    view.Walk.reset();
    return base::Fail(more.error());
  }
  if (!*more) {
    view.Complete = true;
    view.Walk.reset();
  }
  return *more;
}

// Makes the view's list reach position target, or the end of the log.
base::Err walkTo(const HistorySource& src, HistoryView& view, size_t target) {
  if (view.Seen.Size() >= target) return nullptr;
  return walkOn(src, view, target - view.Seen.Size(), [](git::LogEntry&) {});
}

// The commits [skip, skip + pageMax) of a view too long to list, read with a
// skip; one beyond the page tells whether more follow.
base::Result<HistoryRead> readSkipping(const HistorySource& src, int64_t skip, int64_t pageMax) {
  HistoryRead page;
  git::LogOptions opts = src.Opts;
  opts.Skip = skip;
  opts.Max = pageMax + 1;
  TRY(git::ForEachLogEntry(src.Runner, src.Ctx, src.Revision, src.Path, opts,
                           [&](git::LogEntry& e) {
                             page.Commits.push_back(std::move(e));
                             return true;
                           }));
  page.HasMore = static_cast<int64_t>(page.Commits.size()) > pageMax;
  if (page.HasMore) page.Commits.pop_back();
  return page;
}

}  // namespace

base::Result<model::LaneLayout> LanesAt(const HistorySource& src, HistoryView& view, int64_t skip) {
  if (skip == view.Next) return view.Lanes;
  if (skip == 0) return model::LaneLayout{};
  TRY(walkTo(src, view, static_cast<size_t>(skip)));
  if (view.TooLong) return model::LaneLayout{};
  const CommitList& list = view.Seen;
  const bool fromNext = view.Next <= skip;
  model::LaneLayout lanes = fromNext ? view.Lanes : model::LaneLayout{};
  std::vector<std::string> parents;
  const size_t to = std::min(static_cast<size_t>(skip), list.Size());
  for (size_t i = fromNext ? static_cast<size_t>(view.Next) : 0; i < to; ++i) {
    list.Parents(i, parents);
    lanes.Next(list.Hash(i), parents);
  }
  return lanes;
}

base::Result<HistoryRead> ReadHistoryPage(const HistorySource& src, HistoryView& view, int64_t skip,
                                          int64_t pageMax) {
  if (!view.TooLong) TRY(walkTo(src, view, static_cast<size_t>(skip)));
  if (view.TooLong) return readSkipping(src, skip, pageMax);

  HistoryRead page;
  const size_t from = std::min(static_cast<size_t>(skip), view.Seen.Size());
  const size_t listed = std::min(view.Seen.Size(), from + static_cast<size_t>(pageMax));
  if (from < listed) {
    std::vector<std::string> hashes;
    hashes.reserve(listed - from);
    for (size_t i = from; i < listed; ++i) hashes.push_back(view.Seen.Hash(i));
    page.Commits.reserve(hashes.size());
    TRY(git::ForEachLogCommit(src.Runner, src.Ctx, hashes, [&](git::LogEntry& e) {
      page.Commits.push_back(std::move(e));
      return true;
    }));
    // Commits named by their full object names are all there unless the
    // repository lost objects under us.
    if (page.Commits.size() != hashes.size()) {
      return base::Fail(base::New("listed commits are missing from the repository"));
    }
  }
  const size_t wanted = static_cast<size_t>(pageMax) - page.Commits.size();
  TRY(walkOn(src, view, wanted, [&](git::LogEntry& e) { page.Commits.push_back(std::move(e)); }));
  if (view.TooLong) return readSkipping(src, skip, pageMax);

  if (from + page.Commits.size() < view.Seen.Size()) {
    page.HasMore = true;
  } else {
    page.HasMore = TRY(walkHasMore(src, view));
  }
  return page;
}

}  // namespace larkspire::service
