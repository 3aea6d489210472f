#pragma once

// Test-only: quick open over a files service that lists four files, in a
// repository shown at "/r", for the dialog over its part alone and in the
// whole window alike.

#include <QListView>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/repo.h"
#include "model/status.h"
#include "service/api/services.h"
#include "views/framework/fake_files.h"

namespace larkspire::views {

class ListedFiles : public FakeFiles {
 public:
  ListedFiles() : FakeFiles("/") {}
  base::Result<std::shared_ptr<const std::vector<std::string>>> QuickFiles(
      const base::Context&, std::string_view) override {
    return std::make_shared<const std::vector<std::string>>(
        std::vector<std::string>{"README.md", "src/config.h", "src/config.cpp", "src/main.cpp"});
  }
};

// Shows "/r" in the record, its status read.
template <class Record>
void showListedRepo(Record& app) {
  model::Repo repo;
  repo.ID = repo.Root = repo.GitRoot = "/r";
  app.gitRepo = repo;
  app.gitStatus = model::Worktree{};
}

// The text of the list's row i.
inline std::string listedRow(const QListView& list, int i) {
  return list.model()->index(i, 0).data(Qt::DisplayRole).toString().toStdString();
}

}  // namespace larkspire::views
