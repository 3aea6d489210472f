#pragma once

// The settings window: its sections, the Git tab and the data pages.

#include "views/framework/framework_part.h"
#include "views/session/session_link.h"
#include "views/settings/settings_screen.h"

namespace larkspire::views {

struct SessionPart;

// This feature's error-banner buttons (views/framework/banner_rows.h): the
// rows that open the settings window on the section a failure asks for.
inline constexpr BannerAction kGitSettingsAction{"GitSettings"};
inline constexpr BannerAction kAISettingsAction{"AISettings"};
inline constexpr BannerAction kSigningSettingsAction{"SigningSettings"};
inline constexpr BannerAction kAISignInAction{"AISignIn"};
inline constexpr BannerAction kForgeSettingsAction{"ForgeSettings"};

// What a diagnostics load reads: the system information and the backups.
struct diagnosticsLoaded {
  model::SystemInfo info;
  std::vector<model::Backup> backups;
};

// The settings window: the stored settings and the working fields of its
// sections, and the data pages.
struct SettingsState {
  // settings (the stored ones are the framework's `settings`)
  bool launchAtLogin = false;
  std::string shortcutDraft;
  double mcpPortDraft = 0;
  model::MCPStatus mcpStatus;
  std::string mcpToken;
  bool mcpTokenReveal = false;
  bool mcpBusy = false;
  bool mcpApplyBusy = false;
  bool mcpRotateBusy = false;
  bool settingsOpen = false;
  int settingsTab = 0;

  // notes
  std::vector<model::Note> notes;
  std::string notesQuery;
  ListState noteList;
  int selectedNote = -1;
  int64_t selectedID = 0;
  bool creating = false;
  std::string title;
  std::string body;
  bool dirty = false;
  Load<std::vector<model::Note>> notesLoad;

  // diagnostics (the system facts read are the framework's `info`)
  bool infoLoaded = false;
  std::vector<model::Backup> backups;
  model::PathCheck pathCheck;
  bool pathBusy = false;
  std::string pathErr;
  Load<diagnosticsLoaded> diagnosticsLoad;
};

// The Git tab of the settings window (app_git_settings.cpp): the identity and
// signing forms of the shown repository, the executable test and the working
// Git values only this tab edits. The values other features read keep their
// working copies with those features (the settings_copies.h list).
struct GitSettingsState {
  // working Git values
  std::string gitBinary;
  std::string gitPullMode;
  int64_t gitDiffContext = 3;
  int64_t gitPushLargeFileMB = 10;

  // commit identity of the shown repository (its texts and loaded flag are
  // the session's, which the commit bar reads)
  bool gitIdentityGlobal = true;
  bool gitIdentityBusy = false;
  bool gitIdentitySaveBusy = false;
  Load<model::GitIdentity> gitIdentityLoad;

  // executable test
  bool gitBinaryTesting = false;
  std::string gitBinaryProbe;  // the result line of the last test
  bool gitBinaryProbeOK = false;

  // signing configuration of the shown repository
  bool gitSigningEnabled = false;
  std::string gitSigningKeyPath;
  std::string gitSigningFormat;
  bool gitSigningGlobal = false;
  bool gitSigningBusy = false;
  bool gitSigningSaveBusy = false;
  bool gitSigningLoaded = false;
  std::string gitSigningError;  // the signing group's inline error line
  Load<model::CommitSigning> gitSigningLoad;
};

// The AI tab (app_ai_settings.cpp, app_ai_agents.cpp): the working copy of
// the "ai" section, the profile credentials' status, and the detected agents
// with the last connection test and sign-in.
struct AISettingsState {
  // the form
  bool aiEnabled = false;
  std::string aiCommand;
  std::string aiArgs;  // one line, separated by spaces
  std::string aiModel;
  std::string aiModelLabel;  // the model select's shown label
  std::string aiCommitStyle = "conventional";
  std::string aiProfileID;  // empty without profiles
  std::string aiProfileName;
  std::string aiProfileLabel;  // the profile select's shown label
  std::string aiEnvKeys;       // the variable names as typed
  bool aiAdvancedOpen = false;

  // the credential row of the shown profile
  std::string aiSecretKey;
  std::string aiSecretValue;
  std::map<std::string, bool> aiSecretSet;  // name -> a value is stored
  std::string aiSecretSig;                  // profile and names aiSecretSet was asked for
  bool aiSecretBusy = false;

  // detection, connection test and sign-in
  std::vector<model::AgentCandidate> aiDetected;
  bool aiDetectedSet = false;
  bool aiDetecting = false;
  model::AgentProbe aiProbe;
  std::string aiProbeErr;
  bool aiProbing = false;
  bool aiProbeAttempted = false;
  bool aiAuthBusy = false;
  std::string aiAuthErr;
};

// The colour of an agent card's status line.
enum class AgentLineTone { Muted, Danger, Success };
struct AgentCardLine {
  std::string text;  // empty: no line
  AgentLineTone tone = AgentLineTone::Muted;

