/*
 * Connects the tags part to its session: the filtered list's callbacks, a palette entry,
 * repository events, the open request and, for each kind of delete, a row that words the question
 * and an action that runs it. The lambdas capture the part or the session by reference, so both
 * must outlive the tables that hold them. A confirmed delete takes its names from the payload and
 * not from the list, so a selection that changes meanwhile does not alter what is deleted.
 */
#include "locales/catalog_gen.h"
#include "views/session/session_part.h"
#include "views/tags/confirms.h"
#include "views/tags/requests.h"
#include "views/tags/tags_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The rows of the confirmation kinds this feature owns.
void addConfirmRows(SessionPart& s) {
  using C = ConfirmIcon;
  // The message is built when it is asked for and dereferences the payload unchecked, so it may
  // run only while this kind is being confirmed.
  s.confirmRows.add<tags::ConfirmDeleteTag>(
      {C::Trash, true, []() { return L::WorkbenchDeleteTagTitle(); },
       [&s]() { return L::WorkbenchDeleteTagMessage(s.confirming<tags::ConfirmDeleteTag>()->tag); },
       nullptr, []() { return L::WorkbenchDeleteTag(); }});
  s.confirmRows.add<tags::ConfirmDeleteTags>(
      {C::Trash, true, []() { return L::WorkbenchDeleteTagsTitle(); },
       [&s]() {
         return L::WorkbenchDeleteTagsMessage(
             confirmCount(s.confirming<tags::ConfirmDeleteTags>()->names.size()));
       },
       []() { return L::WorkbenchDeleteTagsNote(); },
       []() { return L::WorkbenchDeleteTagsAction(); }});
  s.confirmRows.add<tags::ConfirmDeleteRemoteTag>(
      {C::Trash, true, []() { return L::WorkbenchDeleteRemoteTagTitle(); },
       [&s]() {
         const auto& c = *s.confirming<tags::ConfirmDeleteRemoteTag>();
         return L::WorkbenchDeleteRemoteTagMessage(c.remote + "/" + c.tag);
       },
       []() { return L::WorkbenchDeleteRemoteTagNote(); },
       []() { return L::WorkbenchDeleteRemoteTagConfirm(); }});
}

}  // namespace

void registerTags(TagsPart& tags) {
  SessionPart& s = tags.session();
  // The list's positions are those of the filtered tags.
  tags.gitTagList.Selected = &tags.gitTagSelected;
  tags.gitTagList.Chosen = &tags.gitTagSelection;
  // Count and KeyOf filter afresh on each call, so they follow edits and reloads at once. KeyOf
  // needs 0 <= i < Count: with v1.0, v1.1, v2.0 and the filter v2, Count is 1 and row 0 maps to
  // index 2.
  tags.gitTagList.Count = [&tags] { return static_cast<int>(tags.filteredTagIndexes().size()); };
  tags.gitTagList.KeyOf = [&tags](int i) {
    return tags.gitTags[static_cast<size_t>(tags.filteredTagIndexes()[static_cast<size_t>(i)])]
        .Name;
  };
  tags.gitTagList.LabelOf = tags.gitTagList.KeyOf;
  s.paletteSources.add(420, [&s](PaletteTable& t) {
    if (!repoOpen(s)) return;
    t.add(paletteGroup::Branch, locales::WorkbenchTags(), PaletteIcon::Tag,
          [&s] { s.requests.ask(tags::Open{}); });
  });
  // the dialogs, form, multi-selection and verification
  s.repoEvents.onClosed([&tags] { tags.resetTags(); });
  // An open list follows the tags; a closed one is read when it opens.
  s.repoEvents.onChanged([&tags](const model::RepoChange& change) {
    if (change.refs && tags.tagsOpen) tags.reloadTags();
  });
  s.requests.handle<tags::Open>(
      [&tags](const tags::Open& args) { tags.openTagsAt(args.startPoint); });
  addConfirmRows(s);
  s.confirmActions.add<tags::ConfirmDeleteTag>(
      [&tags](const tags::ConfirmDeleteTag& c) { tags.deleteTag(c.tag); });
  s.confirmActions.add<tags::ConfirmDeleteTags>(
      [&tags](const tags::ConfirmDeleteTags& c) { tags.deleteTags(c.names); });
  s.confirmActions.add<tags::ConfirmDeleteRemoteTag>(
      [&tags](const tags::ConfirmDeleteRemoteTag& c) { tags.deleteRemoteTag(c.remote, c.tag); });

  s.dialogTable.add(
      kTagsDialog, 370, [&tags]() { return tags.tagsOpen; }, [&tags]() { tags.closeTags(); });
  // The rename dialog does not depend on the Tags dialog being open.
  s.dialogTable.add(
      kTagRenameDialog, 380, [&tags]() { return tags.tagRenameOpen; },
      [&tags]() {
        // A close asked for while a rename runs does nothing.
        if (!tags.tagRenameBusy) tags.closeTagRename();
      });
}

}  // namespace larkspire::views
