/*
 * Converts log file, backup and system summary records to JSON objects and back. Writing and
 * reading are paired per record and share their key strings, so a key renamed in to_json but not
 * in the matching Read no longer survives a round trip. The system summary nests log files, and
 * reading it hands their list elements to the LogFile overload of Read.
 */
#include "model/diagnostics.h"

#include "model/json_codec.h"

namespace larkspire::model {

void to_json(Json& j, const LogFile& v) {
  // Assigning a new object drops whatever j held before, so no stale keys remain beside the ones
  // put below.
  j = Json::object();
  codec::Put(j, "name", v.Name);
  codec::Put(j, "size", v.Size);
  codec::Put(j, "modTime", v.ModTime);
}

void Read(codec::Reader& r, LogFile& v) {
  r.Get("name", v.Name);
  r.Get("size", v.Size);
  r.Get("modTime", v.ModTime);
}

void to_json(Json& j, const Backup& v) {
  j = Json::object();
  codec::Put(j, "path", v.Path);
  codec::Put(j, "size", v.Size);
  codec::Put(j, "modTime", v.ModTime);
}

void Read(codec::Reader& r, Backup& v) {
  r.Get("path", v.Path);
  r.Get("size", v.Size);
  r.Get("modTime", v.ModTime);
}

void to_json(Json& j, const SystemInfo& v) {
  j = Json::object();
  codec::Put(j, "appVersion", v.AppVersion);
  // Only this key and buildDate pass omitEmpty; the other keys here keep the default.
  codec::Put(j, "commit", v.Commit, /*omitEmpty=*/true);
  codec::Put(j, "buildDate", v.BuildDate, /*omitEmpty=*/true);
  codec::Put(j, "os", v.OS);
  codec::Put(j, "arch", v.Arch);
  codec::Put(j, "locale", v.Locale);
  codec::Put(j, "region", v.Region);
  codec::Put(j, "configVersion", v.ConfigVersion);
  codec::Put(j, "schemaVersion", v.SchemaVersion);
  codec::Put(j, "databaseSize", v.DatabaseSize);
  codec::Put(j, "paths", v.Paths);
  codec::PutRecords(j, "logFiles", v.LogFiles);
  codec::Put(j, "exportedAt", v.ExportedAt);
}

void Read(codec::Reader& r, SystemInfo& v) {
  r.Get("appVersion", v.AppVersion);
  r.Get("commit", v.Commit);
  r.Get("buildDate", v.BuildDate);
  r.Get("os", v.OS);
  r.Get("arch", v.Arch);
  r.Get("locale", v.Locale);
  r.Get("region", v.Region);
  r.Get("configVersion", v.ConfigVersion);
  r.Get("schemaVersion", v.SchemaVersion);
  r.Get("databaseSize", v.DatabaseSize);
  r.Get("paths", v.Paths);
  r.List("logFiles", v.LogFiles, [](codec::Reader& e, LogFile& f) { Read(e, f); });
  r.Get("exportedAt", v.ExportedAt);
}

}  // namespace larkspire::model
