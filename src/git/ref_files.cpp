#include "git/ref_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/file.h"
#include "base/path.h"
#include "base/strings.h"
#include "git/config_files.h"

namespace larkspire::git {
namespace {

// 64-bit FNV-1a over length-prefixed pieces, so that no two lists of pieces
// run together into the same bytes.
class digest {
 public:
  void Add(std::string_view piece) {
    const uint64_t n = piece.size();
    mix(std::string_view(reinterpret_cast<const char*>(&n), sizeof n));
    mix(piece);
  }
  uint64_t Value() const { return h_; }

 private:
  void mix(std::string_view bytes) {
    for (unsigned char c : bytes) {
      h_ ^= c;
      h_ *= 1099511628211ULL;
    }
  }
  uint64_t h_ = 14695981039346656037ULL;
};

bool missing(const base::Err& err) {
  return base::IsNotExist(err);
}

// Adds the file at path under name; a missing file adds its name alone.
// False when it exists but cannot be read.
bool addFile(digest& d, std::string_view name, const std::string& path) {
  d.Add(name);
  auto text = base::ReadFile(path);
  if (!text) return missing(text.error());
  d.Add(*text);
  return true;
}

bool isLock(std::string_view name) {
  return name.ends_with(".lock");
}

// Adds every loose ref under folder/refs, named with prefix before "refs/";
// a missing folder adds nothing.
bool addLooseRefs(LooseRefsSum& sum, std::string_view prefix, const std::string& folder) {
  const std::string refs = base::JoinPath(folder, "refs");
  struct stat st {};
  if (::lstat(refs.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return false;
  bool ok = true;
  base::Err err = base::WalkFiles(
      refs,
      [&](const std::string& rel, const std::string& abs) {
        if (isLock(rel)) return true;
        auto text = base::ReadFile(abs);
        ok = bool(text);
        if (ok) sum.Add(LooseRefsSum::Of(std::string(prefix) + "refs/" + rel, *text));
        return ok;
      },
      true);
  return ok && !err;
}

// The files that cut or rewire history below the refs: the shallow
// boundary and the grafts, both in the common folder.
bool addAncestryFiles(digest& d, const std::string& commonDir) {
  return addFile(d, "shallow", base::JoinPath(commonDir, "shallow")) &&
         addFile(d, "grafts", base::JoinPath(commonDir, "info/grafts"));
}

// The settings git walks the history with: every config file it reads (any
// setting may be core.useReplaceRefs), each by its content, and the
// environment; read lists the config files.
bool addWalkSettings(digest& d, const std::string& gitDir, const std::string& commonDir,
                     std::vector<std::string>* read) {
  d.Add(WalkEnvironment());
  const auto texts = ReadConfigFiles(ConfigFiles(gitDir, commonDir));
  if (!texts) return false;
  for (const ConfigText& t : *texts) {
    d.Add(t.Path);
    d.Add(t.Text ? "present" : "absent");
    if (t.Text) d.Add(*t.Text);
    if (read) read->push_back(t.Path);
  }
  return true;
}

bool isFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string WalkEnvironment() {
  // Which config files git reads (see ConfigFiles), then what it is told
  // besides them.
  std::vector<std::string> names = {"HOME",
                                    "XDG_CONFIG_HOME",
                                    "GIT_CONFIG_GLOBAL",
                                    "GIT_CONFIG_SYSTEM",
                                    "GIT_CONFIG_NOSYSTEM",
                                    "GIT_NO_REPLACE_OBJECTS",
                                    "GIT_REPLACE_REF_BASE",
                                    "GIT_GRAFT_FILE",
                                    "GIT_CONFIG_PARAMETERS",
                                    "GIT_CONFIG_COUNT"};
  const char* count = std::getenv("GIT_CONFIG_COUNT");
  // Git reads no more pairs than it is told of; a count beyond reason is
  // kept as given, its pairs unread.
  const int pairs = count ? std::clamp(std::atoi(count), 0, 1000) : 0;
  for (int i = 0; i < pairs; ++i) {
    names.push_back("GIT_CONFIG_KEY_" + std::to_string(i));
    names.push_back("GIT_CONFIG_VALUE_" + std::to_string(i));
  }
  digest d;
  for (const std::string& name : names) {
    const char* v = std::getenv(name.c_str());
    d.Add(v ? std::string("=") + v : std::string());
  }
  return std::to_string(d.Value());
}

uint64_t LooseRefsSum::Of(std::string_view name, std::string_view content) {
  digest d;
  d.Add(name);
  d.Add(content);
  return d.Value();
}

uint64_t LooseRefsSum::Value() const {
  return ScrambleBits(sum_ ^ ScrambleBits(count_));
}

std::optional<uint64_t> RefFilesDigest(const std::string& gitDir, const std::string& commonDir,
                                       std::vector<std::string>* configRead) {
  if (gitDir.empty() || commonDir.empty()) return std::nullopt;
  LooseRefsSum loose;
  if (!addLooseRefs(loose, "", commonDir)) return std::nullopt;
  if (gitDir != commonDir && !addLooseRefs(loose, "own ", gitDir)) return std::nullopt;
  return RefFilesDigestWith(gitDir, commonDir, loose, configRead);
}

std::optional<uint64_t> RefFilesDigestWith(const std::string& gitDir, const std::string& commonDir,
                                           const LooseRefsSum& loose,
                                           std::vector<std::string>* configRead) {
  if (gitDir.empty() || commonDir.empty()) return std::nullopt;
  if (isFolder(base::JoinPath(commonDir, "reftable"))) return std::nullopt;

  digest d;
  bool ok = addWalkSettings(d, gitDir, commonDir, configRead) && addAncestryFiles(d, commonDir) &&
            addFile(d, "HEAD", base::JoinPath(gitDir, "HEAD")) &&
            addFile(d, "main HEAD", base::JoinPath(commonDir, "HEAD")) &&
            addFile(d, "packed-refs", base::JoinPath(commonDir, "packed-refs"));
  const uint64_t looseValue = loose.Value();
  d.Add("loose refs");
  d.Add(std::string_view(reinterpret_cast<const char*>(&looseValue), sizeof looseValue));

  // Every linked work tree's HEAD: a log of every ref starts from them too.
  if (ok) {
    const std::string worktrees = base::JoinPath(commonDir, "worktrees");
    std::error_code ec;
    std::vector<std::string> names;
    for (std::filesystem::directory_iterator it(worktrees, ec), end; !ec && it != end;
         it.increment(ec)) {
      names.push_back(it->path().filename().string());
    }
    if (ec && ec != std::errc::no_such_file_or_directory) return std::nullopt;
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      if (!ok) break;
      ok = addFile(d, "worktree " + name, base::JoinPath(base::JoinPath(worktrees, name), "HEAD"));
    }
  }
  if (!ok) return std::nullopt;
  return d.Value();
}

std::optional<uint64_t> HeadFilesDigest(const std::string& gitDir, const std::string& commonDir) {
  if (gitDir.empty() || commonDir.empty()) return std::nullopt;
  if (isFolder(base::JoinPath(commonDir, "reftable"))) return std::nullopt;
  auto head = base::ReadFile(base::JoinPath(gitDir, "HEAD"));
  if (!head) return std::nullopt;
  digest d;
  d.Add(*head);
  const std::string_view text = base::TrimSpace(*head);
  if (!text.starts_with("ref:")) return d.Value();  // a detached HEAD names its commit
  const std::string name(base::TrimSpace(text.substr(4)));
  if (!name.starts_with("refs/") || name.find("..") != std::string::npos) return std::nullopt;
  auto loose = base::ReadFile(base::JoinPath(commonDir, name));
  if (loose) {
    if (base::TrimSpace(*loose).starts_with("ref:")) return std::nullopt;
    d.Add("loose");
    d.Add(*loose);
    return d.Value();
  }
  if (!missing(loose.error()) ||
      !addFile(d, "packed-refs", base::JoinPath(commonDir, "packed-refs"))) {
    return std::nullopt;
  }
  return d.Value();
}

std::optional<uint64_t> AncestryFilesDigest(const std::string& gitDir,
                                            const std::string& commonDir) {
  if (commonDir.empty()) return std::nullopt;
  digest d;
  if (!addWalkSettings(d, gitDir, commonDir, nullptr) || !addAncestryFiles(d, commonDir)) {
    return std::nullopt;
  }
  return d.Value();
}

}  // namespace larkspire::git
