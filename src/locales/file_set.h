#pragma once

// The files a catalogue is built from: one JSON file per language, named by
// its BCP 47 tag plus ".json".

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace larkspire::locales {

class FileSet {
 public:
  virtual ~FileSet() = default;
  virtual std::vector<std::string> Names() const = 0;
  // Called at most once per file by a catalogue, possibly from any thread.
  virtual base::Result<std::string> Read(std::string_view name) const = 0;
};

// Files held in memory: the ones embedded in the program, or a test's.
class MemoryFiles final : public FileSet {
 public:
  explicit MemoryFiles(std::map<std::string, std::string, std::less<>> files)
      : files_(std::move(files)) {}

  std::vector<std::string> Names() const override;
  base::Result<std::string> Read(std::string_view name) const override;

 private:
  std::map<std::string, std::string, std::less<>> files_;
};

}  // namespace larkspire::locales
