#pragma once

// A scratch folder tree for the catalogue's tests: folders, files, links,
// FIFOs and real repositories below one temporary root whose own links are
// resolved, so that expected paths compare byte for byte.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "projects/paths.h"
#include "testing/temp_repo.h"

namespace larkspire::projects {

class Tree {
 public:
  const std::string& root() const { return root_; }
  std::string at(std::string_view rel) const {
    return rel.empty() ? root_ : root_ + "/" + std::string(rel);
  }

  std::string mkdir(std::string_view rel) const {
    std::filesystem::create_directories(at(rel));
    return at(rel);
  }
  std::string write(std::string_view rel, std::string_view content) const {
    std::filesystem::create_directories(std::filesystem::path(at(rel)).parent_path());
    std::ofstream(at(rel), std::ios::binary) << content;
    return at(rel);
  }
  // A symbolic link at rel pointing at target (taken literally).
  std::string link(std::string_view target, std::string_view rel) const {
    std::filesystem::create_directories(std::filesystem::path(at(rel)).parent_path());
    std::filesystem::create_symlink(target, at(rel));
    return at(rel);
  }
  std::string fifo(std::string_view rel) const {
    std::filesystem::create_directories(std::filesystem::path(at(rel)).parent_path());
    EXPECT_EQ(::mkfifo(at(rel).c_str(), 0600), 0) << rel;
    return at(rel);
  }
  // git init at rel on branch "main"; the repository's folder.
  std::string repo(std::string_view rel) const {
    mkdir(rel);
    git(rel, {"init", "-q", "-b", "main"});
    return at(rel);
  }
  // Runs the real git in the folder rel; a failure fails the test.
  std::string git(std::string_view rel, const std::vector<std::string>& args) const {
    auto run = testing::RunGit(at(rel), args);
    EXPECT_EQ(run.ExitStatus, 0) << run.Stderr;
    return run.Stdout;
  }

 private:
  testing::TempDir dir_;
  std::string root_ = realpath(dir_.Path());
};

}  // namespace larkspire::projects
