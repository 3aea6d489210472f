/*
 * Runs the Tags dialog: listing and searching tags, creating, renaming, deleting and verifying
 * them, copying release notes, and acting on a remote's tags. Pure helpers come first, and the
 * part's methods build on them. An action checks the repository and its input, copies what it
 * needs into a background task, and changes the shown state in the task's completion. Destructive
 * actions are split in two: a request method asks for confirmation, and a separate method does the
 * work. Pushing tags and reloading remotes are handed to other parts as requests. The selected row
 * counts within the filtered list, so a new list or search must adjust it.
 */
#include <algorithm>
#include <memory>
#include <utility>

#include "apperr/error.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "model/web_links.h"
#include "views/push/requests.h"
#include "views/remotes/requests.h"
#include "views/session/session_part.h"
#include "views/tags/confirms.h"
#include "views/tags/tags_part.h"

namespace larkspire::views {

namespace L = locales;

namespace {

// Completions ask this before touching the dialog: the repository a task started on may no longer
// be the open one when it ends.
bool tagsShown(const SessionPart& app, const std::string& repoID) {
  return app.gitRepo && app.gitRepo->ID == repoID;
}

// The open repository's id when it and the Git service are there; else empty.
std::string tagsRepoID(const SessionPart& app) {
  if (!app.services().Tags() || !app.gitRepo) return {};
  return app.gitRepo->ID;
}

// Returns an owned copy, so the result can be captured by a task that outlives the text it came
// from.
std::string trimmed(std::string_view s) {
  return std::string(base::TrimSpace(s));
}

}  // namespace

// ---- pure helpers
// ---------------------------------------------------------------

std::vector<int> filterTagIndexes(const std::vector<model::Tag>& tags, std::string_view search) {
  // The result holds indexes into tags, in list order, not the tags themselves. A blank search
  // keeps every tag. With tags v1, beta, rc-V1 and the search " V1 ", q is "v1" and the result is
  // {0, 2}.
  const std::string q = base::ToLower(base::TrimSpace(search));
  std::vector<int> out;
  out.reserve(tags.size());
  std::string lowered;  // one buffer for every name: no allocation per tag
  for (int i = 0; i < std::ssize(tags); ++i) {
    if (!q.empty()) {
      lowered.assign(tags[static_cast<size_t>(i)].Name);
      for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      }
      if (lowered.find(q) == std::string::npos) continue;
    }
    out.push_back(i);
  }
  return out;
}

// Pulls a row past the end back to the last one: row 5 of 3 gives 2, and row 0 of an empty list
// gives -1, which means no selection. A negative row is returned as it is.
int clampTagSelected(int selected, int count) {
  return selected >= count ? count - 1 : selected;
}

// Counts decoded characters rather than bytes, so the cut falls between characters. A 40-digit
// hash gives its first 12 digits; a shorter target comes back whole.
std::string tagTargetShort(std::string_view target) {
  const std::string_view t = base::TrimSpace(target);
  size_t pos = 0;
  for (int n = 0; n < 12 && pos < t.size(); ++n) pos += base::DecodeRune(t, pos).size;
  return std::string(t.substr(0, pos));
}

// A choice stays as long as a remote of that name is listed. Otherwise the first remote takes its
// place, and an empty string means there are none.
std::string tagRemoteChoice(const std::vector<model::Remote>& remotes, std::string_view chosen) {
  for (const model::Remote& r : remotes) {
    if (r.Name == chosen) return r.Name;
  }
  return remotes.empty() ? std::string() : remotes.front().Name;
}

// Any status other than G, B and N, the empty one included, gets the unknown label.
std::string tagVerifyLabel(const model::TagVerification& v) {
  if (v.Status == "G") return L::WorkbenchTagSignatureGood();
  if (v.Status == "B") return L::WorkbenchTagSignatureBad();
  if (v.Status == "N") return L::WorkbenchTagSignatureNone();
  return L::WorkbenchTagSignatureUnknown();
}

// A tag without a signature (N) shares the warning tone with an unknown status; the label is what
// tells them apart.
TagVerifyTone tagVerifyTone(const model::TagVerification& v) {
  if (v.Status == "G") return TagVerifyTone::Success;
  if (v.Status == "B") return TagVerifyTone::Danger;
  return TagVerifyTone::Warning;
}

