// What the preflight dialog shows: the target line, the summary, the sorted
// findings with their labels and places, the tag rows and the notes, and
// whether the typed phrase lets the push go on.

#include <algorithm>
#include <string>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/push/push_part.h"

namespace larkspire::views {

namespace L = locales;

namespace {

namespace code = model::push_code;

// Cuts slashes at both ends only: "/main" becomes "main", while the inner slash of "team/one/"
// stays. A string of nothing but slashes, or an empty one, gives an empty result.
std::string stripSlashes(std::string s) {
  const size_t first = s.find_first_not_of('/');
  if (first == std::string::npos) return {};
  const size_t last = s.find_last_not_of('/');
  return s.substr(first, last - first + 1);
}

bool blocks(const model::PushPreflightIssue& i) {
  return i.Severity == model::push_severity::Block;
}

PushIssueView issueView(const model::PushPreflightIssue& i) {
  return {blocks(i) ? PushTone::Danger : PushTone::Warning, pushPreflightIssueLabel(i),
          pushPreflightIssueWhere(i)};
}

// Sorts the whole list before cutting it to the limit, so a blocking finding at the end of the
// input still gets a row ahead of the warnings. The caller works out the "+n more" text from the
// full size.
std::vector<PushIssueView> issueViews(const std::vector<model::PushPreflightIssue>& issues,
                                      size_t shown) {
  std::vector<PushIssueView> out;
  const auto sorted = pushPreflightSorted(issues);
  for (size_t i = 0; i < sorted.size() && i < shown; ++i) out.push_back(issueView(sorted[i]));
  return out;
}

// The scan of an incomplete finding stopped for the reason its detail names.
std::string incompleteLabel(std::string_view detail) {
  if (detail == "budget") return L::WorkbenchPushPreflightIssueIncompleteBudget();
  if (detail == "tags") return L::WorkbenchPushPreflightIssueIncompleteTags();
  if (detail == "shallow") return L::WorkbenchPushPreflightIssueIncomplete();
  // Every other detail ends here, for example "utf-16" for a file whose text was not read.
  return L::WorkbenchPushPreflightIssueIncompleteUnread();
}

}  // namespace

std::string pushPreflightTargetLabel(const model::PushTarget& t) {
  const std::string remote(base::TrimSpace(t.Remote));
  // A push of all tags has no single ref to name, so a filled Branch or Tag is ignored.
  if (t.Kind == model::push_target_kind::Tags) return remote;
  const std::string rest(
      base::TrimSpace(t.Kind == model::push_target_kind::Tag ? t.Tag : t.Branch));
  // The slash is added even when a side is empty and then stripped: "" and "main" give "/main",
  // then "main"; two empty parts give "/", then "". Outer slashes of the names go too, so tag
  // "/v1/" without a remote shows as "v1".
  return stripSlashes(remote + "/" + rest);
}

std::vector<model::PushPreflightIssue> pushPreflightSorted(
    const std::vector<model::PushPreflightIssue>& issues) {
  std::vector<model::PushPreflightIssue> out = issues;
  std::ranges::stable_sort(out, [](const auto& a, const auto& b) {
    // Each key decides only where it differs, so equal findings compare false both ways, as the
    // sort requires. A block at c:4 comes before a block at z:1, and both come before a warning at
    // a:2.
    if (blocks(a) != blocks(b)) return blocks(a);
    if (a.Path != b.Path) return a.Path < b.Path;
    return a.Line < b.Line;
  });
  return out;
}

std::string pushPreflightIssueLabel(const model::PushPreflightIssue& i) {
  // Detail is shown to the user for these two codes, such as "20.0 MiB" or the marker found. For
  // Incomplete it is a keyword that incompleteLabel translates.
  if (i.Code == code::LargeFile) return L::WorkbenchPushPreflightIssueLargeFile(i.Detail);
  if (i.Code == code::ConflictMarkers) return L::WorkbenchPushPreflightIssueConflict(i.Detail);
  if (i.Code == code::PrivateKey) return L::WorkbenchPushPreflightIssuePrivateKey();
  if (i.Code == code::AWSKey) return L::WorkbenchPushPreflightIssueAWSKey();
  if (i.Code == code::GitHubToken) return L::WorkbenchPushPreflightIssueGitHubToken();
  if (i.Code == code::SlackToken) return L::WorkbenchPushPreflightIssueSlackToken();
  if (i.Code == code::ServiceCredential) {
    return L::WorkbenchPushPreflightIssueServiceCredential();
  }
  if (i.Code == code::HighEntropy) return L::WorkbenchPushPreflightIssueHighEntropy();
  if (i.Code == code::Incomplete) return incompleteLabel(i.Detail);
  return i.Code;
}

std::string pushPreflightIssueWhere(const model::PushPreflightIssue& i) {
  // a literal file name: " a" is not "a"
  std::string path = i.Path;
  if (path.empty()) return {};
  if (i.Line > 0) path += ":" + std::to_string(i.Line);
  return path;
}

std::string pushPreflightTagState(const model::PushPreflightTag& t) {
  // The order is the precedence: a published tag with 3 blocking findings still reads as
  // published, and warnings count only when nothing blocks.
  if (t.Published) return L::WorkbenchPushPreflightTagPublished();
  if (t.Blocking > 0) return L::WorkbenchPushPreflightTagBlocked(t.Blocking);
  if (t.Warnings <= 0) return L::WorkbenchPushPreflightTagClean();
  return L::WorkbenchPushPreflightTagWarned(t.Warnings);
}

bool pushPhraseMatches(std::string_view text) {
  const std::string_view t = base::TrimSpace(text);
  if (t.size() != 4) return false;
  // Only the letters A to Z are folded, by arithmetic, so the result does not depend on the
  // locale. The constant on the right must stay lower case.
  return std::ranges::equal(t, std::string_view("push"), [](char a, char b) {
    return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
  });
}

// Computes everything afresh from the plan, the pending request and the typed phrase and changes
// nothing, so a new letter in the phrase field takes effect with the next call.
PushPreflightView PushPart::pushPreflightView() const {
  PushPreflightView v;
  const model::PushPreflight& r = pushPreflightPlan.Report;
  const std::string& kind = pushPreflightPlan.Target.Kind;
  const bool tags = kind == model::push_target_kind::Tags;
  const bool tag = kind == model::push_target_kind::Tag;

  const std::string label = pushPreflightTargetLabel(pushPreflightPlan.Target);
  if (!label.empty()) v.target = L::WorkbenchPushPreflightTarget(label);
  v.summary = tags ? L::WorkbenchPushPreflightTagsSummary(
                         std::to_string(r.TagsScanned), std::to_string(r.TagsSkipped),
                         std::to_string(r.Blocking), std::to_string(r.Warnings))
                   : L::WorkbenchPushPreflightMessage(r.Commits, r.Files);
  // A missing base is reported only for pushes that are not tag pushes.
  v.unknownBase = !tags && !tag && base::TrimSpace(r.Base).empty();
  // Blocking findings hide the warning count: 1 block and 14 warnings show only the one block, in
  // the danger tone.
  if (r.Blocking > 0) {
    v.counts = L::WorkbenchPushPreflightBlocked(r.Blocking);
    v.countsTone = PushTone::Danger;
  } else if (r.Warnings > 0) {
    v.counts = L::WorkbenchPushPreflightWarned(r.Warnings);
    v.countsTone = PushTone::Warning;
  }

  v.tags = tags;
  // Only a push of all tags uses the tag rows, and the report's own Issues are then not listed. A
  // push of one tag takes the other branch and lists findings like a branch push.
  if (tags) {
    for (size_t i = 0; i < r.Tags.size() && i < kPushTagsShown; ++i) {
      const model::PushPreflightTag& t = r.Tags[i];
      PushTagView row{t.Name, pushPreflightTagState(t), PushTone::Normal, {}, {}};
      if (t.Blocking > 0) {
        row.tone = PushTone::Danger;
      } else if (t.Warnings > 0) {
        row.tone = PushTone::Warning;
      }
      // A published tag gets no finding rows. For the others, 3 findings with a limit of 2 leave
      // "1" for the row's own more text.
      if (!t.Published) {
        row.issues = issueViews(t.Issues, kPushTagIssuesShown);
        if (t.Issues.size() > kPushTagIssuesShown) {
          row.more = L::WorkbenchPushPreflightTagMore(
              std::to_string(t.Issues.size() - kPushTagIssuesShown));
        }
      }
      v.tagRows.push_back(std::move(row));
    }
    // Here the remainder counts tags, not findings: 10 tags with 8 shown leave 2.
    if (r.Tags.size() > kPushTagsShown) {
      v.more = L::WorkbenchPushPreflightMore(std::to_string(r.Tags.size() - kPushTagsShown));
    }
  } else {
    v.issues = issueViews(r.Issues, kPushIssuesShown);
    if (r.Issues.size() > kPushIssuesShown) {
      v.more = L::WorkbenchPushPreflightMore(std::to_string(r.Issues.size() - kPushIssuesShown));
    }
  }

  v.truncated = r.Truncated;
  if (tags && r.TagsSkipped > 0) v.skipped = L::WorkbenchPushPreflightTagSkipped(r.TagsSkipped);
  // Closing the dialog drops the request but keeps the plan, so the request's lease flag counts
  // only while pushPreflightHasReq is set.
  v.forceNote = pushPreflightHasReq && pushPreflightReq.ForceWithLease;
  v.overridable = r.Overridable();
  const bool blocking = r.Blocking > 0;
  // With a blocking finding exactly one of the two appears: the phrase field if the report can be
  // overridden, the note if not. With warnings alone neither does.
  v.phraseShown = blocking && v.overridable;
  v.privateKeyNote = blocking && !v.overridable;
  // A private key can never be pushed from here, whatever the counts say.
  v.confirmShown = v.overridable;
  // Warnings alone enable the button at once; an overridable block also needs the phrase, so
  // "pushed" leaves it disabled and " Push " enables it.
  v.confirmEnabled = v.overridable && (!blocking || pushPreflightPhraseOK());
  v.busy = pushPreflightBusy;
  return v;
}

}  // namespace larkspire::views
