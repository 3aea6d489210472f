#pragma once

// What the framework tells the features (views/framework/events.h): the
// settings window's steps, whichever feature draws and edits it, and the
// command palette asked for.

namespace larkspire::views::framework {

// The part of the settings window a step asks for: the one it shows, or the
// Git or the AI section (the banner's and the screens' "Open settings").
enum class SettingsSection { Shown, Git, AI };

// The settings window was asked for (Preferences, openGitSettings,
// openAISettings).
struct SettingsAsked {
  SettingsSection section = SettingsSection::Shown;
};

// The settings window closed: what it held of secrets goes.
struct SettingsClosed {};

// The stored settings were saved and copied into the window (updateSettings):
// the settings window refills its working fields.
struct SettingsSaved {};

// The command palette was asked for (openPalette: Ctrl+K, the toolbar): it
// opens on an empty query.
struct PaletteAsked {};

}  // namespace larkspire::views::framework
