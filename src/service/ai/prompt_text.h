#pragma once

// The text of a prompt as it is built, with what each part of it comes from:
// a file's path for its diff, a commit for its subject, the branch, the
// repository's folder. What looks secret is found in the finished text, the
// very bytes that go to the agent, and named by the parts it stands in.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "model/secrets.h"

namespace larkspire::service {

class PromptText {
 public:
  // Our own wording.
  PromptText& operator+=(std::string_view fixed) {
    text_ += fixed;
    return *this;
  }
  // Text taken from the repository, named by source.
  void add(std::string_view text, std::string_view source) {
    const size_t begin = text_.size();
    text_ += text;
    if (!text.empty()) parts_.push_back({begin, text_.size(), std::string(source)});
  }
  // The first n bytes of other (all of it when shorter), its parts kept.
  void append(const PromptText& other, size_t n = std::string::npos) {
    const std::string_view taken = std::string_view(other.text_).substr(0, n);
    const size_t at = text_.size();
    text_ += taken;
    for (const model::TextPart& p : other.parts_) {
      if (p.Begin >= taken.size()) break;
      parts_.push_back({at + p.Begin, at + std::min(p.End, taken.size()), p.Source});
    }
  }

  const std::string& text() const { return text_; }
  size_t size() const { return text_.size(); }
  // The sources whose text in the prompt looks secret, in prompt order.
  std::vector<std::string> secrets() const { return model::SecretSources(text_, parts_); }

 private:
  std::string text_;
  std::vector<model::TextPart> parts_;
};

}  // namespace larkspire::service
