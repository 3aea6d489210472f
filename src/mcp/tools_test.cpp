// The tools: argument checks and clamps, the caps and their three ways of
// shrinking, the unified diff text and UTF-8-safe cuts (over a source the
// test fills in), then every read tool over real repositories through the
// window's Git and file services, bad paths and option-like revisions.

#include "mcp/tools.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "base/strings.h"
#include "mcp/git_source.h"
#include "mcp/http_server.h"
#include "mcp/mcp_fixture.h"
#include "service/files/files.h"
#include "service/git.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"
#include "testing/wait.h"

// Records name only the fields that matter; GCC 12 would warn about every
// field a designated initializer leaves out.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace larkspire::mcp {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

std::string repeat(std::string_view part, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += part;
  return out;
}

class ToolShapingTest : public ::testing::Test {
 protected:
  std::shared_ptr<StubSource> src_ = std::make_shared<StubSource>();
  std::shared_ptr<Handler> h_ =
      NewHandler([] { return kTestToken; }, src_, nullptr, "", {}, {}, {});

  ToolReply call(const std::string& tool, const std::string& args) {
    return CallTool(*h_, tool, args);
  }
};

// The object that opens with start and holds n members in all.
std::string withMembers(std::string start, int n) {
  for (int i = static_cast<int>(std::count(start.begin(), start.end(), ':')); i < n; ++i) {
    start += ",\"k" + std::to_string(i) + "\":" + std::to_string(i);
  }
  return start + "}";
}

TEST_F(ToolShapingTest, ArgumentChecks) {
  const struct {
    std::string tool;
    std::string args;
    std::string error;
  } cases[] = {
      {"git_status", R"({"repoId":" "})", "validation: mcp.args: repoId is required"},
      {"git_status", R"({"repoId":"my-repo"})",
       "validation: mcp.args: repoId is the repository's absolute folder path, not its name"},
      {"git_status", R"({"repoId":5})",
       R"(validation: mcp.args: member "repoId": expected string, got number)"},
      {"git_status", "[1]", "validation: mcp.args: expected an object, got array"},
      {"git_diff", R"({"repoId":"/r","path":""})", "validation: mcp.diff: path is required"},
      {"git_diff", R"({"repoId":"/r","path":"a","context":21})",
       "validation: mcp.diff: context must be between 0 and 20"},
      {"git_diff", R"({"repoId":"/r","path":"a","context":-1})",
       "validation: mcp.diff: context must be between 0 and 20"},
      {"git_diff", R"({"repoId":"/r","path":"a","context":"3"})",
       R"(validation: mcp.args: member "context": expected integer, got string)"},
      {"git_diff", R"({"repoId":"/r","path":"a","context":2.5})",
       R"(validation: mcp.args: member "context": expected integer, got number)"},
      {"git_diff", R"({"repoId":"/r","path":"a","staged":"yes"})",
       R"(validation: mcp.args: member "staged": expected boolean, got string)"},
      {"git_diff", R"({"repoId":"/r","path":"a","oldRev":" -x"})",
       "validation: mcp.diff: invalid revision"},
      {"git_diff", R"({"repoId":"/r","path":"a","newRev":"--output=/tmp/x"})",
       "validation: mcp.diff: invalid revision"},
      {"git_log", R"({"repoId":"/r","skip":-1})", "validation: mcp.log: skip must not be negative"},
      {"git_log", R"({"repoId":"/r","branch":" --all"})", "validation: mcp.log: invalid revision"},
      {"git_log", R"({"repoId":"/r","limit":9223372036854775808})",
       R"(validation: mcp.args: member "limit": expected 64-bit integer, got number)"},
      {"files_search", R"({"repoId":"/r","query":"  "})",
       "validation: mcp.search: query is required"},
      {"files_read", R"({"repoId":"/r","path":""})", "validation: mcp.read: path is required"},
      {"files_read", R"({"repoId":"/r","path":"a","aroundLine":-1})",
       "validation: mcp.read: aroundLine must not be negative"},
      {"git.blame", R"({"repoId":"/r","path":""})", "validation: mcp.blame: path is required"},
      {"git.blame", R"({"repoId":"/r","path":"a","rev":" -a"})",
       "validation: mcp.blame: invalid revision"},
      {"git.commit", R"({"repoId":"/r","hash":" "})", "validation: mcp.commit: hash is required"},
      {"git.commit", R"({"repoId":"/r","hash":" -p"})", "validation: mcp.commit: invalid hash"},
      {"git.diffRefs", R"({"repoId":"/r","oldRev":" ","newRev":"-x"})",
       "validation: mcp.diffRefs: oldRev and newRev are required"},
      {"git.diffRefs", R"({"repoId":"/r","oldRev":"a","newRev":"-x"})",
       "validation: mcp.diffRefs: invalid revision"},
      {"git.fetch", R"({"repoId":"/r","remote":" --upload-pack=x"})",
       "validation: mcp.fetch: invalid remote"},
      {"git.fetch", R"({"remote":"origin"})", "validation: mcp.args: repoId is required"},
      {"index.stage", R"({"repoId":"/r","path":""})", "validation: mcp.index: path is required"},
      {"index.unstage", R"({"repoId":"/r"})", "validation: mcp.index: path is required"},
      // Every argument is bounded before anything runs or is shown.
      {"index.stage", R"({"repoId":"/r","path":")" + std::string(4097, 'p') + R"("})",
       R"(validation: mcp.args: member "path": longer than 4096 bytes)"},
      {"index.stage", R"({"repoId":"/r","path":")" + repeat("a\\n", 250000) + R"("})",
       R"(validation: mcp.args: member "path": longer than 4096 bytes)"},
      {"git.fetch", R"({"repoId":"/r","remote":")" + std::string(5000, 'o') + R"("})",
       R"(validation: mcp.args: member "remote": longer than 4096 bytes)"},
      {"git_status", R"({"repoId":"/)" + std::string(4096, 'r') + R"("})",
       R"(validation: mcp.args: member "repoId": longer than 4096 bytes)"},
      {"git_log", R"({"repoId":"/r","grep":")" + std::string(4097, 'g') + R"("})",
       R"(validation: mcp.args: member "grep": longer than 4096 bytes)"},
      {"git_log", R"({"repoId":"/r","skip":100000001})",
       R"(validation: mcp.args: member "skip": outside -100000000..100000000)"},
      {"files_read", R"({"repoId":"/r","path":"a","aroundLine":-100000001})",
       R"(validation: mcp.args: member "aroundLine": outside -100000000..100000000)"},
      {"approval.resolve", R"({"approvalId":")" + std::string(4097, 'f') + R"("})",
       "mcp_approval: mcp.approval: invalid approval.resolve params"},
      // So is the number of members, those the tool ignores included.
      {"git_status", withMembers(R"({"repoId":"/r")", 65),
       "validation: mcp.args: more than 64 members"},
      {"index.stage", withMembers(R"({"repoId":"/r","path":"a")", 20000),
       "validation: mcp.args: more than 64 members"},
      {"approval.resolve", withMembers(R"({"approvalId":"a")", 65),
       "mcp_approval: mcp.approval: invalid approval.resolve params"},
  };
  for (const auto& c : cases) {
    ToolReply r = call(c.tool, c.args);
    EXPECT_TRUE(r.isError) << c.tool << " " << c.args;
    EXPECT_EQ(r.text, c.error) << c.tool << " " << c.args;
  }
}

