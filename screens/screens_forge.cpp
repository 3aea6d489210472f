// The forge screens: the pull request list with rows (one with markup, a
// right-to-left override and a very long title) and the checks panel, the
// list with a missing token's error box and its "Git" button, the empty
// list; the create dialog with a local error and Bitbucket's disabled draft;
// the detail dialog with a warning, in each merge state, with the review
// hints, with the confirmation of a request for changes and with its error
// pane; and the Forge tokens section of the Git
// settings page with a configured, a missing and an unsupported host.

#include <QApplication>
#include <QScrollArea>
#include <algorithm>
#include <functional>
#include <string>

#include "apperr/error.h"
#include "base/time.h"
#include "locales/catalog_gen.h"
#include "screens_repo.h"
#include "screens_window.h"
#include "service/api/credential_store_failure.h"
#include "views/app.h"
#include "views/framework/fake_host.h"
#include "views/framework/framework_fixture.h"
#include "views/pullrequests/confirms.h"
#include "views/window/settings_window.h"
#include "views/window/window_view.h"

namespace larkspire::views {
namespace {

// A forge that is never asked: the pictures set the screens' state
// themselves.
class StillForge : public service::ForgeAPI {
 public:
  // Writes are refused with the same error as reads, so a call that slips through shows up as a
  // failure and not as made-up data.
  base::Err SetToken(std::string_view, std::string_view) override { return refused(); }
  base::Err DeleteToken(std::string_view) override { return refused(); }
  // This call has no way to return an error, so it answers that there is no token.
  bool TokenStatus(std::string_view) override { return false; }
  base::Result<std::vector<model::ForgeHost>> Hosts(const base::Context&,
                                                    std::string_view) override {
    return std::unexpected(refused());
  }
  base::Result<model::ForgePullRequests> ListPullRequests(const base::Context&,
                                                          std::string_view) override {
    return std::unexpected(refused());
  }
  base::Result<model::ForgePullRequests> ListPullRequestsPage(const base::Context&,
                                                              std::string_view, int64_t) override {
    return std::unexpected(refused());
  }
  base::Result<model::PullRequestChecks> PullRequestChecks(const base::Context&, std::string_view,
                                                           int64_t) override {
    return std::unexpected(refused());
  }
  base::Result<model::PullRequest> CreatePullRequest(
      const base::Context&, std::string_view, const model::CreatePullRequestRequest&) override {
    return std::unexpected(refused());
  }
  base::Result<model::PullRequestDetail> PullRequestDetail(const base::Context&, std::string_view,
                                                           int64_t) override {
    return std::unexpected(refused());
  }
  base::Result<std::vector<model::PullRequestCommit>> PullRequestCommits(const base::Context&,
                                                                         std::string_view,
                                                                         int64_t) override {
    return std::unexpected(refused());
  }
  base::Result<std::vector<model::PullRequestComment>> PullRequestComments(const base::Context&,
                                                                           std::string_view,
                                                                           int64_t) override {
    return std::unexpected(refused());
  }
  base::Result<model::PullRequestMergeResult> MergePullRequest(
      const base::Context&, std::string_view, const model::MergePullRequestRequest&) override {
    return std::unexpected(refused());
  }
  base::Result<model::PullRequestReviewResult> SubmitPullRequestReview(
      const base::Context&, std::string_view, const model::PullRequestReviewRequest&) override {
    return std::unexpected(refused());
  }

