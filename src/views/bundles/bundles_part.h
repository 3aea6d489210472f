#pragma once

// Bundle files: the open repository exported to a bundle (all refs, one
// branch or HEAD) through a save dialog, and a picked bundle inspected and
// then imported under a remote-tracking prefix of its own. Three dialogs:
// the export, the import (the bundle's refs and the prefix) and the
// import's result.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/exchange.h"
#include "views/framework/dialogs.h"
#include "views/session/session_link.h"

namespace larkspire::views {

struct SessionPart;

// This feature's dialogs (views/framework/dialogs.h).
inline constexpr DialogID kBundleExportDialog{"BundleExport"};
inline constexpr DialogID kBundleImportDialog{"BundleImport"};
inline constexpr DialogID kBundleImportResultDialog{"BundleImportResult"};

// A file-name component: ASCII letters, digits, "-", "." and "_" kept, every
// run of other characters one "-", "-", "." and "_" trimmed from both ends,
// at most 48 bytes; fallback when nothing is left.
std::string sanitizeBundleName(std::string_view name, std::string_view fallback);
// The name the export's save dialog proposes for a repository, a scope word
// and the branch name of the "branch" scope, ".bundle" included.
std::string bundleExportName(std::string_view repoName, std::string_view scope,
                             std::string_view branch);
// The prefix proposed for a picked bundle: its base name without the
// extension, sanitised; "bundle" when that is no valid prefix.
std::string bundlePrefixFromPath(std::string_view path);
// 1 to 64 bytes of ASCII letters, digits, "-", "." and "_", not beginning or
// ending with "." nor ending with ".lock" in any case.
bool validBundlePrefix(std::string_view prefix);
// The first 12 names, one a line, and a last line for the number left out.
std::string bundleRefText(const std::vector<std::string>& names);
// bundleRefText of the refs' names.
std::string bundleRefList(const std::vector<model::BundleRef>& refs);

struct BundlesState {
  bool bundleExportOpen = false;
  bool bundleExportBusy = false;
  std::string bundleScope;   // "all", "branch" or "head"; empty counts as "all"
  std::string bundleBranch;  // the branch of the "branch" scope
  bool bundleInspectBusy = false;
  bool bundleImportOpen = false;
  bool bundleImportBusy = false;
  std::string bundleImportPath;
  std::string bundleImportPrefix;  // as typed
  std::vector<model::BundleRef> bundleImportRefs;
  bool bundleImportResultOpen = false;
  std::optional<model::BundleImport> bundleImportResult;
};

struct BundlesPart : BundlesState, SessionLink {
  // Opens the export dialog on "all" with the current branch preset.
  void ExportBundle();
  // Export…: the save dialog, then "git.bundle.export".
  void exportBundleNow();
  // Whether Export… can run: no export running, and a branch named for the
  // "branch" scope.
  bool bundleExportAllowed() const;
  void closeBundleExport();

  // Picks a bundle file and inspects it ("git.bundle.inspect"); its refs
  // open the import dialog.
  void ImportBundle();
  // Import: "git.bundle.import" under the typed prefix.
  void runImportBundle();
  // Whether Import can run: no import running and a valid prefix.
  bool bundleImportAllowed() const;
  void closeBundleImport();
  void closeBundleImportResult();

  // A repository switch: the dialogs closed, their lists and busy flags
  // emptied; the scope, branch and prefix stay for the next opening.
  void resetBundles();
};

// Registers the export and import commands.
void registerBundles(BundlesPart& part);

}  // namespace larkspire::views