// A failure doesn't stop the loop: the remaining names are still tried, and the first error is the
// one kept. Of three names with the second failing, deleted is 2 and first holds the second's
// error.
TagDeleteTally deleteEachTag(const std::vector<std::string>& names,
                             const std::function<base::Err(const std::string&)>& remove) {
  TagDeleteTally out;
  for (const std::string& name : names) {
    base::Err err = remove(name);
    if (!err) {
      ++out.deleted;
    } else if (!out.first) {
      out.first = std::move(err);
    }
  }
  return out;
}

// ---- opening and the list
// ---------------------------------------------------------

void TagsPart::openTags() {
  openTagsAt("");
}

void TagsPart::openTagsAt(const std::string& revision) {
  // The revision becomes the target in the create form. Opening without one clears a target left
  // from before.
  gitTagTarget = trimmed(revision);
  tagsOpen = true;
  reloadTags();
  // tagRemote() picks from the session's remotes, so these are refreshed along with the tags.
  session().requests.ask(remotes::Reload{});
  session().refresh();
}

void TagsPart::closeTags() {
  tagsOpen = false;
  session().refresh();
}

void TagsPart::reloadTags() {
  SessionPart& s = session();
  const std::string repoID = tagsRepoID(s);
  if (repoID.empty()) return;
  // Captured by value along with the repository id, so the load doesn't read the session while it
  // runs.
  auto tags = s.services().Tags();
  gitTagsLoad.start(
      s, "git.tags", TaskKind::Quiet, repoID,
      [tags, repoID](const base::Context& ctx) { return tags->Tags(ctx, repoID); },
      [this](base::Result<std::vector<model::Tag>> got) {
        SessionPart& s = session();
        // A failed load leaves the previous list and selection in place.
        if (!got) {
          s.reportError(got.error());
          s.refresh();
          return;
        }
        // The name must be copied before gitTags is replaced, because the pointer leads into the
        // old list. The selection is then found again by name, since its row may have moved.
        const model::Tag* was = selectedTag();
        const std::string name = was ? was->Name : std::string();
        gitTags = std::move(*got);
        // The multiple selection is held by name and starts afresh with each loaded list.
        gitTagSelection.clear();
        const std::vector<int> rows = filteredTagIndexes();
        int at = -1;
        if (!name.empty()) {
          // i is a row of the filtered list and rows[i] the index into gitTags. With tags a1, b1,
          // a2 and the search "a", rows is {0, 2}, so a2 is found at row 1.
          for (int i = 0; i < std::ssize(rows); ++i) {
            if (gitTags[static_cast<size_t>(rows[static_cast<size_t>(i)])].Name == name) {
              at = i;
              break;
            }
          }
        }
        // When the tag is gone or hidden by the search, the old row number stays, clamped to the
        // new length, so the selection lands near where it was.
        gitTagSelected = at >= 0 ? at : clampTagSelected(gitTagSelected, std::ssize(rows));
        // A verification of a tag no longer listed (deleted, renamed) is of
        // nothing the dialog shows.
        if (!tagVerifyName.empty() && std::ranges::none_of(gitTags, [&](const model::Tag& t) {
              return t.Name == tagVerifyName;
            })) {
          // Clearing the name also makes a verification still running drop its result, as its
          // completion compares names. That completion then won't reset the busy flag, so it is
          // reset here.
          tagVerifyName.clear();
          tagVerifyBusy = false;
          tagVerify = {};
        }
        s.refresh();
      });
}

void TagsPart::setTagSearch(const std::string& text) {
  gitTagSearch = text;
  // A search that matches nothing sets the row to -1, and a wider search afterwards keeps -1 until
  // a row is selected.
  gitTagSelected = clampTagSelected(gitTagSelected, std::ssize(filteredTagIndexes()));
}

void TagsPart::selectTagRow(int row) {
  gitTagSelected = row;
}

std::vector<int> TagsPart::filteredTagIndexes() const {
  return filterTagIndexes(gitTags, gitTagSearch);
}

// The pointer leads into gitTags and is valid only until that list changes; copy the name before
// starting a task. Null means no row is selected or the row lies outside the filtered list.
const model::Tag* TagsPart::selectedTag() const {
  if (gitTagSelected < 0) return nullptr;
  const std::vector<int> rows = filteredTagIndexes();
  if (gitTagSelected >= std::ssize(rows)) return nullptr;
  return &gitTags[static_cast<size_t>(rows[static_cast<size_t>(gitTagSelected)])];
}

// Walking gitTags gives the names in list order and leaves out names no longer listed. The search
// is not applied, so a selected tag it hides is still returned.
std::vector<std::string> TagsPart::selectedTagNames() const {
  std::vector<std::string> out;
  if (gitTagSelection.empty()) return out;
  for (const model::Tag& t : gitTags) {
    if (gitTagSelection.contains(t.Name)) out.push_back(t.Name);
  }
  return out;
}

