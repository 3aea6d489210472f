#include "service/ai/conflict.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <optional>

#include "base/path.h"
#include "base/strings.h"
#include "service/ai/ai.h"
#include "service/service_fixture.h"
#include "testing/log_capture.h"
#include "testing/matchers.h"
#include "testing/node_peers.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"
#include "testing/test_helpers.h"

namespace larkspire::service {
namespace {

using larkspire::testing::bg;
using larkspire::testing::HasCode;
using larkspire::testing::IsOk;
using larkspire::testing::nodePeers;
using larkspire::testing::ScopedEnv;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::Not;

std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

// text with every "{name}" of vars replaced by its value.
std::string fill(std::string text, const std::vector<std::pair<std::string, std::string>>& vars) {
  for (const auto& [name, value] : vars) {
    const std::string key = "{" + name + "}";
    for (size_t at = 0; (at = text.find(key, at)) != std::string::npos; at += value.size()) {
      text.replace(at, key.size(), value);
    }
  }
  return text;
}

// ---- Fences -------------------------------------------------------------------

TEST(ConflictFenceTest, Grammar) {
  const std::string id64(64, 'a');
  struct Case {
    std::string line;
    std::optional<std::pair<std::string, std::string>> want;  // id, kind
  };
  const std::vector<Case> cases = {
      {"<<<LARKSPIRE-SUGGESTION 0123abcd BEGIN>>>", {{"0123abcd", "begin"}}},
      {"<<<LARKSPIRE-SUGGESTION 0123abcd END>>>", {{"0123abcd", "end"}}},
      // Lower case, two brackets, a blank for the hyphen, the id in quotes.
      {"<<larkspire suggestion \"Blk_1\" begin>>", {{"Blk_1", "begin"}}},
      {"<<larkspire suggestion 'Blk-1' End>>", {{"Blk-1", "end"}}},
      {"  \t<<<< LarkSpire-Suggestion\t\tx  BEGIN  >>>>>  ", {{"x", "begin"}}},
      {"<<<LARKSPIRE\tSUGGESTION x END>>>\r", {{"x", "end"}}},
      {"<<<LARKSPIRE-SUGGESTION " + id64 + " BEGIN>>>", {{id64, "begin"}}},
      // Not fences.
      {"<LARKSPIRE-SUGGESTION x BEGIN>>>", std::nullopt},
      {"<<<LARKSPIRE-SUGGESTION x BEGIN>", std::nullopt},
      {"<<<LARKSPIRE-SUGGESTION " + id64 + "a BEGIN>>>", std::nullopt},
      {"<<<LARKSPIRE-SUGGESTION blöck BEGIN>>>", std::nullopt},
      {"<<<LARKSPIRE-SUGGESTION 块 BEGIN>>>", std::nullopt},
      {"<<<LARKSPIRE-SUGGESTION a.b BEGIN>>>", std::nullopt},
      {"<<<LARKSPIRE-SUGGESTION \"\" BEGIN>>>", std::nullopt},
      {"<<<LARKSPIRE-SUGGESTION x START>>>", std::nullopt},
      {"<<<LARKSPIRE-SUGGESTION xBEGIN>>>", std::nullopt},
      {"<<<LARKSPIRE-SUGGESTIONx BEGIN>>>", std::nullopt},
      {"<<<LARKSPIRE_SUGGESTION x BEGIN>>>", std::nullopt},
      {"<<<LARKSPIRESUGGESTION x BEGIN>>>", std::nullopt},
      {"<<<LARKSPIRE-SUGGESTION x BEGIN>>> trailing", std::nullopt},
      {"text <<<LARKSPIRE-SUGGESTION x BEGIN>>>", std::nullopt},
      {"<<<<<<< HEAD", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    auto got = conflictFence(c.line);
    if (!c.want) {
      EXPECT_FALSE(got.has_value()) << c.line;
      continue;
    }
    ASSERT_TRUE(got.has_value()) << c.line;
    EXPECT_EQ(got->ID, c.want->first) << c.line;
    EXPECT_EQ(got->Kind, c.want->second) << c.line;
  }
}

// ---- Reply parsing ------------------------------------------------------------

std::string beginFence(const std::string& id) {
  return "<<<LARKSPIRE-SUGGESTION " + id + " BEGIN>>>\n";
}
std::string endFence(const std::string& id) {
  return "<<<LARKSPIRE-SUGGESTION " + id + " END>>>\n";
}

TEST(ParseConflictSuggestionsTest, Table) {
  struct Want {
    std::string id, proposed, note;
  };
  struct Case {
    std::string name;
    std::string reply;
    std::vector<std::string> sent;
    std::vector<Want> suggestions;
    std::vector<std::string> unparsed, unknown, duplicates;
    bool unterminated = false;
  };
  const std::string long65(65, 'b');
  const std::vector<Case> cases = {
      {"two sections, prose around them, the second ends first",
       "Sure.\n" + beginFence("b") + "B1\nB2\n" + endFence("b") + "between\n" + beginFence("a") +
           "LARKSPIRE-NOTE: Keeps both.\nA1\n" + endFence("a") + "Done.",
       {"a", "b"},
       {{"b", "B1\nB2", ""}, {"a", "A1", "Keeps both."}},
       {},
       {},
       {}},
      {"lower-case note marker, blank lines around the text kept inside only",
       beginFence("a") + "  larkspire-note:   Took ours.  \n\n\nx\n\n  y  \n\n" + endFence("a"),
       {"a"},
       {{"a", "x\n\n  y  ", "Took ours."}},
       {},
       {},
       {}},
      {"a note alone gives an empty text",
       beginFence("a") + "LARKSPIRE-NOTE: Drop the block.\n" + endFence("a"),
       {"a"},
       {{"a", "", "Drop the block."}},
       {},
       {},
       {}},
      {"a bare note marker gives an empty note",
       beginFence("a") + "LARKSPIRE-NOTE:\nx\n" + endFence("a"),
       {"a"},
       {{"a", "x", ""}},
       {},
       {},
       {}},
      {"a marker later in the body is text",
       beginFence("a") + "x\nLARKSPIRE-NOTE: no\n" + endFence("a"),
       {"a"},
       {{"a", "x\nLARKSPIRE-NOTE: no", ""}},
       {},
       {},
       {}},
      {"an empty section", beginFence("a") + endFence("a"), {"a"}, {{"a", "", ""}}, {}, {}, {}},
      {"a begin before the end drops the open section",
       beginFence("a") + "lost\n" + beginFence("b") + "B\n" + endFence("b") + endFence("a"),
       {"a", "b"},
       {{"b", "B", ""}},
       {"a"},
       {},
       {},
       true},
      {"no end fence", "intro\n" + beginFence("a") + "A\n", {"a"}, {}, {"a"}, {}, {}, true},
      {"an id not sent is skipped to its end, with fences inside, and listed once",
       beginFence("zz") + beginFence("a") + "inside\n" + endFence("a") + endFence("zz") +
           beginFence("zz") + "again\n" + endFence("zz") + beginFence("a") + "A\n" + endFence("a"),
       {"a"},
       {{"a", "A", ""}},
       {},
       {"zz"},
       {}},
      {"a second section for an accepted id is skipped; the first stays",
       beginFence("a") + "first\n" + endFence("a") + beginFence("a") + "second\n" + endFence("a") +
           beginFence("a") + "third\n" + endFence("a"),
       {"a"},
       {{"a", "first", ""}},
       {},
       {},
       {"a"}},
      {"ids are compared with their case",
       beginFence("A") + "x\n" + endFence("A"),
       {"a"},
       {},
       {"a"},
       {"A"},
       {}},
      {"an end fence of another id is dropped, not text",
       beginFence("a") + "x\n" + endFence("b") + "y\n" + endFence("a") + endFence("a"),
       {"a", "b"},
       {{"a", "x\ny", ""}},
       {"b"},
       {},
       {}},
      {"lines that only look like fences are text",
       beginFence("a") + "<<<LARKSPIRE-SUGGESTION " + long65 +
           " BEGIN>>>\n<<<LARKSPIRE-SUGGESTION blöck END>>>\n<<<<<<< HEAD\n" + endFence("a"),
       {"a"},
       {{"a",
         "<<<LARKSPIRE-SUGGESTION " + long65 +
             " BEGIN>>>\n<<<LARKSPIRE-SUGGESTION blöck END>>>\n<<<<<<< HEAD",
         ""}},
       {},
       {},
       {}},
      {"CRLF lines give text without carriage returns",
       "<<<LARKSPIRE-SUGGESTION a BEGIN>>>\r\nLARKSPIRE-NOTE: Merged.\r\none\r\ntwo\r\n\r\n"
       "<<<LARKSPIRE-SUGGESTION a END>>>\r\n",
       {"a"},
       {{"a", "one\ntwo", "Merged."}},
       {},
       {},
       {}},
      {"fences in other cases, spacing and quotes",
       "<< larkspire suggestion 'a' begin >>\nA\n<<LARKSPIRE SUGGESTION \"a\" END>>",
       {"a"},
       {{"a", "A", ""}},
       {},
       {},
       {}},
      {"an empty reply", "", {"a", "b"}, {}, {"a", "b"}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model::ConflictAIOutcome got = parseConflictSuggestions(c.reply, c.sent);
    ASSERT_EQ(got.Suggestions.size(), c.suggestions.size());
    for (size_t i = 0; i < c.suggestions.size(); ++i) {
      EXPECT_EQ(got.Suggestions[i].BlockID, c.suggestions[i].id);
      EXPECT_EQ(got.Suggestions[i].Proposed, c.suggestions[i].proposed);
      EXPECT_EQ(got.Suggestions[i].Note, c.suggestions[i].note);
    }
    EXPECT_EQ(got.Unparsed, c.unparsed);
    EXPECT_EQ(got.Unknown, c.unknown);
    EXPECT_EQ(got.Duplicates, c.duplicates);
    EXPECT_EQ(got.Unterminated, c.unterminated);
  }
}

// Replies built to wear the parser out: 10,000 fences of ids not sent (each
// listed once) and 10,000 begin fences of a sent id that never ends.
TEST(ParseConflictSuggestionsTest, TenThousandFences) {
  std::string reply;
  for (int i = 0; i < 5000; ++i) {
    reply += beginFence("u" + std::to_string(i)) + "x\n" + endFence("u" + std::to_string(i));
  }
  reply += beginFence("a") + "A\n" + endFence("a");
  auto unknown = parseConflictSuggestions(reply, {"a"});
  ASSERT_EQ(unknown.Unknown.size(), 5000u);
  EXPECT_EQ(unknown.Unknown.back(), "u4999");
  ASSERT_EQ(unknown.Suggestions.size(), 1u);
  EXPECT_EQ(unknown.Suggestions[0].Proposed, "A");

  std::string open;
  for (int i = 0; i < 10000; ++i) open += beginFence("a") + "line\n";
  auto unended = parseConflictSuggestions(open, {"a"});
  EXPECT_THAT(unended.Suggestions, IsEmpty());
  EXPECT_TRUE(unended.Unterminated);
  EXPECT_THAT(unended.Unparsed, ElementsAre("a"));
}

// ---- Blocks, their context and the request ---------------------------------

model::ConflictBlock block(std::string id, int64_t start, std::string ours, std::string theirs,
                           std::string base = {}, bool hasBase = false,
                           std::string baseLabel = {}) {
  return model::ConflictBlock{.ID = std::move(id),
                              .StartLine = start,
                              .Ours = std::move(ours),
                              .Theirs = std::move(theirs),
                              .Base = std::move(base),
                              .OursLabel = "HEAD",
                              .TheirsLabel = "topic",
                              .BaseLabel = std::move(baseLabel),
                              .HasBase = hasBase};
}

TEST(ConflictBlockTest, SelectionKeepsFileOrderAndNamesWhatIsGone) {
  const std::vector<model::ConflictBlock> blocks = {
      block("a", 1, "x", "y"), block("b", 9, "x", "y"), block("c", 20, "x", "y")};
  ASSERT_OK_AND_ASSIGN(auto kept, selectConflictBlocks(blocks, {" c ", "", "a"}));
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].ID, "a");
  EXPECT_EQ(kept[1].ID, "c");
  EXPECT_THAT(selectConflictBlocks(blocks, {" ", ""}),
              HasCode("validation", "ai.conflict.suggest", "no conflict blocks selected"));
  EXPECT_THAT(selectConflictBlocks(blocks, {}), HasCode("validation"));
  EXPECT_THAT(
      selectConflictBlocks(blocks, {"gone"}),
      HasCode("git_conflict", "ai.conflict.suggest", "the selected blocks are no longer present"));
  EXPECT_THAT(
      selectConflictBlocks(blocks, {"a", "gone"}),
      HasCode("git_conflict", "ai.conflict.suggest", "some selected blocks are no longer present"));
}

TEST(ConflictBlockTest, EndIndexAndContext) {
  // Lines of a file with a block on lines 2-6 (merge style) and one on lines
  // 9-15 (with a base section), the second ending on the last line.
  const std::string text =
      "one\n<<<<<<< HEAD\nA\n=======\nB\n>>>>>>> topic\ntwo\nthree\n<<<<<<< HEAD\nC\n"
      "||||||| base\nO\n=======\nD\n>>>>>>> topic\n";
  const auto lines = conflictFileLines(text);
  ASSERT_EQ(lines.size(), 15u);
  struct Case {
    std::string name;
    model::ConflictBlock b;
    int64_t end;
    std::string before, after;
  };
  const std::vector<Case> cases = {
      {"second line: one line before", block("a", 2, "A", "B"), 6, "one",
       "two\nthree\n<<<<<<< HEAD"},
      {"base section, last line: nothing after", block("b", 9, "C", "D", "O", true, "base"), 15,
       ">>>>>>> topic\ntwo\nthree", ""},
      {"a base marker without a label counts", block("b", 9, "C", "D", "O", true), 15,
       ">>>>>>> topic\ntwo\nthree", ""},
      {"start outside the file", block("z", 40, "x", "y"), 44, "", ""},
      {"start before the file", block("z", 0, "x", "y"), 4, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(conflictBlockEndIndex(c.b), c.end);
    conflictContext got = conflictBlockContext(lines, c.b.StartLine, c.end);
    EXPECT_EQ(got.Before, c.before);
    EXPECT_EQ(got.After, c.after);
  }
  EXPECT_THAT(conflictFileLines(""), IsEmpty());
  EXPECT_THAT(conflictBlockContext({}, 1, 4).Before, IsEmpty());
}

conflictPromptBlock promptBlock(std::string id, std::string ours) {
  return conflictPromptBlock{.ID = std::move(id),
                             .StartLine = 1,
                             .Ours = std::move(ours),
                             .Theirs = "t",
                             .Base = {},
                             .ContextBefore = {},
                             .ContextAfter = {}};
}

// The limits: 24 sections, sections added while under 64 KiB (the last one
// whole), each cut at 24 KiB on a character boundary.
TEST(BuildConflictAIPromptTest, Limits) {
  std::vector<conflictPromptBlock> thirty;
  for (int i = 0; i < 30; ++i) thirty.push_back(promptBlock("b" + std::to_string(i), "x"));
  conflictPrompt many = buildConflictAIPrompt(" f.txt ", thirty);
  EXPECT_EQ(many.Scope.Path, " f.txt ");  // a file name, blanks and all
  EXPECT_EQ(many.Scope.Blocks, 24);
  EXPECT_EQ(many.Scope.BlockIDs.size(), 24u);
  EXPECT_EQ(many.Scope.BlockIDs.back(), "b23");
  EXPECT_EQ(many.Scope.Skipped, 6);
  EXPECT_TRUE(many.Scope.Truncated);
  EXPECT_EQ(many.Scope.BytesLimit, 65536);
  EXPECT_EQ(many.Scope.Bytes, static_cast<int64_t>(many.Text.size()));
  EXPECT_THAT(many.Text, HasSubstr("\n[The request was shortened to fit the size budget.]\n"
                                   "\nReply with the fenced sections only.\n"));
  EXPECT_THAT(many.Text, Not(HasSubstr("### block b24 ")));

  // 20,000-byte sections: the fourth takes the sections past 64 KiB and is
  // still sent whole; the fifth is not.
  std::vector<conflictPromptBlock> big;
  for (int i = 0; i < 6; ++i)
    big.push_back(promptBlock("big" + std::to_string(i), std::string(20000, 'x')));
  conflictPrompt heavy = buildConflictAIPrompt("f.txt", big);
  EXPECT_EQ(heavy.Scope.Blocks, 4);
  EXPECT_EQ(heavy.Scope.Skipped, 2);
  EXPECT_TRUE(heavy.Scope.Truncated);
  EXPECT_GT(heavy.Scope.Bytes, 80000);
  EXPECT_THAT(heavy.Text, Not(HasSubstr("[truncated]")));

  // One 40,000-byte section of two-byte characters placed so that byte
  // 24,576 falls inside one: cut before it, marked, and still UTF-8.
  std::string wide = "a";
  while (wide.size() < 40000) wide += "é";
  conflictPrompt cut = buildConflictAIPrompt("f.txt", {promptBlock("w", wide)});
  EXPECT_TRUE(cut.Scope.Truncated);
  EXPECT_EQ(cut.Scope.Skipped, 0);
  EXPECT_EQ(cut.Scope.Blocks, 1);
  EXPECT_THAT(cut.Text, HasSubstr("shortened to fit"));
  const size_t from = cut.Text.find("### block w");
  const size_t mark = cut.Text.find("\n… [truncated] …");
  ASSERT_NE(mark, std::string::npos);
  EXPECT_LE(mark - from, 24576u);
  EXPECT_GE(mark - from, 24576u - 3);
  EXPECT_TRUE(base::ValidUTF8(cut.Text));
}

// Whatever of the file goes to the agent is looked through for secrets:
// every side, the lines around a block and the file's name; a secret past
// a section's cut is not sent and does not count.
TEST(BuildConflictAIPromptTest, NamesTheFileWhenWhatGoesLooksSecret) {
  const std::string token = "GITHUB_TOKEN=ghp_0123456789abcdefghijklmnopqrstuvwxyz";
  struct Case {
    std::string name, path;
    conflictPromptBlock block;
    bool secret;
  };
  auto with = [&](auto set) {
    conflictPromptBlock b = promptBlock("a", "plain");
    set(b);
    return b;
  };
  const std::vector<Case> cases = {
      {"plain", "f.txt", promptBlock("a", "plain"), false},
      {"ours", "f.txt", promptBlock("a", token), true},
      {"theirs", "f.txt", with([&](auto& b) { b.Theirs = token; }), true},
      {"base", "f.txt", with([&](auto& b) { b.Base = "password=hunter2"; }), true},
      {"context before", "f.txt", with([&](auto& b) { b.ContextBefore = token; }), true},
      {"context after", "f.txt", with([&](auto& b) { b.ContextAfter = "-----BEGIN RSA"; }), true},
      {"path", "keys/api_key=1.txt", promptBlock("a", "plain"), true},
      {"past the cut", "f.txt", promptBlock("a", std::string(30000, 'x') + token), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    conflictPrompt got = buildConflictAIPrompt(c.path, {c.block});
    if (c.secret) {
      EXPECT_THAT(got.Scope.Secrets, ElementsAre(c.path));
    } else {
      EXPECT_THAT(got.Scope.Secrets, IsEmpty());
    }
  }
}

// ---- The service over real conflicts and the test agent -------------------------

// A repository whose merge of topic into main stops on f.txt.
void makeConflict(const testing::TempRepo& repo, const std::string& style, const std::string& base,
                  const std::string& ours, const std::string& theirs) {
  repo.Git({"config", "merge.conflictStyle", style});
  repo.CommitFile("f.txt", base, "base");
  repo.Git({"checkout", "-q", "-b", "topic"});
  repo.CommitFile("f.txt", theirs, "theirs");
  repo.Git({"checkout", "-q", "main"});
  repo.CommitFile("f.txt", ours, "ours");
  auto merge = testing::RunGit(repo.Root(), {"merge", "-q", "topic"});
  ASSERT_EQ(merge.ExitStatus, 1) << merge.Stdout << merge.Stderr;
}

// The window's Git and AI services, the AI one running the test agent's
// canned scenario: it records the prompt in prompt.txt and answers with
// reply.txt.
class ConflictSuggestTest : public ::testing::Test {
 protected:
  ConflictSuggestTest()
      : runtime_("XDG_RUNTIME_DIR", dir_.Path().c_str()),
        promptOut_("ACP_PROMPT_OUT", dir_.Join("prompt.txt").c_str()),
        replyIn_("ACP_REPLY", dir_.Join("reply.txt").c_str()) {
    auto opened = config::Store::Open(dir_.Join("settings.json"));
    EXPECT_EQ(opened.Err, nullptr);
    cfg_ = opened.Store;
    svc_ = NewTestService(cfg_, nullptr, logs_.logger);
    ai_ = AI::NewAI(cfg_, svc_.git, svc_.parts.Repos, logs_.logger, "2.3.4");
    configure(true);
  }

  void configure(bool enabled, const std::string& scenario = "canned") {
    auto updated = cfg_->Update([&](config::Settings& s) {
      s.AI.Enabled = enabled;
      s.AI.Command = nodePeers().node.empty() ? "agent-not-started" : nodePeers().node;
      s.AI.Args = std::vector<std::string>{nodePeers().path("acp_test_agent.mjs"),
                                           "--scenario=" + scenario};
      return base::Err{};
    });
    ASSERT_EQ(updated.Err, nullptr);
  }

  std::string open(const testing::TempRepo& repo) {
    auto r = svc_.git->Open(bg, repo.Root());
    EXPECT_THAT(r, IsOk());
    return r ? r->ID : "";
  }

  std::vector<std::string> ids(const std::string& repoID) {
    auto blocks = svc_.git->ConflictBlocks(bg, repoID, "f.txt");
    EXPECT_THAT(blocks, IsOk());
    std::vector<std::string> out;
    if (blocks) {
      for (const auto& b : *blocks) out.push_back(b.ID);
    }
    return out;
  }

  void reply(const std::string& text) { writeBytes(dir_.Join("reply.txt"), text); }
  std::string prompt() { return readBytes(dir_.Join("prompt.txt")); }

  testing::TempDir dir_;
  ScopedEnv runtime_, promptOut_, replyIn_;
  testing::RecordingLogger logs_;
  std::shared_ptr<config::Store> cfg_;
  TestService svc_;
  std::shared_ptr<AI> ai_;
};

// The request for two blocks of a merge-style conflict, byte for byte; the
// reply read into proposals; the receipt's digest is the file's until a
// proposal is applied.
TEST_F(ConflictSuggestTest, GoldenRequestProposalsAndStaleDigest) {
  LARKSPIRE_REQUIRE_NODE_PEERS();
  testing::TempRepo repo;
  makeConflict(repo, "merge", "one\ntwo\nthree\nfour\nfive\nsix\nseven\neight\nnine\n",
               "one\nTWO\nthree\nfour\nfive\nsix\nseven\nEIGHT\nNINE\n",
               "one\ntwo-t\nthree\nfour\nfive\nsix\nseven\neight-t\nnine-t\n");
  const std::string id = open(repo);
  const auto blockIDs = ids(id);
  ASSERT_EQ(blockIDs.size(), 2u);
  const std::string a = blockIDs[0], b = blockIDs[1];
  reply(
      fill("Here they are.\n<<<LARKSPIRE-SUGGESTION {A} BEGIN>>>\nLARKSPIRE-NOTE: Both "
           "spellings kept.\nTWO two-t\n<<<LARKSPIRE-SUGGESTION {A} END>>>\n"
           "<< larkspire suggestion \"{B}\" begin >>\nEIGHT\nnine-t\n"
           "<< larkspire suggestion \"{B}\" end >>\n",
           {{"A", a}, {"B", b}}));
  std::atomic<int> events = 0;
  ConflictSuggestionRun run = ai_->SuggestConflictResolutionStream(
      bg, id, "f.txt", {" " + b + " ", a, ""}, "", [&](const model::AIEvent&) { ++events; });
  ASSERT_THAT(run.Err, IsOk());

  const std::string golden =
      R"(Resolve the Git conflict blocks in one file. Propose a replacement for every block below.

What you receive, and nothing else:
- path: f.txt
- blocks: 2 (IDs: {A}, {B})
- for each block: ours, theirs, an optional base, and up to 3 surrounding lines of that file.

Privacy and read scope:
- No other files, no diffs, no commit history and no repository path is sent.
- You may read only f.txt. Every other file read is refused.
- Do not ask for other files or repository content.

Rules:
- Replace the whole block with merged text; keep what both sides agree on.
- Never include conflict markers (<<<<<<<, =======, >>>>>>>) in a replacement.
- Reply with exactly one section per block ID, using these fences:
<<<LARKSPIRE-SUGGESTION <block id> BEGIN>>>
LARKSPIRE-NOTE: one short sentence (optional)
<replacement text>
<<<LARKSPIRE-SUGGESTION <block id> END>>>
- Do not modify, stage, commit or push anything. You are proposing text only.

Blocks:

### block {A} · line 2
ours:
~~~ours
TWO
~~~
theirs:
~~~theirs
two-t
~~~
context before:
~~~context
one
~~~
context after:
~~~context
three
four
five
~~~

### block {B} · line 12
ours:
~~~ours
EIGHT
NINE
~~~
theirs:
~~~theirs
eight-t
nine-t
~~~
context before:
~~~context
five
six
seven
~~~


Reply with the fenced sections only.
)";
  EXPECT_EQ(prompt(), fill(golden, {{"A", a}, {"B", b}}));

  const model::ConflictAIOutcome& out = run.Outcome;
  EXPECT_EQ(out.Scope.Path, "f.txt");
  EXPECT_EQ(out.Scope.Blocks, 2);
  EXPECT_THAT(out.Scope.BlockIDs, ElementsAre(a, b));
  EXPECT_EQ(out.Scope.Bytes, static_cast<int64_t>(prompt().size()));
  EXPECT_FALSE(out.Scope.Truncated);
  ASSERT_EQ(out.Suggestions.size(), 2u);
  EXPECT_EQ(out.Suggestions[0].BlockID, a);
  EXPECT_EQ(out.Suggestions[0].Proposed, "TWO two-t");
  EXPECT_EQ(out.Suggestions[0].Note, "Both spellings kept.");
  EXPECT_EQ(out.Suggestions[1].Proposed, "EIGHT\nnine-t");
  EXPECT_THAT(out.Unparsed, IsEmpty());
  EXPECT_FALSE(out.Unterminated);
  EXPECT_THAT(out.Raw, ::testing::StartsWith("Here they are.\n"));
  EXPECT_FALSE(out.Raw.ends_with("\n"));
  EXPECT_GT(events.load(), 0);
  EXPECT_EQ(out.Receipt.Path, "f.txt");
  EXPECT_EQ(out.Receipt.BlockIDs, out.Scope.BlockIDs);
  EXPECT_EQ(out.Receipt.Agent, base::BaseName(nodePeers().node));
  EXPECT_EQ(out.Receipt.Bytes, out.Scope.Bytes);
  EXPECT_FALSE(out.Receipt.CreatedAt.IsZero());
  EXPECT_THAT(out.Receipt.Digest, MatchesRegex("[0-9a-f]{64}"));
  EXPECT_THAT(ai_->ConflictSuggestionDigest(bg, id, "f.txt"),
              testing::IsOkAndHolds(out.Receipt.Digest));

  bool logged = false;
  for (const auto& r : logs_.handler->Records()) {
    if (r.Message != "ai conflict suggestions generated") continue;
    logged = true;
    EXPECT_EQ(testing::AttrOf<int64_t>(r, "blocks"), 2);
    EXPECT_EQ(testing::AttrOf<int64_t>(r, "unparsed"), 0);
    EXPECT_EQ(testing::AttrOf<int64_t>(r, "bytes"), out.Scope.Bytes);
  }
  EXPECT_TRUE(logged);

  // The first proposal applied: the file changes, so the rest is stale.
  ASSERT_THAT(svc_.git->ApplyConflictResult(bg, id, "f.txt", a, out.Suggestions[0].Proposed),
              IsOk());
  EXPECT_THAT(repo.Read("f.txt"), ::testing::StartsWith("one\nTWO two-t\nthree\n"));
  ASSERT_OK_AND_ASSIGN(auto now, ai_->ConflictSuggestionDigest(bg, id, "f.txt"));
  EXPECT_NE(now, out.Receipt.Digest);
}

// A path with a blank is a file of its own: the request sends that file's
// blocks and lets the agent read that file, never the one without the blank.
TEST_F(ConflictSuggestTest, APathWithABlankIsItsOwnFile) {
  LARKSPIRE_REQUIRE_NODE_PEERS();
  testing::TempRepo repo;
  auto both = [&](const std::string& plain, const std::string& spaced, const std::string& msg) {
    repo.Write("f.txt", "a\n" + plain + "\n");
    repo.Write(" f.txt", "a\n" + spaced + "\n");
    repo.Commit(msg);
  };
  both("b", "b", "base");
  repo.Git({"checkout", "-q", "-b", "topic"});
  both("plain theirs", "spaced theirs", "theirs");
  repo.Git({"checkout", "-q", "main"});
  both("plain ours", "spaced ours", "ours");
  ASSERT_EQ(testing::RunGit(repo.Root(), {"merge", "-q", "topic"}).ExitStatus, 1);
  const std::string id = open(repo);
  ASSERT_OK_AND_ASSIGN(auto blocks, svc_.git->ConflictBlocks(bg, id, " f.txt"));
  ASSERT_EQ(blocks.size(), 1u);
  reply("");
  ConflictSuggestionRun run =
      ai_->SuggestConflictResolutionStream(bg, id, " f.txt", {blocks[0].ID}, "", nullptr);
  ASSERT_THAT(run.Err, IsOk());
  EXPECT_THAT(prompt(), HasSubstr("\n- path:  f.txt\n"));
  EXPECT_THAT(prompt(), HasSubstr("\n- You may read only  f.txt. Every other file read"));
  EXPECT_THAT(prompt(),
              HasSubstr("~~~ours\nspaced ours\n~~~\ntheirs:\n~~~theirs\nspaced theirs\n"));
  EXPECT_THAT(prompt(), Not(HasSubstr("plain")));
  EXPECT_EQ(run.Outcome.Scope.Path, " f.txt");
  EXPECT_EQ(run.Outcome.Receipt.Path, " f.txt");
  EXPECT_THAT(ai_->ConflictSuggestionDigest(bg, id, " f.txt"),
              testing::IsOkAndHolds(run.Outcome.Receipt.Digest));
}

// A diff3 conflict whose ours side is one empty line: the base goes with the
// block, and the lines after it start after its end marker.
TEST_F(ConflictSuggestTest, Diff3BlockWithAnEmptySide) {
  LARKSPIRE_REQUIRE_NODE_PEERS();
  testing::TempRepo repo;
  makeConflict(repo, "diff3", "a\nb\nc\nd\n", "a\n\nc\nd\n", "a\nB2\nc\nd\n");
  const std::string id = open(repo);
  const auto blockIDs = ids(id);
  ASSERT_EQ(blockIDs.size(), 1u);
  reply("");
  ConflictSuggestionRun run =
      ai_->SuggestConflictResolutionStream(bg, id, "f.txt", blockIDs, "", nullptr);
  ASSERT_THAT(run.Err, IsOk());
  EXPECT_THAT(prompt(), HasSubstr(fill("### block {A} · line 2\nours:\n~~~ours\n\n~~~\n"
                                       "theirs:\n~~~theirs\nB2\n~~~\nbase:\n~~~base\nb\n~~~\n"
                                       "context before:\n~~~context\na\n~~~\n"
                                       "context after:\n~~~context\nc\nd\n~~~\n\n",
                                       {{"A", blockIDs[0]}})));
  EXPECT_THAT(run.Outcome.Suggestions, IsEmpty());
  EXPECT_THAT(run.Outcome.Unparsed, ElementsAre(blockIDs[0]));
  EXPECT_EQ(run.Outcome.Raw, "");
}

// A CRLF file answered in CRLF: the proposal has no carriage returns, and
// applied it takes the file's line ends.
TEST_F(ConflictSuggestTest, CRLFFile) {
  LARKSPIRE_REQUIRE_NODE_PEERS();
  testing::TempRepo repo;
  makeConflict(repo, "merge", "a\r\nb\r\nc\r\n", "a\r\nours\r\nc\r\n", "a\r\ntheirs\r\nc\r\n");
  const std::string id = open(repo);
  const auto blockIDs = ids(id);
  ASSERT_EQ(blockIDs.size(), 1u);
  const std::string a = blockIDs[0];
  reply("<<<LARKSPIRE-SUGGESTION " + a +
        " BEGIN>>>\r\nLARKSPIRE-NOTE: Both.\r\nours\r\ntheirs\r\n" + "<<<LARKSPIRE-SUGGESTION " +
        a + " END>>>\r\n");
  ConflictSuggestionRun run =
      ai_->SuggestConflictResolutionStream(bg, id, "f.txt", {a}, "", nullptr);
  ASSERT_THAT(run.Err, IsOk());
  EXPECT_THAT(prompt(), HasSubstr("context before:\n~~~context\na\r\n~~~\n"
                                  "context after:\n~~~context\nc\r\n~~~\n"));
  ASSERT_EQ(run.Outcome.Suggestions.size(), 1u);
  EXPECT_EQ(run.Outcome.Suggestions[0].Proposed, "ours\ntheirs");
  EXPECT_EQ(run.Outcome.Suggestions[0].Note, "Both.");
  ASSERT_THAT(
      svc_.git->ApplyConflictResult(bg, id, "f.txt", a, run.Outcome.Suggestions[0].Proposed),
      IsOk());
  EXPECT_EQ(repo.Read("f.txt"), "a\r\nours\r\ntheirs\r\nc\r\n");
}

// A request cancelled by its caller while the agent writes returns the
// prompt runner's error with the outcome of what arrived: scope and receipt
// filled, the partial reply raw, every sent block unparsed.
TEST_F(ConflictSuggestTest, CancelledRequestKeepsItsOutcome) {
  LARKSPIRE_REQUIRE_NODE_PEERS();
  testing::TempRepo repo;
  makeConflict(repo, "merge", "a\nb\n", "a\nours\n", "a\ntheirs\n");
  const std::string id = open(repo);
  const auto blockIDs = ids(id);
  ASSERT_EQ(blockIDs.size(), 1u);
  configure(true, "cancel");  // the agent writes "partial " and waits for the cancel
  auto [ctx, cancel] = base::WithCancel(bg);
  ConflictSuggestionRun run = ai_->SuggestConflictResolutionStream(
      ctx, id, "f.txt", blockIDs, "", [cancel = cancel](const model::AIEvent& e) {
        if (e.Kind == model::ai_event_kind::Message) cancel();
      });
  EXPECT_THAT(run.Err, HasCode("cancelled"));
  EXPECT_EQ(run.Outcome.Scope.BlockIDs, blockIDs);
  EXPECT_GT(run.Outcome.Scope.Bytes, 0);
  EXPECT_THAT(run.Outcome.Raw, ::testing::StartsWith("partial"));
  EXPECT_THAT(run.Outcome.Unparsed, ElementsAre(blockIDs[0]));
  EXPECT_THAT(run.Outcome.Receipt.Digest, MatchesRegex("[0-9a-f]{64}"));
  for (const auto& r : logs_.handler->Records()) {
    EXPECT_NE(r.Message, "ai conflict suggestions generated");
  }
}

// Blocks that look secret are not sent until the user confirms them: the
// refusal names the file and gives the digest to confirm, that digest sends
// them, and a confirmation of the file as it was before an edit sends
// nothing.
TEST_F(ConflictSuggestTest, SecretBlocksGoOnlyAsConfirmed) {
  LARKSPIRE_REQUIRE_NODE_PEERS();
  testing::TempRepo repo;
  const std::string token = "GITHUB_TOKEN=ghp_0123456789abcdefghijklmnopqrstuvwxyz";
  makeConflict(repo, "merge", "a\nb\n", "a\n" + token + "\n", "a\ntheirs\n");
  const std::string id = open(repo);
  const auto blockIDs = ids(id);
  ASSERT_EQ(blockIDs.size(), 1u);
  reply("");

  ConflictSuggestionRun refused =
      ai_->SuggestConflictResolutionStream(bg, id, "f.txt", blockIDs, "", nullptr);
  EXPECT_THAT(refused.Err,
              HasCode("validation", "ai.conflict.suggest",
                      "the conflict blocks hold a possible secret that was not confirmed"));
  EXPECT_THAT(refused.Outcome.Scope.Secrets, ElementsAre("f.txt"));
  EXPECT_THAT(refused.SecretDigest, MatchesRegex("[0-9a-f]{64}"));
  EXPECT_EQ(refused.Outcome.Receipt.Digest, "");
  EXPECT_FALSE(std::ifstream(dir_.Join("prompt.txt")).good()) << "the agent was asked";

  // The file changed after the question: that confirmation no longer holds.
  const std::string before = refused.SecretDigest;
  repo.Write("f.txt", repo.Read("f.txt") + "password=second\n");
  ConflictSuggestionRun outdated =
      ai_->SuggestConflictResolutionStream(bg, id, "f.txt", blockIDs, before, nullptr);
  EXPECT_THAT(outdated.Err, HasCode("validation", "ai.conflict.suggest"));
  EXPECT_NE(outdated.SecretDigest, before);
  EXPECT_FALSE(std::ifstream(dir_.Join("prompt.txt")).good()) << "the agent was asked";

  ConflictSuggestionRun sent = ai_->SuggestConflictResolutionStream(bg, id, "f.txt", blockIDs,
                                                                    outdated.SecretDigest, nullptr);
  ASSERT_THAT(sent.Err, IsOk());
  EXPECT_THAT(prompt(), HasSubstr(token));
  EXPECT_THAT(sent.Outcome.Scope.Secrets, ElementsAre("f.txt"));
  EXPECT_EQ(sent.SecretDigest, "");
  EXPECT_EQ(sent.Outcome.Receipt.Digest, outdated.SecretDigest);
}

// Every refusal comes before an agent is started.
TEST_F(ConflictSuggestTest, Refusals) {
  testing::TempRepo repo;
  makeConflict(repo, "merge", "a\nb\n", "a\nours\n", "a\ntheirs\n");
  repo.Write("clean.txt", "no markers\n");
  repo.Write("cut.txt", "x\n<<<<<<< HEAD\nours\n");
  const std::string id = open(repo);
  const auto blockIDs = ids(id);
  ASSERT_EQ(blockIDs.size(), 1u);
  const std::string a = blockIDs[0];
  struct Case {
    std::string name, repoID, path;
    std::vector<std::string> ids;
    std::string code, op, msg;
  };
  const std::vector<Case> cases = {
      {"blank path", id, " \t", {a}, "validation", "ai.conflict.suggest", "missing path"},
      {"repository not open", "/nowhere", "f.txt", {a}, "git_not_repo", "", ""},
      {"path out of the repository", id, "../../etc/passwd", {a}, "validation", "", ""},
      // Taken as below the root, where no such file is: /etc/passwd is never read.
      {"absolute path",
       id,
       "/etc/passwd",
       {a},
       "git_conflict",
       "ai.conflict.suggest",
       "the file has no unresolved conflict blocks"},
      {"no markers",
       id,
       "clean.txt",
       {a},
       "git_conflict",
       "ai.conflict.suggest",
       "the file has no unresolved conflict blocks"},
      {"missing file",
       id,
       "gone.txt",
       {a},
       "git_conflict",
       "ai.conflict.suggest",
       "the file has no unresolved conflict blocks"},
      {"unterminated block", id, "cut.txt", {a}, "git_conflict", "git.conflict.blocks", ""},
      {"only blank ids",
       id,
       "f.txt",
       {" ", ""},
       "validation",
       "ai.conflict.suggest",
       "no conflict blocks selected"},
      {"no id matches",
       id,
       "f.txt",
       {"0123456789abcdef"},
       "git_conflict",
       "ai.conflict.suggest",
       "the selected blocks are no longer present"},
      {"one id gone",
       id,
       "f.txt",
       {a, "0123456789abcdef"},
       "git_conflict",
       "ai.conflict.suggest",
       "some selected blocks are no longer present"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConflictSuggestionRun run =
        ai_->SuggestConflictResolutionStream(bg, c.repoID, c.path, c.ids, "", nullptr);
    ASSERT_NE(run.Err, nullptr);
    if (!c.code.empty()) {
      EXPECT_THAT(run.Err, HasCode(c.code));
    }
    if (!c.op.empty()) {
      EXPECT_THAT(run.Err, HasCode(c.code, c.op));
    }
    if (!c.msg.empty()) {
      EXPECT_THAT(run.Err, HasCode(c.code, c.op, c.msg));
    }
    EXPECT_THAT(run.Outcome.Suggestions, IsEmpty());
  }
  EXPECT_FALSE(std::ifstream(dir_.Join("prompt.txt")).good());

  // The digest reports the file read's own error.
  EXPECT_THAT(ai_->ConflictSuggestionDigest(bg, id, "../../etc/passwd"), HasCode("validation"));
  EXPECT_THAT(ai_->ConflictSuggestionDigest(bg, id, "gone.txt"),
              HasCode("git_conflict", "git.conflict.file"));

  configure(false);
  EXPECT_THAT(ai_->SuggestConflictResolutionStream(bg, id, "f.txt", {a}, "", nullptr).Err,
              HasCode("ai_unconfigured", "ai.conflict.suggest", "no ACP agent configured"));
}

}  // namespace
}  // namespace larkspire::service
