// The Advanced tab: Logging (with the search-path check), the automation
// server (settings_mcp.cpp) and Data.

#include <QVBoxLayout>
#include <map>
#include <memory>

#include "locales/catalog_gen.h"
#include "views/kit/qt_text.h"
#include "views/session/session_part.h"
#include "views/settings/settings_part.h"
#include "views/settings/settings_screen.h"
#include "views/settings/widgets/settings_pages.h"
#include "views/settings/widgets/settings_rows.h"

namespace larkspire::views {

using namespace kit;

namespace {

// A small text under a row (10.5 px, padded 0 x 4).
TextLabel* note(Role colour, QWidget* parent) {
  // Starts empty; the owner's sync sets the text.
  auto* l = new TextLabel(QString(), colour, parent);
  l->setFont(uiFontPx(10.5));
  l->setContentsMargins(4, 0, 4, 0);
  return l;
}

// The search-path check's result: one message, and for missing entries the
// first five of them and the link that copies them all.
class PathResult : public QWidget {
 public:
  explicit PathResult(SettingsPart& part, std::function<void()> acted, QWidget* parent)
      : QWidget(parent), part_(part), session_(part.session()) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    message_ = note(&DesignPalette::TextMuted, this);
    column->addWidget(message_);
    // All the labels are made once, up to the same limit pathCheckResult cuts its list to. sync
    // then shows or hides them, and no widget is created or deleted per result.
    for (size_t i = 0; i < kPathMissingShown; ++i) {
      auto* entry = new TextLabel(QString(), &DesignPalette::TextFaint, this);
      entry->setFont(monoFontPx(10));
      entry->setContentsMargins(4, 0, 4, 0);
      column->addWidget(entry);
      entries_.push_back(entry);
    }
    copy_ = linkButton(QString(), false, this);
    // The callback is moved into the connection and runs after the copy, so the page hears of the
    // click once the work is done.
    connect(copy_, &QPushButton::clicked, this, [this, acted = std::move(acted)] {
      part_.copyMissingPath();
      acted();
    });
    column->addWidget(copy_, 0, Qt::AlignLeft);
  }

  void sync() {
    const PathCheckView view = pathCheckResult(part_);
    // None hides the whole widget, which is why the colour table below has no entry for it and the
    // lookup may come back empty.
    setVisible(view.kind != PathCheckCase::None);
    static const std::map<PathCheckCase, Role> colours = {
        {PathCheckCase::Checking, &DesignPalette::TextMuted},
        {PathCheckCase::Failed, &DesignPalette::Danger},
        {PathCheckCase::Unsupported, &DesignPalette::TextMuted},
        {PathCheckCase::Missing, &DesignPalette::Warning},
        {PathCheckCase::Matches, &DesignPalette::Success}};
    if (auto c = colours.find(view.kind); c != colours.end()) message_->setRole(c->second);
    // The short-lived checking text is not wrapped; the other messages may be, for instance an
    // error text taken over from the part.
    message_->setWordWrap(view.kind != PathCheckCase::Checking);
    message_->setTextIfChanged(qs(view.text));
    for (size_t i = 0; i < entries_.size(); ++i) {
      // With two missing entries, labels 0 and 1 are shown and 2 to 4 hidden. A hidden label may
      // keep an old text, which is replaced before it is shown again.
      const bool shown = i < view.entries.size();
      entries_[i]->setVisible(shown);
      if (shown) entries_[i]->setTextIfChanged(qs(view.entries[i]));
    }
    copy_->setVisible(view.kind == PathCheckCase::Missing);
    copy_->setLabel(qs(locales::SettingsPathCopy()));
  }

 private:
  SettingsPart& part_;
  SessionPart& session_;
  TextLabel* message_;
  std::vector<TextLabel*> entries_;
  KitButton* copy_;
};

// Changes go one way: a handler writes through the part and then calls acted(), and sync reads the
// settings back into the rows. The handlers do not update the rows themselves.
class LoggingPart : public SettingsPage {
 public:
  explicit LoggingPart(SettingsPart& part) : part_(part), session_(part.session()) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    section_ = new SettingsSection(Icon::List, this);
    QVBoxLayout* groups = settingsGroups(section_->body());
    QVBoxLayout* first = settingsGroup(groups);