// ---- remote and web link
// ------------------------------------------------------------

std::string TagsPart::tagRemote() {
  // The resolved choice is written back, so a remote that has gone from the list is forgotten and
  // does not return as the choice when it is listed again.
  gitTagRemote = tagRemoteChoice(session().gitRemotes, gitTagRemote);
  return gitTagRemote;
}

// The link is built from the session's preferred remote, not from the one chosen in tagRemote().
// Callers take an empty result as no link.
std::string TagsPart::tagWebLink() const {
  const model::Tag* t = selectedTag();
  if (!t) return {};
  return model::TagBrowserURL(preferredRemoteFetchURL(session()), t->Name);
}

void TagsPart::openTagOnRemote() {
  SessionPart& s = session();
  const std::string url = tagWebLink();
  if (url.empty()) {
    s.ShowToast(L::WorkbenchOpenCommitMissing());
  } else if (s.host()) {
    s.reportError(s.host()->OpenURL(url));
  }
  s.refresh();
}

void TagsPart::copyTagLink() {
  SessionPart& s = session();
  const std::string url = tagWebLink();
  if (url.empty()) {
    s.ShowToast(L::WorkbenchOpenCommitMissing());
  } else {
    s.copyToClipboard(url);
  }
  s.refresh();
}

// ---- create
// --------------------------------------------------------------------------

bool TagsPart::tagCanCreate() const {
  // A name is required, and signing requires a message as well; an unsigned tag may go without
  // one.
  if (base::TrimSpace(gitTagName).empty()) return false;
  return !(gitTagSign && base::TrimSpace(gitTagMessage).empty());
}

void TagsPart::createTag() {
  SessionPart& s = session();
  const std::string repoID = tagsRepoID(s);
  if (repoID.empty()) return;
  if (base::TrimSpace(gitTagName).empty()) {
    s.reportError(apperr::New(apperr::codes::Validation, "git.tag", "missing name"));
    s.refresh();
    return;
  }
  // The task works on this copy of the form, so typing while it runs doesn't change the request.
  // Name and target are trimmed, while the message is passed as typed.
  model::TagRequest req;
  req.RepoID = repoID;
  req.Name = trimmed(gitTagName);
  req.Target = trimmed(gitTagTarget);
  req.Message = gitTagMessage;
  req.Annotated = gitTagAnnotate;
  req.Sign = gitTagSign;
  auto tags = s.services().Tags();
  s.background(
      "git.tag.create", TaskKind::Normal,
      [tags, req](const base::Context& ctx) { return tags->Tag(ctx, req); },
      [this](const base::Err& err) {
        SessionPart& s = session();
        if (err) {
          s.reportError(err);
        } else {
          // The form is emptied only on success, so a failed attempt can be corrected and
          // repeated. The annotate choice stays for the next tag.
          gitTagName.clear();
          gitTagMessage.clear();
          gitTagTarget.clear();
          gitTagSign = false;
          s.repoWritten({.refs = true});
        }
        s.refresh();
      });
}

// ---- rename
// --------------------------------------------------------------------------

void TagsPart::openTagRename() {
  const model::Tag* t = selectedTag();
  if (!t || !session().gitRepo) return;
  // The old name is stored apart from the selection, so selecting another row while the dialog is
  // open doesn't change which tag is renamed.
  tagRenameFrom = t->Name;
  tagRenameTo = t->Name;
  tagRenameBusy = false;
  tagRenameOpen = true;
  session().refresh();
}

void TagsPart::closeTagRename() {
  tagRenameOpen = false;
  tagRenameFrom.clear();
  tagRenameTo.clear();
  session().refresh();
}

void TagsPart::saveTagRename() {
  SessionPart& s = session();
  const std::string repoID = tagsRepoID(s);
  // A second save while one is running is ignored.
  if (tagRenameBusy || repoID.empty()) return;
  const std::string from = trimmed(tagRenameFrom);
  const std::string to = trimmed(tagRenameTo);
  if (from.empty() || to.empty()) {
    s.reportError(
        apperr::New(apperr::codes::Validation, "git.tag.rename", "tag names are required"));
    s.refresh();
    return;
  }
  tagRenameBusy = true;
  auto tags = s.services().Tags();
  s.background(
      "git.tag.rename", TaskKind::Normal,
      [tags, repoID, from, to](const base::Context& ctx) {
        return tags->RenameTag(ctx, repoID, from, to);
      },
      [this, repoID, from, to](const base::Err& err) {
        SessionPart& s = session();
        // After a switch these fields belong to another repository's dialog, so nothing is
        // changed; resetTags() clears the busy flag.
        if (!tagsShown(s, repoID)) return;
        tagRenameBusy = false;
        if (err) {
          s.reportError(err);
        } else {
          s.clearError();
          tagRenameOpen = false;
          tagRenameFrom.clear();
          tagRenameTo.clear();
          s.ShowToast(L::WorkbenchTagRenamed(from, to));
          s.repoWritten({.refs = true});
        }
        s.refresh();
      });
}

