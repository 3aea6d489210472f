// The layers of the screens as their sources include each other. The
// framework, the session and the kit stand below every feature and name none:
// they publish what happened and the features follow (test code included, so
// a fixture of the whole window lives with the window's record). Between the
// features, what one asks of another forms no cycle through more than two
// features: two may ask each other, and a request that would close a longer
// cycle is an event of the feature that tells it. A feature asks another when
// it includes the other's requests.h (a request) or confirms.h (a
// confirmation the other owns and runs), or publishes an event the other
// declares (a request by another name). Following another's event (the
// include of its events.h to subscribe) asks nothing: the publisher names no
// follower. The sources are read as they are now.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/file.h"
#include "base/strings.h"

namespace larkspire::views {
namespace {
namespace fs = std::filesystem;

// The folders below every feature.
const std::set<std::string> kLower = {"session", "framework", "kit"};
// The window over all of them, which may name every feature.
const std::set<std::string> kAbove = {"window"};

struct ViewInclude {
  std::string file;  // relative to src/views
  int line = 0;
  std::string folder;  // the first folder of file; empty for the record's files
  std::string target;  // what it includes below views/ ("history/requests.h")
};

// An event a source publishes, by the namespace that declares it.
struct ViewPublish {
  std::string file;
  std::string folder;
  std::string owner;  // "history" for "publish(history::Reloaded{})"
};

bool testCode(const std::string& rel) {
  return rel.ends_with("_test.cpp") || rel.ends_with("_fixture.h");
}

std::string firstFolder(const std::string& rel) {
  const size_t slash = rel.find('/');
  return slash == std::string::npos ? std::string() : rel.substr(0, slash);
}

struct ViewSources {
  std::vector<ViewInclude> includes;
  std::vector<ViewPublish> publishes;
};

ViewSources viewSources(const fs::path& views) {
  static const std::regex kInclude(R"(^\s*#\s*include\s*"views/([^"]+)\")");
  static const std::regex kPublish(R"(publish\s*[(<]\s*(?:views::)?([a-z0-9_]+)::)");
  ViewSources found;
  for (const auto& entry : fs::recursive_directory_iterator(views)) {
    const fs::path& p = entry.path();
    if (!entry.is_regular_file() || (p.extension() != ".cpp" && p.extension() != ".h")) continue;
    const std::string rel = fs::relative(p, views).generic_string();
    const auto text = base::ReadFile(p.string());
    if (!text) {
      ADD_FAILURE() << rel << ": " << text.error().what();
      continue;
    }
    std::istringstream lines(*text);
    std::string l;
    std::smatch m;
    for (int line = 1; std::getline(lines, l); ++line) {
      if (std::regex_search(l, m, kInclude)) {
        found.includes.push_back({rel, line, firstFolder(rel), m[1]});
      }
      for (std::sregex_iterator it(l.begin(), l.end(), kPublish), end; it != end; ++it) {
        found.publishes.push_back({rel, firstFolder(rel), (*it)[1]});
      }
    }
  }
  return found;
}

using Graph = std::map<std::string, std::set<std::string>>;

// The groups of a graph that reach each other (its strongly connected parts
// of more than one node) in which a cycle passes through more than two nodes,
// each written "a -> b c; b -> a" with its edges inside the group. In a group
// without such a cycle every edge has its reverse and the pairs form a tree.
std::vector<std::string> longCycles(const Graph& g) {
  std::map<std::string, std::set<std::string>> reach;
  std::function<void(const std::string&, const std::string&)> walk = [&](const std::string& from,
                                                                         const std::string& at) {
    auto it = g.find(at);
    if (it == g.end()) return;
    for (const std::string& next : it->second) {
      if (reach[from].insert(next).second) walk(from, next);
    }
  };
  std::set<std::string> nodes;
  for (const auto& [a, bs] : g) {
    nodes.insert(a);
    nodes.insert(bs.begin(), bs.end());
  }
  for (const std::string& n : nodes) walk(n, n);
  std::vector<std::string> found;
  std::set<std::string> seen;
  for (const std::string& n : nodes) {
    if (seen.contains(n) || !reach[n].contains(n)) continue;
    std::set<std::string> group;
    for (const std::string& m : reach[n]) {
      if (reach[m].contains(n)) group.insert(m);
    }
    seen.insert(group.begin(), group.end());
    size_t pairs = 0;
    bool oneWay = false;
    std::vector<std::string> text;
    for (const std::string& a : group) {
      std::vector<std::string> inside;
      auto it = g.find(a);
      for (const std::string& b : it == g.end() ? std::set<std::string>() : it->second) {
        if (!group.contains(b)) continue;
        inside.push_back(b);
        const auto back = g.find(b);
        if (back == g.end() || !back->second.contains(a)) {
          oneWay = true;
        } else if (a < b) {
          ++pairs;
        }
      }
      text.push_back(a + " -> " + base::Join(inside, " "));
    }
    if (oneWay || pairs != group.size() - 1) found.push_back(base::Join(text, "; "));
  }
  return found;
}

// The finder itself, on small graphs: two features asking each other, and a
// tree of such pairs, are no long cycle; a cycle of three, a one-way edge
// closing a cycle beside a pair, and pairs closing a ring are.
TEST(ViewLayersTest, LongCyclesAreFoundAndPairsAreNot) {
  struct Case {
    Graph graph;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {{{"a", {"b"}}, {"b", {"a"}}}, {}},
      {{{"a", {"b", "c"}}, {"b", {"a"}}, {"c", {"a", "d"}}, {"d", {"c"}}}, {}},
      {{{"a", {"b"}}, {"b", {"c"}}, {"c", {"a"}}, {"d", {"a"}}}, {"a -> b; b -> c; c -> a"}},
      {{{"a", {"b", "c"}}, {"b", {"a"}}, {"c", {"b"}}}, {"a -> b c; b -> a; c -> b"}},
      {{{"a", {"b", "c"}}, {"b", {"a", "c"}}, {"c", {"a", "b"}}}, {"a -> b c; b -> a c; c -> a b"}},
      {{{"a", {"b"}}, {"b", {"c"}}}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(longCycles(c.graph), c.want);
}

class ViewLayersSources : public ::testing::Test {
 protected:
  void SetUp() override {
    views_ = fs::path(LARKSPIRE_SOURCE_ROOT) / "src" / "views";
    ASSERT_TRUE(fs::is_directory(views_ / "session")) << views_;
    ViewSources sources = viewSources(views_);
    includes_ = std::move(sources.includes);
    publishes_ = std::move(sources.publishes);
  }

  fs::path views_;
  std::vector<ViewInclude> includes_;
  std::vector<ViewPublish> publishes_;
};

TEST_F(ViewLayersSources, LowerLayersNameNoFeature) {
  std::vector<std::string> found;
  for (const ViewInclude& inc : includes_) {
    if (!kLower.contains(inc.folder) || kLower.contains(firstFolder(inc.target))) continue;
    found.push_back(inc.file + ":" + std::to_string(inc.line) + ": views/" + inc.target);
  }
  EXPECT_TRUE(found.empty()) << "the framework, the session and the kit include what stands "
                                "above them; publish an event the feature follows instead:\n"
                             << base::Join(found, "\n");
}

TEST_F(ViewLayersSources, FeatureRequestsFormNoLongCycle) {
  static const std::regex kAsked(R"(^([a-z0-9_]+)/(?:requests|confirms)\.h$)");
  const auto feature = [](const std::string& folder, const std::string& file) {
    return !folder.empty() && !kLower.contains(folder) && !kAbove.contains(folder) &&
           !testCode(file);
  };
  std::set<std::string> features;
  for (const ViewInclude& inc : includes_) {
    if (feature(inc.folder, inc.file)) features.insert(inc.folder);
  }
  Graph asks;
  std::smatch m;
  for (const ViewInclude& inc : includes_) {
    if (!feature(inc.folder, inc.file) || !std::regex_match(inc.target, m, kAsked) ||
        m[1] == inc.folder) {
      continue;
    }
    asks[inc.folder].insert(m[1]);
  }
  size_t published = 0;
  for (const ViewPublish& pub : publishes_) {
    if (!feature(pub.folder, pub.file) || pub.owner == pub.folder) continue;
    if (features.contains(pub.owner)) asks[pub.folder].insert(pub.owner);
    ++published;
  }
  ASSERT_FALSE(asks.empty());
  ASSERT_GT(published, 0u) << "the publishes were not read";
  EXPECT_EQ(longCycles(asks), std::vector<std::string>{})
      << "features whose requests form a cycle through more than two of them; the request "
         "that closes it becomes an event of the feature that tells it (its events.h)";
}

}  // namespace
}  // namespace larkspire::views
