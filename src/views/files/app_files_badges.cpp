// The Files tab's status badges: built beside each status read off the main
// thread while the tab shows them, else from the shown status on the main
// thread when the tab asks; kept by the repository memory as they are.

#include <memory>
#include <string>
#include <utility>

#include "views/files/files_part.h"
#include "views/framework/free_off_main.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

// The badges built with a read, for the repository and opened folder of
// when it started; taken once the session shows the read.
class FilesBadgeShare final : public StatusReadShare {
 public:
  FilesBadgeShare(FilesPart& part, std::string repoID, std::string prefix)
      : part_(part), repoID_(std::move(repoID)), prefix_(std::move(prefix)) {}
  ~FilesBadgeShare() override {
    if (badges_ && badges_->size() >= kFreeOffMainFrom) freeOffMainThread(std::move(badges_));
  }

  void prepare(const base::Context&, const model::Worktree& wt) override {
    badges_ = std::make_shared<const FilesBadgeMap>(buildFilesBadges(wt.Changes, prefix_));
    scannedAt_ = wt.ScannedAt;
  }
  void show() override {
    const SessionPart& s = part_.session();
    // The read is the shown status now; its repository and folder are the
    // ones it was built for unless the repository was opened anew meanwhile.
    if (!badges_ || !s.gitRepo || s.gitRepo->ID != repoID_ || part_.filesPrefix() != prefix_ ||
        !s.gitStatus || s.gitStatus->ScannedAt != scannedAt_) {
      return;
    }
    part_.dropFilesBadges();
    part_.filesBadges = std::move(badges_);
    part_.filesBadgesAt = scannedAt_;
    part_.filesBadgesRepo = repoID_;
    part_.filesBadgesBuilt = true;
  }
  void dropped(bool) override {}

 private:
  FilesPart& part_;
  std::string repoID_;
  std::string prefix_;
  std::shared_ptr<const FilesBadgeMap> badges_;
  base::Time scannedAt_;
};

const FilesBadgeMap kNoBadges;

}  // namespace

std::shared_ptr<StatusReadShare> FilesPart::filesStatusShare() {
  const SessionPart& s = session();
  // Only while the tab shows badges, or did for this repository: elsewhere
  // they are built when the tab first asks.
  if (!s.gitRepo || (s.workbenchTab() != WorkbenchTab::Files &&
                     !(filesBadgesBuilt && filesBadgesRepo == s.gitRepo->ID)))
    return nullptr;
  return std::make_shared<FilesBadgeShare>(*this, s.gitRepo->ID, filesPrefix());
}

const FilesBadgeMap& FilesPart::shownFilesBadges() const {
  return filesBadges ? *filesBadges : kNoBadges;
}

void FilesPart::dropFilesBadges() {
  if (filesBadges && filesBadges.use_count() == 1 && filesBadges->size() >= kFreeOffMainFrom)
    freeOffMainThread(std::move(filesBadges));
  filesBadges.reset();
  filesBadgesBuilt = false;
}

void FilesPart::ensureFilesBadges() {
  const auto& status = session().gitStatus;
  const std::string repoID = session().gitRepo ? session().gitRepo->ID : std::string();
  if (!status) {
    if (filesBadgesBuilt && filesBadgesRepo != repoID) dropFilesBadges();
    return;
  }
  if (filesBadgesBuilt && filesBadgesAt == status->ScannedAt && filesBadgesRepo == repoID) return;
  auto built =
      std::make_shared<const FilesBadgeMap>(buildFilesBadges(status->Changes, filesPrefix()));
  dropFilesBadges();
  filesBadges = std::move(built);
  filesBadgesAt = status->ScannedAt;
  filesBadgesRepo = repoID;
  filesBadgesBuilt = true;
}

}  // namespace larkspire::views
