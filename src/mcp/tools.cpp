// The tool table and the twelve read tools: argument checks, the source
// call, the shaping of the output and its caps.

#include "mcp/tools.h"

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "apperr/error.h"
#include "base/strings.h"
#include "mcp/internal.h"

namespace larkspire::mcp {
namespace {

using wire::Json;
using wire::Table;

// Shares its value with the source's count of changes that carry line counts, so a reported change
// is not one past the point where counting stops. Raising one without the other would show
// uncounted changes as having no additions or deletions.
constexpr size_t kMaxChanges = kStatusChangesCounted;
// The entry caps bound how many items are encoded at first; the size limit on the finished text
// may then shorten the list further.
constexpr size_t kMaxCommitFiles = 500;
constexpr size_t kMaxTags = 1000;
// 262144 bytes, measured on the raw text before JSON encoding. Escaping can make the encoded form
// longer, so filesRead measures the result again.
constexpr int64_t kMaxFileContent = 256 << 10;

// Per-field caps in bytes.
constexpr int64_t kCapAuthor = 200;
constexpr int64_t kCapEmail = 200;
constexpr int64_t kCapSubject = 1000;
constexpr int64_t kCapSigner = 200;
// The 16 KiB that the description of git.commit promises; the text in tools() repeats the number
// by hand and has to change with it.
constexpr int64_t kCapBody = 16384;
constexpr int64_t kCapSummary = 300;
constexpr int64_t kCapLineText = 500;
constexpr int64_t kCapTagMessage = 500;
constexpr int64_t kCapTagger = 200;
constexpr int64_t kCapLastSubject = 500;
constexpr int64_t kCapStashMessage = 500;
constexpr int64_t kCapMatchText = 300;

constexpr const char* kRepoIDText =
    "Repository id: the folder path shown by Larkspire when the repository is open.";
constexpr const char* kRepoPathText = "Repository-relative path.";

// ---- the table ----

struct prop {
  // One argument of a tool's input schema. Entries are written by position, so an argument with
  // bounds but no description has to pass nullptr to reach the bounds, as skip does in git_log.
  const char* name;
  const char* type;
  const char* description = nullptr;
  // Unset means the schema names no bound, which differs from a bound of 0: "skip" has a minimum
  // of 0 and no maximum.
  std::optional<int64_t> minimum = std::nullopt;
  std::optional<int64_t> maximum = std::nullopt;
};

// Builds the JSON Schema object for one tool from its arguments and the names of those that must
// be present. The schema tells clients what to send; the read tools below do not consult it, so a
// bound given here has to be enforced again in the tool itself.
Table schema(const std::vector<prop>& props, const std::vector<const char*>& required) {
  Table properties = Table::object();
  for (const prop& p : props) {
    Table one = Table::object();
    one["type"] = p.type;
    if (p.description) one["description"] = p.description;
    if (p.minimum) one["minimum"] = *p.minimum;
    if (p.maximum) one["maximum"] = *p.maximum;
    properties[p.name] = std::move(one);
  }
  Table s = Table::object();
  s["type"] = "object";
  s["properties"] = std::move(properties);
  Table req = Table::array();
  for (const char* r : required) req.push_back(r);
  s["required"] = std::move(req);
  // Declares to clients that arguments not listed in the properties are not accepted.
  s["additionalProperties"] = false;
  return s;
}

// Shared by the tools that work on a repository; approval.resolve goes without it because an
// approval id already identifies the request.
const prop kRepo{"repoId", "string", kRepoIDText};

// A tool as the client sees it. The code that runs a read tool is tied to it only by an equal name
// in kReadTools.
struct toolDef {
  const char* name;
  const char* description;
  Table input;
};

// The order here is the order in which ToolList reports the tools. A read tool also needs an entry
// in kReadTools under exactly the same name; the last four, which ask for or answer an approval,
// have none. Limits quoted in the descriptions are plain text, so a changed cap or default must be
// changed here too.
std::vector<toolDef> tools() {
  const prop path{"path", "string", kRepoPathText};
  return {
      {"git_status",
       "Read the working tree status of an open repository: branch, upstream, ahead/behind, "
       "operation state and changed paths. Read-only; it never changes the index or work tree.",
       schema({kRepo}, {"repoId"})},
      {"git_diff",
       "Return a unified diff for one path in an open repository. Choose the work tree or index "
       "with staged, or compare oldRev/newRev. Read-only; output is capped at 512 KiB.",
       schema({kRepo,
               path,
               {"staged", "boolean", "Read the index diff instead of the working tree diff."},
               {"context", "integer", "Context lines; omit to use the Larkspire setting.", 0, 20},
               {"oldRev", "string", "Optional base revision for a commit comparison."},
               {"newRev", "string", "Optional target revision for a commit comparison."},
               {"ignoreWhitespace", "boolean", "Ignore whitespace changes."}},
              {"repoId", "path"})},
      {"git_log",
       "List commits with hash, author, subject and time. Supports a branch, path, pagination and "
       "filters. Read-only; limit is capped at 100 commits.",
       schema({kRepo,
               {"branch", "string", "Branch or revision; empty uses HEAD."},
               {"path", "string", "Only commits touching this repository-relative path."},
               {"skip", "integer", nullptr, 0},
               {"limit", "integer", "Commits to return (default 20, maximum 100).", 1, 100},
               {"all", "boolean", "Include every ref."},
               {"grep", "string", "Case-insensitive subject/body filter."},
               {"author", "string", "Author substring filter."},
               {"since", "string", "Lower time bound, e.g. 2024-01-01."},
               {"until", "string", "Upper time bound."}},
              {"repoId"})},
      {"git_branches",
       "List local and remote branches with hash, upstream and ahead/behind counts. Read-only.",
       schema({kRepo}, {"repoId"})},
      {"git_remotes",
       "List configured remotes with credential-free fetch and push URLs. Read-only.",
       schema({kRepo}, {"repoId"})},
      {"git_stashes",
       "List stash entries. Read-only; stashes are never applied, popped or dropped.",
       schema({kRepo}, {"repoId"})},
      {"files_search",
       "Search file names or file contents in an open repository. Content search uses git grep "
       "and respects .gitignore. Read-only; results are capped at 500.",
       schema({kRepo,
               {"query", "string", "Search text."},
               {"content", "boolean", "Search contents instead of file names."},
               {"regex", "boolean", "Treat query as a regular expression."},
               {"caseSensitive", "boolean", "Match case exactly."},
               {"maxResults", "integer", "Maximum matches (default 100, maximum 500).", 1, 500}},
              {"repoId", "query"})},
      {"files_read",
       "Read a text file from an open repository, optionally starting near a line. Binary files "
       "return metadata only. Read-only; content is capped at 256 KiB.",
       schema({kRepo,
               path,
               {"aroundLine", "integer", "Optional 1-based line to center the preview on.", 0}},
              {"repoId", "path"})},
      {"git.blame",
       "Annotate each line of a file with the commit that introduced it. Read-only; lines are "
       "capped at 1000.",
       schema({kRepo,
               path,
               {"rev", "string", "Optional revision to blame instead of the working tree."},
               {"maxLines", "integer", "Line cap (default 200, maximum 1000).", 1, 1000}},
              {"repoId", "path"})},
      {"git.tags",
       "List tags with target object, message and tagger. Read-only; output is capped at 1000 "
       "tags.",
       schema({kRepo}, {"repoId"})},
      {"git.commit",
       "Read one commit's metadata, message body and changed files. Read-only; the body is capped "
       "at 16 KiB and files at 500. Use git_diff for patches.",
       schema({kRepo, {"hash", "string", "Commit SHA or revision."}}, {"repoId", "hash"})},
      {"git.diffRefs",
       "Return the unified diff between two revisions. Read-only; output is capped at 512 KiB.",
       schema({kRepo,
               {"oldRev", "string", "Base revision."},
               {"newRev", "string", "Target revision."}},
              {"repoId", "oldRev", "newRev"})},
      {"git.fetch",
       "Fetch one remote or every remote. Requires explicit user approval: this call returns "
       "approval_required and does not change the repository until approved.",
       schema({kRepo,
               {"remote", "string",
                "Name of one of the repository's remotes; omit to fetch every remote."}},
              {"repoId"})},
      {"index.stage",
       "Stage one file. Requires explicit user approval: this call returns approval_required and "
       "does not touch the index until approved.",
       schema({kRepo, path}, {"repoId", "path"})},
      {"index.unstage",
       "Unstage one file. Requires explicit user approval: this call returns approval_required "
       "and does not touch the index until approved.",
       schema({kRepo, path}, {"repoId", "path"})},
      {"approval.resolve",
       "Answer an approval_required request created by git.fetch, index.stage or index.unstage. "
       "Only the user approves, in the app: false denies the request at once, true waits for the "
       "user's answer and returns it (executed, denied or expired). Unknown, expired or already "
       "resolved ids are rejected and execute nothing.",
       schema({{"approvalId", "string", "The approvalId returned by the mutating tool call."},
               {"approve", "boolean",
                "False denies the request; true waits for the user's answer in the app."}},
              {"approvalId", "approve"})},
  };
}

// ---- shaping ----

base::Err invalid(const char* op, const char* msg) {
  // The validation code marks the failure as the caller's input, and op names the tool that
  // refused it.
  return apperr::New(apperr::codes::Validation, op, msg);
}

// Git reads an argument that begins with a dash as an option, so such a revision must not reach
// it. Trimming first catches "  --all" as well as "--all". A blank value yields false, which lets
// an omitted optional revision through.
bool optionLike(std::string_view value) {
  return base::TrimSpace(value).starts_with('-');
}

// The limit counts bytes, not characters, and a character that would cross it is dropped whole.
// 101 two-byte characters under a cap of 200 come back as 100 characters.
std::string cap(std::string_view text, int64_t n) {
  return TruncateUTF8(text, n);
}

// Leaves the key out when the value is empty, so a reader of the output has to treat a missing
// member as an empty one.
void putOmit(Json& j, const char* key, const std::string& v) {
  if (!v.empty()) j[key] = v;
}

// The same rule for lists: a commit without parents has no "parents" member rather than an empty
// array.
void putOmit(Json& j, const char* key, const std::vector<std::string>& v) {
  if (!v.empty()) j[key] = v;
}

// The encoded JSON array of the first k items.
std::string arrayOf(const std::vector<std::string>& items, size_t k) {
  // Two bytes for the brackets, then one for a comma after each item. Items of 3 and 4 bytes
  // reserve 11 and use 10, since the last one has no comma. k must not exceed the number of items.
  size_t size = 2;
  for (size_t i = 0; i < k; ++i) size += items[i].size() + 1;
  std::string out;
  out.reserve(size);
  out += '[';
  for (size_t i = 0; i < k; ++i) {
    if (i) out += ',';
    out += items[i];
  }
  out += ']';
  return out;
}

// {head members, "key": array, tail members}: the members of the two
// records around one list.
std::string withList(const Json& head, const char* key, const std::string& array,
                     const Json& tail) {
  // Joins already encoded text instead of building one JSON value, so that shortening a list does
  // not encode its items again. The members come out in the order head, list, tail.
  std::string out = "{";
  if (!head.empty()) {
    const std::string h = wire::Encode(head);
    // Copies the encoded object without its outer braces: {"a":1} has 7 bytes, and the 5 from
    // index 1 are "a":1. An empty head is skipped above, as it would leave a comma with nothing
    // before it.
    out.append(h, 1, h.size() - 2);
    out += ',';
  }
  // Encoding the key as a JSON string supplies its quotes and any escaping.
  out += wire::Encode(Json(key));
  out += ':';
  out += array;
  if (!tail.empty()) {
    const std::string t = wire::Encode(tail);
    out += ',';
    out.append(t, 1, t.size() - 2);
  }
  out += '}';
  return out;
}

using wrapFunc = std::function<std::string(const std::string& array, bool truncated)>;

// Halves the list until the output fits; fails when an encoding is not
// shorter than the one before.
ToolResult shrinkingList(const std::vector<std::string>& items, bool truncated,
                         const wrapFunc& wrap) {
  // Used where the members around the list can be long themselves, such as a commit body or a
  // path. Items are dropped from the end: 1000 become 500, then 250, until the text fits.
  size_t keep = items.size();
  std::string out = wrap(arrayOf(items, keep), truncated);
  while (out.size() > kMaxMetadata) {
    // Set before wrapping, so the flag inside the output already tells that items were dropped.
    truncated = true;
    keep /= 2;
    std::string next = wrap(arrayOf(items, keep), truncated);
    // Ends the loop when the fixed members alone are over the limit. Once keep is 0, halving
    // leaves it at 0 and the next text is no shorter, so the call fails instead of repeating
    // forever.
    if (next.size() >= out.size()) {
      return ToolError(apperr::New(apperr::codes::Internal, "mcp.encode",
                                   "tool metadata exceeded the output limit"));
    }
    out = std::move(next);
  }
  return ToolResult{std::move(out), false};
}

// Halves the list until the output fits or the list is empty.
ToolResult halvingList(const std::vector<std::string>& items, bool truncated,
                       const wrapFunc& wrap) {
  // Unlike shrinkingList this has no failure path. It suits git_log and files_search, whose
  // members beside the list are a few numbers and flags.
  size_t keep = items.size();
  while (true) {
    std::string out = wrap(arrayOf(items, keep), truncated);
    // The test for 0 guarantees an end: a single item halves to 0, and the empty list is returned
    // whatever its size.
    if (out.size() <= kMaxMetadata || keep == 0) return ToolResult{std::move(out), false};
    truncated = true;
    keep /= 2;
  }
}

// Encodes at most limit items, one string per item in the order of the source. The list helpers
// then cut by item and can join the same strings again on every round.
template <class T, class F>
std::vector<std::string> encodeEach(const std::vector<T>& list, size_t limit, F shape) {
  std::vector<std::string> out;
  out.reserve(std::min(list.size(), limit));
  for (size_t i = 0; i < list.size() && i < limit; ++i) out.push_back(wire::Encode(shape(list[i])));
  return out;
}

// The commit record shared by git_log and git.commit, so both give the same members. The free text
// fields are capped because they come from whoever wrote the commit; hash, parents and refs are
// passed on whole.
Json commitOutput(const model::CommitInfo& c) {
  Json j;
  j["hash"] = c.Hash;
  j["short"] = c.Short;
  j["author"] = cap(c.Author, kCapAuthor);
  j["email"] = cap(c.Email, kCapEmail);
  j["subject"] = cap(c.Subject, kCapSubject);
  j["time"] = UTCSeconds(c.Time);
  putOmit(j, "parents", c.Parents);
  putOmit(j, "refs", c.Refs);
  return j;
}

// ---- the read tools ----

struct repoArgs {
  std::string repoId;
};

// Decodes the common `repoId` and runs read for the rest; a decoding
// failure or a blank id is a tool error.
template <class F>
ToolResult withArgs(std::string_view raw, F body) {
  // Reads the common id, then leaves the other arguments to body. Decoding errors are kept in the
  // reader and not returned here, so body has to read its own arguments and then run CHECK_ARGS
  // before it uses any of them.
  wire::Args in(raw);
  std::string repoId;
  in.Get("repoId", repoId);
  return body(in, repoId);
}

// Reports a decoding error before a bad id, because an id that failed to decode would otherwise be
// reported as missing. The default result, whose IsError is false, means the call may go on.
ToolResult checkedArgs(wire::Args& in, const std::string& repoId) {
  if (in.Err()) return ToolError(ArgsError(in.Err()));
  if (auto err = RequireRepo(repoId)) return ToolError(err);
  return ToolResult{};
}

// A macro because it has to return from the lambda that uses it, which a function could not do.
// The do/while makes it a single statement. Place it after the last Get, so that one check covers
// all the arguments read.
#define CHECK_ARGS(in, repo)                 \
  do {                                       \
    ToolResult bad_ = checkedArgs(in, repo); \
    if (bad_.IsError) return bad_;           \
  } while (0)

// Turns the work tree into one JSON object. Optional texts such as oldPath are left out when
// empty, while numbers and flags are present even when 0 or false.
ToolResult gitStatus(Source& src, const base::Context& ctx, std::string_view raw) {
  return withArgs(raw, [&](wire::Args& in, const std::string& repoId) {
    CHECK_ARGS(in, repoId);
    auto wt = src.Status(ctx, repoId);
    if (!wt) return ToolError(wt.error());
    Json j;
    // The id comes from the source's answer and not from the argument.
    j["repoId"] = wt->RepoID;
    j["branch"] = wt->Branch;
    j["upstream"] = wt->Upstream;
    j["head"] = wt->Head;
    j["ahead"] = wt->Ahead;
    j["behind"] = wt->Behind;
    j["detached"] = wt->Detached;
    j["unborn"] = wt->Unborn;
    j["bare"] = wt->Bare;
    j["staged"] = wt->Staged;
    j["unstaged"] = wt->Unstaged;
    j["conflicts"] = wt->Conflicts;
    putOmit(j, "operation", wt->Operation.Kind);
    Json changes = Json::array();
    for (size_t i = 0; i < wt->Changes.size() && i < kMaxChanges; ++i) {
      const model::Change& c = wt->Changes[i];
      Json one;
      one["path"] = c.Path;
      putOmit(one, "oldPath", c.OldPath);
      putOmit(one, "index", c.Index);
      putOmit(one, "worktree", c.Worktree);
      one["staged"] = c.Staged;
      one["unstaged"] = c.Unstaged;
      one["untracked"] = c.Untracked;
      one["conflict"] = c.Conflict;
      one["additions"] = c.Additions;
      one["deletions"] = c.Deletions;
      changes.push_back(std::move(one));
    }
    j["changes"] = std::move(changes);
    // Compares the full number of changes, not the number written: 500 changes are reported whole
    // with false, 501 give the first 500 with true.
    j["changesTruncated"] = wt->Changes.size() > kMaxChanges;
    return JsonResult(j);
  });
}

// Compares one path and returns the result as unified diff text. The arguments are checked in full
// before the source is asked, so a refused call does no repository work.
ToolResult gitDiff(Source& src, const base::Context& ctx, std::string_view raw) {
  return withArgs(raw, [&](wire::Args& in, const std::string& repoId) {
    std::string path, oldRev, newRev;
    bool staged = false, ignoreWhitespace = false;
    // Optional, because 0 context lines is a valid request and must stay distinct from an omitted
    // argument, which becomes -1 in the request below.
    std::optional<int64_t> context;
    in.Get("path", path);
    in.Get("staged", staged);
    in.Get("context", context);
    in.Get("oldRev", oldRev);
    in.Get("newRev", newRev);
    in.Get("ignoreWhitespace", ignoreWhitespace);
    CHECK_ARGS(in, repoId);
    if (path.empty()) return ToolError(invalid("mcp.diff", "path is required"));
    if (auto err = RequireRepoPath(path, "mcp.diff")) return ToolError(err);
    // An out-of-range value is refused here, not clamped as the limits of git_log and files_search
    // are.
    if (context && (*context < 0 || *context > 20)) {
      return ToolError(invalid("mcp.diff", "context must be between 0 and 20"));
    }
    // Both revisions may be empty, which leaves the choice between work tree and index to staged.
    if (optionLike(oldRev) || optionLike(newRev)) {
      return ToolError(invalid("mcp.diff", "invalid revision"));
    }
    model::DiffRequest req{.RepoID = repoId,
                           .Path = path,
                           .Staged = staged,
                           .Context = context.value_or(-1),
                           .OldRev = oldRev,
                           .NewRev = newRev,
                           .NoTruncate = false,
                           .IgnoreWhitespace = ignoreWhitespace};
    auto diff = src.Diff(ctx, req);
    if (!diff) return ToolError(diff.error());
    std::string text = UnifiedDiffText(*diff);
    // Taken before the cut, since afterwards the text fits and the test would be false. The cut
    // falls between characters, so limited text can be a few bytes under the cap.
    const bool limited = text.size() > kMaxDiffText;
    if (limited) text = TruncateUTF8(text, kMaxDiffText);
    Json j;
    j["repoId"] = repoId;
    j["path"] = path;
    j["staged"] = staged;
    j["binary"] = diff->Binary;
    j["limited"] = limited;
    j["text"] = std::move(text);
    return JsonResult(j);
  });
}

// Returns one page of commits. The arguments are decoded straight into the request, but RepoID is
// filled in only once the checks have passed.
ToolResult gitLog(Source& src, const base::Context& ctx, std::string_view raw) {
  return withArgs(raw, [&](wire::Args& in, const std::string& repoId) {
    model::HistoryRequest req;
    in.Get("branch", req.Branch);
    in.Get("path", req.Path);
    in.Get("skip", req.Skip);
    in.Get("limit", req.Limit);
    in.Get("all", req.All);
    in.Get("grep", req.Grep);
    in.Get("author", req.Author);
    in.Get("since", req.Since);
    in.Get("until", req.Until);
    CHECK_ARGS(in, repoId);
    if (req.Skip < 0) return ToolError(invalid("mcp.log", "skip must not be negative"));
    if (auto err = RequireRepoPath(req.Path, "mcp.log")) return ToolError(err);
    if (optionLike(req.Branch)) return ToolError(invalid("mcp.log", "invalid revision"));
    // The limit is adjusted rather than refused: 0 or -5 becomes 20, and 250 becomes 100. A
    // negative skip, in contrast, is an error.
    if (req.Limit < 1) req.Limit = 20;
    if (req.Limit > 100) req.Limit = 100;
    req.RepoID = repoId;
    auto page = src.Log(ctx, req);
    if (!page) return ToolError(page.error());
    const auto items = encodeEach(page->Commits, page->Commits.size(), commitOutput);
    // hasMore is the source's word on commits beyond this page, while truncated tells that commits
    // of this page were dropped to fit. After a truncated page, the number of commits received is
    // smaller than the page the source read.
    return halvingList(items, false, [&](const std::string& array, bool truncated) {
      Json tail;
      tail["hasMore"] = page->HasMore;
      // The limit after adjustment, so the caller sees the one that was applied.
      tail["limit"] = req.Limit;
      tail["truncated"] = truncated;
      return withList(Json::object(), "commits", array, tail);
    });
  });
}

// Reports the branches without a cap on their number; only the last subject is shortened.
ToolResult gitBranches(Source& src, const base::Context& ctx, std::string_view raw) {
  return withArgs(raw, [&](wire::Args& in, const std::string& repoId) {
    CHECK_ARGS(in, repoId);
    auto branches = src.Branches(ctx, repoId);
    if (!branches) return ToolError(branches.error());
    Json list = Json::array();
    for (const model::Branch& b : *branches) {
      Json one;
      one["name"] = b.Name;
      one["hash"] = b.Hash;
      putOmit(one, "upstream", b.Upstream);
      one["current"] = b.Current;
      one["remote"] = b.Remote;
      one["ahead"] = b.Ahead;
      one["behind"] = b.Behind;
      putOmit(one, "lastSubject", cap(b.LastSubject, kCapLastSubject));
      list.push_back(std::move(one));
    }
    Json j;
    j["branches"] = std::move(list);
    return JsonResult(j);
  });
}

// The member names begin with a capital here, unlike those of the other tools, and clients see
// them exactly as written. The URLs are passed on as the source gives them, so the description's
// promise of credential-free URLs rests on the source.
ToolResult gitRemotes(Source& src, const base::Context& ctx, std::string_view raw) {
  return withArgs(raw, [&](wire::Args& in, const std::string& repoId) {
    CHECK_ARGS(in, repoId);
    auto remotes = src.Remotes(ctx, repoId);
    if (!remotes) return ToolError(remotes.error());
    Json list = Json::array();
    for (const model::Remote& r : *remotes) {
      Json one;
      one["Name"] = r.Name;
      one["FetchURL"] = r.FetchURL;
      one["PushURL"] = r.PushURL;
      list.push_back(std::move(one));
    }
    Json j;
    j["remotes"] = std::move(list);
    return JsonResult(j);
  });
}

// Lists the entries in the source's order. The message is present even when empty, because it is
// assigned directly and not through putOmit.
ToolResult gitStashes(Source& src, const base::Context& ctx, std::string_view raw) {
  return withArgs(raw, [&](wire::Args& in, const std::string& repoId) {
    CHECK_ARGS(in, repoId);
    auto stashes = src.Stashes(ctx, repoId);
    if (!stashes) return ToolError(stashes.error());
    Json list = Json::array();
    for (const model::Stash& s : *stashes) {
      Json one;
      one["ref"] = s.Ref;
      one["message"] = cap(s.Message, kCapStashMessage);
      one["time"] = UTCSeconds(s.Time);
      list.push_back(std::move(one));
    }
    Json j;
    j["stashes"] = std::move(list);
    return JsonResult(j);
  });
}

// Searches names or contents, depending on the content flag, and shapes the matches the same way
// for both.
ToolResult filesSearch(Source& src, const base::Context& ctx, std::string_view raw) {
  return withArgs(raw, [&](wire::Args& in, const std::string& repoId) {
    model::FileSearchRequest req;
    in.Get("query", req.Query);
    in.Get("content", req.Content);
    in.Get("regex", req.Regex);
    in.Get("caseSensitive", req.CaseSensitive);
    in.Get("maxResults", req.MaxResults);
    CHECK_ARGS(in, repoId);
    // Spaces around the query are removed before the search, for a regular expression too, so a
    // query of blanks alone counts as missing.
    req.Query = std::string(base::TrimSpace(req.Query));
    if (req.Query.empty()) return ToolError(invalid("mcp.search", "query is required"));
    if (req.MaxResults < 1) req.MaxResults = 100;
    if (req.MaxResults > 500) req.MaxResults = 500;
    req.RepoID = repoId;
    auto found = src.SearchFiles(ctx, req);
    if (!found) return ToolError(found.error());
    const auto items =
        encodeEach(found->Matches, found->Matches.size(), [](const model::FileMatch& m) {
          Json one;
          one["path"] = m.Path;
          one["line"] = m.Line;
          one["column"] = m.Column;
          one["text"] = cap(m.Text, kCapMatchText);
          return one;
        });
    // Starts from the source's own flag, so truncated is true when the search stopped early or
    // when matches were dropped to fit. The files value stays as the source gave it, even if the
    // list is halved.
    return halvingList(items, found->Truncated, [&](const std::string& array, bool truncated) {
      Json tail;
      tail["files"] = found->Files;
      tail["truncated"] = truncated;
      return withList(Json::object(), "matches", array, tail);
    });
  });
}

// Returns a preview of a text file, or the metadata alone for a binary one. The content is cut in
// two stages: first to the raw cap, then until the encoded object fits the output limit.
ToolResult filesRead(Source& src, const base::Context& ctx, std::string_view raw) {
  return withArgs(raw, [&](wire::Args& in, const std::string& repoId) {
    std::string path;
    int64_t aroundLine = 0;
    in.Get("path", path);
    in.Get("aroundLine", aroundLine);
    CHECK_ARGS(in, repoId);
    if (path.empty()) return ToolError(invalid("mcp.read", "path is required"));
    if (auto err = RequireRepoPath(path, "mcp.read")) return ToolError(err);
    if (aroundLine < 0) return ToolError(invalid("mcp.read", "aroundLine must not be negative"));
    auto preview = src.ReadFile(ctx, repoId, path, aroundLine);
    if (!preview) return ToolError(preview.error());
    // Stays empty for a binary file, whose other members are still reported.
    std::string content;
    bool truncated = preview->Truncated;
    if (!preview->Binary) {
      content = base::Join(preview->Lines, "\n");
      if (content.size() > static_cast<size_t>(kMaxFileContent)) {
        content = TruncateUTF8(content, kMaxFileContent);
        truncated = true;
      }
    }
    // JSON escaping lengthens text: a quote or a line break takes two bytes, and some control
    // characters six. Content within its raw cap can therefore still be too long once encoded, so
    // the object is built and measured anew on each round.
    while (true) {
      Json j;
      j["repoId"] = repoId;
      j["path"] = preview->Path;
      j["size"] = preview->Size;
      j["startLine"] = preview->StartLine;
      j["binary"] = preview->Binary;
      j["truncated"] = truncated;
      j["crlf"] = preview->CRLF;
      putOmit(j, "language", preview->Language);
      j["content"] = content;
      ToolResult out = JsonResult(j);
      if (out.IsError || out.Text.size() <= kMaxMetadata) return out;
      // With no content left to cut, the metadata itself is too long, and a fixed short message
      // takes its place. It is not marked as an error.
      if (content.empty()) {
        return ToolResult{
            R"({"truncated":true,"message":"file metadata exceeded the output limit"})", false};
      }
      // Keeps three quarters per round, so 262144 bytes become at most 196608, then 147456. The
      // product is formed before the division, and 1 byte yields 0, so the content shrinks on
      // every round and the loop ends.
      content = TruncateUTF8(content, static_cast<int64_t>(content.size() * 3 / 4));
      truncated = true;
    }
  });
}

// Annotates the lines of a file. The source blames the whole file, and the line cap is applied to
// its answer.
ToolResult gitBlame(Source& src, const base::Context& ctx, std::string_view raw) {
  return withArgs(raw, [&](wire::Args& in, const std::string& repoId) {
    std::string path, rev;
    int64_t maxLines = 0;
    in.Get("path", path);
    in.Get("rev", rev);
    in.Get("maxLines", maxLines);
    CHECK_ARGS(in, repoId);
    if (path.empty()) return ToolError(invalid("mcp.blame", "path is required"));
    if (auto err = RequireRepoPath(path, "mcp.blame")) return ToolError(err);
    if (optionLike(rev)) return ToolError(invalid("mcp.blame", "invalid revision"));
    // An omitted or zero maxLines gives 200, 300 stays 300, and 5000 becomes 1000.
    const int64_t limit = maxLines < 1 ? 200 : maxLines > 1000 ? 1000 : maxLines;
    auto lines = src.Blame(ctx, repoId, rev, path);
    if (!lines) return ToolError(lines.error());
    const bool truncated = lines->size() > static_cast<size_t>(limit);
    const auto items =
        encodeEach(*lines, static_cast<size_t>(limit), [](const model::BlameLine& l) {
          Json one;
          one["line"] = l.Line;
          one["hash"] = l.Hash;
          one["author"] = cap(l.Author, kCapAuthor);
          one["email"] = cap(l.Email, kCapEmail);
          one["time"] = UTCSeconds(l.Time);
          putOmit(one, "summary", cap(l.Summary, kCapSummary));
          one["text"] = cap(l.Text, kCapLineText);
          return one;
        });
    // The path and revision in the head cannot be shortened by halving, which is why this uses the
    // helper that can fail. The limit member keeps the line cap even when fewer lines remain.
    return shrinkingList(items, truncated, [&](const std::string& array, bool cut) {
      Json head;
      head["path"] = path;
      putOmit(head, "rev", rev);
      head["limit"] = limit;
      head["truncated"] = cut;
      return withList(head, "lines", array, Json::object());
    });
  });
}

// Lists at most 1000 tags in the source's order. The flag starts true when the source returned
// more than that, and also turns true if the list is halved to fit.
ToolResult gitTags(Source& src, const base::Context& ctx, std::string_view raw) {
  return withArgs(raw, [&](wire::Args& in, const std::string& repoId) {
    CHECK_ARGS(in, repoId);
    auto tags = src.Tags(ctx, repoId);
    if (!tags) return ToolError(tags.error());
    const auto items = encodeEach(*tags, kMaxTags, [](const model::Tag& t) {
      Json one;
      one["name"] = t.Name;
      one["target"] = t.Target;
      one["object"] = t.Object;
      putOmit(one, "message", cap(t.Message, kCapTagMessage));
      putOmit(one, "tagger", cap(t.Tagger, kCapTagger));
      one["annotated"] = t.Annotated;
      one["time"] = UTCSeconds(t.Time);
      return one;
    });
    return shrinkingList(items, tags->size() > kMaxTags,
                         [&](const std::string& array, bool truncated) {
                           Json tail;
                           tail["truncated"] = truncated;
                           return withList(Json::object(), "tags", array, tail);
                         });
  });
}

// Reads one commit: the shared commit record first, then the body and signature, then the changed
// files as the list that may be shortened.
ToolResult gitCommit(Source& src, const base::Context& ctx, std::string_view raw) {
  return withArgs(raw, [&](wire::Args& in, const std::string& repoId) {
    std::string hash;
    in.Get("hash", hash);
    CHECK_ARGS(in, repoId);
    // Trimmed before the tests, so the dash check below sees the first character that matters and
    // the source gets the clean value.
    hash = std::string(base::TrimSpace(hash));
    if (hash.empty()) return ToolError(invalid("mcp.commit", "hash is required"));
    if (hash.starts_with('-')) return ToolError(invalid("mcp.commit", "invalid hash"));
    auto detail = src.CommitDetail(ctx, repoId, hash);
    if (!detail) return ToolError(detail.error());
    Json head = commitOutput(*detail);
    const std::string body = TruncateUTF8(detail->Body, kCapBody);
    putOmit(head, "body", body);
    // The shortened body carries no sign of the cut, so the lengths are compared. This flag
    // concerns the body alone; filesTruncated reports the file list separately.
    head["bodyTruncated"] = body.size() < detail->Body.size();
    putOmit(head, "signature", detail->Signature);
    putOmit(head, "signer", cap(detail->Signer, kCapSigner));
    const auto items = encodeEach(detail->Files, kMaxCommitFiles, [](const model::CommitFile& f) {
      Json one;
      one["path"] = f.Path;
      one["status"] = f.Status;
      one["additions"] = f.Additions;
      one["deletions"] = f.Deletions;
      one["binary"] = f.Binary;
      return one;
    });
    return shrinkingList(items, detail->Files.size() > kMaxCommitFiles,
                         [&](const std::string& array, bool truncated) {
                           Json tail;
                           tail["filesTruncated"] = truncated;
                           return withList(head, "files", array, tail);
                         });
  });
}

// Compares two whole revisions. Unlike in git_diff, both are required here and both are trimmed
// before use.
ToolResult gitDiffRefs(Source& src, const base::Context& ctx, std::string_view raw) {
  return withArgs(raw, [&](wire::Args& in, const std::string& repoId) {
    std::string oldRev, newRev;
    in.Get("oldRev", oldRev);
    in.Get("newRev", newRev);
    CHECK_ARGS(in, repoId);
    oldRev = std::string(base::TrimSpace(oldRev));
    newRev = std::string(base::TrimSpace(newRev));
    if (oldRev.empty() || newRev.empty()) {
      return ToolError(invalid("mcp.diffRefs", "oldRev and newRev are required"));
    }
    if (oldRev.starts_with('-') || newRev.starts_with('-')) {
      return ToolError(invalid("mcp.diffRefs", "invalid revision"));
    }
    auto text = src.DiffRefs(ctx, repoId, oldRev, newRev);
    if (!text) return ToolError(text.error());
    // Must be worked out before the text is moved into the output below.
    const bool limited = text->size() > kMaxDiffText;
    Json j;
    j["repoId"] = repoId;
    j["oldRev"] = oldRev;
    j["newRev"] = newRev;
    j["limited"] = limited;
    // Text within the cap is moved rather than copied, so the result of the source must not be
    // read after this line.
    j["text"] = limited ? TruncateUTF8(*text, kMaxDiffText) : std::move(*text);
    return JsonResult(j);
  });
}

using readTool = ToolResult (*)(Source&, const base::Context&, std::string_view);

// Ties a tool's name to the function that runs it. The functions share one signature, so a plain
// pointer is enough.
struct readEntry {
  std::string_view name;
  readTool run;
};

// Decides which names count as read tools: IsReadTool and RunReadTool both search it, so a tool
// added here is known to both at once.
constexpr readEntry kReadTools[] = {
    {"git_status", gitStatus},     {"git_diff", gitDiff},       {"git_log", gitLog},
    {"git_branches", gitBranches}, {"git_remotes", gitRemotes}, {"git_stashes", gitStashes},
    {"files_search", filesSearch}, {"files_read", filesRead},   {"git.blame", gitBlame},
    {"git.tags", gitTags},         {"git.commit", gitCommit},   {"git.diffRefs", gitDiffRefs},
};

// The length of the valid UTF-8 character at the start of s; 0 when the
// bytes there do not form one.
size_t runeLength(std::string_view s) {
  // s must not be empty, as the first byte is read unchecked. The cast matters because char may be
  // signed, and a byte such as 0xC3 would then compare as negative.
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  if (c < 0x80) return 1;
  // Tests the length before reading, so a character cut off at the end of the text counts as
  // malformed and nothing past the end is read.
  const auto cont = [&](size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
  // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII characters.
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    // Runs before the range tests below, which read the second byte without a length check of
    // their own.
    if (!cont(1) || !cont(2)) return 0;
    if (c == 0xE0 && b(1) < 0xA0) return 0;   // overlong
    if (c == 0xED && b(1) >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    if (c == 0xF0 && b(1) < 0x90) return 0;   // overlong
    if (c == 0xF4 && b(1) >= 0x90) return 0;  // above U+10FFFF
    return 4;
  }
  // Reached by a continuation byte without a lead byte, by 0xC0 and 0xC1, and by lead bytes above
  // 0xF4.
  return 0;
}

}  // namespace

// Returns the longest run of whole characters from the start that fits in n bytes. For "aé", 3
// bytes long, and n = 2, the "a" is kept and the two-byte "é" would end at 3, so the result is
// "a". A limit below 1 gives an empty text.
std::string TruncateUTF8(std::string_view text, int64_t n) {
  if (n < 1) return {};
  // Text that already fits is returned as it is, without a check of its encoding. The cast is
  // sound because n is at least 1 here.
  if (text.size() <= static_cast<uint64_t>(n)) return std::string(text);
  size_t end = 0;
  while (end < text.size()) {
    const size_t len = runeLength(text.substr(end));
    // A malformed byte ends the text at that point, even if the limit is still far off, so a
    // shortened result holds valid characters only.
    if (len == 0 || end + len > static_cast<size_t>(n)) break;
    end += len;
  }
  return std::string(text.substr(0, end));
}

// Writes the diff in the form Git prints it, with the same name on both sides. NewPath stands in
// when Path is empty.
std::string UnifiedDiffText(const model::Diff& diff) {
  const std::string& name = diff.Path.empty() ? diff.NewPath : diff.Path;
  std::string out = "diff --git a/" + name + " b/" + name + "\n";
  // A binary file has no lines to show, so the text ends after this notice and the hunks are not
  // read.
  if (diff.Binary) return out + "Binary files differ\n";
  out += diff.NewFile ? "--- /dev/null\n" : "--- a/" + name + "\n";
  out += "+++ b/" + name + "\n";
  for (const model::Hunk& h : diff.Hunks) {
    out += h.Header;
    out += '\n';
    for (model::DiffLineView l : h.Lines) {
      // The kind's numeric value is written directly as the line's first character, so the
      // enumerators have to be the very characters that mark lines in a unified diff.
      out += static_cast<char>(l.Kind);
      out += l.Text;
      out += '\n';
    }
  }
  return out;
}

// Rebuilds the time from whole Unix seconds, which drops the fraction: 1.75 s after the epoch is
// written as 1 s after it.
std::string UTCSeconds(const base::Time& t) {
  return base::Time::FromUnix(t.Unix(), 0).RFC3339Nano();
}

// Lists the whole table, including the tools that need the user's approval, and builds it anew on
// each call.
wire::Json ToolList() {
  Json list = Json::array();
  for (toolDef& t : tools()) {
    Json one;
    one["name"] = t.name;
    one["description"] = t.description;
    // Tables keep their members sorted.
    one["inputSchema"] = Json::parse(t.input.dump());
    list.push_back(std::move(one));
  }
  return list;
}

// The comparison is exact, and the names mix two styles: "git.blame" is found, "git_blame" is not.
bool IsReadTool(std::string_view name) {
  for (const readEntry& e : kReadTools) {
    if (e.name == name) return true;
  }
  return false;
}

// Passes the raw arguments on undecoded, since each tool reads its own. The source and context are
// borrowed for the length of the call.
ToolResult RunReadTool(std::string_view name, Source& source, const base::Context& ctx,
                       std::string_view args) {
  for (const readEntry& e : kReadTools) {
    if (e.name == name) return e.run(source, ctx, args);
  }
  // Reached when the name is not in the table, so callers test it with IsReadTool first. The code
  // is Internal because that is a mistake in the calling code, not in the client's arguments.
  return ToolError(apperr::New(apperr::codes::Internal, "mcp.call", "tool failed"));
}

// Checks only the form of the id: "demo" is refused and "/home/demo" passes. Whether that
// repository is open is for the source to decide. The trimming serves the tests here and does not
// change the id.
base::Err RequireRepo(const std::string& repoID) {
  if (base::TrimSpace(repoID).empty()) {
    return apperr::New(apperr::codes::Validation, "mcp.args", "repoId is required");
  }
  // A repository's id is the absolute path of its folder; a name alone (as
  // the rail shows it) would only be answered "not open".
  if (!base::TrimSpace(repoID).starts_with('/')) {
    return apperr::New(apperr::codes::Validation, "mcp.args",
                       "repoId is the repository's absolute folder path, not its name");
  }
  return nullptr;
}

// Gives a decoding failure the same code and operation name as a bad repository id, so clients
// meet one kind of error for malformed arguments.
base::Err ArgsError(base::Err cause) {
  return apperr::Wrap(apperr::codes::Validation, "mcp.args", std::move(cause));
}

}  // namespace larkspire::mcp
