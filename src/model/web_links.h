#pragma once

// Web pages of a remote on its forge: the repository, a commit, a branch, a
// tag, a comparison and a new pull request, built from the remote's fetch
// URL. Plain functions of strings; each returns the empty string when the
// remote has no web address or an argument is blank.

#include <string>
#include <string_view>

namespace larkspire::model {

// The web address of a remote: an http(s) URL itself, "git@host:path" as
// "https://host/path", either without a final ".git" and without user
// information. Other forms (ssh:// and git:// URLs, local paths) have none.
std::string BrowserURLForRemote(std::string_view remoteURL);

// The pages of GitLab (a host holding "gitlab."), Bitbucket (a host holding
// "bitbucket.") and every other host, which get GitHub's shapes. Names are
// escaped as one path segment or as a query value; the hash goes in as is.
std::string CommitBrowserURL(std::string_view remoteURL, std::string_view hash);
std::string BranchBrowserURL(std::string_view remoteURL, std::string_view branch);
std::string TagBrowserURL(std::string_view remoteURL, std::string_view tag);
std::string CompareBrowserURL(std::string_view remoteURL, std::string_view oldRev,
                              std::string_view newRev);
std::string PullRequestURL(std::string_view remoteURL, std::string_view branch);

}  // namespace larkspire::model
