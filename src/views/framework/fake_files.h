/*
 * Reads a file under a given root from disk on every preview call and turns its bytes into either
 * an image or a list of text lines. Nothing is cached, so a test may change the files between
 * calls and see the new content. The call counter is the only state that changes; the root is set
 * once at construction.
 */
#pragma once

// Test-only: the file browser's service reduced to RepoPreview over a real
// folder, counting its calls. It reads what it is asked without confining
// the path, so the callers' own confinement is what the tests see. Every
// other operation fails.

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>

#include "apperr/error.h"
#include "service/api/files_api.h"

namespace larkspire::views {

class FakeFiles : public service::FilesAPI {
 public:
  explicit FakeFiles(std::string root) : root_(std::move(root)) {}

  // Atomic, so a test may read it while a preview runs on another thread.
  std::atomic<int> previews{0};  // RepoPreview calls

  // The context, the string before the path and the final number are ignored: a read is neither
  // cancelled nor cut short, and the same root serves every call.
  base::Result<model::FilePreview> RepoPreview(const base::Context&, std::string_view,
                                               std::string_view path, int64_t) override {
    // Counted before the file is opened, so a preview that ends in NotFound counts too.
    ++previews;
    // Binary mode keeps carriage returns on every platform, which the CRLF check below needs.
    std::ifstream in(root_ + "/" + std::string(path), std::ios::binary);
    if (!in)
      return std::unexpected(apperr::New(apperr::codes::NotFound, "files.preview", "no such file"));
    std::ostringstream all;
    all << in.rdbuf();
    const std::string bytes = all.str();
    model::FilePreview p;
    p.Path = std::string(path);
    p.Size = static_cast<int64_t>(bytes.size());
    p.StartLine = 1;
    // Only the first four bytes decide. An image returns here with its raw bytes and no Lines.
    if (bytes.starts_with("\x89PNG")) {
      p.Image = bytes;
      return p;
    }
    std::istringstream lines(bytes);
    // A final newline adds no empty last line: "a\r\nb\n" gives "a" and "b". One line ending in a
    // carriage return is enough to set CRLF for the whole file, and an empty file gives no lines.
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.back() == '\r') {
        line.pop_back();
        p.CRLF = true;
      }
      p.Lines.push_back(line);
    }
    return p;
  }

  model::PlacedFiles Copy(const base::Context&, std::string_view, const std::vector<std::string>&,
                          std::string_view) override {
    return {{}, unsupported()};
  }
  base::Err Create(const base::Context&, std::string_view, std::string_view, bool) override {
    return unsupported();
  }
  base::Err Delete(const base::Context&, std::string_view,
                   const std::vector<std::string>&) override {
    return unsupported();
  }
  model::HighlightedLines Highlight(const base::Context&, std::string_view,
                                    const std::vector<std::string>&) override {
    // This return type is not a Result, so the answer is a default value without an error.
    return {};
  }
  model::PlacedFiles Import(const base::Context&, std::string_view, const std::vector<std::string>&,
                            std::string_view) override {
    return {{}, unsupported()};
  }
  void InvalidateQuickFiles(std::string_view) override {}
  base::Result<model::FileListing> List(const base::Context&, std::string_view,
                                        std::string_view) override {
    return std::unexpected(unsupported());
  }
  model::PlacedFiles Move(const base::Context&, std::string_view, const std::vector<std::string>&,
                          std::string_view) override {
    return {{}, unsupported()};
  }
  base::Result<model::FilePreview> Preview(const base::Context&, std::string_view, std::string_view,
                                           int64_t) override {
    return std::unexpected(unsupported());
  }
  base::Result<std::shared_ptr<const std::vector<std::string>>> QuickFiles(
      const base::Context&, std::string_view) override {
    return std::unexpected(unsupported());
  }
  base::Result<std::string> Rename(const base::Context&, std::string_view, std::string_view,
                                   std::string_view) override {
    return std::unexpected(unsupported());
  }
  base::Result<model::FileSearchResult> Search(const base::Context&,
                                               const model::FileSearchRequest&) override {
    return std::unexpected(unsupported());
  }
  base::Result<std::string> WriteFile(const base::Context&, std::string_view, std::string_view,
                                      std::string_view, std::string_view) override {
    return std::unexpected(unsupported());
  }

 private:
  // Made with base::New and not with a code such as NotFound, which RepoPreview uses for a file it
  // cannot open.
  static base::Err unsupported() { return base::New("not part of the fake"); }
  std::string root_;
};

}  // namespace larkspire::views