  friend bool operator==(const AgentCardLine&, const AgentCardLine&) = default;
};

// The walks over the window's working copies of stored settings; the list
// names fields of many features, so the window sets these when it is built
// (settings_copies.h).
struct WorkingCopyWalks {
  // Refills the working copies from a stored snapshot that replaced the
  // one before (settings_copies.h says which follow).
  std::function<void(const config::Settings& before, const config::Settings& now)> refill;
  // Writes the shared working copies into the settings about to be stored.
  std::function<void(config::Settings&)> storeShared;
};

struct SettingsPart : SettingsState, GitSettingsState, AISettingsState, SessionLink {
  WorkingCopyWalks workingCopies;

  // ---- settings (app_settings.cpp) -----------------------------------------
  // Copies a settings snapshot into the window and the form fields made from
  // it.
  void applySettingsState(const config::Settings& s);

  // The settings window: Escape and the window's own close. Nothing while a
  // confirmation is open.
  void leaveSettings();
  void selectSettingsTab(int tab);
  // The language select: "follow the system" (the empty value), then the
  // host's languages by their own names.
  SettingsChoices languageOptions() const;
  // The label of a language value; the system choice's for one not listed.
  std::string languageLabel(std::string_view value) const;
  // General and Keyboard: the login item first, stored only when it took;
  // the shortcut stored first, then registered (a refusal is a toast).
  void setOpenAtLogin(bool on);
  void setGlobalShortcutEnabled(bool on);
  // Stores shortcutDraft as the shortcut, switched on, and registers it.
  void submitShortcut();
  // Appearance; the theme is applied to the program at once.
  void setTheme(std::string value);
  void setAccent(std::string value);
  void setDensity(std::string value);
  void setMotion(std::string value);
  // Updates: the updater first, then the stored flag.
  void setAutoCheckUpdates(bool on);
  void setAutoDownloadUpdates(bool on);
  // Logging, applied to the running logger once stored.
  void setLogLevel(std::string value);
  void setLogMaxSizeMB(int64_t megabytes);
  void setLogMaxFiles(int64_t files);
  void openLogFolder();
  void openDataFolder();
  // The Data section's danger zone: each asks its confirmation.
  void askClearNotes();
  void askResetSettings();

  // ---- automation server (app_mcp_settings.cpp) -----------------------------
  // Each does nothing without an automation service (setMCPTokenRevealed then
  // only sets its flags). Switching on checks the port, saves it with the
  // switch and starts the server ("mcp.start"); switching off stops it first
  // ("mcp.stop") and saves the switch only when that worked.
  void setMCPEnabled(bool on);
  // Checks and saves the port; a running server is restarted on it
  // ("mcp.restart").
  void applyMCPPort();
  // Shows or hides the token; hiding forgets it, showing loads it.
  void setMCPTokenRevealed(bool on);
  void loadMCPToken();
  void copyMCPToken();
  void rotateMCPToken();
  // Copies the endpoint the status shows.
  void copyMCPEndpoint();
  // Takes the server's live state into mcpStatus.
  void refreshMCPStatus();

  // ---- AI tab: form, profiles and credentials (app_ai_settings.cpp) ---------
  // Loads the form from the "ai" section of s.
  void applyAISettings(const config::Settings& s);
  // Saves the whole form into the "ai" section (and the shown profile).
  void persistAISettings(bool showToast);
  // The profile select: labels (a repeated one numbered " · n") and ids.
  SettingsChoices aiProfileChoices() const;
  void selectAIProfile(const std::string& id);
  void newAIProfile();
  void requestDeleteAIProfile();
  void deleteAIProfile();
  // Asks the credential store about the shown profile's variables when the
  // profile or the names changed since the last query.
  void ensureAISecretStatus();
  // Saves the form, then stores aiSecretValue for aiSecretKey.
  void saveAISecret();
  void deleteAISecret();
  // The profile select's shown label, kept on one of the choices, and the
  // credential row's variable, kept on one of the names.
  std::string shownAIProfileLabel();
  // The profile select's choice: the profile of that label becomes active at
  // once; a save that failed shows the active profile's label again.
  void chooseAIProfileLabel(const std::string& label);
  std::vector<std::string> shownAISecretKeys();
  // An edit of the command or the arguments forgets the last connection test.
  void setAICommand(std::string command);
  void setAIArgs(std::string args);
  void setAICommitStylePlain(bool plain);
  // The "Use an ACP agent" switch. Turned on without an agent command it
  // stays off, unsaved, and a toast says what is missing.
  void setAIEnabled(bool on);

