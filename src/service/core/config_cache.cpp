#include "service/core/config_cache.h"

#include "base/path.h"
#include "base/strings.h"

namespace larkspire::service {
namespace {

// The files git reads the configuration from with their bytes. The HEAD
// file joins them when a file names a branch condition: which includes
// apply then depends on the branch checked out. None when one cannot be
// read: nothing is kept then.
std::optional<std::vector<git::ConfigText>> configSources(const git::Repo& repo) {
  if (repo.GitDir.empty() || repo.CommonDir.empty()) return std::nullopt;
  auto files = git::ReadConfigFiles(git::ConfigFiles(repo.GitDir, repo.CommonDir));
  if (!files) return std::nullopt;
  for (const git::ConfigText& f : *files) {
    if (!f.Text || base::ToLower(*f.Text).find("onbranch:") == std::string::npos) continue;
    auto head = git::ReadSettingsFile(base::JoinPath(repo.GitDir, "HEAD"));
    if (!head) return std::nullopt;
    files->push_back(std::move(*head));
    break;
  }
  return files;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> parseConfigList(std::string_view out) {
  std::vector<std::pair<std::string, std::string>> values;
  while (!out.empty()) {
    const size_t nul = out.find('\0');
    const std::string_view record = out.substr(0, nul);
    const size_t lf = record.find('\n');
    if (!record.empty()) {
      values.emplace_back(std::string(record.substr(0, lf)),
                          lf == std::string_view::npos ? "" : std::string(record.substr(lf + 1)));
    }
    if (nul == std::string_view::npos) break;
    out.remove_prefix(nul + 1);
  }
  return values;
}

std::string normalConfigKey(std::string_view key) {
  const size_t first = key.find('.');
  const size_t last = key.rfind('.');
  if (first == std::string_view::npos) return base::ToLower(key);
  return base::ToLower(key.substr(0, first)) + std::string(key.substr(first, last - first)) +
         base::ToLower(key.substr(last));
}

std::optional<std::string> configCache::value(const base::Context& ctx, const git::Runner& runner,
                                              const git::Repo& repo, std::string_view key) const {
  auto sources = configSources(repo);
  std::shared_ptr<const kept> read;
  {
    // Held across the read: two callers finding the configuration changed
    // read it once.
    std::lock_guard lock(mu_);
    if (sources && kept_ && kept_->files == *sources) {
      read = kept_;
    } else {
      auto out = runner.Output(ctx, {"config", "--list", "-z"});
      if (!out) return std::nullopt;
      auto fresh = std::make_shared<kept>();
      fresh->values = parseConfigList(*out);
      if (sources) {
        fresh->files = std::move(*sources);
        kept_ = fresh;
      } else {
        kept_.reset();
      }
      read = std::move(fresh);
    }
  }
  const std::string want = normalConfigKey(key);
  for (auto it = read->values.rbegin(); it != read->values.rend(); ++it) {
    if (it->first == want) return it->second;
  }
  return std::nullopt;
}

}  // namespace larkspire::service
