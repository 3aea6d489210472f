/*
 * Turns the records of the workspace service into the rows, chips, labels, groups and texts the
 * page shows. The functions keep no state of their own and leave their input as it was, so each
 * result depends on the arguments and the texts of the locale catalogue. Activity and code results
 * are grouped in one pass that compares neighbours, so the order of the input decides the groups.
 * The bulk sync texts build on each other: the copied summary splits the results by outcome, then
 * adds each row's detail and masked message.
 */
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "apperr/error.h"
#include "base/strings.h"
#include "base/url_credentials.h"
#include "locales/catalog_gen.h"
#include "views/session/session_part.h"
#include "views/workspace/workspace_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

std::string lowerOf(std::string_view s) {
  return base::ToLower(s);
}

int64_t changeSum(const model::WorkspaceRepo& r) {
  return r.Dirty + r.Staged + r.Untracked;
}

// The calendar day of t in the zone, as days since the epoch.
int64_t localDay(const base::Time& t, ZoneFunc zone) {
  // The zone's offset is added in seconds first, so that the division below cuts at local midnight
  // and not at UTC midnight.
  const int64_t s = t.Unix() + zone(t);
  // Rounds down for times before 1970 too: -1 gives (-1 - 86399) / 86400 = -1, the day before the
  // epoch, where plain division would give 0 and merge two days.
  return s >= 0 ? s / 86400 : (s - 86399) / 86400;
}

}  // namespace

std::vector<model::WorkspaceRepo> workspaceFilter(const std::vector<model::WorkspaceRepo>& rows,
                                                  std::string_view query) {
  // Both sides of the match are lower-cased, here and in the row's text, so case never matters.
  const std::vector<std::string> words = base::Fields(lowerOf(base::TrimSpace(query)));
  if (words.empty()) return rows;
  std::vector<model::WorkspaceRepo> out;
  for (const auto& r : rows) {
    // The newline between the fields keeps a word from matching across the end of one and the
    // start of the next.
    const std::string text = lowerOf(r.Name + "\n" + r.Path + "\n" + r.Branch);
    if (std::ranges::all_of(
            words, [&](const std::string& w) { return text.find(w) != std::string::npos; })) {
      out.push_back(r);
    }
  }
  return out;
}

// Sorts indices instead of the rows, so that the lower-cased names stay aligned with their rows
// while the order changes. Equal keys fall back to the name and then the path; rows that agree in
// these too keep their load order.
std::vector<model::WorkspaceRepo> workspaceSortRows(const std::vector<model::WorkspaceRepo>& rows,
                                                    workspaceSortMode mode) {
  std::vector<model::WorkspaceRepo> out = rows;
  // Lower-cased names once per row, not once per comparison.
  std::vector<std::string> lower(out.size());
  std::vector<size_t> order(out.size());
  for (size_t i = 0; i < out.size(); ++i) {
    lower[i] = lowerOf(out[i].Name);
    order[i] = i;
  }
  auto tie = [&](size_t a, size_t b) {
    if (lower[a] == lower[b]) return out[a].Path < out[b].Path;
    return lower[a] < lower[b];
  };
  std::ranges::stable_sort(order, [&](size_t a, size_t b) {
    const auto& x = out[a];
    const auto& y = out[b];
    switch (mode) {
      case 1:
        if (lower[a] != lower[b]) return lower[a] < lower[b];
        return tie(a, b);
      case 2:
        if (changeSum(x) != changeSum(y)) return changeSum(x) > changeSum(y);
        return tie(a, b);
      // Mode 0 and any unknown mode sort by the last commit, newest first.
      default:
        if (x.LastAt != y.LastAt) return x.LastAt > y.LastAt;
        return tie(a, b);
    }
  });
  std::vector<model::WorkspaceRepo> sorted;
  sorted.reserve(out.size());
  // The rows are moved out only now, since the comparisons above read them through the indices.
  // Each index occurs once, so no row is read after its move.
  for (size_t i : order) sorted.push_back(std::move(out[i]));
  return sorted;
}

// The kind, not the position, tells what a chip counts: 3 staged, 0 changed and 2 untracked give
// two chips of kinds 0 and 2.
std::vector<workspaceCountChip> workspaceCountLabels(const model::WorkspaceRepo& row) {
  std::vector<workspaceCountChip> out;
  if (row.Staged > 0) out.push_back({L::WorkspaceStaged(std::to_string(row.Staged)), 0});
  if (row.Dirty > 0) out.push_back({L::WorkspaceDirty(std::to_string(row.Dirty)), 1});
  if (row.Untracked > 0) out.push_back({L::WorkspaceUntracked(std::to_string(row.Untracked)), 2});
  return out;
}

std::string workspaceOperationLabel(std::string_view kind) {
  if (kind == "am") return L::WorkbenchOperationAm();
  if (kind == "merge") return L::WorkbenchOperationMerge();
  if (kind == "bisect") return L::WorkbenchOperationBisect();
  if (kind == "rebase") return L::WorkbenchOperationRebase();
  if (kind == "revert") return L::WorkbenchOperationRevert();
  if (kind == "cherry-pick") return L::WorkbenchOperationCherryPick();
  return {};
}