    level_ = new SettingsSelectRow(Icon::List, section_->card());
    level_->onChange([this](int index) {
      // The fixed list has the same order at every call, so the position in the row picks the
      // value behind the label shown.
      part_.setLogLevel(logLevelChoices().valueAt(index));
      acted();
    });
    first->addWidget(level_);
    size_ = new SettingsSelectRow(Icon::Database, section_->card());
    size_->onChange([this](int index) {
      // The list is rebuilt around the size still stored, before the setter changes it, so
      // positions match the ones sync showed. With 42 stored, position 5 is 42; built without it,
      // position 5 would not exist and fall back to 5 MB.
      part_.setLogMaxSizeMB(numberAt(logSizeChoices(session_.settings().Logging.MaxSizeMB), index));
      acted();
    });
    first->addWidget(size_);
    files_ = new SettingsSelectRow(Icon::File, section_->card());
    files_->onChange([this](int index) {
      // As for the size, the stored count must still be the old one when the list is rebuilt.
      part_.setLogMaxFiles(numberAt(logFilesChoices(session_.settings().Logging.MaxFiles), index));
      acted();
    });
    first->addWidget(files_);

    QVBoxLayout* second = settingsGroup(groups);
    auto* actions = new SettingsActionRow(section_->card());
    openLogs_ = settingsButton(Icon::Folder, QString(), false);
    connect(openLogs_, &QPushButton::clicked, this, [this] {
      part_.openLogFolder();
      acted();
    });
    actions->add(openLogs_);
    export_ = settingsButton(Icon::Download, QString(), false);
    connect(export_, &QPushButton::clicked, this, [this] {
      part_.exportDiagnostics();
      acted();
    });
    actions->add(export_);
    pathCheck_ = settingsButton(Icon::Terminal, QString(), false);
    connect(pathCheck_, &QPushButton::clicked, this, [this] {
      part_.checkGUIPath();
      acted();
    });
    actions->add(pathCheck_);
    second->addWidget(actions);
    count_ = note(&DesignPalette::TextMuted, section_->card());
    second->addWidget(count_);
    // The result is a plain widget, not a page, so it is handed this page's acted() to call after
    // its copy link.
    result_ = new PathResult(
        part_, [this] { acted(); }, section_->card());
    second->addSpacing(4);
    second->addWidget(result_);
    column->addWidget(section_);
  }

  void sync() override {
    const config::LoggingSettings& logging = session_.settings().Logging;
    section_->setTitle(qs(locales::SettingsLogging()));
    level_->setTitle(qs(locales::SettingsLogLevel()));
    const SettingsChoices levels = logLevelChoices();
    level_->setChoices(levels.labels, levels.indexOf(logging.Level));
    size_->setTitle(qs(locales::SettingsLogMaxSize()));
    const SettingsChoices sizes = logSizeChoices(logging.MaxSizeMB);
    // A stored size of 0 or less has no choice, so the row shows the first one, 5 MB, while the
    // setting itself stays untouched.
    size_->setChoices(sizes.labels, sizes.indexOf(std::to_string(logging.MaxSizeMB)));
    files_->setTitle(qs(locales::SettingsLogMaxFiles()));
    const SettingsChoices files = logFilesChoices(logging.MaxFiles);
    files_->setChoices(files.labels, files.indexOf(std::to_string(logging.MaxFiles)));

    openLogs_->setLabel(qs(locales::SettingsOpenLogs()));
    export_->setLabel(qs(locales::SettingsExportLogs()));
    pathCheck_->setLabel(qs(locales::SettingsPathCheck()));
    // Blocked while a check runs, so a second one cannot be started from this button.
    pathCheck_->setAllowed(!part_.pathBusy);
    count_->setTextIfChanged(
        qs(locales::LogsCount(static_cast<int64_t>(session_.info().LogFiles.size()))));
    // The nested widget is refreshed by this call, so leaving it out would keep an old result on
    // screen.
    result_->sync();
  }

 private:
  static int64_t numberAt(const SettingsChoices& choices, int index) {
    // std::stoll throws on text that is not a number. That cannot happen with the two lists used
    // here: both start from fixed numbers, so they are not empty, and each value comes from
    // std::to_string. An index out of range yields the first number.
    return std::stoll(choices.valueAt(index));
  }

  SettingsPart& part_;
  SessionPart& session_;
  SettingsSection* section_;
  SettingsSelectRow* level_;
  SettingsSelectRow* size_;
  SettingsSelectRow* files_;
  KitButton* openLogs_;
  KitButton* export_;
  KitButton* pathCheck_;
  TextLabel* count_;
  PathResult* result_;
};

