#pragma once

// Database backups: copies of the database in a folder that keeps the newest
// few. Making one is DB::BackupTo; the listing needs no open database.

#include <string>
#include <vector>

#include "base/error.h"
#include "model/diagnostics.h"

namespace larkspire::store {

// The ".db" files of folder (symbolic links included, folders not), newest
// first. A missing folder gives an empty list; another failure is code "io",
// Op "store.backup.list". Entries that cannot be read are passed over.
base::Result<std::vector<model::Backup>> ListBackups(const std::string& folder);

}  // namespace larkspire::store
