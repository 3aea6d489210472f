// Listing the open pull requests of a repository's forge page by page, the
// checks of one pull request, and opening a pull request from a branch.

#include "apperr/error.h"
#include "base/strings.h"
#include "service/forge/forge.h"

namespace larkspire::service {

namespace codes = apperr::codes;

// Resolves a repository to its forge target, calls the forge client and copies the replies into
// the service's model types. The listing, checks and creation calls all take the same path:
// target, then call context, then client requests. A failed request goes through failure() with an
// operation name, so the caller can tell which step broke; only the listing's default branch
// lookup is logged instead. Listing and creating share one conversion, which keeps a pull request
// looking the same from both.
model::PullRequest forgePullRequest(const forge::PullRequest& pr) {
  model::PullRequest out;
  out.Number = pr.Number;
  out.Title = pr.Title;
  out.Author = pr.Author;
  out.State = pr.State;
  out.Draft = pr.Draft;
  out.Source = pr.Source;
  out.Target = pr.Target;
  out.URL = pr.URL;
  // An empty state means no check result came with the pull request, as after a creation; callers
  // get "unknown" rather than a blank.
  out.ChecksState = pr.Checks.State.empty() ? "unknown" : pr.Checks.State;
  out.ChecksPassed = pr.Checks.Passed;
  out.ChecksTotal = pr.Checks.Total;
  out.UpdatedAt = pr.UpdatedAt;
  return out;
}

base::Result<model::ForgePullRequests> Forge::ListPullRequests(const base::Context& ctx,
                                                               std::string_view repoID) {
  return listPullRequests(ctx, repoID, 1);
}

base::Result<model::ForgePullRequests> Forge::ListPullRequestsPage(const base::Context& ctx,
                                                                   std::string_view repoID,
                                                                   int64_t page) {
  return listPullRequests(ctx, repoID, page);
}

base::Result<model::ForgePullRequests> Forge::listPullRequests(const base::Context& ctx,
                                                               std::string_view repoID,
                                                               int64_t page) {
  const ForgeTarget t = TRY(target(ctx, repoID));
  const ForgeCall call = callContext(ctx);
  const forge::Client c = client(t);
  // Pages count from 1, so 0 and -3 both ask for page 1.
  auto fetched = c.ListPullRequestsPage(call.ctx, t.Remote, page < 1 ? 1 : page);
  if (!fetched) return base::Fail(failure("forge.pull_requests", t, fetched.error()));
  model::ForgePullRequests out;
  // Tests the page as asked, which covers the values below 1 too. Later pages leave DefaultBranch
  // empty and save the extra request.
  if (page < 2) {
    // The default branch only helps; a listing without it still stands.
    if (auto branch = c.DefaultBranch(call.ctx, t.Remote)) {
      out.DefaultBranch = std::move(*branch);
    } else {
      logger_.Info("forge default branch unavailable", "host", t.Remote.Host, "err",
                   branch.error());
    }
  }
  out.Provider = t.Remote.Provider;
  out.Host = t.Remote.Host;
  out.Owner = t.Remote.Owner;
  out.Repo = t.Remote.Repo;
  out.Items.reserve(fetched->Items.size());
  for (const auto& pr : fetched->Items) out.Items.push_back(forgePullRequest(pr));
  out.DraftSupported = c.SupportsDraft();
  // The client's page number is reported, not the argument: asking for 0 answers 1.
  out.Page = fetched->Page;
  out.HasMore = fetched->HasMore;
  out.Cap = forge::kMaxListed;
  out.Capped = fetched->Capped;
  logger_.Info("forge pull requests listed", "host", t.Remote.Host, "provider", t.Remote.Provider,
               "page", out.Page, "count", static_cast<int64_t>(out.Items.size()));
  return out;
}

base::Result<model::PullRequestChecks> Forge::PullRequestChecks(const base::Context& ctx,
                                                                std::string_view repoID,
                                                                int64_t number) {
  // Comes before target(), so a bad number is refused even when the repository's forge could not
  // be resolved.
  if (number <= 0) {
    return base::Fail(
        apperr::New(codes::Validation, "forge.checks", "missing pull request number"));
  }
  const ForgeTarget t = TRY(target(ctx, repoID));
  const ForgeCall call = callContext(ctx);
  auto checks = client(t).Checks(call.ctx, t.Remote, number);
  if (!checks) return base::Fail(failure("forge.checks", t, checks.error()));
  model::PullRequestChecks out;
  // Copied as it is; the "unknown" fallback of forgePullRequest does not apply here.
  out.State = checks->State;
  out.Passed = checks->Passed;
  out.Total = checks->Total;
  out.Runs.reserve(checks->Runs.size());
  for (const auto& run : checks->Runs) {
    out.Runs.push_back(model::PullRequestCheck{
        .Name = run.Name, .Status = run.Status, .Conclusion = run.Conclusion, .URL = run.URL});
  }
  return out;
}

base::Result<model::PullRequest> Forge::CreatePullRequest(
    const base::Context& ctx, std::string_view repoID, const model::CreatePullRequestRequest& req) {
  constexpr const char* op = "forge.create";
  const ForgeTarget t = TRY(target(ctx, repoID));
  std::string source(base::TrimSpace(req.Source));
  // Runs before the title check, so a repository that is not on a branch reports that error even
  // when the title is blank as well.
  if (source.empty()) source = TRY(currentBranch(ctx, repoID));
  const std::string title(base::TrimSpace(req.Title));
  if (title.empty()) return base::Fail(apperr::New(codes::Validation, op, "missing title"));
  const ForgeCall call = callContext(ctx);
  const forge::Client c = client(t);
  std::string targetBranch(base::TrimSpace(req.Target));
  // Without a given target the default branch is required, so unlike in the listing a failed
  // lookup ends the call, under its own operation name.
  if (targetBranch.empty()) {
    auto branch = c.DefaultBranch(call.ctx, t.Remote);
    if (!branch) return base::Fail(failure("forge.create.default_branch", t, branch.error()));
    targetBranch = std::move(*branch);
  }
  // A successful lookup can still yield an empty name.
  if (targetBranch.empty()) {
    return base::Fail(apperr::New(codes::ForgeRejected, op, "no default branch"));
  }
  // Both names are trimmed by now, so a source of " main" equals the target "main" and no creating
  // request goes out.
  if (source == targetBranch) {
    return base::Fail(apperr::New(codes::Validation, op, "source and target branches are equal"));
  }
  forge::CreateOptions opts;
  opts.Title = title;
  opts.Body = std::string(base::TrimSpace(req.Body));
  opts.Source = source;
  opts.Target = targetBranch;
  opts.Draft = req.Draft;
  auto created = c.CreatePullRequest(call.ctx, t.Remote, opts);
  if (!created) return base::Fail(failure(op, t, created.error()));
  logger_.Info("forge pull request created", "host", t.Remote.Host, "number", created->Number);
  // The result is built from the forge's reply, not from the request.
  return forgePullRequest(*created);
}

}  // namespace larkspire::service