TEST_F(ToolShapingTest, ClampsAndWhatReachesTheSource) {
  model::DiffRequest diff;
  src_->diff = [&](const model::DiffRequest& req) -> base::Result<model::Diff> {
    diff = req;
    return model::Diff{.Path = req.Path};
  };
  call("git_diff", R"({"repoId":" /r ","path":" a ","context":0,"oldRev":" v1","newRev":"v2 "})");
  EXPECT_EQ(diff.RepoID, " /r ");
  EXPECT_EQ(diff.Path, " a ");
  EXPECT_EQ(diff.Context, 0);
  EXPECT_EQ(diff.OldRev, " v1");
  EXPECT_EQ(diff.NewRev, "v2 ");
  EXPECT_FALSE(diff.NoTruncate);
  call("git_diff", R"({"repoId":"/r","path":"a","staged":true,"ignoreWhitespace":true})");
  EXPECT_EQ(diff.Context, -1);
  EXPECT_TRUE(diff.Staged);
  EXPECT_TRUE(diff.IgnoreWhitespace);

  model::HistoryRequest log;
  src_->log = [&](const model::HistoryRequest& req) -> base::Result<model::HistoryPage> {
    log = req;
    return model::HistoryPage{};
  };
  for (const auto& [given, used] : std::vector<std::pair<std::string, int64_t>>{
           {"", 20}, {R"(,"limit":0)", 20}, {R"(,"limit":7)", 7}, {R"(,"limit":500)", 100}}) {
    ToolReply r = call("git_log", R"({"repoId":"/r")" + given + "}");
    EXPECT_EQ(log.Limit, used) << given;
    EXPECT_EQ(r.json()["limit"], used) << given;
    EXPECT_EQ(r.text, R"({"commits":[],"hasMore":false,"limit":)" + std::to_string(used) +
                          R"(,"truncated":false})");
  }

  model::FileSearchRequest search;
  src_->search = [&](const model::FileSearchRequest& req) -> base::Result<model::FileSearchResult> {
    search = req;
    return model::FileSearchResult{};
  };
  for (const auto& [given, used] : std::vector<std::pair<std::string, int64_t>>{
           {R"(,"maxResults":0)", 100}, {R"(,"maxResults":10000)", 500}, {"", 100}}) {
    call("files_search", R"({"repoId":"/r","query":" needle ","content":true)" + given + "}");
    EXPECT_EQ(search.MaxResults, used) << given;
    EXPECT_EQ(search.Query, "needle");
    EXPECT_TRUE(search.Content);
  }

  int64_t line = -5;
  src_->read = [&](int64_t at) -> base::Result<model::FilePreview> {
    line = at;
    return model::FilePreview{.Path = "a", .Lines = {"x"}, .StartLine = 1};
  };
  call("files_read", R"({"repoId":"/r","path":"a","aroundLine":40})");
  EXPECT_EQ(line, 40);  // the preview centres on the line asked for
  call("files_read", R"({"repoId":"/r","path":"a"})");
  EXPECT_EQ(line, 0);
  // File names are literal: blanks around a name are part of it.
  for (const std::string name : {" a", "a ", " "}) {
    call("files_read", R"({"repoId":"/r","path":")" + name + R"("})");
    EXPECT_EQ(src_->readPath, name);
  }

  src_->blame = [](std::string_view) {
    return std::vector<model::BlameLine>(1200, model::BlameLine{.Hash = "h"});
  };
  for (const auto& [given, used] : std::vector<std::pair<std::string, size_t>>{
           {R"(,"maxLines":0)", 200}, {R"(,"maxLines":5000)", 1000}, {R"(,"maxLines":3)", 3}}) {
    auto out = call("git.blame", R"({"repoId":"/r","path":"a")" + given + "}").json();
    EXPECT_EQ(out["limit"], used);
    EXPECT_EQ(out["lines"].size(), used);
    EXPECT_EQ(out["truncated"], true);
  }
}