std::string workspaceErrorText(std::string_view code) {
  const std::string_view c = base::TrimSpace(code);
  if (c.empty()) return {};
  // The bare code is wrapped in an error, with the code as its message too, so that it gets its
  // text from errorText like other errors.
  return errorText(apperr::New(apperr::Code(c), "git.workspace", std::string(c)));
}

// The separator keeps {"a", "b"} apart from {"ab"}, as a path cannot contain NUL. The order
// counts: the same paths in another order give another key.
std::string workspacePathsKey(const std::vector<std::string>& paths) {
  std::string key;
  for (size_t i = 0; i < paths.size(); ++i) {
    if (i) key.push_back('\0');
    key += paths[i];
  }
  return key;
}

// ---- activity ------------------------------------------------------------------

std::vector<std::string> workspaceActivityRefChips(const std::vector<std::string>& refs) {
  std::vector<std::string> out;
  for (const auto& r : refs) {
    const std::string t(base::TrimSpace(r));
    if (t.empty() || t == "HEAD") continue;
    out.push_back(t);
    // Counts only the chips kept, so blanks and "HEAD" use up no place: "HEAD", "main", "v1",
    // "dev" give "main" and "v1".
    if (out.size() == 2) break;
  }
  return out;
}

std::string workspaceActivityFailedTip(const std::vector<model::WorkspaceActivityError>& errors) {
  std::vector<std::string> lines;
  for (const auto& e : errors) lines.push_back(e.Name + ": " + workspaceErrorText(e.Code));
  return base::Join(lines, "\n");
}

// Compares calendar days, not elapsed time: at 00:01 a commit made at 23:59 is already
// "Yesterday". A day after today gets its date.
std::string workspaceActivityDayLabel(const base::Time& t, const base::Time& now, ZoneFunc zone) {
  if (t.IsZero()) return "—";
  const int64_t day = localDay(t, zone);
  const int64_t today = localDay(now, zone);
  if (day == today) return L::WorkspaceActivityToday();
  if (day == today - 1) return L::WorkspaceActivityYesterday();
  // The day number is local already, so it is only split into year, month and day here; applying
  // the zone again would shift it.
  const std::chrono::year_month_day ymd{std::chrono::sys_days{std::chrono::days{day}}};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return buf;
}

std::vector<workspaceActivityDay> workspaceActivityDays(
    const std::vector<model::WorkspaceActivityCommit>& commits, const base::Time& now,
    ZoneFunc zone) {
  std::vector<workspaceActivityDay> days;
  for (const auto& c : commits) {
    std::string label = workspaceActivityDayLabel(c.Time, now, zone);
    // Only the last group is compared, so the commits must come ordered by time; otherwise one day
    // would appear in several groups.
    if (days.empty() || days.back().Label != label) days.push_back({std::move(label), {}});
    days.back().Commits.push_back(c);
  }
  return days;
}

// ---- code ----------------------------------------------------------------------

size_t workspaceCodeRepoGroup::matchCount() const {
  size_t n = 0;
  for (const auto& f : Files) n += f.Matches.size();
  return n;
}

// A repository or file whose matches are not adjacent gets a second group. Matches (r1, a), (r1,
// a), (r2, a) give r1 with one file of two matches and r2 with a file of its own.
std::vector<workspaceCodeRepoGroup> workspaceCodeGroups(
    const std::vector<model::WorkspaceCodeMatch>& matches) {
  std::vector<workspaceCodeRepoGroup> groups;
  for (const auto& m : matches) {
    if (groups.empty() || groups.back().Path != m.RepoPath) {
      groups.push_back(
          {m.RepoPath, m.RepoName, m.AvatarSeed.empty() ? m.RepoName : m.AvatarSeed, {}});
    }
    auto& files = groups.back().Files;
    if (files.empty() || files.back().File != m.File) files.push_back({m.File, {}});
    files.back().Matches.push_back(m);
  }
  return groups;
}

std::string workspaceCodeFailedTip(const std::vector<model::WorkspaceCodeError>& errors) {
  std::vector<std::string> lines;
  for (const auto& e : errors) lines.push_back(e.Name + ": " + workspaceErrorText(e.Code));
  return base::Join(lines, "\n");
}

// ---- bulk sync -------------------------------------------------------------------

std::string workspaceBulkProgressLabel(std::string_view op, int64_t n) {
  // Any operation other than a pull is worded as a fetch, here and in workspaceBulkOpLabel.
  return op == model::bulk_sync_op::Pull ? L::WorkspaceBulkPulling(n) : L::WorkspaceBulkFetching(n);
}

std::string workspaceBulkOpLabel(std::string_view op) {
  return op == model::bulk_sync_op::Pull ? L::WorkspaceBulkPullAction()
                                         : L::WorkspaceBulkFetchAction();
}

std::string workspaceBulkSummary(const model::BulkSyncReport& report) {
  // The numbers are the report's own counters, not a count of its results.
  return L::WorkspaceBulkResultSummary(workspaceBulkOpLabel(report.Op), std::to_string(report.OK),
                                       std::to_string(report.Skipped),
                                       std::to_string(report.Failed));
}

