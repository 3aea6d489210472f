#pragma once

// A private folder under $TMPDIR (or /tmp) that benchmarks fill with
// repositories; removed with everything in it when the object goes away.

#include <string>

#include "base/error.h"

namespace larkspire::bench {

class ScratchDir {
 public:
  static base::Result<ScratchDir> Create();

  ScratchDir(ScratchDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  ScratchDir& operator=(ScratchDir&&) = delete;
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir();

  const std::string& Path() const { return path_; }

 private:
  explicit ScratchDir(std::string path) : path_(std::move(path)) {}

  std::string path_;
};

}  // namespace larkspire::bench
