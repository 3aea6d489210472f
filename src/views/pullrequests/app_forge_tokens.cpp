// The forge tokens section of the Git settings page: one row per forge host
// of the shown repository's remotes, with the provider in use for the host
// (a choice kept in the settings) and the host's access token, which goes
// only to the credential store.

#include <algorithm>
#include <memory>
#include <utility>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/pullrequests/pullrequests_part.h"
#include "views/session/session_part.h"
#include "views/settings/requests.h"

namespace larkspire::views {
namespace {

namespace L = locales;

}  // namespace

// A choice made by the user hides what was detected: override "gitea" gives that provider's name
// alone. Without one the text is the automatic label, followed by the detected provider if there
// is one, as for "" and "gitlab".
std::string forgeProviderLabel(std::string_view override, std::string_view detected) {
  if (!override.empty()) return forgeProviderName(override);
  if (detected.empty()) return L::SettingsForgeProviderAuto();
  return L::SettingsForgeProviderAuto() + " · " + forgeProviderName(detected);
}

// Two lists give the same text only if they hold the same names and fetch URLs in the same order.
// The zero byte ends each entry, so that the end of one URL can't run into the next name.
std::string forgeRemotesSig(const std::vector<model::Remote>& remotes) {
  std::string sig;
  for (const model::Remote& r : remotes) {
    sig += r.Name;
    sig += '=';
    sig += r.FetchURL;
    sig += '\0';
  }
  return sig;
}

// The words stand in the same order as the texts of forgeProviderOptions: index 2 is "gitlab" here
// and "GitLab" there. A provider added to one list needs the same place in the other. The empty
// word at index 0 means no override.
const std::vector<std::string>& forgeProviderWords() {
  static const std::vector<std::string> words = {"", "github", "gitlab", "gitea", "bitbucket"};
  return words;
}

// Built on each call, unlike the words, because the first text comes from the message catalogue.
std::vector<std::string> forgeProviderOptions() {
  return {L::SettingsForgeProviderAuto(), "GitHub", "GitLab", "Gitea", "Bitbucket"};
}

// Cheap to call again: while the repository and its remotes are unchanged, the key matches and no
// read starts.
void PullRequestsPart::ensureForgeHosts() {
  SessionPart& s = session();
  if (!s.services().Forge) return;
  if (!s.gitRepo || s.gitRepo->ID.empty()) {
    forgeHosts.clear();
    // Forgetting the key makes the same repository read its hosts again when it is next shown.
    forgeHostSig.clear();
    return;
  }
  const std::string repoID = s.gitRepo->ID;
  std::string key = repoID;
  key += '\0';
  key += forgeRemotesSig(s.gitRemotes);
  if (key == forgeHostSig) return;
  // Set before the read starts, so calls made while it runs don't start a second one. It also
  // stays after a failure, which keeps the same error from being reported on every call.
  forgeHostSig = key;
  forgeHostBusy = true;
  auto forge = s.services().Forge;
  // Filled by the task and read by the completion callback, so both closures share ownership of
  // it.
  auto out = std::make_shared<std::vector<model::ForgeHost>>();
  s.background(
      "forge.hosts", TaskKind::Normal,
      [forge, repoID, out](const base::Context& ctx) -> base::Err {
        auto got = forge->Hosts(ctx, repoID);
        if (!got) return got.error();
        *out = std::move(*got);
        return nullptr;
      },
      [this, key, repoID, out](const base::Err& err) {
        SessionPart& s = session();
        forgeHostBusy = false;
        // An answer for earlier remotes or for another repository is dropped; the key moved on
        // when those changed.
        if (forgeHostSig != key || !s.gitRepo || s.gitRepo->ID != repoID) return;
        if (err) {
          s.reportError(err);
        } else {
          // The rows are replaced whole, so token text typed into the earlier ones is not carried
          // over.
          forgeHosts.clear();
          for (const model::ForgeHost& h : *out) {
            forgeHosts.push_back({h.Host, h.Detected, h.Provider, h.Override, h.Configured, {}});
          }
        }
        s.refresh();
      });
}

void PullRequestsPart::setForgeProvider(int index, const std::string& provider) {
  SessionPart& s = session();
  if (!s.services().Settings || index < 0 || index >= std::ssize(forgeHosts)) return;
  // A copy, since the rows may change during the request; the index and the host are both checked
  // again before the row is written.
  const std::string host = forgeHosts[static_cast<size_t>(index)].Host;
  s.requests.ask(settings::SetForgeProvider{host, provider});
  // The row takes the choice once it is saved; a failed save left the old one.
  const config::Settings saved = s.services().Settings->Snapshot();
  const auto it = saved.Git.ForgeProviders.find(host);
  // A host without an entry counts as "", so returning to the automatic choice compares equal once
  // the entry is gone.
  const std::string now = it == saved.Git.ForgeProviders.end() ? "" : it->second;
  if (now != provider || index >= std::ssize(forgeHosts)) return;
  forgeHostRow& row = forgeHosts[static_cast<size_t>(index)];
  if (row.Host != host) return;
  row.Override = provider;
  // With "gitlab" detected, choosing "gitea" puts "gitea" in use, and choosing "" brings "gitlab"
  // back.
  row.Provider = provider.empty() ? row.Detected : provider;
}

// Saving and deleting share forgeTokenBusy, so one token change runs at a time. Blanks around the
// token are cut, and a token of blanks alone is ignored.
void PullRequestsPart::saveForgeToken(int index) {
  SessionPart& s = session();
  if (!s.services().Forge || forgeTokenBusy || index < 0 || index >= std::ssize(forgeHosts)) return;
  const forgeHostRow& row = forgeHosts[static_cast<size_t>(index)];
  std::string token(base::TrimSpace(row.Token));
  if (token.empty()) return;
  const std::string host = row.Host;
  forgeTokenBusy = true;
  auto forge = s.services().Forge;
  s.background(
      "forge.token.set", TaskKind::Normal,
      [forge, host, token = std::move(token)](const base::Context&) {
        return forge->SetToken(host, token);
      },
      [this, index, host](const base::Err& err) {
        SessionPart& s = session();
        forgeTokenBusy = false;
        if (err) {
          s.reportError(err);
        } else {
          // The rows may have been replaced while the task ran. If this index now names another
          // host, no row is marked, but the toast still names the host that was saved.
          if (index < std::ssize(forgeHosts) &&
              forgeHosts[static_cast<size_t>(index)].Host == host) {
            forgeHostRow& row = forgeHosts[static_cast<size_t>(index)];
            row.Token.clear();
            row.Configured = true;
          }
          s.ShowToast(L::SettingsForgeTokenSaved(host));
          // An open pull request list that wanted a token asks again.
          if (forgeOpen && forgeErrFix(forgeErrCode) == ForgeErrFix::GitSettings)
            reloadPullRequests();
        }
        s.refresh();
      });
  // Shows the busy state now; the callback refreshes again at the end.
  s.refresh();
}

// Removes the stored token and, on success, also the text typed into the row. Unlike a save, it
// does not reload the pull request list.
void PullRequestsPart::deleteForgeToken(int index) {
  SessionPart& s = session();
  if (!s.services().Forge || forgeTokenBusy || index < 0 || index >= std::ssize(forgeHosts)) return;
  const std::string host = forgeHosts[static_cast<size_t>(index)].Host;
  forgeTokenBusy = true;
  auto forge = s.services().Forge;
  s.background(
      "forge.token.delete", TaskKind::Normal,
      [forge, host](const base::Context&) { return forge->DeleteToken(host); },
      [this, index, host](const base::Err& err) {
        SessionPart& s = session();
        forgeTokenBusy = false;
        if (err) {
          s.reportError(err);
        } else {
          if (index < std::ssize(forgeHosts) &&
              forgeHosts[static_cast<size_t>(index)].Host == host) {
            forgeHostRow& row = forgeHosts[static_cast<size_t>(index)];
            row.Token.clear();
            row.Configured = false;
          }
          s.ShowToast(L::SettingsForgeTokenDeleted(host));
        }
        s.refresh();
      });
  s.refresh();
}

// Clears only the text typed into the rows. The hosts, the provider choices and the Configured
// marks stay, and the credential store is not touched.
void PullRequestsPart::dropForgeTokens() {
  for (forgeHostRow& row : forgeHosts) {
    // Overwrite before letting go, so the text leaves the heap block too.
    std::fill(row.Token.begin(), row.Token.end(), '\0');
    row.Token.clear();
  }
}

}  // namespace larkspire::views
