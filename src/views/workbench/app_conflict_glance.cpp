// The selected conflicted file in the diff area: one read at a time of its
// blocks and stages, and what the body shows of them. A file without markers
// is read for binary sides too: Git writes no markers into a binary file, and
// keeping both sides of one is no choice.

#include <algorithm>

#include "locales/catalog_gen.h"
#include "views/session/session_part.h"
#include "views/workbench/conflict_glance.h"
#include "views/workbench/workbench_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

bool selectedConflicted(const WorkbenchPart& part) {
  const SessionPart& s = part.session();
  if (!s.gitStatus || s.gitSelectedPath().empty()) return false;
  return std::ranges::any_of(s.gitStatus->Changes, [&s](const model::Change& c) {
    return c.Conflict && c.Path == s.gitSelectedPath();
  });
}

}  // namespace

void WorkbenchPart::loadConflictGlance() {
  SessionPart& s = session();
  if (!selectedConflicted(*this) || !s.gitRepo || !s.services().Conflicts()) {
    clearConflictGlance();
    return;
  }
  const std::string path = s.gitSelectedPath();
  // Another file starts blank; the same file keeps its blocks until the new read lands.
  if (gitConflict.path != path) gitConflict = {};
  gitConflictLoading = true;
  gitConflictFailed = false;
  const std::string repoID = s.gitRepo->ID;
  gitConflictLoad.start(
      s, "git.conflict.glance", TaskKind::Quiet, repoID,
      [conflicts = s.services().Conflicts(), repoID,
       path](const base::Context& ctx) -> base::Result<ConflictGlance> {
        ConflictGlance g;
        g.path = path;
        auto blocks = conflicts->ConflictBlocks(ctx, repoID, path);
        if (!blocks) return std::unexpected(blocks.error());
        g.blocks = std::move(*blocks);
        auto info = conflicts->ConflictInfo(ctx, repoID, path);
        if (!info) return std::unexpected(info.error());
        g.info = *info;
        if (g.blocks.empty() && (g.info.Ours || g.info.Theirs)) {
          // Without stages to read it is simply not known to be binary.
          if (auto sides = conflicts->ConflictSides(ctx, repoID, path)) g.binary = sides->Binary;
        }
        return g;
      },
      [this](base::Result<ConflictGlance> got) {
        gitConflictLoading = false;
        if (!got) {
          gitConflictFailed = true;  // the body says so; no banner
        } else {
          gitConflict = std::move(*got);
        }
        session().refresh();
      });
}

void WorkbenchPart::clearConflictGlance() {
  gitConflictLoad.cancel();
  gitConflict = {};
  gitConflictLoading = false;
  gitConflictFailed = false;
}

bool WorkbenchPart::conflictBinary(std::string_view path) const {
  return !path.empty() && gitConflict.path == path && gitConflict.binary;
}

ConflictBodyView conflictBodyView(const WorkbenchPart& part) {
  ConflictBodyView v;
  const std::string& path = part.session().gitSelectedPath();
  const ConflictGlance& g = part.gitConflict;
  if (g.path != path) {
    if (part.gitConflictFailed || !part.gitConflictLoading) {
      v.kind = ConflictBodyKind::Failed;
      v.title = L::WorkbenchConflictHint();
      v.text = path;
    }
    return v;
  }
  if (!g.blocks.empty()) {
    v.kind = ConflictBodyKind::Blocks;
    v.title = L::WorkbenchConflictBlocksLeft(static_cast<int64_t>(g.blocks.size()));
    const size_t shown = std::min(g.blocks.size(), kConflictGlanceCards);
    v.cards.reserve(shown);
    for (size_t i = 0; i < shown; ++i) v.cards.push_back(conflictCardView(g.blocks[i], i));
    if (g.blocks.size() > shown) {
      v.more = L::WorkbenchConflictBlocksMore(static_cast<int64_t>(g.blocks.size() - shown));
    }
    v.blocksAction = true;
    v.threeWayAction = true;
    return v;
  }
  const ConflictUnmergedView unmerged = conflictUnmergedView(g.info);
  if (g.binary) {
    v.kind = ConflictBodyKind::Binary;
    v.title = L::WorkbenchConflictBinary();
    // A side that deleted the file names its own choices.
    v.text = g.info.Ours && g.info.Theirs ? L::WorkbenchConflictBinaryHint() : unmerged.text;
    return v;
  }
  v.kind = ConflictBodyKind::Unmerged;
  v.title = L::WorkbenchConflictHint();
  v.text = unmerged.text;
  // The resolver holds the unmerged card with its whole-file choices.
  v.blocksAction = true;
  return v;
}

}  // namespace larkspire::views
