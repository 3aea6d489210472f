#include "service/recovery/batch_journal.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <string>

#include "apperr/error.h"
#include "base/file.h"
#include "model/json.h"
#include "service/core/digest.h"
#include "service/recovery/path_text.h"
#include "service/recovery/snapshot_store.h"

namespace larkspire::service {
namespace {

using apperr::codes::IO;

// A journal names each path of its batch twice; anything near this is not ours.
constexpr size_t kJournalReadLimit = size_t{256} << 20;

// The journal with each path passed through convert: as stored (names that
// are not UTF-8 encoded) or as read back.
model::BatchJournal convertPaths(model::BatchJournal journal,
                                 std::string (*convert)(const std::string&)) {
  for (std::string& path : journal.Paths) path = convert(path);
  std::map<std::string, std::string> status;
  for (auto& [path, state] : journal.Status) status.emplace(convert(path), std::move(state));
  journal.Status = std::move(status);
  return journal;
}

}  // namespace

BatchJournalStore::BatchJournalStore(std::string dir, bool fallback, logging::SLogger logger)
    : dir_(std::move(dir)), fallback_(fallback), logger_(std::move(logger)) {}

std::string BatchJournalStore::journalPath(std::string_view repoID) const {
  // The digest cannot fail in practice; should it, every repository shares
  // one file, whose recorded id still tells them apart.
  std::string digest = Sha256Hex(repoID).value_or(std::string(16, '0'));
  return journalDir() + "/" + digest.substr(0, 16) + ".json";
}

base::Err BatchJournalStore::writeBatchJournal(const model::BatchJournal& journal) {
  base::Err err = journalDirIsFallback() ? base::EnsurePrivateDir(journalDir())
                                         : base::MkdirAll(journalDir(), 0700);
  if (err) return apperr::Wrap(IO, "git.journal.mkdir", err);
  std::string text;
  try {
    text = model::ToJSON(convertPaths(journal, pathText));
  } catch (const std::exception& e) {
    return apperr::Wrap(IO, "git.journal.encode", base::Errorf("{}", e.what()));
  }
  return apperr::Wrap(IO, "git.journal.write",
                      base::WriteFileAtomic(journalPath(journal.RepoID), text, 0600));
}

base::Result<model::BatchJournal> BatchJournalStore::startBatchJournal(
    std::string_view repoID, const std::vector<std::string>& paths) {
  model::BatchJournal journal;
  journal.CreatedAt = base::Time::Now().UTC();
  journal.UpdatedAt = journal.CreatedAt;
  journal.ID = std::to_string(base::Time::Now().UnixNano());
  journal.RepoID = std::string(repoID);
  journal.Paths = paths;
  for (const std::string& path : paths) journal.Status[path] = model::batch_status::Pending;
  TRY(writeBatchJournal(journal));
  return journal;
}

void BatchJournalStore::updateBatchJournal(model::BatchJournal& journal, const std::string& path,
                                           const std::string& state) {
  journal.Status[path] = state;
  journal.UpdatedAt = base::Time::Now().UTC();
  if (auto err = writeBatchJournal(journal))
    logger_.Warn("batch journal update failed", "err", err);
}

base::Result<model::PendingJournal> BatchJournalStore::PendingBatch(std::string_view repoID) {
  // Read like the snapshot metadata: a FIFO or device put in its place is
  // refused, never waited on, and the read is capped.
  const std::string path = journalPath(repoID);
  auto fd = openRegular(path, O_NOFOLLOW);
  if (!fd) {
    if (base::IsNotExist(fd.error())) return model::PendingJournal{};
    return base::Fail(apperr::Wrap(IO, "git.journal.read", fd.error()));
  }
  auto text = readUpTo(fd->get(), kJournalReadLimit + 1, path);
  if (text && text->size() > kJournalReadLimit) {
    text = base::Fail(base::Errorf("{} is too large", path));
  }
  if (!text) return base::Fail(apperr::Wrap(IO, "git.journal.read", text.error()));
  model::BatchJournal journal;
  if (auto err = model::FromJSON(*text, journal)) {
    return base::Fail(apperr::Wrap(apperr::codes::Validation, "git.journal.decode", err));
  }
  // Another repository's file (a digest collision, a copied file) or an
  // empty one says nothing about this repository.
  if (journal.RepoID != repoID || journal.Status.empty()) return model::PendingJournal{};
  return model::PendingJournal{convertPaths(std::move(journal), pathFromText), true};
}

base::Err BatchJournalStore::ClearBatchJournal(std::string_view repoID) {
  const std::string path = journalPath(repoID);
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return nullptr;
  return apperr::Wrap(IO, "git.journal.clear", base::SystemError(errno, "remove", path));
}

}  // namespace larkspire::service
