#include "views/session/history_row_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "model/graph.h"

namespace larkspire::views {
namespace {

std::string hex40(int i) {
  std::string h = std::to_string(i);
  return std::string(40 - h.size(), 'a') + h;
}

void expectSame(const model::CommitInfo& want, const HistoryRow& got) {
  EXPECT_EQ(got.hash(), want.Hash);
  EXPECT_EQ(got.shortHash(), want.Short);
  EXPECT_EQ(got.author(), want.Author);
  EXPECT_EQ(got.email(), want.Email);
  EXPECT_EQ(got.subject(), want.Subject);
  EXPECT_EQ(got.time(), want.Time);
  EXPECT_EQ(got.time().OffsetSeconds(), want.Time.OffsetSeconds());
  EXPECT_EQ(got.parents(), want.Parents);
  EXPECT_EQ(got.refs(), want.Refs);
  EXPECT_EQ(got.graph(), want.Graph);
  EXPECT_EQ(got.hasGraph(), !want.Graph.empty());
}

// A commit of the given texts; the others empty.
model::CommitInfo commit(std::string hash, std::string shortHash, std::string subject,
                         std::vector<std::string> parents, std::string graph) {
  model::CommitInfo c;
  c.Hash = std::move(hash);
  c.Short = std::move(shortHash);
  c.Subject = std::move(subject);
  c.Parents = std::move(parents);
  c.Graph = std::move(graph);
  return c;
}

// A graph row of n passing lanes, the commit in the last.
std::string manyLanes(int n) {
  std::string graph;
  for (int i = 1; i < n; ++i) graph += "| ";
  return graph + "*";
}

// Every row reads back exactly as it was given, whether its texts pack or
// are kept aside.
TEST(HistoryRowStore, RowsReadBackAsGiven) {
  const std::string full = "0123456789abcdef0123456789abcdef01234567";
  std::vector<model::CommitInfo> cases = {
      commit(full, full.substr(0, 7), "Teach the parser", {hex40(1)}, "* |"),
      // A merge with a free lane between two passing ones, and a root.
      commit(hex40(2), hex40(2).substr(0, 12), "", {hex40(3), hex40(4), hex40(5)}, "| *   | | |"),
      commit(hex40(6), hex40(6), "Root", {}, "*"),
      // Texts that do not pack: an abbreviated or upper-case hash, a short
      // hash that is not the hash's prefix, a SHA-256 parent, glyphs other
      // than lanes.
      commit("abc", "abc", "", {}, ""),
      commit("0123456789ABCDEF0123456789ABCDEF01234567", "short", "",
             {std::string(64, 'f'), hex40(7)}, "|\\ * /"),
      commit("", "", "Line\twith \u2713", {}, "*-. |"),
      // No graph at all, and lanes across more than one byte.
      commit(hex40(8), "", "", {}, ""),
      commit(hex40(9), "", "", {}, "| | | | | * | |   | |"),
      // Wider than a row counts lanes, a subject longer than a row's span.
      commit(hex40(10), "", std::string(70'000, 's'), {}, manyLanes(300)),
  };
  cases[0].Author = cases[1].Author = cases[3].Author = "Ada";
  cases[0].Email = cases[1].Email = "ada@example.com";
  cases[3].Email = "other@example.com";
  cases[0].Time = base::Time::FromUnix(1'700'000'000, 5).In(3600);
  cases[0].Refs = {"HEAD", "main", "origin/main"};
  // Refs on the next row too and on the last: each row's refs end where the next's start.
  cases[1].Refs = {"v2"};
  cases.back().Refs = {"tip", "origin/tip"};
  cases[1].Time = base::Time::FromUnix(1'600'000'000, 0).In(-7 * 3600);
  // Author times before 1970 and past 2106.
  cases[2].Time = base::Time::FromUnix(-86'400, 0).In(1800);
  cases[6].Time = base::Time::FromUnix(int64_t{1} << 33, 9);
  HistoryRows rows;
  rows.append(cases);
  ASSERT_EQ(rows.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    expectSame(cases[i], rows[i]);
    const model::CommitInfo back = rows[i].info();
    EXPECT_EQ(back.Hash, cases[i].Hash);
    EXPECT_EQ(back.Graph, cases[i].Graph);
  }
  EXPECT_EQ(rows.find(full), 0);
  EXPECT_EQ(rows.find("abc"), 3);
  EXPECT_EQ(rows.find("0123456789ABCDEF0123456789ABCDEF01234567"), 4);
  EXPECT_EQ(rows.find(""), 5);
  EXPECT_EQ(rows.find(hex40(3)), -1) << "a parent is not a row";
  EXPECT_EQ(rows.find("0123456"), -1) << "only full texts match";
}

// A first parent that is the next row's hash is kept as a flag: every row
// reads back its parents in order wherever the next row came from (the same
// page, the next one, none yet), and so does a list given anew.
TEST(HistoryRowStore, ParentsReadBackAcrossPages) {
  std::vector<model::CommitInfo> commits = {
      commit(hex40(1), "", "", {hex40(2)}, ""),
      // A merge of the next row and a side commit listed later.
      commit(hex40(2), "", "", {hex40(3), hex40(6)}, ""),
      // The next row is its second parent, not its first.
      commit(hex40(3), "", "", {hex40(9), hex40(4)}, ""),
      commit(hex40(4), "", "", {hex40(5)}, ""),
      // The next row is its first parent, but another parent does not pack.
      commit(hex40(5), "", "", {hex40(6), "abc"}, ""),
      // The next row is its first parent, listed twice.
      commit(hex40(6), "", "", {hex40(7), hex40(7)}, ""),
      commit(hex40(7), "", "", {hex40(8)}, ""),
      // A root, then a row whose first parent is not the next.
      commit(hex40(8), "", "", {}, ""),
      commit(hex40(9), "", "", {hex40(11)}, ""),
      commit(hex40(10), "", "", {hex40(11)}, ""),
      // Not a full hash: never the next row's.
      commit("abc", "", "", {hex40(12)}, ""),
      commit(hex40(12), "", "", {hex40(13)}, ""),
  };
  const auto expectAll = [](const HistoryRows& rows, std::span<const model::CommitInfo> want) {
    ASSERT_EQ(rows.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(rows[i].parents(), want[i].Parents) << i;
      EXPECT_EQ(rows[i].parentCount(), want[i].Parents.size()) << i;
    }
  };
  for (const size_t page : {size_t{1}, size_t{2}, size_t{5}, commits.size()}) {
    SCOPED_TRACE(page);
    HistoryRows rows;
    for (size_t at = 0; at < commits.size(); at += page) {
      const size_t n = std::min(page, commits.size() - at);
      rows.append(std::span(commits).subspan(at, n));
      // The last row's first parent is not listed yet.
      expectAll(rows, std::span(commits).first(at + n));
    }
    // Given anew, from the middle: the first rows are gone.
    rows.assign(std::span(commits).subspan(4));
    expectAll(rows, std::span(commits).subspan(4));
  }
}

// The service's own lane rows pack: a laid-out history reads back its glyphs.
TEST(HistoryRowStore, LaidOutGraphReadsBack) {
  std::vector<model::CommitInfo> commits;
  // A merge every third commit, of a side line that joins two rows later.
  for (int i = 0; i < 30; ++i) {
    model::CommitInfo c = commit(hex40(100 + i), "", "", {hex40(101 + i)}, "");
    if (i % 3 == 0) c.Parents.push_back(hex40(200 + i));
    commits.push_back(c);
    if (i % 3 == 0) commits.push_back(commit(hex40(200 + i), "", "", {hex40(103 + i)}, ""));
  }
  model::AnnotateCommitGraph(commits);
  HistoryRows rows;
  rows.append(commits);
  for (size_t i = 0; i < commits.size(); ++i) EXPECT_EQ(rows[i].graph(), commits[i].Graph) << i;
}

// Pages appended past the stores' chunk sizes keep every row where it was,
// and the index finds each hash's first row; a clear or a move empties it.
TEST(HistoryRowStore, LongListFindsEveryRow) {
  constexpr int kRows = 20'000;
  HistoryRows rows;
  std::vector<model::CommitInfo> page;
  for (int i = 0; i < kRows; ++i) {
    model::CommitInfo c = commit(hex40(i), hex40(i).substr(0, 7), "Change " + std::to_string(i),
                                 {hex40(i + 1)}, "* |");
    c.Author = "Author " + std::to_string(i % 7);
    if (i % 1000 == 0) c.Refs = {"v" + std::to_string(i)};
    page.push_back(c);
    if (page.size() == 50) {
      rows.append(page);
      page.clear();
    }
  }
  rows.push_back(commit(hex40(17), "", "listed again", {}, ""));
  ASSERT_EQ(rows.size(), static_cast<size_t>(kRows + 1));
  for (const int i : {0, 8191, 8192, 16383, 16384, 19'999}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows.find(hex40(i)), i);
    EXPECT_EQ(rows[i].subject(), "Change " + std::to_string(i));
    EXPECT_EQ(rows[i].parents(), std::vector<std::string>{hex40(i + 1)});
    EXPECT_EQ(rows[i].author(), "Author " + std::to_string(i % 7));
    EXPECT_EQ(rows[i].refCount(), i % 1000 == 0 ? 1u : 0u);
  }
  EXPECT_EQ(rows.find(hex40(17)), 17) << "the first row of a hash listed twice";
  EXPECT_EQ(rows.back().subject(), "listed again");
  EXPECT_EQ(rows.back().parentCount(), 0u);

  HistoryRows moved = std::move(rows);
  EXPECT_TRUE(rows.empty());
  EXPECT_EQ(rows.find(hex40(5)), -1);
  EXPECT_EQ(moved.find(hex40(19'999)), 19'999);
  EXPECT_EQ(moved[5].subject(), "Change 5");
  moved.clear();
  EXPECT_EQ(moved.find(hex40(5)), -1);
  moved.push_back(commit(hex40(5), "", "", {}, ""));
  EXPECT_EQ(moved.find(hex40(5)), 0);
}

}  // namespace
}  // namespace larkspire::views
