#pragma once

// Records of the work-tree file browser: folder listings, searches by name or
// content, and file previews.

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/time.h"
#include "model/diff.h"

namespace larkspire::model {

// One entry of a folder listing of the work tree.
struct FileEntry {
  std::string Path;  // relative to the work tree
  std::string Name;  // last element
  bool Dir = false;
  bool Symlink = false;
  int64_t Size = 0;  // bytes
  base::Time ModTime;
};

// The entries of one folder of the work tree.
struct FileListing {
  std::string Path;  // the folder listed
  std::vector<FileEntry> Entries;
  bool Truncated = false;  // the listing stopped at its limit
};

// A search in the work tree.
struct FileSearchRequest {
  std::string RepoID;
  std::string Query;     // text to find
  bool Content = false;  // search file contents instead of names
  bool Regex = false;    // the query is a regular expression
  bool CaseSensitive = false;
  int64_t MaxResults = 0;  // result limit
};

// One hit of a work-tree search.
struct FileMatch {
  std::string Path;    // the file
  int64_t Line = 0;    // line of a content hit (from 1); 0 for a name hit
  int64_t Column = 0;  // column of a content hit
  std::string Text;    // the matching line
};

// The hits of a work-tree search.
struct FileSearchResult {
  std::vector<FileMatch> Matches;
  int64_t Files = 0;       // number of files with hits
  bool Truncated = false;  // the result limit was reached
};

// A preview of one file of the work tree.
struct FilePreview {
  std::string Path;
  int64_t Size = 0;                             // bytes
  std::vector<std::string> Lines;               // the lines shown
  int64_t StartLine = 0;                        // number of the first line shown (from 1)
  bool Binary = false;                          // the file is not text
  bool Truncated = false;                       // the preview stopped at a limit
  bool CRLF = false;                            // lines end in CR LF
  std::string Image;                            // the file's bytes when it is an image
  std::string Language;                         // name of the syntax used for highlighting
  std::vector<std::vector<SyntaxSpan>> Tokens;  // highlighted runs, one list per line of Lines
};

// The new paths of the files a copy, move or import placed, and the error
// that stopped it part-way.
struct PlacedFiles {
  std::vector<std::string> Paths;
  base::Err Err;
};

// The lexer's name and one span list per given line; nothing to colour: an
// empty Language and no Lines.
struct HighlightedLines {
  std::string Language;
  std::vector<std::vector<SyntaxSpan>> Lines;
};

}  // namespace larkspire::model
