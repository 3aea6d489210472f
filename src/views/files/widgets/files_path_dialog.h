#pragma once

// The Files tab's path dialog: the path of a new file or folder, or an
// entry's new name, with the refusal of the last try under the field.

#include "views/kit/dialog_stack.h"

namespace larkspire::views {

struct FilesPart;

// Registers the path dialog (480 wide).
void registerFilesDialogs(DialogStack& stack, FilesPart& part);

}  // namespace larkspire::views
