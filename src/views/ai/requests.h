#pragma once

// What the other parts of a window ask of the AI assistant.

namespace larkspire::views::ai {

// The agent drafts a commit message for the staged changes.
struct DraftCommit {};
// The agent explains the shown diff.
struct Explain {};
// The running draft or explanation stops.
struct CancelTurn {};
// The draft goes into the commit message box.
struct UseSuggestion {};
// The draft is dropped.
struct DiscardSuggestion {};
// The AI rail opens, or closes.
struct ToggleRail {};
// The queue drawer opened: the rail closes.
struct CloseRail {};

}  // namespace larkspire::views::ai