// ---- delete
// --------------------------------------------------------------------------

void TagsPart::requestDeleteTag(const std::string& name) {
  // Only asks; deleteTag() does the deletion. A blank name asks nothing.
  const std::string t = trimmed(name);
  if (t.empty()) return;
  SessionPart& s = session();
  s.requestConfirm(tags::ConfirmDeleteTag{t});
  s.refresh();
}

void TagsPart::deleteTag(const std::string& name) {
  SessionPart& s = session();
  const std::string repoID = tagsRepoID(s);
  if (repoID.empty() || base::TrimSpace(name).empty()) return;
  model::TagRequest req;
  req.RepoID = repoID;
  req.Name = name;
  // Creating and deleting share one service call, and this flag makes it a deletion.
  req.Delete = true;
  auto tags = s.services().Tags();
  s.background(
      "git.tag.delete", TaskKind::Normal,
      [tags, req](const base::Context& ctx) { return tags->Tag(ctx, req); },
      [this](const base::Err& err) {
        SessionPart& s = session();
        if (err) {
          s.reportError(err);
        } else {
          s.repoWritten({.refs = true});
        }
        s.refresh();
      });
}

void TagsPart::requestDeleteTags(const std::vector<std::string>& names) {
  // For two names or more; requestDeleteTag() asks about a single one.
  if (names.size() < 2) return;
  SessionPart& s = session();
  s.requestConfirm(tags::ConfirmDeleteTags{names});
  s.refresh();
}

void TagsPart::deleteTags(const std::vector<std::string>& names) {
  SessionPart& s = session();
  const std::string repoID = tagsRepoID(s);
  if (repoID.empty() || names.empty()) return;
  auto tags = s.services().Tags();
  // Shared by the task and its completion, because the task's result carries just one error while
  // the completion also needs the count.
  auto tally = std::make_shared<TagDeleteTally>();
  s.background(
      "git.tag.delete-many", TaskKind::Normal,
      [tags, repoID, names, tally](const base::Context& ctx) -> base::Err {
        *tally = deleteEachTag(names, [&](const std::string& name) {
          model::TagRequest req;
          req.RepoID = repoID;
          req.Name = name;
          req.Delete = true;
          return tags->Tag(ctx, req);
        });
        return tally->first;
      },
      [this, repoID, tally](const base::Err& err) {
        SessionPart& s = session();
        if (!tagsShown(s, repoID)) return;
        gitTagSelection.clear();
        // A partial failure shows both: with two of three tags deleted, the toast says 2 and the
        // first error is reported.
        if (tally->deleted > 0)
          s.ShowToast(L::WorkbenchDeleteTagsDone(std::to_string(tally->deleted)));
        if (err) {
          s.reportError(err);
        } else if (tally->deleted > 0) {
          s.clearError();
        }
        // Runs after an error too, since some of the tags may already be deleted.
        s.repoWritten({.refs = true});
        s.refresh();
      });
}

// ---- verify and release notes
// --------------------------------------------------------

void TagsPart::verifySelectedTag() {
  SessionPart& s = session();
  const std::string repoID = tagsRepoID(s);
  const model::Tag* t = selectedTag();
  if (repoID.empty() || !t || tagVerifyBusy) return;
  // Copied because t leads into gitTags, which a reload may replace while the task runs.
  const std::string name = t->Name;
  tagVerifyName = name;
  // The previous result is emptied at once, so it can't appear under the new tag's name.
  tagVerify = {};
  tagVerifyBusy = true;
  auto tags = s.services().Tags();
  auto out = std::make_shared<model::TagVerification>();
  s.background(
      "git.tag.verify", TaskKind::Normal,
      [tags, repoID, name, out](const base::Context& ctx) -> base::Err {
        auto got = tags->VerifyTag(ctx, repoID, name);
        if (!got) return got.error();
        *out = std::move(*got);
        return nullptr;
      },
      [this, repoID, name, out](const base::Err& err) {
        SessionPart& s = session();
        // Dropped when the tag went from the list meanwhile.
        if (!tagsShown(s, repoID) || tagVerifyName != name) return;
        tagVerifyBusy = false;
        if (err) {
          s.reportError(err);
        } else {
          s.clearError();
          tagVerify = std::move(*out);
        }
        s.refresh();
      });
}

