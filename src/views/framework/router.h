#pragma once

// The window's stack of route paths; the page drawn is the one on top.

#include <string>
#include <string_view>
#include <vector>

namespace larkspire::views {

class Router {
 public:
  // Puts path on top of the stack.
  void Push(std::string path);
  // Replaces the path on top (pushes when the stack is empty).
  void Replace(std::string path);
  // The path on top: "/" followed by the segments joined with "/"; "/" when
  // the stack is empty.
  std::string Path() const;
  // The non-empty segments of the path on top.
  std::vector<std::string> Segments() const;
  size_t Depth() const { return stack_.size(); }

 private:
  std::vector<std::string> stack_;
};

}  // namespace larkspire::views
