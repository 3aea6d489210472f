#pragma once

// Test-only: one feature part on a window's session alone, over a fake host,
// with the framework, the session and that feature registered and nothing
// else. A feature's own tests run on it, so that the feature standing without
// the others and without the whole record is a tested property: its test
// binary links the feature's library, the session and the framework, and a
// reach into another feature fails to link. PartTest has no Git service;
// GitPartTest runs the real one, for tests that open real repositories. A
// test that needs several features or the whole window builds the App
// (views/test_fakes.h, git_app_fixture.h).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "base/context.h"
#include "service/service_fixture.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"
#include "views/framework/fake_host.h"
#include "views/framework/fake_services.h"
#include "views/session/opened_repo.h"
#include "views/session/session_link.h"
#include "views/session/session_part.h"

namespace larkspire::views {

// The record a feature's own tests drive: the session's fields and the part's
// under one name, as in the window, the part linked to the session beside it.
template <class Part>
struct OnePart : SessionPart, Part {
  OnePart() { Part::linkSession(*this); }
  // Work posted from other threads finds the window gone before its part goes.
  ~OnePart() { this->expire(); }
  OnePart(const OnePart&) = delete;
  OnePart& operator=(const OnePart&) = delete;
};

// Builds the record as the window's New does its own, over the given settings
// and services, registering the framework, the session and only the part's
// feature (registerPart, its registerX).
template <class Part>
std::unique_ptr<OnePart<Part>> newOnePart(Host* host, void (*registerPart)(Part&),
                                          config::Settings settings = config::Default(),
                                          service::Services services = {}) {
  auto record = std::make_unique<OnePart<Part>>();
  services.Settings = std::make_shared<FakeSettings>(std::move(settings));
  record->keepSettings(services.Settings->Snapshot());
  record->wire(host, std::move(services), Meta{"1.0.0", false, false});
  record->router.Replace("/workbench");
  registerFramework(*record);
  registerSession(*record);
  registerPart(*record);
  return record;
}

// Shows the repository at path in the record as a finished open does, with
// the repositories feature's own steps: the session takes it as the shown one
// and tells every subscriber. The open runs on the test's thread; false when
// it failed.
inline bool showOpenedRepo(SessionPart& s, const std::string& path) {
  auto repositories = s.services().Repositories();
  if (!repositories) return false;
  auto opened = openRepository(*repositories, base::Context::Background(), path);
  if (!opened) return false;
  s.gitStatusWait = true;
  takeOpenedRepo(s, *opened);
  s.repoEvents.publishShown(opened->ID);
  return true;
}

// Opens path in a record: through the repositories feature where the record
// holds it (the whole window), else as a finished open does. For fixtures
// written once for both records.
template <class Record>
bool openIn(Record& record, const std::string& path) {
  if constexpr (requires { record.openRepo(path); }) {
    record.openRepo(path);
    return true;
  } else {
    return showOpenedRepo(record, path);
  }
}

// The window a fixture written once for both records builds: this one part
// on the session (the whole window's is WholeWindow, views/test_fakes.h).
template <class Part, void (*Register)(Part&)>
struct PartWindow {
  using Record = OnePart<Part>;
  static std::unique_ptr<Record> make(Host* host, config::Settings settings = config::Default(),
                                      service::Services services = {}) {
    return newOnePart(host, Register, std::move(settings), std::move(services));
  }
};

// No feature on the session: the framework's and the session's own tests run
// on the session alone, as the window makes it.
struct NoFeature : SessionLink {};
inline void registerNoFeature(NoFeature&) {}
using BareSession = OnePart<NoFeature>;
using BareWindow = PartWindow<NoFeature, registerNoFeature>;

inline std::unique_ptr<BareSession> newBareSession(Host* host) {
  return BareWindow::make(host);
}

// One feature part over a fake host and the default settings. Base is the
// test's own base: a widget's test passes the Qt application's
// (views/kit/qt_app_fixture.h's QtAppTest) and builds the part's widget over
// app_.
template <class Part, void (*Register)(Part&), class Base = ::testing::Test>
class PartTest : public Base {
 protected:
  PartTest() : app_(newOnePart<Part>(&host_, Register)) {}

  FakeHost host_;
  // Named as the App fixture names its record, so that a test moves between
  // the two with its lines unchanged.
  std::unique_ptr<OnePart<Part>> app_;
};

// One feature part over the real Git service, with a per-test runtime
// folder, for tests that open real repositories (Base as for PartTest).
template <class Part, void (*Register)(Part&), class Base = ::testing::Test>
class GitPartTest : public Base {
 protected:
  GitPartTest() : runtime_("XDG_RUNTIME_DIR", scratch_.Path().c_str()) {
    svc_ = service::NewTestService(nullptr, nullptr, {});
    service::Services services;
    services.Git = svc_.git;
    app_ = newOnePart<Part>(&host_, Register, config::Default(), services);
    // The watcher's refreshes come at times of its own; these tests drive
    // every load themselves.
    svc_.git->SetOnRepoChange({});
    host_.Drain();
  }

  // Shows the repository at path and lets every background completion run.
  void open(const std::string& path) {
    ASSERT_TRUE(showOpenedRepo(*app_, path)) << path;
    host_.Drain();
  }

  testing::TempDir scratch_;
  testing::ScopedEnv runtime_;
  service::TestService svc_;
  FakeHost host_;
  std::unique_ptr<OnePart<Part>> app_;
};

}  // namespace larkspire::views