void TagsPart::copyReleaseNotes() {
  SessionPart& s = session();
  const std::string repoID = tagsRepoID(s);
  if (repoID.empty()) return;
  const model::Tag* t = selectedTag();
  // Without a selected tag the notes are those of HEAD, and the toast then names HEAD.
  const std::string rev = t ? t->Name : std::string("HEAD");
  auto tags = s.services().Tags();
  auto notes = std::make_shared<std::string>();
  s.background(
      "git.release-notes", TaskKind::Normal,
      [tags, repoID, rev, notes](const base::Context& ctx) -> base::Err {
        auto got = tags->ReleaseNotes(ctx, repoID, rev);
        if (!got) return got.error();
        *notes = std::move(*got);
        return nullptr;
      },
      [this, repoID, rev, notes](const base::Err& err) {
        SessionPart& s = session();
        if (!tagsShown(s, repoID)) return;
        if (err) {
          s.reportError(err);
        } else if (notes->empty()) {
          // Empty notes leave the clipboard as it was.
          s.ShowToast(L::WorkbenchReleaseNotesEmpty());
        } else {
          if (s.host()) s.host()->Copy(*notes);
          s.ShowToast(L::WorkbenchReleaseNotesCopied(rev));
        }
        s.refresh();
      });
}

// ---- remote actions
// ------------------------------------------------------------------

void TagsPart::pushSelectedTag() {
  const model::Tag* t = selectedTag();
  if (!t) return;
  pushTags(t->Name);
}

void TagsPart::pushAllTags() {
  // An empty name in the request stands for all tags.
  pushTags({});
}

void TagsPart::pushTags(const std::string& tag) {
  SessionPart& s = session();
  if (!s.gitRepo) return;
  const std::string remote = tagRemote();
  if (remote.empty()) {
    s.clearError();
    s.ShowError(L::WorkbenchNoRemotes());
    s.refresh();
    return;
  }
  s.requests.ask(push::PushTags{remote, tag});
  s.refresh();
}

void TagsPart::requestDeleteRemoteTag() {
  SessionPart& s = session();
  const model::Tag* t = selectedTag();
  if (!t) return;
  const std::string remote = tagRemote();
  if (remote.empty()) return;
  // The confirmation carries the remote and tag as they are now, so a later change of selection
  // doesn't alter what is deleted.
  s.requestConfirm(tags::ConfirmDeleteRemoteTag{.remote = remote, .tag = t->Name});
  s.refresh();
}

void TagsPart::deleteRemoteTag(const std::string& remote, const std::string& tag) {
  SessionPart& s = session();
  const std::string repoID = tagsRepoID(s);
  const std::string r = trimmed(remote);
  const std::string t = trimmed(tag);
  if (repoID.empty() || r.empty() || t.empty()) return;
  auto tags = s.services().Tags();
  s.background(
      "git.tag.push-delete", TaskKind::Normal,
      [tags, repoID, r, t](const base::Context& ctx) {
        // The service takes the tag before the remote, the reverse of this method's own
        // parameters. Both are strings, so the compiler won't catch a swap.
        return tags->DeleteRemoteTag(ctx, repoID, t, r);
      },
      [this, r, t](const base::Err& err) {
        SessionPart& s = session();
        if (err) {
          s.reportError(err);
        } else {
          s.clearError();
          s.ShowToast(L::WorkbenchDeleteRemoteTagDone(t, r));
        }
        s.refresh();
      });
}

// ---- repository switch
// ---------------------------------------------------------------

void TagsPart::resetTags() {
  // The load is cancelled before the fields are emptied, as its completion would fill gitTags with
  // the former repository's tags.
  gitTagsLoad.cancel();
  tagsOpen = false;
  gitTagName.clear();
  gitTagMessage.clear();
  gitTagSign = false;
  gitTagTarget.clear();
  gitTags.clear();
  gitTagSelection.clear();
  tagVerifyName.clear();
  // Both busy flags must be reset here: completions for a repository no longer shown return before
  // doing so, and a flag left set would block the next verification or rename.
  tagVerifyBusy = false;
  tagVerify = {};
  tagRenameOpen = false;
  tagRenameBusy = false;
  tagRenameFrom.clear();
  tagRenameTo.clear();
}

}  // namespace larkspire::views
