#include "model/diagnostics.h"

#include "model/json_codec.h"

namespace larkspire::model {

void to_json(Json& j, const LogFile& v) {
  j = Json::object();
  codec::Put(j, "name", v.Name);
  codec::Put(j, "size", v.Size);
  codec::Put(j, "modTime", v.ModTime);
}

void from_json(const Json& j, LogFile& v) {
  codec::RequireObject(j);
  codec::Get(j, "name", v.Name);
  codec::Get(j, "size", v.Size);
  codec::Get(j, "modTime", v.ModTime);
}

void to_json(Json& j, const Backup& v) {
  j = Json::object();
  codec::Put(j, "path", v.Path);
  codec::Put(j, "size", v.Size);
  codec::Put(j, "modTime", v.ModTime);
}

void from_json(const Json& j, Backup& v) {
  codec::RequireObject(j);
  codec::Get(j, "path", v.Path);
  codec::Get(j, "size", v.Size);
  codec::Get(j, "modTime", v.ModTime);
}

void to_json(Json& j, const SystemInfo& v) {
  j = Json::object();
  codec::Put(j, "appVersion", v.AppVersion);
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

void from_json(const Json& j, SystemInfo& v) {
  codec::RequireObject(j);
  codec::Get(j, "appVersion", v.AppVersion);
  codec::Get(j, "commit", v.Commit);
  codec::Get(j, "buildDate", v.BuildDate);
  codec::Get(j, "os", v.OS);
  codec::Get(j, "arch", v.Arch);
  codec::Get(j, "locale", v.Locale);
  codec::Get(j, "region", v.Region);
  codec::Get(j, "configVersion", v.ConfigVersion);
  codec::Get(j, "schemaVersion", v.SchemaVersion);
  codec::Get(j, "databaseSize", v.DatabaseSize);
  codec::Get(j, "paths", v.Paths);
  codec::GetRecords(j, "logFiles", v.LogFiles);
  codec::Get(j, "exportedAt", v.ExportedAt);
}

}  // namespace larkspire::model
