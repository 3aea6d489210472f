#pragma once

// The Files tab's share of a remembered repository: its tree, whose rows are
// rebuilt from it on the way back, and the file it previewed, read again then.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/time.h"
#include "model/files.h"

namespace larkspire::views {

struct FilesPart;

struct FilesMemory {
  std::string RepoID;
  std::string SelectedPath;
  bool SelectedDir = false;
  int64_t PreviewLine = 0;  // the line the preview was opened at
  std::map<std::string, bool> Expanded;
  std::map<std::string, std::vector<model::FileEntry>> Children;
  std::map<std::string, bool> DirLoading;
  // The badges as built, for the status scanned at BadgesAt.
  std::shared_ptr<const std::unordered_map<std::string, std::string>> Badges;
  bool BadgesBuilt = false;
  base::Time BadgesAt;
  std::string BadgesRepo;
  bool Loading = false;
  bool TreeTruncated = false;
};

// Registers the share with the window's repository memory.
void registerFilesMemory(FilesPart& part);

}  // namespace larkspire::views
