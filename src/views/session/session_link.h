#pragma once

// What every feature part stands on: the window's framework and its shown
// repository, reached through session(). The window links each of its parts
// to its session when it is made, before any part runs.

namespace larkspire::views {

struct SessionPart;

struct SessionLink {
  // The window's framework and its shown repository.
  SessionPart& session() { return *session_; }
  const SessionPart& session() const { return *session_; }
  void linkSession(SessionPart& s) { session_ = &s; }

 private:
  SessionPart* session_ = nullptr;
};

}  // namespace larkspire::views
