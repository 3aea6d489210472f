// Reviews of a pull request: a comment, an approval or a request for changes.
// GitHub and Gitea have a review endpoint; GitLab and Bitbucket know only
// comments and approvals, so an approval with a text is a comment first.

#include "base/strings.h"
#include "forge/internal.h"

namespace larkspire::forge {
namespace fp = model::forge_provider;

using namespace internal;

std::pair<ReviewEvent, bool> ParseReviewEvent(std::string_view text) {
  const std::string e = base::ToLower(base::TrimSpace(text));
  if (e == "approve" || e == "comment" || e == "request_changes") return {e, true};
  return {"", false};
}

bool RequiresBody(std::string_view event) {
  return event == "comment" || event == "request_changes";
}

namespace {

std::string githubReviewEvent(std::string_view event) {
  if (event == "approve") return "APPROVE";
  if (event == "request_changes") return "REQUEST_CHANGES";
  return "COMMENT";
}

std::string giteaReviewEvent(std::string_view event) {
  if (event == "approve") return "APPROVED";
  if (event == "request_changes") return "REQUEST_CHANGES";
  return "COMMENT";
}

base::Err submitReviewJSON(const Client& c, const base::Context& ctx, const std::string& path,
                           const std::string& body, const std::string& event) {
  Json req = Json::object();
  base::json::Put(req, "body", body, true);
  base::json::Put(req, "event", event);
  return requestNoReply(c, ctx, "POST", path, req);
}

}  // namespace

base::Result<ReviewResult> Client::SubmitReview(const base::Context& ctx, const Remote& remote,
                                                int64_t number, std::string_view event,
                                                std::string_view body) const {
  TRY(checkSupported());
  if (number <= 0) return base::Fail(base::New("forge: pull request number is required"));
  if (!SupportsReviewEvent(event)) {
    return base::Fail(withDetail(ErrReviewUnsupported, std::string(event)));
  }
  const std::string text(base::TrimSpace(body));
  if (RequiresBody(event) && text.empty()) return base::Fail(ErrReviewBodyRequired);
  if (charCount(text) > kMaxReviewChars) return base::Fail(ErrReviewBodyTooLong);

  const std::string pull = pullPath(remote, number);
  if (provider_ == fp::GitHub) {
    TRY(submitReviewJSON(*this, ctx, pull + "/reviews", text, githubReviewEvent(event)));
  } else if (provider_ == fp::Gitea) {
    TRY(submitReviewJSON(*this, ctx, pull + "/reviews", text, giteaReviewEvent(event)));
  } else if (provider_ == fp::GitLab || provider_ == fp::Bitbucket) {
    // A comment, and the text of an approval, go first; the approval only
    // once that comment is in. Nothing posted is taken back.
    if (!text.empty()) {
      Json note = Json::object();
      if (provider_ == fp::GitLab) {
        base::json::Put(note, "body", text);
      } else {
        note["content"] = Json{{"raw", text}};
      }
      TRY(requestNoReply(*this, ctx, "POST",
                         pull + (provider_ == fp::GitLab ? "/notes" : "/comments"), note));
    }
    if (event == "approve")
      TRY(requestNoReply(*this, ctx, "POST", pull + "/approve", std::nullopt));
  } else {
    return base::Fail(ErrUnsupportedHost);
  }
  return ReviewResult{std::string(event), true};
}

}  // namespace larkspire::forge