TEST_F(ToolShapingTest, TruncateUTF8) {
  const std::string han = "\xe6\xbc\xa2";  // three bytes
  const struct {
    std::string text;
    int64_t n;
    std::string want;
  } cases[] = {
      {"abc", 0, ""},
      {"abc", -1, ""},
      {"abc", 3, "abc"},
      {"abc", 2, "ab"},
      {"a" + han, 3, "a"},
      {"a" + han, 4, "a" + han},
      {"ab\xff", 3, "ab\xff"},  // whole when it fits, valid or not
      {std::string(10, 'x') + "\xff" + std::string(200, 'y'), 100, std::string(10, 'x')},
      {"\xed\xa0\x80zz", 4, ""},  // a surrogate is not a character
      {"\xc0\xafzz", 3, ""},      // nor an overlong form
      {"\xf0\x9f\x98\x80\xf0", 4, "\xf0\x9f\x98\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(TruncateUTF8(c.text, c.n), c.want) << c.text << c.n;

  std::string text(199, 'a');
  text += han;  // the 200th byte lies inside the character
  const std::string cut = TruncateUTF8(text, 200);
  EXPECT_EQ(cut.size(), 199u);
  EXPECT_TRUE(base::ValidUTF8(cut));
}

TEST_F(ToolShapingTest, UnifiedDiffText) {
  model::Hunk hunk{.Header = "@@ -1,2 +1,2 @@ int main()"};
  hunk.Lines = {{' ', "same", 1, 1}, {'-', "old", 2, 0}, {'+', "new", 0, 2}};
  const struct {
    const char* name;
    model::Diff diff;
    std::string text;
  } cases[] = {
      {"change", model::Diff{.Path = "src/a.c", .Hunks = {hunk}},
       "diff --git a/src/a.c b/src/a.c\n--- a/src/a.c\n+++ b/src/a.c\n"
       "@@ -1,2 +1,2 @@ int main()\n same\n-old\n+new\n"},
      {"new file", model::Diff{.Path = "n.txt", .NewFile = true, .Hunks = {hunk}},
       "diff --git a/n.txt b/n.txt\n--- /dev/null\n+++ b/n.txt\n"
       "@@ -1,2 +1,2 @@ int main()\n same\n-old\n+new\n"},
      {"binary", model::Diff{.Path = "i.png", .Binary = true},
       "diff --git a/i.png b/i.png\nBinary files differ\n"},
      {"new path", model::Diff{.NewPath = "b.txt"},
       "diff --git a/b.txt b/b.txt\n--- a/b.txt\n+++ b/b.txt\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(UnifiedDiffText(c.diff), c.text) << c.name;
}

TEST_F(ToolShapingTest, DiffTextIsCutAtHalfAMebibyte) {
  std::string last;
  src_->diff = [&](const model::DiffRequest&) -> base::Result<model::Diff> {
    model::Diff d{.Path = "p"};
    model::Hunk h{.Header = "@@ -1 +1 @@"};
    h.Lines.push_back({'+', last, 0, 1});
    d.Hunks.push_back(h);
    return d;
  };
  const size_t frame = UnifiedDiffText(src_->diff(model::DiffRequest{}).value()).size();
  last = std::string(kMaxDiffText - frame, 'x');
  auto exact = call("git_diff", R"({"repoId":"/r","path":"p"})").json();
  EXPECT_EQ(exact["text"].get<std::string>().size(), kMaxDiffText);
  EXPECT_EQ(exact["limited"], false);

  last = std::string(kMaxDiffText - frame - 2, 'x') + "\xe6\xbc\xa2";  // one byte more
  auto over = call("git_diff", R"({"repoId":"/r","path":"p"})").json();
  const std::string text = over["text"];
  EXPECT_EQ(over["limited"], true);
  EXPECT_LE(text.size(), kMaxDiffText);
  EXPECT_TRUE(base::ValidUTF8(text));

  src_->diffRefs = [] { return std::string(kMaxDiffText + 10, 'd'); };
  auto refs = call("git.diffRefs", R"({"repoId":"/r","oldRev":" a ","newRev":"b"})").json();
  EXPECT_EQ(refs["limited"], true);
  EXPECT_EQ(refs["oldRev"], "a");
  EXPECT_EQ(refs["text"].get<std::string>().size(), kMaxDiffText);
}

TEST_F(ToolShapingTest, ListsHalveUntilTheyFit) {
  model::HistoryPage page;
  page.HasMore = true;
  for (int i = 0; i < 100; ++i) {
    model::CommitInfo c{.Hash = std::to_string(i), .Subject = std::string(5000, 's')};
    c.Refs = {std::string(8000, 'r')};
    page.Commits.push_back(c);
  }
  src_->log = [&](const model::HistoryRequest&) -> base::Result<model::HistoryPage> {
    return page;
  };
  ToolReply log = call("git_log", R"({"repoId":"/r","limit":100})");
  auto out = log.json();
  EXPECT_LE(log.text.size(), kMaxMetadata);
  EXPECT_EQ(out["commits"].size(), 25u);  // 100, 50, then 25
  EXPECT_EQ(out["truncated"], true);
  EXPECT_EQ(out["hasMore"], true);
  EXPECT_EQ(out["commits"][0]["subject"].get<std::string>().size(), 1000u);

  model::FileSearchResult found{.Files = 500, .Truncated = false};
  for (int i = 0; i < 500; ++i) {
    found.Matches.push_back({std::string(1000, 'p'), i + 1, 1, std::string(900, 't')});
  }
  src_->search = [&](const model::FileSearchRequest&) -> base::Result<model::FileSearchResult> {
    return found;
  };
  ToolReply search = call("files_search", R"({"repoId":"/r","query":"t","maxResults":500})");
  EXPECT_LE(search.text.size(), kMaxMetadata);
  EXPECT_EQ(search.json()["matches"].size(), 125u);
  EXPECT_EQ(search.json()["matches"][0]["text"].get<std::string>().size(), 300u);
  EXPECT_EQ(search.json()["truncated"], true);

  // An empty list is returned whatever its size.
  page.Commits.clear();
  EXPECT_EQ(call("git_log", R"({"repoId":"/r"})").json()["truncated"], false);
}

TEST_F(ToolShapingTest, ShrinkingListsFitOrFail) {
  src_->blame = [](std::string_view) {
    std::vector<model::BlameLine> lines;
    for (int i = 0; i < 1000; ++i) {
      lines.push_back({.Line = i + 1, .Hash = std::string(40, 'f'), .Text = std::string(500, 'x')});
    }
    return lines;
  };
  ToolReply blame = call("git.blame", R"({"repoId":"/r","path":"a","maxLines":1000})");
  EXPECT_FALSE(blame.isError);
  EXPECT_LE(blame.text.size(), kMaxMetadata);
  EXPECT_EQ(blame.json()["truncated"], true);
  EXPECT_EQ(blame.json()["lines"].size(), 250u);
  EXPECT_EQ(blame.json()["limit"], 1000);

  model::CommitDetail detail;
  detail.Hash = "c";
  detail.Refs = {std::string(300 << 10, 'r')};
  detail.Files.resize(600, model::CommitFile{.Path = "f", .Status = "M"});
  src_->commit = [&]() -> base::Result<model::CommitDetail> { return detail; };
  ToolReply commit = call("git.commit", R"({"repoId":"/r","hash":"c"})");
  EXPECT_TRUE(commit.isError);
  EXPECT_EQ(commit.text, "mcp.encode: tool metadata exceeded the output limit");

  detail.Refs = {"HEAD"};
  detail.Body = std::string(20000, 'b');
  auto fits = call("git.commit", R"({"repoId":"/r","hash":"c"})").json();
  EXPECT_EQ(fits["files"].size(), 500u);
  EXPECT_EQ(fits["filesTruncated"], true);
  EXPECT_EQ(fits["bodyTruncated"], true);
  EXPECT_EQ(fits["body"].get<std::string>().size(), 16384u);

  src_->tags = [] {
    std::vector<model::Tag> tags(1500, model::Tag{.Name = "t", .Message = "m"});
    tags[0].Message = std::string(600, 'm');
    return tags;
  };
  auto tags = call("git.tags", R"({"repoId":"/r"})").json();
  EXPECT_EQ(tags["tags"].size(), 1000u);
  EXPECT_EQ(tags["truncated"], true);
  EXPECT_EQ(tags["tags"][0]["message"].get<std::string>().size(), 500u);
  EXPECT_EQ(tags["tags"][0]["time"], "0001-01-01T00:00:00Z");  // written even when zero

  src_->tags = [] {
    return std::vector<model::Tag>(1000, model::Tag{.Name = "t", .Message = std::string(500, 'm')});
  };
  ToolReply halved = call("git.tags", R"({"repoId":"/r"})");
  EXPECT_LE(halved.text.size(), kMaxMetadata);
  EXPECT_EQ(halved.json()["tags"].size(), 250u);
  EXPECT_EQ(halved.json()["truncated"], true);
}

TEST_F(ToolShapingTest, FileContentShrinksToFit) {
  model::FilePreview preview{.Path = "a.html", .StartLine = 1};
  preview.Lines = {std::string(200 << 10, '<')};  // six bytes each once escaped
  src_->read = [&](int64_t) -> base::Result<model::FilePreview> { return preview; };
  ToolReply r = call("files_read", R"({"repoId":"/r","path":"a.html"})");
  EXPECT_FALSE(r.isError);
  EXPECT_LE(r.text.size(), kMaxMetadata);
  EXPECT_EQ(r.json()["truncated"], true);
  EXPECT_GT(r.json()["content"].get<std::string>().size(), 20000u);

  preview.Lines = {std::string(300 << 10, 'x')};
  auto plain = call("files_read", R"({"repoId":"/r","path":"a.html"})").json();
  // Cut to 256 KiB, which with the metadata is too much: then to three quarters.
  EXPECT_EQ(plain["content"].get<std::string>().size(), size_t{kMaxMetadata} * 3 / 4);
  EXPECT_EQ(plain["truncated"], true);

  preview = model::FilePreview{.Path = std::string(300 << 10, 'p'), .Binary = true};
  ToolReply meta = call("files_read", R"({"repoId":"/r","path":"a.bin"})");
  EXPECT_FALSE(meta.isError);
  EXPECT_EQ(meta.text, R"({"truncated":true,"message":"file metadata exceeded the output limit"})");
}

// ---- over real repositories ----

class ToolsOverGitTest : public ::testing::Test {
 protected:
  ToolsOverGitTest() {
    binding_->Set(git_, files_);
    repo_.CommitFile("a.txt", "one\ntwo\nthree\n", "first");
    id_ = git_->Open(ctx_, repo_.Root()).value().ID;
  }

  ToolReply call(const std::string& tool, const nlohmann::json& args) {
    return CallTool(*h_, tool, args.dump());
  }
  nlohmann::json args(nlohmann::json more = nlohmann::json::object()) {
    more["repoId"] = id_;
    return more;
  }

  base::Context ctx_ = base::Context::Background();
  service::GitParts parts_ = service::DefaultGitParts(nullptr, nullptr, {});
  std::shared_ptr<service::Git> git_ = service::Git::NewGit(nullptr, nullptr, {}, parts_);
  std::shared_ptr<service::Files> files_ =
      std::make_shared<service::Files>(parts_.Repos, logging::SLogger());
  std::shared_ptr<SourceBinding> binding_ = std::make_shared<SourceBinding>();
  std::shared_ptr<Handler> h_ = NewHandler(
      [] { return kTestToken; }, std::make_shared<GitSource>(binding_), nullptr, "", {}, {}, {});
  larkspire::testing::TempRepo repo_;
  std::string id_;
};

TEST_F(ToolsOverGitTest, StatusDiffAndLog) {
  repo_.Write("a.txt", "one\n2\nthree\n");
  repo_.Write("new.txt", "fresh\n");
  repo_.Git({"add", "new.txt"});
  repo_.Write("img.bin", std::string("\0\1\2\3", 4));
  repo_.Git({"add", "img.bin"});

  auto status = call("git_status", args()).json();
  EXPECT_EQ(status["branch"], "main");
  EXPECT_EQ(status["staged"], 2);
  EXPECT_EQ(status["unstaged"], 1);
  EXPECT_EQ(status["changes"].size(), 3u);
  EXPECT_EQ(status["changesTruncated"], false);
  EXPECT_FALSE(status.contains("operation"));
  // Each change carries its line counts (a binary file has none).
  std::map<std::string, std::pair<int, int>> counts;
  for (const auto& c : status["changes"]) {
    counts[c["path"].get<std::string>()] = {c["additions"].get<int>(), c["deletions"].get<int>()};
  }
  EXPECT_EQ(counts, (std::map<std::string, std::pair<int, int>>{
                        {"a.txt", {1, 1}}, {"new.txt", {1, 0}}, {"img.bin", {0, 0}}}));

  auto diff = call("git_diff", args({{"path", "a.txt"}})).json();
  EXPECT_EQ(
      diff["text"],
      "diff --git a/a.txt b/a.txt\n--- a/a.txt\n+++ b/a.txt\n@@ -1,3 +1,3 @@\n one\n-two\n+2\n"
      " three\n");
  auto none = call("git_diff", args({{"path", "a.txt"}, {"context", 0}})).json();
  EXPECT_THAT(none["text"].get<std::string>(), HasSubstr("@@ -2 +2 @@ one\n-two\n+2\n"));
  auto added = call("git_diff", args({{"path", "new.txt"}, {"staged", true}})).json();
  EXPECT_THAT(added["text"].get<std::string>(),
              StartsWith("diff --git a/new.txt b/new.txt\n--- /dev/null\n"));
  auto binary = call("git_diff", args({{"path", "img.bin"}, {"staged", true}})).json();
  EXPECT_EQ(binary["text"], "diff --git a/img.bin b/img.bin\nBinary files differ\n");
  EXPECT_EQ(binary["binary"], true);

  repo_.CommitFile("b.txt", "b\n", "second");
  auto log = call("git_log", args({{"limit", 1}})).json();
  ASSERT_EQ(log["commits"].size(), 1u);
  EXPECT_EQ(log["commits"][0]["subject"], "second");
  EXPECT_EQ(log["hasMore"], true);
  EXPECT_THAT(log["commits"][0]["time"].get<std::string>(),
              ::testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z"));

  // 501 changes: the first 500.
  for (int i = 0; i < 501; ++i) repo_.Write("many/" + std::to_string(1000 + i), "x");
  auto many = call("git_status", args()).json();
  EXPECT_EQ(many["changes"].size(), 500u);
  EXPECT_EQ(many["changesTruncated"], true);
}

TEST_F(ToolsOverGitTest, CommitsBranchesRemotesStashesAndTags) {
  repo_.Git({"checkout", "-q", "-b", "side"});
  repo_.CommitFile("side.txt", "s\n", "side work");
  repo_.Git({"checkout", "-q", "main"});
  repo_.CommitFile("main.txt", "m\n", "main work");
  repo_.Git({"merge", "-q", "--no-ff", "-m", "merge side\n\n" + std::string(20000, 'b'), "side"});

  auto commit = call("git.commit", args({{"hash", " HEAD "}})).json();
  EXPECT_EQ(commit["parents"].size(), 2u);
  EXPECT_EQ(commit["subject"], "merge side");
  EXPECT_EQ(commit["bodyTruncated"], true);
  EXPECT_LE(commit["body"].get<std::string>().size(), 16384u);
  EXPECT_TRUE(commit["files"].is_array());

  auto branches = call("git_branches", args()).json();
  EXPECT_EQ(branches["branches"].size(), 2u);

  repo_.Git({"remote", "add", "origin", "https://user:secret@example.com/r.git"});
  ToolReply remotes = call("git_remotes", args());
  EXPECT_THAT(remotes.text, HasSubstr(R"({"remotes":[{"Name":"origin","FetchURL":")"));
  EXPECT_THAT(remotes.text, Not(HasSubstr("secret")));

  repo_.Write("a.txt", "stashed\n");
  repo_.Git({"stash", "push", "-q", "-m", "wip"});
  auto stashes = call("git_stashes", args()).json();
  ASSERT_EQ(stashes["stashes"].size(), 1u);
  EXPECT_EQ(stashes["stashes"][0]["ref"], "stash@{0}");
  EXPECT_THAT(stashes["stashes"][0]["time"].get<std::string>(), ::testing::EndsWith("Z"));

  std::string refs;
  for (int i = 0; i < 1500; ++i) refs += "create refs/tags/t" + std::to_string(i) + " HEAD\n";
  larkspire::testing::RunGit(repo_.Root(), {"update-ref", "--stdin"}, refs);
  repo_.Git({"tag", "-a", "-m", "release <one>", "v1"});
  ToolReply tags = call("git.tags", args());
  EXPECT_FALSE(tags.isError) << tags.text;
  EXPECT_EQ(tags.json()["tags"].size(), 1000u);
  EXPECT_EQ(tags.json()["truncated"], true);
  EXPECT_LE(tags.text.size(), kMaxMetadata);

  auto refsDiff = call("git.diffRefs", args({{"oldRev", "HEAD~1"}, {"newRev", "HEAD"}})).json();
  EXPECT_THAT(refsDiff["text"].get<std::string>(), HasSubstr("side.txt"));
  EXPECT_EQ(refsDiff["limited"], false);
}

TEST_F(ToolsOverGitTest, FilesSearchReadAndBlame) {
  std::string big;
  for (int i = 1; i <= 10000; ++i) big += "line " + std::to_string(i) + "\n";
  repo_.CommitFile("big.txt", big, "big");
  repo_.Write("bin.dat", std::string("\0\1\2", 3));

  auto found = call("files_search", args({{"query", "line 9999"}, {"content", true}})).json();
  ASSERT_EQ(found["matches"].size(), 1u);
  EXPECT_EQ(found["matches"][0]["path"], "big.txt");
  EXPECT_EQ(found["matches"][0]["line"], 9999);

  auto start = call("files_read", args({{"path", "big.txt"}})).json();
  EXPECT_EQ(start["startLine"], 1);
  EXPECT_THAT(start["content"].get<std::string>(), StartsWith("line 1\nline 2\n"));
  auto around = call("files_read", args({{"path", "big.txt"}, {"aroundLine", 8000}})).json();
  EXPECT_GT(around["startLine"].get<int64_t>(), 1);
  EXPECT_THAT(around["content"].get<std::string>(), HasSubstr("line 8000\n"));

  auto binary = call("files_read", args({{"path", "bin.dat"}})).json();
  EXPECT_EQ(binary["binary"], true);
  EXPECT_EQ(binary["content"], "");

  std::string wide;
  for (int i = 0; i < 300; ++i) wide += std::string(1023, 'w') + "\n";
  repo_.Write("wide.txt", wide);
  auto capped = call("files_read", args({{"path", "wide.txt"}})).json();
  EXPECT_LE(capped["content"].get<std::string>().size(), size_t{256 << 10});
  EXPECT_EQ(capped["truncated"], true);

  repo_.Write("a.txt", "one\nchanged\nthree\n");
  auto blame = call("git.blame", args({{"path", "a.txt"}, {"rev", "  "}})).json();
  ASSERT_EQ(blame["lines"].size(), 3u);
  EXPECT_EQ(blame["lines"][1]["text"], "changed");  // the working tree
  EXPECT_FALSE(blame.contains("rev") && blame["rev"] != "  ");
  auto atHead = call("git.blame", args({{"path", "a.txt"}, {"rev", "HEAD"}})).json();
  EXPECT_EQ(atHead["lines"][1]["text"], "two");
  EXPECT_EQ(atHead["rev"], "HEAD");
  auto capLines = call("git.blame", args({{"path", "big.txt"}, {"maxLines", 0}})).json();
  EXPECT_EQ(capLines["lines"].size(), 200u);
  EXPECT_EQ(capLines["truncated"], true);
}

TEST_F(ToolsOverGitTest, NothingIsReadOutsideTheWorkTree) {
  larkspire::testing::TempDir outside;
  const std::string secret = outside.Join("secret.txt");
  std::FILE* f = std::fopen(secret.c_str(), "w");
  std::fputs("OUTSIDE-SECRET\n", f);
  std::fclose(f);
  repo_.Git({"config", "marker.value", "CONFIG-SECRET"});
  ASSERT_EQ(::symlink(secret.c_str(), repo_.Path("link.txt").c_str()), 0);
  repo_.Git({"add", "link.txt"});

  const std::vector<std::string> paths = {"../secret.txt", secret,          ".git/config",
                                          "link.txt",      "./.git/config", ".GIT/config"};
  for (const std::string& p : paths) {
    for (const auto& [tool, extra] : std::vector<std::pair<std::string, nlohmann::json>>{
             {"files_read", {{"path", p}}},
             {"git_diff", {{"path", p}}},
             {"git_diff", {{"path", p}, {"staged", true}}},
             {"git_log", {{"path", p}}},
             {"git.blame", {{"path", p}}},
             {"files_search", {{"query", "SECRET"}, {"content", true}}}}) {
      ToolReply r = call(tool, args(extra));
      EXPECT_THAT(r.text, Not(HasSubstr("OUTSIDE-SECRET"))) << tool << " " << p;
      EXPECT_THAT(r.text, Not(HasSubstr("CONFIG-SECRET"))) << tool << " " << p;
    }
    if (p != "link.txt") {
      EXPECT_TRUE(call("files_read", args({{"path", p}})).isError) << p;
    }
  }
}

TEST_F(ToolsOverGitTest, TheBindingFollowsTheFocusedWindow) {
  // A second window with its own services and its own repository.
  service::GitParts parts = service::DefaultGitParts(nullptr, nullptr, {});
  auto git = service::Git::NewGit(nullptr, nullptr, {}, parts);
  auto files = std::make_shared<service::Files>(parts.Repos, logging::SLogger());
  larkspire::testing::TempRepo other;
  other.CommitFile("o.txt", "o\n", "other");
  const std::string otherID = git->Open(ctx_, other.Root()).value().ID;

  binding_->Set(git, files);
  EXPECT_FALSE(call("git_status", {{"repoId", otherID}}).isError);
  EXPECT_THAT(call("git_status", args()).text, StartsWith("git_not_repo: "));
  EXPECT_THAT(call("files_read", args({{"path", "a.txt"}})).text, StartsWith("git_not_repo: "));
  binding_->Set(git_, files_);
  EXPECT_FALSE(call("git_status", args()).isError);
}

// The changing tools check at call time what they will act on: a repository
// that is not open, or a remote that is not one of the repository's own
// (a URL or a path would take its credentials elsewhere), creates no request.
TEST_F(ToolsOverGitTest, ChangingToolsNameAnOpenRepositoryAndItsOwnRemotes) {
  repo_.Git({"remote", "add", "origin", "https://example.invalid/r.git"});
  larkspire::testing::TempRepo closed;
  const struct {
    std::string tool;
    nlohmann::json args;
    std::string error;  // empty: an approval request
  } cases[] = {
      {"index.stage", {{"repoId", closed.Root()}, {"path", "a.txt"}}, "git_not_repo: "},
      {"index.unstage", {{"repoId", closed.Root()}, {"path", "a.txt"}}, "git_not_repo: "},
      {"git.fetch", {{"repoId", closed.Root()}}, "git_not_repo: "},
      {"git.fetch", args({{"remote", "http://127.0.0.1:9/r.git"}}),
       "validation: mcp.fetch: remote is not one of the repository's remotes"},
      {"git.fetch", args({{"remote", closed.Root()}}),
       "validation: mcp.fetch: remote is not one of the repository's remotes"},
      {"git.fetch", args({{"remote", "Origin"}}),
       "validation: mcp.fetch: remote is not one of the repository's remotes"},
      {"git.fetch", args({{"remote", " origin "}}), ""},
      {"git.fetch", args(), ""},
      {"index.stage", args({{"path", "a.txt"}}), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tool + " " + c.args.dump());
    ToolReply r = call(c.tool, c.args);
    if (c.error.empty()) {
      EXPECT_FALSE(r.isError) << r.text;
      EXPECT_EQ(r.json()["approval_required"], true);
    } else {
      EXPECT_TRUE(r.isError);
      EXPECT_THAT(r.text, StartsWith(c.error));
    }
  }
}

// Every tool that takes a repository-relative path refuses one that leaves
// the repository or names Git's own folder when it is called, over the
// wire: a changing tool then creates no request, so the user is never asked
// to approve what could only fail.
TEST_F(ToolsOverGitTest, PathsOutsideTheWorkTreeAreRefusedBeforeAnyPrompt) {
  // Shared with the asking thread, which may outlive a failed test.
  struct prompts {
    std::mutex mu;
    std::vector<std::string> asked;
    larkspire::testing::Signal once;
  };
  auto seen = std::make_shared<prompts>();
  h_->SetApprover([seen](const base::Context&, const model::MCPApprovalRequest& req) {
    {
      std::lock_guard lock(seen->mu);
      seen->asked.push_back(req.Summary);
    }
    seen->once.Raise();
    return base::Result<bool>(false);
  });
  auto server = LoopbackServer::Start(h_);
  ASSERT_TRUE(server.has_value());
  httplib::Client client("127.0.0.1", (*server)->Port());
  client.set_default_headers({{"Authorization", "Bearer " + kTestToken}});

  const std::string leaves = "validation: {}: path leaves the repository";
  const std::string dotGit = "validation: {}: path names the .git folder";
  const struct {
    std::string tool, op, path, error;
  } cases[] = {
      {"index.stage", "mcp.index", "../secrets/README.md", leaves},
      {"index.unstage", "mcp.index", "../secrets/README.md", leaves},
      {"index.stage", "mcp.index", "sub/../../a.txt", leaves},
      {"index.stage", "mcp.index", repo_.Path("a.txt"), leaves},
      {"index.stage", "mcp.index", std::string("a.txt\0.bak", 10), leaves},
      {"index.stage", "mcp.index", ".git/config", dotGit},
      {"index.unstage", "mcp.index", "sub/.Git/HEAD", dotGit},
      {"git_diff", "mcp.diff", "../secrets/README.md", leaves},
      {"git_log", "mcp.log", "../secrets", leaves},
      {"git.blame", "mcp.blame", ".git/HEAD", dotGit},
      {"files_read", "mcp.read", "./../secrets/README.md", leaves},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tool + " " + c.path);
    auto res =
        client.Post("/mcp", Call(c.tool, args({{"path", c.path}}).dump()), "application/json");
    ASSERT_TRUE(res);
    const auto result = nlohmann::json::parse(res->body)["result"];
    EXPECT_EQ(result["isError"], true);
    std::string want = c.error;
    want.replace(want.find("{}"), 2, c.op);
    EXPECT_EQ(result["content"][0]["text"], want);
  }

  // A path that stays inside is asked for, and it is the only one asked.
  auto inside = client.Post("/mcp", Call("index.stage", args({{"path", "sub/../a.txt"}}).dump()),
                            "application/json");
  ASSERT_TRUE(inside);
  EXPECT_THAT(inside->body, HasSubstr(R"(\"approval_required\":true)"));
  ASSERT_TRUE(seen->once.Wait());
  std::lock_guard lock(seen->mu);
  EXPECT_EQ(seen->asked, std::vector<std::string>{"stage sub/../a.txt"});
}

TEST_F(ToolsOverGitTest, AnUnboundSourceAndAClosedRepositoryFail) {
  auto other = std::make_shared<larkspire::testing::TempRepo>();
  EXPECT_THAT(call("git_status", {{"repoId", other->Root()}}).text, StartsWith("git_not_repo: "));
  binding_->Set(nullptr, nullptr);
  EXPECT_EQ(call("git_status", args()).text, "mcp.status: git service unavailable");
  EXPECT_EQ(call("files_read", args({{"path", "a.txt"}})).text,
            "mcp.read: files service unavailable");
}

}  // namespace
}  // namespace larkspire::mcp