std::string workspaceBulkReasonText(std::string_view reason) {
  namespace R = model::bulk_sync_reason;
  if (reason == R::NonRepo) return L::WorkspaceBulkReasonNonRepo();
  if (reason == R::Bare) return L::WorkspaceBulkReasonBare();
  if (reason == R::Detached) return L::WorkspaceBulkReasonDetached();
  if (reason == R::Dirty) return L::WorkspaceBulkReasonDirty();
  if (reason == R::NoUpstream) return L::WorkspaceBulkReasonNoUpstream();
  if (reason == R::NoRemote) return L::WorkspaceBulkReasonNoRemote();
  if (reason == R::Unborn) return L::WorkspaceBulkReasonUnborn();
  if (reason == R::Diverged) return L::WorkspaceBulkReasonDiverged();
  if (reason == R::Cancelled) return L::WorkspaceBulkReasonCancelled();
  // An unknown reason gives an empty text, which workspaceBulkRowDetail leaves out.
  return {};
}

std::string workspaceBulkRowDetail(const model::BulkSyncResult& result) {
  std::string reason = workspaceBulkReasonText(result.Reason);
  // A skip is explained by its reason alone; its error code is not looked at.
  if (result.Skipped) return reason;
  std::vector<std::string> parts;
  if (!reason.empty()) parts.push_back(std::move(reason));
  if (!base::TrimSpace(result.Error).empty()) {
    std::string err = workspaceErrorText(result.Error);
    if (!err.empty()) parts.push_back(std::move(err));
  }
  return base::Join(parts, " · ");
}

std::string workspaceBulkMessage(std::string_view message) {
  if (message.empty()) return {};
  // Masking comes before any cutting, since a URL cut in the middle might no longer be recognised
  // as one with credentials. The views below point into this string, so it must outlive them.
  std::string masked = base::MaskURLCredentials(message);
  // Trimmed before the line break is looked for, or a message starting with an empty line would
  // come out empty.
  std::string_view text = base::TrimSpace(masked);
  if (size_t nl = text.find_first_of("\r\n"); nl != std::string_view::npos) {
    text = base::TrimSpace(text.substr(0, nl));
  }
  constexpr size_t kMax = 200;
  if (text.size() <= kMax) return std::string(text);
  // Cut before the character that would cross the limit, never inside one.
  size_t cut = 0;
  while (cut < text.size()) {
    const base::DecodedRune r = base::DecodeRune(text, cut);
    // A width of at least 1 makes the loop advance whatever the decoder returns.
    const size_t width = r.size > 0 ? static_cast<size_t>(r.size) : 1;
    // After 199 one-byte characters a three-byte one would end at 202, so the cut stays at 199.
    // The ellipsis is added on top of the limit.
    if (cut + width > kMax) break;
    cut += width;
  }
  return std::string(base::TrimSpace(text.substr(0, cut))) + "…";
}

std::string workspaceBulkResultMessage(const model::BulkSyncResult& result) {
  // A skip's note is ours and names what stood in the way: all of it.
  if (result.Skipped) return base::MaskURLCredentials(result.Message);
  return workspaceBulkMessage(result.Message);
}

workspaceBulkGroups workspaceBulkSplit(const model::BulkSyncReport& report) {
  workspaceBulkGroups g;
  for (const auto& r : report.Results) {
    // OK is tested before Skipped, and a result with neither flag counts as failed, so each result
    // lands in exactly one group.
    if (r.OK) {
      g.ok.push_back(r);
    } else if (r.Skipped) {
      g.skipped.push_back(r);
    } else {
      g.failed.push_back(r);
    }
  }
  return g;
}

std::string workspaceBulkSummaryText(const model::BulkSyncReport& report) {
  std::string out = workspaceBulkSummary(report);
  if (report.Cancelled) out += "\n" + L::WorkspaceBulkResultCancelled();
  const workspaceBulkGroups g = workspaceBulkSplit(report);
  // Holds pointers into g, which must live as long as the loop below.
  const std::pair<std::string, const std::vector<model::BulkSyncResult>*> groups[] = {
      {L::WorkspaceBulkGroupOK(), &g.ok},
      {L::WorkspaceBulkGroupSkipped(), &g.skipped},
      {L::WorkspaceBulkGroupFailed(), &g.failed}};
  for (const auto& [title, results] : groups) {
    if (results->empty()) continue;
    out += "\n\n" + title;
    for (const auto& r : *results) {
      out += "\n" + r.Name + "\t" + r.Path;
      // Empty parts are dropped together with their tab, so a part has no fixed column after the
      // name and path.
      if (std::string d = workspaceBulkRowDetail(r); !d.empty()) out += "\t" + d;
      // Written when either count is above 0, and then with both: 2 ahead and 0 behind give
      // "+2/-0".
      if (r.Ahead > 0 || r.Behind > 0) {
        out += "\t+" + std::to_string(r.Ahead) + "/-" + std::to_string(r.Behind);
      }
      if (std::string m = workspaceBulkResultMessage(r); !m.empty()) out += "\t" + m;
    }
  }
  return out;
}

}  // namespace larkspire::views
