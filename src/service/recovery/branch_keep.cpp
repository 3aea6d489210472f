/*
 * Copies a branch's configuration entries and reflog bytes into git objects and reads them back.
 * On the way in, readKeptBranch gathers both parts and storeKeptBranch writes them as blobs under
 * one tree, whose id it returns. On the way back, loadKeptBranch fetches the blobs by entry name
 * and writeBranchSettings replays the settings, while the reflog bytes are left to the caller.
 */
#include "service/recovery/branch_keep.h"

#include <algorithm>
#include <string>

#include "base/strings.h"
#include "git/parse_util.h"
#include "service/recovery/reflog_file.h"

namespace larkspire::service {
namespace {

// Writer and reader share these names; changing one makes trees stored earlier unreadable.
constexpr const char* kReflogEntry = "reflog";
constexpr const char* kSettingsEntry = "settings";

// The object id git printed for what it wrote.
base::Result<std::string> objectOut(const git::Result& r) {
  if (r.Err) return base::Fail(r.Err);
  // The newline git prints after an id would otherwise split a line of the mktree listing.
  return std::string(base::TrimSpace(r.Stdout));
}

base::Result<std::string> writeBlob(const base::Context& ctx, const git::Runner& runner,
                                    std::string_view bytes) {
  // No filters: the bytes are stored as they are, whatever the attributes.
  return objectOut(runner.RunStdin(ctx, bytes, {"hash-object", "-w", "--no-filters", "--stdin"}));
}

}  // namespace

base::Result<std::string> branchSettings(const base::Context& ctx, const git::Runner& runner,
                                         std::string_view name) {
  const git::Result r = runner.Run(ctx, {"config", "--local", "--no-includes", "-z", "--list"});
  if (r.Err) return base::Fail(r.Err);
  // The closing dot keeps "dev" from matching "branch.develop.remote".
  const std::string prefix = "branch." + std::string(name) + ".";
  std::string out;
  std::string_view text = r.Stdout;
  while (!text.empty()) {
    const std::string_view before = text;
    const git::configEntry entry = git::nextConfigEntry(text);
    // The variable is the last part of the key: a longer branch name that
    // begins with this one and a "." is another branch's.
    if (!entry.key.starts_with(prefix) ||
        entry.key.substr(prefix.size()).find('.') != std::string_view::npos) {
      continue;
    }
    // The bytes the parser consumed, found by the drop in length: "branch.dev.remote\norigin\0"
    // shortens text by 25.
    const std::string_view whole = before.substr(0, before.size() - text.size());
    out.append(whole);
    // Each entry needs its terminator, or the next one appended would run into its value.
    if (!whole.ends_with('\0')) out.push_back('\0');
  }
  return out;
}

base::Result<keptBranch> readKeptBranch(const base::Context& ctx, const git::Runner& runner,
                                        std::string_view name) {
  keptBranch kept;
  kept.settings = TRY(branchSettings(ctx, runner, name));
  if (TRY(refsKeptInFiles(ctx, runner))) {
    const std::string log = TRY(gitFilePath(ctx, runner, "logs/refs/heads/" + std::string(name)));
    kept.reflog = TRY(readReflogFile(log));
  }
  return kept;
}

base::Result<std::string> storeKeptBranch(const base::Context& ctx, const git::Runner& runner,
                                          const keptBranch& kept) {
  // An empty part still gets a blob, so both entries exist whenever the tree is loaded.
  const std::string reflog = TRY(writeBlob(ctx, runner, kept.reflog));
  const std::string settings = TRY(writeBlob(ctx, runner, kept.settings));
  // Entries in git's order.
  const std::string listing = "100644 blob " + reflog + "\t" + kReflogEntry + "\n100644 blob " +
                              settings + "\t" + kSettingsEntry + "\n";
  return objectOut(runner.RunStdin(ctx, listing, {"mktree"}));
}

base::Result<keptBranch> loadKeptBranch(const base::Context& ctx, const git::Runner& runner,
                                        std::string_view tree) {
  auto blob = [&](const char* entry) {
    return runner.Output(ctx, {"cat-file", "blob", std::string(tree) + ":" + entry});
  };
  keptBranch kept;
  kept.reflog = TRY(blob(kReflogEntry));
  kept.settings = TRY(blob(kSettingsEntry));
  return kept;
}

base::Err writeBranchSettings(const base::Context& ctx, const git::Runner& runner,
                              std::string_view settings) {
  while (!settings.empty()) {
    // Without a terminator find gives npos, and the clamp takes the rest as the last entry.
    const size_t end = std::min(settings.find('\0'), settings.size());
    const std::string_view entry = settings.substr(0, end);
    settings.remove_prefix(std::min(end + 1, settings.size()));
    // Only the first newline separates key from value, so a description of several lines stays
    // whole.
    const size_t cut = entry.find('\n');
    if (cut == 0 || entry.empty()) continue;
    // A key written without a value is a true boolean, which git config
    // cannot write back bare.
    const std::string key(entry.substr(0, cut));
    const std::string value(cut == std::string_view::npos ? "true" : entry.substr(cut + 1));
    // Adding keeps every value of a repeated key, but a second run duplicates them, and a failure
    // leaves the earlier entries written.
    TRY(runner.RunOK(ctx, {"config", "--local", "--add", key, value}));
  }
  return nullptr;
}

}  // namespace larkspire::service
