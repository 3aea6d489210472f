#pragma once

// The batch journal: one small file per repository, beside the database, that
// says how far a multi-file discard got. It exists only while the discard
// runs, so one found later is the sign of a batch that was cut off.

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "logging/slog.h"
#include "model/snapshot.h"

namespace larkspire::service {

class BatchJournalStore {
 public:
  // dir: the journal folder; fallback: it is the private per-user folder
  // used without a database file.
  BatchJournalStore(std::string dir, bool fallback, logging::SLogger logger);
  BatchJournalStore(const BatchJournalStore&) = delete;
  BatchJournalStore& operator=(const BatchJournalStore&) = delete;

  // The journal left by a batch discard that did not finish, if any.
  base::Result<model::PendingJournal> PendingBatch(std::string_view repoID);
  base::Err ClearBatchJournal(std::string_view repoID);

  const std::string& journalDir() const { return dir_; }
  bool journalDirIsFallback() const { return fallback_; }
  std::string journalPath(std::string_view repoID) const;
  base::Result<model::BatchJournal> startBatchJournal(std::string_view repoID,
                                                      const std::vector<std::string>& paths);
  base::Err writeBatchJournal(const model::BatchJournal& journal);
  // A failed write is only logged.
  void updateBatchJournal(model::BatchJournal& journal, const std::string& path,
                          const std::string& state);

 private:
  const std::string dir_;
  const bool fallback_;
  const logging::SLogger logger_;
};

}  // namespace larkspire::service