// Built once and refreshed by sync like the Logging page, with its buttons wired through the
// button helper below.
class DataPart : public SettingsPage {
 public:
  explicit DataPart(SettingsPart& part) : part_(part), session_(part.session()) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    section_ = new SettingsSection(Icon::Database, this);
    QWidget* card = section_->card();
    QVBoxLayout* groups = settingsGroups(section_->body());

    // dataFacts gives three rows and at most one more, for the version of settings.json.
    facts_ = std::make_unique<SettingsValueRows>(4, settingsGroup(groups), card);

    auto* actions = new SettingsActionRow(card);
    openData_ = button(actions, Icon::Folder, [this] { part_.openDataFolder(); });
    backup_ = button(actions, Icon::Database, [this] { part_.backupNow(); });
    refresh_ = button(actions, Icon::Refresh, [this] { part_.reloadDiagnostics(); });
    settingsGroup(groups)->addWidget(actions);

    // The heading and the backup rows share one widget, so a single setVisible hides both when
    // there are no backups.
    backupsGroup_ = new QWidget(card);
    auto* backups = new QVBoxLayout(backupsGroup_);
    backups->setContentsMargins(0, 0, 0, 0);
    backups->setSpacing(0);
    backupsHead_ = settingsSubhead(backupsGroup_);
    backups->addWidget(backupsHead_);
    // The same limit as in latestBackups, so there is a row for each backup it returns.
    backups_ = std::make_unique<SettingsValueRows>(kBackupsShown, backups, backupsGroup_);
    settingsGroup(groups)->addWidget(backupsGroup_);

    auto* danger = new SettingsActionRow(card);
    // These two buttons call the ask methods. The clearing and resetting are tied to
    // ConfirmClearNotes and ConfirmResetSettings in registerSettings and run as their confirm
    // actions.
    clearNotes_ = button(danger, Icon::Trash, [this] { part_.askClearNotes(); });
    reset_ = button(danger, Icon::Warning, [this] { part_.askResetSettings(); });
    settingsGroup(groups)->addWidget(danger);
    column->addWidget(section_);
  }

  void sync() override {
    section_->setTitle(qs(locales::SettingsData()));
    facts_->setValues(dataFacts(session_));
    openData_->setLabel(qs(locales::SettingsOpenDataFolder()));
    backup_->setLabel(qs(locales::SettingsBackupNow()));
    refresh_->setLabel(qs(locales::LogsRefresh()));
    // Read once, so the group's visibility and its rows come from the same list.
    const std::vector<SettingsValue> latest = latestBackups(part_);
    backupsGroup_->setVisible(!latest.empty());
    backupsHead_->setTextIfChanged(qs(locales::HomeBackup()));
    backups_->setValues(latest);
    clearNotes_->setLabel(qs(locales::SettingsClearNotes()));
    reset_->setLabel(qs(locales::SettingsResetSettings()));
  }

 private:
  // Makes an unlabelled button, adds it to the row and returns it for sync to label. A click runs
  // fn and then acted(), so the handlers passed in the constructor leave acted() out. fn is copied
  // into the connection and outlives this call; with the page as context object, Qt drops the
  // connection when the page is destroyed.
  template <class Fn>
  KitButton* button(SettingsActionRow* row, Icon icon, Fn fn) {
    KitButton* b = settingsButton(icon, QString(), false);
    connect(b, &QPushButton::clicked, this, [this, fn] {
      fn();
      acted();
    });
    row->add(b);
    return b;
  }

  SettingsPart& part_;
  SessionPart& session_;
  SettingsSection* section_;
  // Unlike the raw pointers, whose widgets belong to their Qt parents, the row sets are owned here
  // and are destroyed before the base class deletes the child widgets.
  std::unique_ptr<SettingsValueRows> facts_;
  KitButton* openData_;
  KitButton* backup_;
  KitButton* refresh_;
  QWidget* backupsGroup_;
  TextLabel* backupsHead_;
  std::unique_ptr<SettingsValueRows> backups_;
  KitButton* clearNotes_;
  KitButton* reset_;
};

}  // namespace

std::vector<SettingsPage*> advancedParts(SettingsPart& part) {
  // The middle page comes from mcpPart. The two made here are given no parent, so the caller has
  // to take them over.
  return {new LoggingPart(part), mcpPart(part), new DataPart(part)};
}

}  // namespace larkspire::views
