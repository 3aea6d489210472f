// Saving and restoring the stages of conflicted paths in a work-tree snapshot.

#include "service/recovery/conflict_stages.h"

#include <errno.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <tuple>

#include "apperr/error.h"
#include "base/file.h"
#include "base/strings.h"
#include "model/json_codec.h"
#include "service/core/classify.h"
#include "service/recovery/worktree_fs.h"

namespace larkspire::service {
namespace {

using apperr::codes::GitRestore;

// Carried by the git failures of both the check and the write-back, and by the refusal when a path
// was staged since.
constexpr const char* kIndexOp = "git.restore.index";
// "conflicts.json" is ours and small; anything near this is not.
constexpr off_t kStagesReadLimit = off_t{64} << 20;

// Capital letters are refused, as git prints object names in lower case. An empty string passes,
// so the caller has to check the length as well.
bool hexDigits(std::string_view s) {
  return std::ranges::all_of(
      s, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A saved stage git can take back: an octal mode, an object name, stage 1
// to 3 and a plain work-tree path.
bool validStage(const indexEntry& e) {
  // The fields are later joined into input lines for update-index, so each is checked for its form
  // first. "100644" with a 40 or 64 digit object and stage 2 passes; stage 0 does not, being a
  // resolved entry rather than a side of a conflict.
  return !e.mode.empty() && e.mode.size() <= 6 &&
         std::ranges::all_of(e.mode, [](char c) { return c >= '0' && c <= '7'; }) &&
         (e.object.size() == 40 || e.object.size() == 64) && hexDigits(e.object) && e.stage >= 1 &&
         e.stage <= 3 && relativeElements(e.path).has_value();
}

// A conflicted path can have up to three stages; the set gives it once, in sorted order.
std::vector<std::string> pathsOf(const std::vector<indexEntry>& stages) {
  std::set<std::string> unique;
  for (const indexEntry& e : stages) unique.insert(e.path);
  return {unique.begin(), unique.end()};
}

}  // namespace

// Entries that do not have the expected form are skipped without an error.
std::vector<indexEntry> parseStageListing(std::string_view listing) {
  std::vector<indexEntry> out;
  for (size_t start = 0; start < listing.size();) {
    size_t end = listing.find('\0', start);
    if (end == std::string_view::npos) end = listing.size();
    const std::string_view entry = listing.substr(start, end - start);
    start = end + 1;
    // "<mode> <object> <stage>\t<path>"
    const size_t sp1 = entry.find(' ');
    // A separator that is not found hands npos on to the next search, so the single test of tab
    // covers all three.
    const size_t sp2 = sp1 == std::string_view::npos ? sp1 : entry.find(' ', sp1 + 1);
    const size_t tab = sp2 == std::string_view::npos ? sp2 : entry.find('\t', sp2 + 1);
    // The tab must stand two places after the second space, which leaves exactly one character for
    // the stage. In "100644 <40 digits> 2\ta b.txt" the separators are at 6, 47 and 49, and the
    // path keeps its own space.
    if (tab == std::string_view::npos || tab != sp2 + 2) continue;
    out.push_back({.mode = std::string(entry.substr(0, sp1)),
                   .object = std::string(entry.substr(sp1 + 1, sp2 - sp1 - 1)),
                   .stage = entry[sp2 + 1] - '0',
                   .path = std::string(entry.substr(tab + 1))});
  }
  return out;
}

base::Err writeConflictStages(const std::string& folder, const std::vector<indexEntry>& stages) {
  model::Json list = model::Json::array();
  for (const indexEntry& e : stages) {
    list.push_back({{"mode", e.mode}, {"object", e.object}, {"stage", e.stage}, {"path", e.path}});
  }
  // An encoding that throws is turned into an Err, so callers have one kind of failure to handle.
  try {
    return base::WriteFileAtomic(folder + "/" + kConflictStagesName, model::Dump(list), 0600);
  } catch (const std::exception& e) {
    return base::Errorf("encode {}: {}", kConflictStagesName, e.what());
  }
}

base::Result<std::vector<indexEntry>> readConflictStages(const std::string& folder) {
  const std::string path = folder + "/" + kConflictStagesName;
  struct stat st;
  // lstat does not follow a symbolic link, so a link in place of the file fails the regular-file
  // test below. Only a missing file counts as "no stages"; other errors are reported.
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::vector<indexEntry>{};
    return base::Fail(base::SystemError(errno, "stat", path));
  }
  if (!S_ISREG(st.st_mode) || st.st_size > kStagesReadLimit) {
    return base::Fail(base::Errorf("{} is not a list of stages", path));
  }
  const std::string text = TRY(base::ReadFile(path));
  std::vector<indexEntry> stages;
  try {
    for (const model::Json& j : model::Json::parse(text)) {
      // A missing key or a value of the wrong type throws, and the catch below turns that into a
      // decode error.
      stages.push_back({.mode = j.at("mode").get<std::string>(),
                        .object = j.at("object").get<std::string>(),
                        .stage = j.at("stage").get<int>(),
                        .path = j.at("path").get<std::string>()});
      // One bad stage refuses the whole list; a partial one would bring back only part of a
      // conflict.
      if (!validStage(stages.back())) {
        return base::Fail(base::Errorf("{}: a stage of {} is not valid", path, stages.back().path));
      }
    }
  } catch (const std::exception& e) {
    return base::Fail(base::Errorf("decode {}: {}", path, e.what()));
  }
  return stages;
}

// Compares the index with the saved stages first, then with head, and only reads.
// putConflictStagesBack does the writing, so this has to run before it.
base::Result<bool> conflictStagesDue(const base::Context& ctx, const git::Runner& runner,
                                     const std::vector<indexEntry>& stages,
                                     const std::string& head) {
  if (stages.empty()) return false;
  const git::Runner literal = runner.Literal();
  std::vector<std::string> args = {"ls-files", "--stage", "-z", "--"};
  const std::vector<std::string> paths = pathsOf(stages);
  args.insert(args.end(), paths.begin(), paths.end());
  auto listing = literal.Output(ctx, args);
  if (!listing) return base::Fail(classify(ctx, kIndexOp, listing.error()));
  // Works on copies ordered by path and stage, so the order in the saved file does not matter;
  // mode and object still have to match.
  auto sorted = [](std::vector<indexEntry> v) {
    std::ranges::sort(v, {}, [](const indexEntry& e) { return std::tie(e.path, e.stage); });
    return v;
  };
  const std::vector<indexEntry> now = parseStageListing(*listing);
  if (sorted(now) == sorted(stages)) return false;

  // Lists those conflicted paths whose index entry differs from head. If there are none, the index
  // holds nothing of its own for them and the stages can go in.
  args = {"diff-index", "--cached", "--name-only", "-z", head, "--"};
  args.insert(args.end(), paths.begin(), paths.end());
  auto staged = literal.Output(ctx, args);
  if (!staged) return base::Fail(classify(ctx, kIndexOp, staged.error()));
  if (staged->empty()) return true;
  std::vector<std::string> changed;
  for (size_t start = 0; start < staged->size();) {
    size_t end = staged->find('\0', start);
    if (end == std::string::npos) end = staged->size();
    std::string path = staged->substr(start, end - start);
    start = end + 1;
    // Staging one side of the conflict (a resolution by side) loses nothing:
    // that version comes back as one of the stages.
    const bool oneSide = std::ranges::any_of(now, [&](const indexEntry& cur) {
      // Both object and mode must match a saved stage: staging the content of stage 2 passes, the
      // same content with another mode does not. A path removed from the index has no stage 0
      // entry here, so a staged removal counts as a change.
      return cur.path == path && cur.stage == 0 &&
             std::ranges::any_of(stages, [&](const indexEntry& saved) {
               return saved.path == path && saved.object == cur.object && saved.mode == cur.mode;
             });
    });
    if (!oneSide) changed.push_back(std::move(path));
  }
  if (changed.empty()) return true;
  return base::Fail(apperr::New(
      GitRestore, kIndexOp,
      (changed.size() == 1
           ? "the conflict of " + changed[0] + " cannot come back: it was"
           : "the conflicts of " + base::Join(changed, ", ") + " cannot come back: they were") +
          " staged since the snapshot was taken"));
}

// Removals and stages go to a single update-index call, so the index is not left between the two
// by a second command that fails.
base::Err putConflictStagesBack(const base::Context& ctx, const git::Runner& runner,
                                const std::vector<indexEntry>& stages) {
  // A path's entry goes first (mode 0), then its stages come in.
  std::string input;
  // The zeros stand in for an object name and have the length the repository uses, 40 or 64, taken
  // from the first stage. With no stages there are no paths either, so front() is not reached on
  // an empty list.
  for (const std::string& path : pathsOf(stages)) {
    input += "0 " + std::string(stages.front().object.size(), '0') + "\t" + path + '\0';
  }
  // These lines must follow the removals: a removal drops every stage of its path, including ones
  // just added.
  for (const indexEntry& e : stages) {
    input += e.mode + " " + e.object + " " + std::to_string(e.stage) + "\t" + e.path + '\0';
  }
  return classify(ctx, kIndexOp,
                  runner.RunStdin(ctx, input, {"update-index", "-z", "--index-info"}).Err);
}

}  // namespace larkspire::service
