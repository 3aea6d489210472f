#pragma once

// Test-only: the AI proposals over real merges with a scripted agent
// service, for the feature alone (PartWindow) or the whole window
// (WholeWindow) alike. The proposals read the file a conflict view has open;
// on the whole window that is the block resolver of the conflicts feature,
// on the feature alone a BlockResolver that shows the file through the
// session as the resolver does.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/context.h"
#include "service/service_fixture.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"
#include "views/conflictai/requests.h"
#include "views/conflictai/scripted_conflict_ai.h"
#include "views/framework/fake_host.h"
#include "views/session/part_fixture.h"
#include "views/threeway/conflict_fixture.h"

namespace larkspire::views {

inline model::ConflictSuggestion proposal(const std::string& id, const std::string& text,
                                          const std::string& note = {}) {
  return {.BlockID = id, .Proposed = text, .Note = note};
}

// The block resolver a test opens a file in: the conflicts feature's own
// where the record holds it, else one that tells the session the file and
// its blocks, read by the real service, as the resolver does.
class BlockResolver {
 public:
  template <class Record>
  static constexpr bool kOwnResolver = requires(Record& r, const std::string& path) {
    r.openConflictBlocks(path);
  };

  // The session reads the open file from here where the record has no
  // resolver of its own.
  template <class Record>
  void attach(Record& record) {
    if constexpr (!kOwnResolver<Record>) {
      record.resolverFile = [this] {
        if (path_.empty()) return ConflictViewFile{};
        return ConflictViewFile{path_, &blocks_, &drafts_};
      };
    }
  }

  // Opens path: the proposals hear of the file, its blocks are read and the
  // proposals hear that they were loaded.
  template <class Record>
  void open(Record& record, const std::string& path) {
    if constexpr (kOwnResolver<Record>) {
      record.openConflictBlocks(path);
    } else {
      path_ = path;
      blocks_.clear();
      drafts_.clear();
      record.requests.ask(conflictai::Prepare{path});
      ASSERT_TRUE(record.gitRepo);
      auto read = record.services().Conflicts()->ConflictBlocks(base::Context::Background(),
                                                                record.gitRepo->ID, path);
      ASSERT_TRUE(read) << path;
      blocks_ = std::move(*read);
      drafts_.assign(blocks_.size(), std::string());
      record.requests.ask(conflictai::Recheck{path});
    }
  }

  template <class Record>
  const std::vector<model::ConflictBlock>& blocks(const Record& record) const {
    if constexpr (kOwnResolver<Record>) {
      return record.conflictBlocks;
    } else {
      return blocks_;
    }
  }

 private:
  std::string path_;
  std::vector<model::ConflictBlock> blocks_;
  std::vector<std::string> drafts_;
};

// Work waits until the test drains, so a request can be cancelled or
// overtaken before it runs.
template <class Window>
class ConflictAIOn : public ::testing::Test {
 protected:
  ConflictAIOn() : runtime_("XDG_RUNTIME_DIR", scratch_.Path().c_str()) {
    svc_ = service::NewTestService(nullptr, nullptr, {});
    service::Services services;
    services.Git = svc_.git;
    services.AI = ai_;
    app_ = Window::make(&host_, config::Default(), services);
    blockResolver_.attach(*app_);
    svc_.git->SetOnRepoChange({});
    settle();
  }

  // f.txt with three blocks and g.txt with one, from one merge.
  void conflicts() {
    auto both = [this](const std::string& g, const std::string& f, const std::string& msg) {
      repo_.Write("g.txt", g);
      repo_.Write("f.txt", f);
      repo_.Commit(msg);
    };
    both("g\n", ThreeBlocks::base(), "base");
    repo_.Git({"checkout", "-q", "-b", "topic"});
    both("g theirs\n", ThreeBlocks::side("-theirs"), "theirs");
    repo_.Git({"checkout", "-q", "main"});
    both("g ours\n", ThreeBlocks::side("-ours"), "ours");
    ASSERT_NE(testing::RunGit(repo_.Root(), {"merge", "topic"}).ExitStatus, 0);
    ASSERT_TRUE(openIn(*app_, repo_.Root()));
    settle();
  }
  // Runs every piece of work and completion, also those that completions
  // start.
  void settle() {
    while (host_.Drain() > 0) {
    }
  }
  void resolver(const std::string& path) {
    ASSERT_NO_FATAL_FAILURE(blockResolver_.open(*app_, path));
    settle();
    ASSERT_FALSE(blockResolver_.blocks(*app_).empty());
  }
  std::vector<std::string> ids() const {
    std::vector<std::string> out;
    for (const auto& b : blockResolver_.blocks(*app_)) out.push_back(b.ID);
    return out;
  }
  // An answered request: one proposal per block of f.txt, the receipt's
  // digest the fake's.
  void answered() {
    ai_->outcome = {};
    ai_->outcome.Scope = {.Path = "f.txt", .Blocks = 3, .BlockIDs = ids(), .Bytes = 2048};
    ai_->outcome.Receipt = conflictReceipt("f.txt", ids(), "digest-0", "Agent", "m1");
    for (size_t i = 0; i < 3; ++i) {
      ai_->outcome.Suggestions.push_back(proposal(ids()[i], "merged " + std::to_string(i + 1)));
    }
    ai_->outcome.Raw = "reply";
    app_->suggestConflictWithAI();
    settle();
    ASSERT_EQ(app_->conflictAISuggestions.size(), 3u);
  }
  testing::TempDir scratch_;
  testing::ScopedEnv runtime_;
  service::TestService svc_;
  std::shared_ptr<ScriptedConflictAI> ai_ = std::make_shared<ScriptedConflictAI>();
  FakeHost host_{FakeHost::Run::Deferred};
  BlockResolver blockResolver_;  // outlives the record that reads it
  std::unique_ptr<typename Window::Record> app_;
  testing::TempRepo repo_;
};

}  // namespace larkspire::views