 private:
  // The one place that builds the refusal, so each method of the class that can fail gives the
  // same code and message.
  static base::Err refused() { return apperr::New("forge", "forge.screens", "not asked"); }
};

// Where a scene's pull requests live: the provider, its host and the
// repository there, and the web address of one pull request.
struct ForgeScene {
  const char* provider;
  // Goes into both the list's host and the address of each pull request, so the two agree.
  const char* host;
  const char* pullPath;  // between the repository's address and the number
  // Drives two things: whether the list says drafts are supported, and whether a row may be a
  // draft at all.
  bool drafts;
};

constexpr ForgeScene kGitHub = {"github", "github.com", "/pull/", true};
// Without drafts, number 47 loses its draft mark here although the list asks for one.
constexpr ForgeScene kBitbucket = {"bitbucket", "bitbucket.org", "/pull-requests/", false};

// Builds one row, taking author, branches and address from the number, so changing a number also
// changes what its row shows.
model::PullRequest pr(const ForgeScene& scene, int64_t n, std::string title, std::string state,
                      bool draft, std::string checks, int64_t passed, int64_t total, int hoursAgo) {
  model::PullRequest p;
  p.Number = n;
  p.Title = std::move(title);
  p.Author = n % 2 ? "mei-lin" : "octocat";
  p.State = std::move(state);
  // A draft needs both the caller's wish and a forge that has drafts.
  p.Draft = draft && scene.drafts;
  // Numbers divisible by three get the long branch name: 48, 45 and 39 do, 47 and 41 do not.
  p.Source = n % 3 ? "feature/forge-list"
                   : "fix/a-rather-long-branch-name-for-the-review-queue-and-its-checks";
  p.Target = n == 41 ? "发布/二〇二六" : "main";
  // Number 41 has no address, which covers a row without a link. The others join host, repository,
  // pullPath and number, so 47 on kBitbucket ends in /pull-requests/47.
  p.URL = n == 41 ? ""
                  : std::string("https://") + scene.host + "/larkspire/larkspire" + scene.pullPath +
                        std::to_string(n);
  p.ChecksState = std::move(checks);
  p.ChecksPassed = passed;
  p.ChecksTotal = total;
  // Counted back from now, so a row's age stays the same whenever the pictures are made: 2 hours
  // is 7200 seconds before the present.
  p.UpdatedAt = base::Time::FromUnix(base::Time::Now().Unix() - int64_t(hoursAgo) * 3600, 0);
  return p;
}

// Sets the state a loaded list would leave, with no request made. Scenes call this first and then
// change single fields, since it overwrites what it sets.
void listedOn(App& a, const ForgeScene& scene) {
  a.forgeOpen = true;
  auto& info = a.forgeInfo;
  info.Provider = scene.provider;
  info.Host = scene.host;
  info.Owner = "larkspire";
  info.Repo = "larkspire";
  info.DefaultBranch = "main";
  info.DraftSupported = scene.drafts;
  info.Page = 1;
  info.HasMore = true;
  info.Cap = 100;
  info.Items = {
      pr(scene, 48, "Pull request list with CI checks", "open", false, "passing", 4, 4, 2),
      pr(scene, 47, "<b>Markup</b> stays text \u202Eevil.exe", "open", true, "failing", 2, 5, 7),
      pr(scene, 45, std::string(400, 'L') + " a very long title", "open", false, "pending", 0, 3,
         30),
      pr(scene, 41, "修复中文标题的换行与截断，并在列表里保持一行显示", "merged", false, "none", 0,
         0, 80),
      pr(scene, 39, "Checks that the forge could not read", "closed", false, "unknown", 0, 0, 200),
  };
  // Position 1, counted from zero, is number 47. The selection, forgeChecksFor and the checks
  // below must name the same pull request, and 2 of 5 repeats the figures of its row.
  a.forgeSelected = 1;
  a.forgeChecksFor = 47;
  a.forgeChecks.State = "failing";
  a.forgeChecks.Passed = 2;
  a.forgeChecks.Total = 5;
  const std::string runs = std::string("https://") + scene.host + "/larkspire/larkspire/runs/";
  // Five runs, to match the total above. They vary on purpose: one conclusion is in capitals, and
  // the run still in progress has neither a conclusion nor a link.
  a.forgeChecks.Runs = {{"build (ubuntu)", "completed", "success", runs + "1"},
                        {"test (asan) with a long matrix name that does not fit the panel",
                         "completed", "failure", runs + "2"},
                        {"lint", "completed", "SKIPPED", runs + "3"},
                        {"docs", "in_progress", "", ""},
                        {"release", "completed", "timed_out", runs + "5"}};
}

// Gives the GitHub list the signature that Shot::arrange takes, so it can serve as a scene by
// itself.
void listed(App& a) {
  listedOn(a, kGitHub);
}

// The detail dialog over the list: pull request 47 loaded, with a warning
// that its checks could not be read.
void detailed(App& a) {
  // The list comes first because the dialog lies over it, and number 47 is the row selected there.
  listed(a);
  a.forgeDetailOpen = true;
  a.forgeDetailFor = 47;
  model::PullRequestDetail& d = a.forgeDetail;
  d.Number = 47;
  d.Title = "<b>Markup</b> stays text \u202Eevil.exe";
  // Holds markup, a word of 300 letters with no place to break, and a line break, to try escaping
  // and wrapping together.
  d.Body =
      "Lists the open pull requests with their "
      "checks.\n\n<script>alert(1)</script> is "
      "shown as text. " +
      std::string(300, 'W') + "\nThe last line.";
  d.Author = "mei-lin";
  d.State = "open";
  d.Draft = true;
  d.Source = "feature/forge-list";
  d.Target = "main";
  d.URL = "https://github.com/larkspire/larkspire/pull/47";
  d.MergeState = "unknown";
  d.MergeMethods = {"merge", "squash", "rebase"};
  d.ReviewEvents = {"comment", "approve", "request_changes"};
  d.UpdatedAt = base::Time::FromUnix(base::Time::Now().Unix() - 7 * 3600, 0);
  const auto ago = [](int hours) {
    return base::Time::FromUnix(base::Time::Now().Unix() - int64_t(hours) * 3600, 0);
  };
  // The commits differ where drawing could go wrong: a hash of only five characters, a title led
  // by 200 letters without a space, and an empty author.
  a.forgeCommits = {{"6dcb09b5b57875f334f61aebed695e2e4193db5e", "Draw the pull request list",
                     "Mei Lin", ago(30)},
                    {"a1b2c", "修复中文标题的换行与截断", "octocat", ago(9)},
                    {"e82eb4a098e32c796079ca3915e07487fc4db24c",
                     std::string(200, 'C') + " a very long commit title", "", ago(8)}};
  // The first comment belongs to a source file and has a link; the second has neither.
  a.forgeComments = {{"reviewer", "Why is this <b>bold</b>? \u202Etxt.exe", "src/views/list.cpp",
                      "https://github.com/larkspire/larkspire/pull/47#discussion_r1", ago(6)},
                     {"mei-lin", "它是纯文本。\nA second line.", "", "", ago(5)}};
  a.forgeDetailWarn = locales::WorkbenchPullRequestDetailUnavailable(
      errorText(apperr::New("forge_rate_limit", "forge.checks", "rate limited")));
  // Must be one of the merge methods listed above; this is the second, so the picture does not
  // show merely the first entry.
  a.forgeMergeMethod = "squash";
}

struct Shot {
  const char* name;
  // Runs before the window exists, so it may only set state on the app.
  std::function<void(App&)> arrange;
};

}  // namespace

// Draws each pull request scene in the main window, then the settings page in a window of its own.
// A picture that cannot be saved is counted and the rest still run; the count is returned.
int renderForge(const QString& folder, const char* theme, const char* language) {
  const Shot shots[] = {
      {"pull-requests", listed},
      {"pull-requests-error",
       [](App& a) {
         listed(a);
         // Keeps numbers 48 and 47, so the selection at position 1 still points at a row. Cutting
         // to one would leave it past the end.
         a.forgeInfo.Items.resize(2);
         a.forgeInfo.HasMore = false;
         // Zero is no row's number, so the checks of 47 that listed left in forgeChecks no longer
         // belong to a listed pull request.
         a.forgeChecksFor = 0;
         a.forgeErrCode = "forge_no_token";
         a.forgeLoadErr = errorText(apperr::New("forge_no_token", "forge.list", "no token"));
       }},
      {"pull-requests-no-store",
       [](App& a) {
         listed(a);
         // The reset clears the host as well, so it has to be set again afterwards.
         a.forgeInfo = {};
         a.forgeInfo.Host = "github.com";
         a.forgeChecksFor = 0;
         a.forgeErrCode = "forge_token";
         // Wraps a typed cause where the scene above has a plain message, so the text can be made
         // from the failure itself.
         a.forgeLoadErr = errorText(apperr::Wrap(
             "forge_token", "forge.token",
             std::make_shared<const service::CredentialStoreFailure>("github.com", true, nullptr)));
       }},
      {"pull-requests-empty",
       [](App& a) {
         listed(a);
         a.forgeInfo.Items.clear();
         a.forgeInfo.HasMore = false;
         a.forgeChecksFor = 0;
       }},
      {"pull-requests-create",
       [](App& a) {
         // Uses the forge without drafts, which sets DraftSupported to false for the dialog.
         listedOn(a, kBitbucket);
         a.forgeCreateOpen = true;
         a.forgeCreateSource = "feature/forge-list";
         // The same branch as the source, to fit the error set below. Nothing is submitted here,
         // so the error has to be put in by hand.
         a.forgeCreateTarget = "feature/forge-list";
         a.forgeCreateTitle = "Pull request list with CI checks";
         a.forgeCreateBody = "Lists the open pull requests.\nShows the checks of each.";
         a.forgeCreateErr = locales::WorkbenchCreatePullRequestSameBranch();
       }},
      {"pull-request-detail", detailed},
      {"pull-request-detail-conflict",
       [](App& a) {
         // Must come first: detailed sets the warning, draft mark and merge state that the next
         // lines replace.
         detailed(a);
         a.forgeDetailWarn.clear();
         a.forgeDetail.Draft = false;
         a.forgeDetail.MergeState = "conflict";
         // The dialog keeps its own checks, apart from those of the list's panel: here 1 of 3,
         // while the list behind still has 2 of 5.
         a.forgeDetailChecks.State = "failing";
         a.forgeDetailChecks.Passed = 1;
         a.forgeDetailChecks.Total = 3;
         a.forgeDetailChecks.Runs = {{"build (ubuntu)", "completed", "success", "https://e.com/1"},
                                     {"test (asan)", "completed", "TIMED_OUT", ""},
                                     {"docs", "in_progress", "", ""}};
         a.forgeReviewBody = std::string(8001, 'x');
         a.forgeReviewErr = errorText(apperr::New("forge_rejected", "forge.review", "no"));
       }},
      {"pull-request-detail-merged",
       [](App& a) {
         detailed(a);
         a.forgeDetailWarn.clear();
         a.forgeDetail.Draft = false;
         // State and MergeState are separate fields, and detailed left them as open and unknown,
         // so both have to change.
         a.forgeDetail.State = "merged";
         a.forgeDetail.MergeState = "merged";
         a.forgeDetail.Body.clear();
         a.forgeComments.clear();
         a.forgeMergeErr = errorText(apperr::New("forge_merge_blocked", "forge.merge", "no"));
       }},
      {"pull-request-detail-review-confirm",
       [](App& a) {
         detailed(a);
         a.forgeDetailWarn.clear();
         a.forgeReviewBody =
             "Please keep the list model apart from the view; "
             "the rest reads well. "
             "列表模型请与视图分开。";
         // Asked last, over a review text that is already filled in. The event is one of the
         // ReviewEvents that detailed offers.
         a.requestConfirm(views::pullrequests::ConfirmReviewPullRequest{"request_changes"});
       }},
      {"pull-request-detail-error",
       [](App& a) {
         detailed(a);
         // The loaded details stay in place under the error; only the code and the text are added.
         a.forgeDetailErrCode = "forge_no_token";
         a.forgeDetailErr = errorText(apperr::New("forge_no_token", "forge.pull_request", "no"));
       }},
  };
  int failures = 0;
  for (const Shot& shot : shots) {
    FakeHost host;
    Services services;
    services.Forge = std::make_shared<StillForge>();
    // The empty path means no repository is opened, so the one below is filled in by hand and its
    // folder need not exist.
    auto app = newRepoApp(host, theme, "", services);
    // Set before the window is built, so that the picture does not catch a transition halfway.
    FrameworkFixture::settings(*app).Motion = "off";
    model::Repo repo;
    repo.ID = repo.Root = "/home/me/src/larkspire";
    repo.Name = "larkspire";
    repo.Branch = "feature/forge-list";
    app->gitRepo = repo;
    shot.arrange(*app);
    WindowView view(*app);
    // Qt lays the window out as if shown but puts nothing on the screen. The call to show is still
    // needed for that layout.
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(1300, 900);
    view.show();
    // Handling events can change sizes or post more work that only the next sync takes in, so the
    // two alternate a few times before the grab.
    for (int i = 0; i < 3; ++i) {
      view.sync();
      QApplication::processEvents();
    }
    if (!savePicture(view.grab(), shotFile(folder, shot.name, theme, language))) ++failures;
  }

  // The Forge tokens section of the Git settings page.
  {
    FakeHost host;
    config::Settings s = config::Default();
    s.Theme = theme;
    s.Motion = "off";
    Services services;
    services.Forge = std::make_shared<StillForge>();
    auto app = newRepoApp(host, theme, "", services);
    app->keepSettings(s);
    model::Repo repo;
    repo.ID = repo.Root = "/home/me/src/larkspire";
    repo.Name = "larkspire";
    app->gitRepo = repo;
    // Set before the key below is made, because the key includes a signature of these remotes.
    app->gitRemotes = {{"origin", "https://github.com/larkspire/larkspire.git", ""},
                       {"mirror", "https://gitlab.example.org/larkspire/larkspire.git", ""},
                       {"self", "ssh://git@code.internal.example:2222/larkspire.git", ""}};
    std::string key = repo.ID;
    // Appended as a character, since a "\0" literal would count as an empty string and add
    // nothing. A path cannot contain this byte, so the ID and the signature cannot run into each
    // other.
    key += '\0';
    key += forgeRemotesSig(app->gitRemotes);
    app->forgeHostSig = key;  // listed already: nothing is asked
    // One entry for each remote above, in the same order. The host of the ssh remote stands
    // without its user and its port 2222.
    app->forgeHosts = {{"github.com", "github", "github", "", true, ""},
                       {"gitlab.example.org", "", "gitlab", "gitlab", false, "glpat-typed"},
                       {"code.internal.example", "", "", "", false, ""}};
    // Chosen before the settings open, and the same index that tabPage is asked for below; the two
    // must change together.
    app->settingsTab = 1;
    app->Preferences();
    SettingsView view(*app);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(780, 720);
    view.show();
    view.sync();
    QApplication::processEvents();
    QScrollArea* page = view.tabPage(1);
    // The page's offset inside the window, which is the height taken by what lies above it.
    const int top = page->mapTo(&view, QPoint(0, 0)).y();
    // Makes the window tall enough to show the whole page without scrolling, but never under 720.
    // With an offset of 60, content of 900 gives 960, while content of 500 gives 560 and so stays
    // at 720.
    view.resize(780, std::max(720, top + page->widget()->sizeHint().height()));
    // The new height takes effect only after another sync and a round of events, so the grab has
    // to wait for both.
    view.sync();
    QApplication::processEvents();
    if (!savePicture(view.grab(), shotFile(folder, "settings-forge", theme, language))) {
      ++failures;
    }
  }
  return failures;
}

}  // namespace larkspire::views
