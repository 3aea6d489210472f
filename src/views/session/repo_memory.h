#pragma once

// What a window remembers of each repository it has shown or started to
// open, so that switching back shows it at once without opening it again.
// Lives as long as the window; never stored on disk.
//
// The session keeps the records and their own fields; every feature that
// draws a repository registers its share once (RepoMemory::add): a capture
// moves the feature's state of the shown repository out into its share, a
// restore moves a share back in. A late result of a repository no longer
// shown is filed into its share (Slot::patch).

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/diff.h"
#include "model/files.h"
#include "model/history.h"
#include "model/repo.h"
#include "model/status.h"
#include "views/framework/banner_state.h"
#include "views/framework/diff_rows.h"
#include "views/session/workbench_tab.h"

namespace larkspire::views {

// A feature's share of one record, as the memory holds it.
struct repoMemoryShare {
  virtual ~repoMemoryShare() = default;
};

// One remembered repository: the session's own fields and the features'
// shares. A capture moves the window's lists into the record, so the next
// repository starts with fresh containers.
struct RepoRecord {
  bool HasTab = false;  // false in a record the open road made: Tab is ignored
  WorkbenchTab Tab = WorkbenchTab::Files;
  std::string SelectedPath;
  bool Ready = false;    // shown, with no open running
  bool Opening = false;  // its open still runs
  model::Repo Repo;
  BannerState Banner;  // its own error, shown again on return

  // status
  bool StatusWait = false;
  bool StatusStale = false;
  std::optional<model::Worktree> Status;

 private:
  friend class RepoMemory;
  std::vector<std::unique_ptr<repoMemoryShare>> shares_;  // by registration; null: none yet
};

// The key of a path in the memory and the tabs: blanks around it removed,
// then symbolic links resolved when it exists (as the repository service
// resolves it), else cleaned lexically; so "/r/", "/r/." and a link to /r
// name one repository.
std::string repoMemoryKey(std::string_view path);

// Whether a record belongs to the repository key names: stored under it, or
// its repository's ID or Root equals it.
bool repoMemoryMatches(const std::string& storedKey, const RepoRecord& record,
                       std::string_view key);

// The records of a window by repoMemoryKey, and the shares the features
// registered. Main thread only.
class RepoMemory {
  template <class T>
  struct shareOf final : repoMemoryShare {
    explicit shareOf(T v) : value(std::move(v)) {}
    T value;
  };

 public:
  using Records = std::map<std::string, RepoRecord>;

  // A typed handle on one registered share.
  template <class T>
  class Slot {
   public:
    // The share in record; null while it has none (a record the open road
    // made before any capture).
    const T* find(const RepoRecord& record) const {
      if (index_ >= record.shares_.size() || !record.shares_[index_]) return nullptr;
      return &static_cast<const shareOf<T>&>(*record.shares_[index_]).value;
    }
    // Applies a late result to the share of the record key names (a fresh
    // share when it has none); nothing when the record was forgotten
    // meanwhile.
    void patch(std::string_view key, const std::function<void(T&)>& change) const {
      if (index_ == kNone) return;
      if (RepoRecord* record = memory_->match(key)) change(shareIn(*record));
    }

   private:
    friend class RepoMemory;
    Slot(RepoMemory* memory, size_t index) : memory_(memory), index_(index) {}
    T& shareIn(RepoRecord& record) const {
      if (record.shares_.size() <= index_) record.shares_.resize(index_ + 1);
      auto& share = record.shares_[index_];
      if (!share) share = std::make_unique<shareOf<T>>(T{});
      return static_cast<shareOf<T>&>(*share).value;
    }
    RepoMemory* memory_;
    size_t index_;
  };

  RepoMemory() = default;
  RepoMemory(const RepoMemory&) = delete;
  RepoMemory& operator=(const RepoMemory&) = delete;

  // Registers a feature's share, once per window and type, from its
  // register function. capture moves the feature's state of the shown
  // repository out and leaves the feature empty for the next; restore moves
  // a share back in (a fresh T for a record that has none). Shares are
  // captured and restored in the order they were registered.
  template <class T>
  void add(std::function<T()> capture, std::function<void(T)> restore) {
    registrations_.push_back(
        {std::type_index(typeid(T)),
         [capture = std::move(capture)] { return std::make_unique<shareOf<T>>(capture()); },
         [restore = std::move(restore)](repoMemoryShare* share) {
           restore(share ? std::move(static_cast<shareOf<T>*>(share)->value) : T{});
         }});
  }
  // The handle on T's share; one that finds and files nothing when T was
  // not registered.
  template <class T>
  Slot<T> slot() {
    return Slot<T>(this, indexOf(std::type_index(typeid(T))));
  }

  // Moves every registered share of the shown repository into record.
  void capture(RepoRecord& record) const;
  // Moves record's shares back into the features, each registered share in
  // turn (a fresh one where the record has none).
  void restore(RepoRecord& record) const;
  // Applies a late result to the session's fields of the record key names;
  // nothing when the record was forgotten meanwhile.
  void patch(std::string_view key, const std::function<void(RepoRecord&)>& change);
  // The record key names: stored under it, else the one whose repository's
  // ID or Root it is; null when none.
  RepoRecord* match(std::string_view key);

  // The records, as a map.
  RepoRecord& operator[](const std::string& key) { return records_[key]; }
  Records::iterator find(const std::string& key) { return records_.find(key); }
  bool contains(const std::string& key) const { return records_.contains(key); }
  void erase(const std::string& key) { records_.erase(key); }
  void erase(Records::iterator it) { records_.erase(it); }
  void clear() { records_.clear(); }
  size_t size() const { return records_.size(); }
  Records::iterator begin() { return records_.begin(); }
  Records::iterator end() { return records_.end(); }
  Records::const_iterator begin() const { return records_.begin(); }
  Records::const_iterator end() const { return records_.end(); }

 private:
  static constexpr size_t kNone = static_cast<size_t>(-1);
  struct registration {
    std::type_index type;
    std::function<std::unique_ptr<repoMemoryShare>()> capture;
    std::function<void(repoMemoryShare*)> restore;
  };
  size_t indexOf(std::type_index type) const;

  std::vector<registration> registrations_;
  Records records_;
};

}  // namespace larkspire::views
