#pragma once

// What the operations of the forge package share: decoding replies, the
// reply records of the four forges and their mapping to the package's
// records. Included from the package's .cpp files only (it brings in the
// JSON library).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "forge/client.h"

namespace larkspire::forge::internal {

using base::json::Json;
using base::json::Reader;

// The first JSON value of body, or "forge: decode <path>: <cause>": the end of
// input for a body without any value, an unexpected end for one cut short.
base::Result<Json> decodeBody(std::string_view path, std::string_view body);

// request() and the decoding of its reply into out with read(Reader&, T&);
// the reply must be a JSON object.
template <class T, class Read>
base::Err requestRecord(const Client& c, const base::Context& ctx, std::string_view method,
                        const std::string& path, const std::optional<Json>& body, T& out,
                        Read read);
// The same for a reply that is a list of records.
template <class T, class Read>
base::Err requestList(const Client& c, const base::Context& ctx, std::string_view method,
                      const std::string& path, std::vector<T>& out, Read read);
// request() without a reply wanted.
base::Err requestNoReply(const Client& c, const base::Context& ctx, std::string_view method,
                         const std::string& path, const std::optional<Json>& body);
// A merge: like requestRecord, but an empty reply counts as success.
template <class T, class Read>
base::Err requestMerge(const Client& c, const base::Context& ctx, std::string_view method,
                       const std::string& path, const std::optional<Json>& body, T& out, Read read);

// ---- Reply records ------------------------------------------------------------

struct githubPull {
  int64_t number = 0;
  std::string title, body, state;
  bool draft = false, merged = false;
  std::optional<bool> mergeable;
  std::string mergeableState;  // GitHub only
  std::string mergeCommitSHA;  // Gitea only
  std::string htmlURL;
  base::Time createdAt, updatedAt;
  std::string userLogin;
  std::string headRef, headSHA, headRepoFullName;
  std::string baseRef, baseRepoFullName;
};
using giteaPull = githubPull;

struct gitlabPipeline {
  int64_t id = 0;
  std::string status, webURL;
};

struct gitlabMergeRequest {
  int64_t iid = 0;
  std::string title, description, state;
  bool draft = false, workInProgress = false;
  std::string sourceBranch, targetBranch, webURL, sha;
  bool hasConflicts = false;
  std::string mergeStatus, detailedMergeStatus;
  base::Time createdAt, updatedAt;
  std::string authorUsername;
  std::optional<gitlabPipeline> headPipeline, pipeline;
};

struct bitbucketPull {
  int64_t id = 0;
  std::string title, state;
  bool draft = false;
  std::string description;
  std::string authorDisplayName, authorNickname;
  std::string sourceBranch, sourceCommit, destinationBranch;
  std::string htmlHref;
  std::string mergeCommitHash;
  base::Time createdOn, updatedOn;
};

struct bitbucketPullPage {
  std::vector<bitbucketPull> values;
  std::string next;
};

struct combinedStatusEntry {
  std::string status, context, targetURL;
};

void readGitHubPull(Reader& r, githubPull& out);
void readGiteaPull(Reader& r, giteaPull& out);
void readGitLabPipeline(Reader& r, gitlabPipeline& out);
void readGitLabMergeRequest(Reader& r, gitlabMergeRequest& out);
void readBitbucketPull(Reader& r, bitbucketPull& out);

PullRequest fromGitHubPull(const githubPull& p);
PullRequest fromGitLabMergeRequest(const gitlabMergeRequest& mr, bool listing);
PullRequest fromBitbucketPull(const bitbucketPull& p);

std::string bitbucketAuthor(const bitbucketPull& p);
Checks gitlabPipelineChecks(const std::optional<gitlabPipeline>& pipeline);
Checks summarizeCombined(const std::vector<combinedStatusEntry>& statuses);

// ---- Detail ----------------------------------------------------------------------

// The merge state of a pull record: "merged", "clean", "conflict", "blocked"
// or "unknown".
std::string githubMergeState(const githubPull& p);
std::string giteaMergeState(const giteaPull& p);
std::string gitlabMergeState(const gitlabMergeRequest& mr);
std::string bitbucketMergeState(const bitbucketPull& p);

// err's text, ": " and detail; err stays recognisable through it.
base::Err withDetail(base::Err err, std::string detail);

// ---- templates ------------------------------------------------------------------

base::Err decodeError(std::string_view path, base::Err cause);

template <class T, class Read>
base::Err decodeInto(std::string_view path, const Json& doc, T& out, Read read) {
  base::Err err;
  T value = out;
  Reader r(&doc, "", &err);
  read(r, value);
  if (err) return decodeError(path, err);
  out = std::move(value);
  return nullptr;
}

template <class T, class Read>
base::Err requestRecord(const Client& c, const base::Context& ctx, std::string_view method,
                        const std::string& path, const std::optional<Json>& body, T& out,
                        Read read) {
  std::string text;
  std::string reply;
  if (body) text = base::json::Dump(*body);
  if (auto err = c.request(ctx, method, path, body ? &text : nullptr, &reply)) return err;
  auto doc = decodeBody(path, reply);
  if (!doc) return doc.error();
  if (!doc->is_object()) {
    return decodeError(path, base::Errorf("want an object, got {}", doc->type_name()));
  }
  return decodeInto(path, *doc, out, read);
}

template <class T, class Read>
base::Err requestList(const Client& c, const base::Context& ctx, std::string_view method,
                      const std::string& path, std::vector<T>& out, Read read) {
  std::string reply;
  if (auto err = c.request(ctx, method, path, nullptr, &reply)) return err;
  auto doc = decodeBody(path, reply);
  if (!doc) return doc.error();
  if (!doc->is_array()) {
    return decodeError(path, base::Errorf("want a list, got {}", doc->type_name()));
  }
  base::Err err;
  std::vector<T> items;
  Reader::Elements(*doc, "", &err, items, read);
  if (err) return decodeError(path, err);
  out = std::move(items);
  return nullptr;
}

template <class T, class Read>
base::Err requestMerge(const Client& c, const base::Context& ctx, std::string_view method,
                       const std::string& path, const std::optional<Json>& body, T& out,
                       Read read) {
  base::Err err = requestRecord(c, ctx, method, path, body, out, read);
  if (base::Is(err, ErrEndOfInput)) return nullptr;
  return err;
}

}  // namespace larkspire::forge::internal
