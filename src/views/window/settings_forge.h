#pragma once

// The Forge tokens section of the settings window's Git tab, which the
// window puts after the Git page's first part: a settings page over the pull
// requests' forge hosts.

namespace larkspire::views {

struct PullRequestsPart;
class SettingsPage;

SettingsPage* forgeSettingsSection(PullRequestsPart& part);

}  // namespace larkspire::views
