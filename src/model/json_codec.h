#pragma once

// The records' JSON forms, built on the one codec of base/json.h. Included by
// .cpp files only: it brings in the whole JSON library.

#include "base/json.h"
#include "model/json.h"

namespace larkspire::model {

using Json = base::json::Json;
namespace codec = base::json;
using base::json::Dump;

// Writing: to_json, found by the JSON library (and codec::PutRecords) through
// argument-dependent lookup. Reading: Read, a strict reader of the record's
// keys (see codec::Reader).
void to_json(Json& j, const RecentRepo& v);
void Read(codec::Reader& r, RecentRepo& v);
void to_json(Json& j, const BatchJournal& v);
void Read(codec::Reader& r, BatchJournal& v);
void to_json(Json& j, const Rewrite& v);
void Read(codec::Reader& r, Rewrite& v);
void to_json(Json& j, const LFSLock& v);
void Read(codec::Reader& r, LFSLock& v);
void to_json(Json& j, const Note& v);
void Read(codec::Reader& r, Note& v);
void to_json(Json& j, const LogFile& v);
void Read(codec::Reader& r, LogFile& v);
void to_json(Json& j, const Backup& v);
void Read(codec::Reader& r, Backup& v);
void to_json(Json& j, const SystemInfo& v);
void Read(codec::Reader& r, SystemInfo& v);
void to_json(Json& j, const BranchReviewReceipt& v);
void Read(codec::Reader& r, BranchReviewReceipt& v);

}  // namespace larkspire::model
