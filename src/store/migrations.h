#pragma once

// The schema steps compiled into the program. Each file of
// src/store/migrations whose name ends in ".sql" holds one SQL statement; the
// build embeds them (tools/embed_sql.cmake), so nothing is read at run time.

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"

namespace larkspire::store {

// One embedded file, as the build found it.
struct MigrationFile {
  std::string Name;  // file name, e.g. "0001_notes.sql"
  std::string SQL;   // its text
};

// One schema step.
struct Migration {
  int64_t version = 0;  // the number before the first "_" of the file name
  std::string name;     // the file name
  std::string sql;      // the file's SQL text
};

// The files of src/store/migrations, in file-name order.
const std::vector<MigrationFile>& EmbeddedMigrationFiles();

// The migrations of files, by version ascending (files of equal version keep
// their order). A name without a decimal number before its first "_" fails
// with "migration <name>: bad version prefix".
base::Result<std::vector<Migration>> LoadMigrations(const std::vector<MigrationFile>& files);

}  // namespace larkspire::store
