/*
 * Small hand-written histories are turned into CommitInfo lists, laid out, and compared with the
 * exact glyph rows expected. Commits builds the input and Rows runs the plain AnnotateCommitGraph
 * on it, so each table case starts from no lanes. Other tests call GraphGlyphs directly, to check
 * parent lists of the wrong length and that it agrees with the in-place form. The last test
 * carries one LaneLayout through two pieces of a history, which must be annotated in list order
 * because the second meets the lanes the first left.
 */
#include "model/graph.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace larkspire::model {
namespace {

// A commit of a test history: its hash and its parents, first parent first.
struct Node {
  std::string hash;
  std::vector<std::string> parents;
};

// Fills just the two fields the layout works from. Graph starts empty, so unless a test sets it,
// what is found there later came from AnnotateCommitGraph.
std::vector<CommitInfo> Commits(const std::vector<Node>& nodes) {
  std::vector<CommitInfo> commits;
  for (const Node& n : nodes) {
    CommitInfo c;
    c.Hash = n.hash;
    c.Parents = n.parents;
    commits.push_back(c);
  }
  return commits;
}

std::vector<std::string> Rows(const std::vector<Node>& nodes) {
  std::vector<CommitInfo> commits = Commits(nodes);
  AnnotateCommitGraph(commits);
  std::vector<std::string> rows;
  for (const CommitInfo& c : commits) rows.push_back(c.Graph);
  return rows;
}

// In the first merge case m opens lanes for a and b, giving "* |". Commit a leaves lane 0 waiting
// for x, so when b on lane 1 finds its first parent x already waited for, its lane ends after the
// row "| *" and x stands alone as "*".
TEST(ModelGraphTest, Rows) {
  struct Case {
    std::string name;
    std::vector<Node> nodes;
    std::vector<std::string> want;
  };
  // A lane freed in the middle keeps its column. In the case where a new lane takes the leftmost
  // free column, b ends on lane 1 while lane 2 still waits for c, so t4 is drawn on lane 1 rather
  // than on a fourth lane. Its parent a already has lane 0, so lane 1 is free again in the next
  // row, "*   |".
  const std::vector<Case> cases = {
      {"empty list", {}, {}},
      {"straight line", {{"c", {"b"}}, {"b", {"a"}}, {"a", {}}}, {"*", "*", "*"}},
      {"merge joining its side lane on the common parent",
       {{"m", {"a", "b"}}, {"a", {"x"}}, {"b", {"x"}}, {"x", {}}},
       {"* |", "* |", "| *", "*"}},
      {"second tip opens a lane at the right",
       {{"t1", {"a"}}, {"t2", {"b"}}, {"a", {"r"}}, {"b", {"r"}}, {"r", {}}},
       {"*", "| *", "* |", "| *", "*"}},
      {"root on the rightmost lane drops it",
       {{"t1", {"a"}}, {"t2", {}}, {"a", {}}},
       {"*", "| *", "*"}},
      {"a new lane takes the leftmost free column",
       {{"t1", {"a"}},
        {"t2", {"b"}},
        {"t3", {"c"}},
        {"b", {}},
        {"t4", {"a"}},
        {"a", {}},
        {"c", {}}},
       {"*", "| *", "| | *", "| * |", "| * |", "*   |", "    *"}},
      {"a further parent takes the leftmost free column",
       {{"t1", {"a"}},
        {"t2", {"b"}},
        {"t3", {"m"}},
        {"b", {}},
        {"m", {"c", "d"}},
        {"a", {}},
        {"d", {}},
        {"c", {}}},
       {"*", "| *", "| | *", "| * |", "| | *", "* | |", "  * |", "    *"}},
      {"octopus merge of roots",
       {{"o", {"a", "b", "c"}}, {"a", {}}, {"b", {}}, {"c", {}}},
       {"* | |", "* | |", "  * |", "    *"}},
      {"octopus merge converging",
       {{"o", {"a", "b", "c"}}, {"a", {"c"}}, {"b", {"c"}}, {"c", {}}},
       {"* | |", "* | |", "| *", "*"}},
      {"octopus parent already waited for keeps its one lane",
       {{"t", {"b"}}, {"o", {"a", "b"}}, {"a", {}}, {"b", {}}},
       {"*", "| *", "| *", "*"}},
      {"right lane joining a left one frees its column",
       {{"t0", {"b0"}},
        {"t1", {"b1"}},
        {"t2", {"b2"}},
        {"t3", {"b3"}},
        {"b0", {"r"}},
        {"b1", {"r"}},
        {"b2", {"r"}},
        {"b3", {"r"}},
        {"r", {}}},
       {"*", "| *", "| | *", "| | | *", "* | | |", "| * | |", "|   * |", "|     *", "*"}},
      {"first parent waited for on the right moves into the column",
       {{"t1", {"a"}}, {"t2", {"x"}}, {"a", {"x"}}, {"x", {}}},
       {"*", "| *", "* |", "*"}},
      {"parent that never appears keeps its lane",
       {{"c", {"b"}}, {"b", {"gone"}}, {"d", {}}},
       {"*", "*", "| *"}},
      {"further parent that never appears",
       {{"m", {"a", "gone"}}, {"a", {}}, {"d", {}}},
       {"* |", "* |", "* |"}},
      {"single root", {{"a", {}}}, {"*"}},
      {"commits without parents", {{"a", {}}, {"b", {}}}, {"*", "*"}},
      {"duplicate hash opens a second lane",
       {{"a", {"b"}}, {"a", {"b"}}, {"b", {}}},
       {"*", "| *", "*"}},
      {"duplicate parents share one lane", {{"m", {"a", "a"}}, {"a", {}}}, {"*", "*"}},
      {"commit that is its own parent", {{"s", {"s"}}, {"s", {}}}, {"*", "*"}},
      {"empty hash is waited for by no lane",
       {{"t1", {"a"}}, {"t2", {"b"}}, {"t3", {"c"}}, {"b", {}}, {"", {}}, {"a", {}}, {"c", {}}},
       {"*", "| *", "| | *", "| * |", "| * |", "*   |", "    *"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Rows(c.nodes), c.want);
  }
}

TEST(ModelGraphTest, ParentListsOfTheWrongLength) {
  const std::vector<std::string> hashes = {"c", "b", "a"};
  struct Case {
    std::string name;
    std::vector<std::vector<std::string>> parents;
  };
  const std::vector<Case> cases = {
      {"none", {}},
      {"too few", {{"b"}, {"a"}}},
      {"too many", {{"b"}, {"a"}, {}, {"z"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A commit without parents leaves no lane behind, so each hash finds lane 0 free and its row
    // is a lone "*".
    EXPECT_EQ(GraphGlyphs(hashes, c.parents), (std::vector<std::string>{"*", "*", "*"}));
  }
  // Rows follow the hashes, so a parent list without a hash adds none.
  EXPECT_TRUE(GraphGlyphs({}, {{"a"}}).empty());
}

TEST(ModelGraphTest, AnnotateMatchesGlyphsAndKeepsOtherFields) {
  std::vector<CommitInfo> commits =
      Commits({{"m", {"a", "b"}}, {"a", {"x"}}, {"b", {"x"}}, {"x", {}}});
  commits[0].Subject = "merge";
  // A value left from an earlier layout must be replaced, not kept or appended to; the loop below
  // compares this commit's row too.
  commits[2].Graph = "stale";
  AnnotateCommitGraph(commits);

  const std::vector<std::string> want =
      GraphGlyphs({"m", "a", "b", "x"}, {{"a", "b"}, {"x"}, {"x"}, {}});
  // Stops the test on a mismatch, because the loop indexes want by the position in commits.
  ASSERT_EQ(commits.size(), want.size());
  for (size_t i = 0; i < commits.size(); ++i) EXPECT_EQ(commits[i].Graph, want[i]);
  EXPECT_EQ(commits[0].Subject, "merge");
  EXPECT_EQ(commits[0].Parents, (std::vector<std::string>{"a", "b"}));

  std::vector<CommitInfo> none;
  AnnotateCommitGraph(none);
  EXPECT_TRUE(none.empty());
}

// A list laid out in pieces through one LaneLayout gives the rows of the
// whole list; each plain call starts with no lanes.
TEST(ModelGraphTest, PiecesThroughOneLayoutJoinIntoTheWholeList) {
  // After b joins lane 0 its column is free while lane 2 still waits for c, which gives "|   *" in
  // the next row. A cut right there, at 4, shows that the layout also carries a free lane between
  // pieces.
  const std::vector<Node> history = {{"m", {"a", "b"}}, {"t", {"c"}}, {"a", {"x"}},
                                     {"b", {"x"}},      {"c", {"x"}}, {"x", {}}};
  const std::vector<std::string> whole = Rows(history);
  ASSERT_EQ(whole, (std::vector<std::string>{"* |", "| | *", "* | |", "| * |", "|   *", "*"}));
  // Runs through both ends, so at 0 the first piece is empty and at 6 the second one is; an empty
  // piece must leave the lanes as they were.
  for (size_t cut = 0; cut <= history.size(); ++cut) {
    SCOPED_TRACE(cut);
    std::vector<CommitInfo> first = Commits({history.begin(), history.begin() + cut});
    std::vector<CommitInfo> second = Commits({history.begin() + cut, history.end()});
    LaneLayout layout;
    AnnotateCommitGraph(first, layout);
    AnnotateCommitGraph(second, layout);
    std::vector<std::string> rows;
    for (const CommitInfo& c : first) rows.push_back(c.Graph);
    for (const CommitInfo& c : second) rows.push_back(c.Graph);
    EXPECT_EQ(rows, whole);
    // The history ends in the root x, which closes the last lane, and free lanes at the right are
    // dropped.
    EXPECT_TRUE(layout.Lanes().empty());
  }
  // Without the layout, a later piece starts from no lanes.
  EXPECT_EQ(Rows({history.begin() + 3, history.end()}),
            (std::vector<std::string>{"*", "| *", "*"}));
}

}  // namespace
}  // namespace larkspire::model
