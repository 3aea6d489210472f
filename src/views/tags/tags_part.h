#pragma once

// The Tags dialog: the tags of the open repository with a filter, one
// selected tag and a multi-selection; creating, renaming, deleting (one or
// several), verifying, pushing and deleting on a remote; the selected tag's
// web link and the release notes since the previous tag. The rename dialog
// is its own small dialog.

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "model/remote.h"
#include "model/tag.h"
#include "views/framework/dialogs.h"
#include "views/framework/list_state.h"
#include "views/framework/load.h"
#include "views/session/session_link.h"

namespace larkspire::views {

struct SessionPart;

// This feature's dialogs (views/framework/dialogs.h).
inline constexpr DialogID kTagsDialog{"Tags"};
inline constexpr DialogID kTagRenameDialog{"TagRename"};

// The indexes of tags, in list order, whose lower-cased name holds the
// trimmed, lower-cased search; all of them for a blank search.
std::vector<int> filterTagIndexes(const std::vector<model::Tag>& tags, std::string_view search);
// A selection at or past the last of count rows becomes the last row (-1 for
// none); one inside stays.
int clampTagSelected(int selected, int count);
// The first 12 characters (not bytes) of the trimmed target.
std::string tagTargetShort(std::string_view target);
// The remote the push and remote-delete actions use: chosen when a remote of
// that name exists, else the first remote, else none.
std::string tagRemoteChoice(const std::vector<model::Remote>& remotes, std::string_view chosen);

enum class TagVerifyTone { Success, Danger, Warning };
// The verification's label and colour, from its status letter alone.
std::string tagVerifyLabel(const model::TagVerification& v);
TagVerifyTone tagVerifyTone(const model::TagVerification& v);

// A delete of several tags: every name is tried in order; successes are
// counted and only the first error is kept.
struct TagDeleteTally {
  int deleted = 0;
  base::Err first;
};
TagDeleteTally deleteEachTag(const std::vector<std::string>& names,
                             const std::function<base::Err(const std::string&)>& remove);

struct TagsState {
  bool tagsOpen = false;
  // the list; the selected index is a position in the filtered list
  std::vector<model::Tag> gitTags;
  ListState gitTagList;
  int gitTagSelected = 0;
  std::set<std::string> gitTagSelection;
  std::string gitTagSearch;
  std::string gitTagName;
  std::string gitTagMessage;
  bool gitTagAnnotate = false;
  bool gitTagSign = false;
  std::string gitTagTarget;  // start point of a new tag; empty for HEAD
  std::string gitTagRemote;  // remote of push and remote delete

  std::string tagVerifyName;  // the tag last verified; empty: no verification shown
  bool tagVerifyBusy = false;
  model::TagVerification tagVerify;

  bool tagRenameOpen = false;
  bool tagRenameBusy = false;
  std::string tagRenameFrom;
  std::string tagRenameTo;

  Load<std::vector<model::Tag>> gitTagsLoad;
};

struct TagsPart : TagsState, SessionLink {
  // Opens the dialog with revision (trimmed; empty for HEAD) as the start
  // point of a new tag and loads the tags and the remotes.
  void openTags();
  void openTagsAt(const std::string& revision);
  void closeTags();
  // "git.tags": the list of the shown repository. A result that lands after
  // another repository was shown is dropped. The selected tag stays selected
  // where it is still listed; otherwise the selection is clamped. The
  // verification of a tag no longer listed goes.
  void reloadTags();

  // The filter: each edit clamps the selection.
  void setTagSearch(const std::string& text);
  void selectTagRow(int row);
  std::vector<int> filteredTagIndexes() const;
  // The tag at the selected filtered row; null for none.
  const model::Tag* selectedTag() const;
  // The multi-selected names still listed, in list order.
  std::vector<std::string> selectedTagNames() const;

  // The remote row's choice: a remote that is gone falls back to the first
  // one, which is stored; no remotes empties it.
  std::string tagRemote();
  // The selected tag's web page on the forge; empty for none.
  std::string tagWebLink() const;
  void openTagOnRemote();
  void copyTagLink();

  bool tagCanCreate() const;
  void createTag();

  void openTagRename();
  void closeTagRename();
  void saveTagRename();

  void requestDeleteTag(const std::string& name);
  void deleteTag(const std::string& name);
  void requestDeleteTags(const std::vector<std::string>& names);
  void deleteTags(const std::vector<std::string>& names);

  void verifySelectedTag();
  void copyReleaseNotes();
  void pushSelectedTag();
  void pushAllTags();
  void requestDeleteRemoteTag();
  void deleteRemoteTag(const std::string& remote, const std::string& tag);

  // A repository switch: both dialogs closed, the form, the start point, the
  // multi-selection and the verification emptied; the filter stays.
  void resetTags();

 private:
  // Pushes tag (empty: every tag) to the tag remote, after the preflight.
  void pushTags(const std::string& tag);
};

// Registers the dialog's command and confirmation operations.
void registerTags(TagsPart& tags);

}  // namespace larkspire::views
