/*
 * Answers the stash reads from two plain containers in memory and refuses the rest of the
 * interface with one shared error. Listing copies the list out, while the file listing and the
 * file count both go through one private lookup, so for the same ref they agree. The counters are
 * atomic but the containers have no lock, so a test fills them before calls can overlap on other
 * threads.
 */
#pragma once

// Test-only: the stashes role over a fixed list, for a screen's test that
// needs no repository (hand it in with Services::SetRole<StashesAPI>). The
// list and each ref's files are what the test sets; the reads are counted.
// Every operation that would write fails.

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "apperr/error.h"
#include "service/api/stashes_api.h"

namespace larkspire::views {

class FakeStashes : public service::StashesAPI {
 public:
  explicit FakeStashes(std::vector<model::Stash> stashes = {}) : list(std::move(stashes)) {}

  // ---- what the test sets ---------------------------------------------------
  std::vector<model::Stash> list;
  // A ref in the list needs no entry here: the lookup then gives no files and a count of 0, not an
  // error.
  std::map<std::string, std::vector<model::CommitFile>> files;  // by ref

  // ---- what the test reads --------------------------------------------------
  std::atomic<int> listReads{0};
  // StashFiles leaves both counters alone, so a test can tell a screen that asked only for the
  // number from one that loaded the files.
  std::atomic<int> countReads{0};  // StashFileCount calls

  // ---- StashesAPI -----------------------------------------------------------
  base::Result<std::vector<model::Stash>> Stashes(const base::Context&, std::string_view) override {
    ++listReads;
    return list;
  }
  base::Result<std::vector<model::CommitFile>> StashFiles(const base::Context&, std::string_view,
                                                          std::string_view ref) override {
    // The ref is matched as an exact string and never checked against list, so files can be set
    // for a ref that list lacks.
    return filesOf(ref);
  }
  base::Result<int64_t> StashFileCount(const base::Context&, std::string_view,
                                       std::string_view ref) override {
    ++countReads;
    return static_cast<int64_t>(filesOf(ref).size());
  }
  base::Result<model::Diff> StashDiff(const base::Context&, std::string_view, std::string_view,
                                      std::string_view) override {
    // A diff is a read, yet it is refused too: the containers hold no diff text to answer with.
    return std::unexpected(unsupported("git.stash.diff"));
  }

  base::Err StashBranch(const base::Context&, std::string_view, std::string_view,
                        std::string_view) override {
    return unsupported("git.stash.branch");
  }
  base::Err Stash(const base::Context&, const model::StashRequest&) override {
    return unsupported("git.stash");
  }
  base::Result<model::StashSelectionResult> StashSelection(
      const base::Context&, std::string_view, const model::StashSelectionRequest&) override {
    return std::unexpected(unsupported("git.stash.selection"));
  }
  model::RestoreStashSelectionResult RestoreStashSelection(
      const base::Context&, std::string_view, std::string_view,
      const model::RestoreStashSelectionRequest&) override {
    // This result type carries its error in its own Err field instead of a base::Result, so the
    // refusal is an ordinary return value with the other fields left at their defaults.
    model::RestoreStashSelectionResult r;
    r.Err = unsupported("git.stash.restore");
    return r;
  }
  base::Result<std::vector<model::Snapshot>> RestoreStashPaths(
      const base::Context&, std::string_view, std::string_view,
      const std::vector<std::string>&) override {
    return std::unexpected(unsupported("git.stash.restore"));
  }
  base::Result<model::Snapshot> RestoreStashPath(const base::Context&, std::string_view,
                                                 std::string_view, std::string_view) override {
    return std::unexpected(unsupported("git.stash.restore"));
  }
  base::Result<model::Snapshot> RestoreRevisionPath(const base::Context&, std::string_view,
                                                    std::string_view, std::string_view) override {
    return std::unexpected(unsupported("git.restore"));
  }

 private:
  std::vector<model::CommitFile> filesOf(std::string_view ref) const {
    // The map's default ordering has no string_view lookup, hence the temporary string. Using find
    // keeps the method const and adds no empty entry for an unknown ref.
    auto it = files.find(std::string(ref));
    return it == files.end() ? std::vector<model::CommitFile>{} : it->second;
  }
  // The op names the refused operation, so a failing test shows which call reached the fake.
  // Callers returning a base::Result wrap the error in std::unexpected; those returning base::Err
  // pass it on as it is.
  static base::Err unsupported(std::string op) {
    return apperr::New(apperr::codes::Internal, std::move(op), "not part of this stand-in");
  }
};

}  // namespace larkspire::views