  // ---- AI tab: agents, connection test, sign-in, models (app_ai_agents.cpp)
  void detectAgents();
  void afterAIDetect();
  bool agentMatches(const model::AgentCandidate& candidate) const;
  void selectAgent(const model::AgentCandidate& candidate);
  // A card's click: nothing for the form's agent while it is being tested or
  // once it connected.
  void clickAgentCard(const model::AgentCandidate& candidate);
  void probeAgent();
  AgentCardLine agentCardLine(const model::AgentCandidate& candidate, bool matches) const;
  // After a connection test that succeeded without a sign-in: "Connected to"
  // the agent's title (else its name, else the command) and version, as its
  // initialize reply gave them; empty otherwise.
  std::string aiProbeSummary() const;
  // The command a terminal sign-in method runs: the form's command and the
  // method's arguments.
  std::string authCommand(const model::AgentAuthMethod& method) const;
  void copyAuthCommand(const model::AgentAuthMethod& method);
  void openAuthLink(const model::AgentAuthMethod& method);
  void authenticateAgent(const model::AgentAuthMethod& method);
  // The model select: "Agent default" (empty value), then the probed models.
  SettingsChoices modelChoices() const;
  // The label the model select shows (kept in aiModelLabel).
  std::string shownModelLabel();
  // Applies a chosen label; a different model is saved at once.
  void chooseModelLabel(const std::string& label);
  bool anyAgentMatches() const;

  // ---- Git settings tab (app_git_settings.cpp) ------------------------------
  // The identity and the signing configuration of the shown repository, for
  // the form; only the newest load of each lands, and only while its
  // repository is still shown. With no repository the identity is the
  // user's own.
  void loadGitIdentity();
  void loadGitSigning();
  // Writes the form's identity (trimmed) to the repository's configuration,
  // or to the user's with gitIdentityGlobal or without a repository.
  void saveGitIdentity();
  bool gitIdentitySaveEnabled() const;
  // No repository is shown or opening: the form reads and writes only the
  // user's identity.
  bool gitIdentityUserOnly() const;
  // Writes the form's signing configuration; signing without a key is
  // refused before Git is asked.
  void saveGitSigning();
  bool gitSigningSaveEnabled() const;
  // Probes gitBinary (blank: search); a found executable is stored.
  void testGitBinary();
  // Stores the working Git values and the executable path. A typed path is
  // tested first: one that is no working Git is refused beside the field and
  // nothing is stored.
  void saveGitSettings();
  // The test both buttons run: the answer goes beside the field; a found
  // executable is handed to then.
  void detectGitBinary(std::function<void(const model::GitBinary&)> then);
  // Stores the working Git values and path as the executable, then says so.
  void storeGitSettings(std::string path);
  // Stores the working Git values the workbench and the tab share, then
  // applies edit: a row whose working value another feature keeps sets its
  // stored key, and the stored snapshot refills that working value.
  void persistGitRuntimeSettings(const std::function<void(config::GitSettings&)>& edit = {});
  // The rows that store at once: each sets its working value, then persists.
  void chooseGitPullMode(std::string_view label);
  void setGitShowUntracked(bool on);
  void setGitStageAllByDefault(bool on);
  void setGitAutoFetchMinutes(double minutes);
  void setGitPushLargeFileMB(double megabytes);
  void chooseDefaultDiffLayout(std::string_view label);
  void setGitDiffContext(double lines);
  // The signing form: nothing is stored until it is saved.
  void chooseGitSigningFormat(std::string_view label);
  void setGitSigningKeyPath(std::string key);
  // The first remote as the Remote row shows it; empty without remotes.
  std::string gitRemoteSummary() const;
  // Empties the identity and signing forms of the repository left behind.
  void resetGitConfigForms();

  // ---- data pages (app_diagnostics.cpp, app_notes.cpp) ------------ --------
  // System information and the backups; the newest load wins.
  void reloadDiagnostics();
  // Asks where, then writes every note as one JSON file.
  void exportNotes();
  // Writes the diagnostics archive, copies its path and reveals it.
  void exportDiagnostics();
  void backupNow();
  // Compares the search path with the login shell's; one check at a time.
  void checkGUIPath();
  // The missing search-path entries, one per line, to the clipboard.
  void copyMissingPath();
  // Lists the notes matching query; the newest load wins.
  void reloadNotes(std::string query);
  // Keeps the selected note (else the first) and fills the draft from it
  // unless the draft has unsaved edits.
  void syncSelection();

  // ---- confirmed operations ("clear-notes", "reset-settings") ---------------
  void clearNotes();
  void resetSettings();
};

// Registers what the settings window owns: its confirmations, its commands
// and the forms' reactions to the shown repository (settings_register.cpp).
// Called once when the window's state is built.
void registerSettings(SettingsPart& part);

// The pull strategy's label of a stored mode ("merge" for any other), and the
// mode of a label in the shown language.
std::string pullModeLabel(std::string_view mode);
std::string pullModeValue(std::string_view label);
// The signing format's label: SSH for exactly "ssh", else OpenPGP.
std::string signingFormatLabel(std::string_view format);

// The variable names of an env-keys line: cut at commas, semicolons, spaces,
// tabs and line feeds, trimmed, without empty parts or repeats, in order.
std::vector<std::string> splitEnvKeys(std::string_view text);
// An agent's command for display: the program's last path element and the
// arguments.
std::string agentCommandLabel(std::string_view command, const std::vector<std::string>& args);

}  // namespace larkspire::views
