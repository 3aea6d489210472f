// The General tab: the General and Keyboard sections, Appearance and
// Updates.

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "locales/catalog_gen.h"
#include "views/chrome/requests.h"
#include "views/framework/format.h"
#include "views/kit/qt_text.h"
#include "views/session/session_part.h"
#include "views/settings/settings_part.h"
#include "views/settings/settings_screen.h"
#include "views/settings/widgets/settings_pages.h"
#include "views/settings/widgets/settings_rows.h"

namespace larkspire::views {

using namespace kit;

namespace {

using TextFn = std::string (*)();

// A part made of sections stacked 16 apart.
QVBoxLayout* partColumn(QWidget* part) {
  // Constructing the layout with the part installs it there and gives the part ownership. A widget
  // takes one layout, so this is called once per part.
  auto* column = new QVBoxLayout(part);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  return column;
}

// One entry of the shortcut list: what it does, then its keys in a chip.
class ShortcutItem : public QWidget {
 public:
  // The labels start empty; setEntry() fills them at each sync, so they follow a change of
  // language.
  explicit ShortcutItem(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(8);
    label_ = new TextLabel(QString(), &DesignPalette::TextMuted, this);
    label_->setFont(uiFontPx(11.5));
    // The label's stretch of 1 takes the free width and pushes the key chip to the right edge.
    row->addWidget(label_, 1, Qt::AlignVCenter);
    keys_ = new TextLabel(QString(), &DesignPalette::TextSoft, this);
    keys_->setProperty("kind", "keyChip");
    keys_->setFont(monoFontPx(10));
    row->addWidget(keys_, 0, Qt::AlignVCenter);
  }
  void setEntry(const ShortcutEntry& e) {
    label_->setTextIfChanged(qs(e.label));
    keys_->setTextIfChanged(qs(e.keys));
  }

 private:
  // Both labels are children of this widget, which deletes them.
  TextLabel* label_;
  TextLabel* keys_;
};

// The constructor builds the rows once and without titles; sync() fills in texts and values from
// the part and the session. A user's change goes the other way: the row's callback hands it to the
// part or session, then calls acted().
class GeneralPart : public SettingsPage {
 public:
  explicit GeneralPart(SettingsPart& part) : part_(part), session_(part.session()) {
    QVBoxLayout* column = partColumn(this);

    general_ = new SettingsSection(Icon::Gear, this);
    language_ = new SettingsSelectRow(Icon::Globe, general_->card());
    language_->onChange([this](int index) {
      // The index is turned back into a language by asking for the options again, so
      // languageOptions() has to keep the order that sync() showed. The change goes out as a
      // request to the session, not through a setter of the part.
      session_.requests.ask(chrome::SetLanguage{part_.languageOptions().valueAt(index)});
      acted();
    });
    general_->body()->addWidget(language_);
    login_ = new SettingsSwitchRow(Icon::Home, general_->card());
    login_->onChange([this](bool on) {
      part_.setOpenAtLogin(on);
      acted();
    });
    general_->body()->addWidget(login_);
    column->addWidget(general_);

    keyboard_ = new SettingsSection(Icon::Keyboard, this);
    QVBoxLayout* groups = settingsGroups(keyboard_->body());
    QVBoxLayout* first = settingsGroup(groups);
    shortcutOn_ = new SettingsSwitchRow(Icon::Keyboard, keyboard_->card());
    shortcutOn_->onChange([this](bool on) {
      part_.setGlobalShortcutEnabled(on);
      acted();
    });
    first->addWidget(shortcutOn_);
    keys_ = new QLineEdit;
    keys_->setFixedSize(220, 28);
    // The tab's test finds this field by its placeholder, so the example keys here and kStored in
    // the test must stay the same.
    keys_->setPlaceholderText(qs(withSystemKeys(runningSystem(), "CmdOrCtrl+Shift+O")));
    // Nothing is stored while typing; Return stores and registers.
    connect(keys_, &QLineEdit::textEdited, this,
            [this](const QString& text) { part_.shortcutDraft = text.toStdString(); });
    // No text is passed along: textEdited has already put every keystroke into shortcutDraft, and
    // that is what gets submitted.
    connect(keys_, &QLineEdit::returnPressed, this, [this] {
      part_.submitShortcut();
      acted();
    });
    keyRow_ = new SettingsIconRow(Icon::Keyboard, keys_, keyboard_->card());
    first->addWidget(keyRow_);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(4);
    // The number of items is fixed here; later syncs change their texts but add or remove none.
    const size_t entries = shortcutGrid(runningSystem()).size();
    for (size_t i = 0; i < entries; ++i) {
      auto* item = new ShortcutItem(keyboard_->card());
      // Entries fill two columns row by row: entry 4 goes to row 2, column 0 and entry 5 to row 2,
      // column 1.
      grid->addWidget(item, static_cast<int>(i / 2), static_cast<int>(i % 2));
      grid_.push_back(item);
    }
    settingsGroup(groups)->addLayout(grid);
    column->addWidget(keyboard_);
  }

  // Titles are set on every sync rather than once, so a new language shows without rebuilding the
  // rows.
  void sync() override {
    general_->setTitle(qs(locales::SettingsGeneral()));
    language_->setTitle(qs(locales::SettingsLanguage()));
    const SettingsChoices languages = part_.languageOptions();
    language_->setChoices(languages.labels, languages.indexOf(session_.settings().Language));
    login_->setTitle(qs(locales::SettingsLaunchAtLogin()));
    login_->setDescription(qs(locales::SettingsLaunchAtLoginHint()));
    // This value comes from the part's own field, whereas the shortcut switch below reads the
    // stored settings.
    login_->setValue(part_.launchAtLogin);

    keyboard_->setTitle(qs(locales::PrefsSectionKeys()));
    shortcutOn_->setTitle(qs(locales::SettingsGlobalShortcut()));
    shortcutOn_->setDescription(
        qs(withSystemKeys(runningSystem(), locales::SettingsGlobalShortcutHint())));
    shortcutOn_->setValue(session_.settings().General.GlobalShortcutEnabled);
    keyRow_->setTitle(qs(locales::SettingsShortcutKey()));
    // The field shows the draft in this system's key names; a draft
    // replaced from outside (settings applied again) replaces what was typed.
    const QString draft = qs(part_.shortcutDraft);
    const QString shown = qs(withSystemKeys(runningSystem(), part_.shortcutDraft));
    // After typing "Alt+K" the text equals the draft, so it is left alone and the cursor stays
    // put. When the draft is replaced from outside, the text matches neither form and is
    // rewritten. setText() does not emit textEdited, so the system's key names are not written
    // back into the draft.
    if (keys_->text() != draft && keys_->text() != shown) keys_->setText(shown);
    const std::vector<ShortcutEntry> entries = shortcutGrid(runningSystem());
    // Both sizes bound the loop, because the items were counted at construction and the entries
    // are fetched again now.
    for (size_t i = 0; i < entries.size() && i < grid_.size(); ++i) grid_[i]->setEntry(entries[i]);
  }

 private:
  SettingsPart& part_;
  SessionPart& session_;
  SettingsSection* general_;
  SettingsSelectRow* language_;
  SettingsSwitchRow* login_;
  SettingsSection* keyboard_;
  SettingsSwitchRow* shortcutOn_;
  QLineEdit* keys_;
  SettingsIconRow* keyRow_;
  // Item i shows entry i of shortcutGrid().
  std::vector<ShortcutItem*> grid_;
};

// The page is driven by the table in rows(): each entry yields one select row with its title,
// choices, stored field and setter. Another string setting of this kind needs just another entry.
class AppearancePart : public SettingsPage {
 public:
  explicit AppearancePart(SettingsPart& part) : part_(part), session_(part.session()) {
    QVBoxLayout* column = partColumn(this);
    section_ = new SettingsSection(Icon::Monitor, this);
    for (const Row& r : rows()) {
      auto* select = new SettingsSelectRow(r.icon, section_->card());
      // The callback runs long after the loop, so it keeps its own copy of the entry.
      const Row row = r;
      select->onChange([this, row](int index) {
        // The choices are fetched again to turn the index into a value; they must come in the
        // order that sync() gave to the row.
        row.set(part_, row.choices().valueAt(index));
        acted();
      });
      section_->body()->addWidget(select);
      selects_.push_back(select);
    }
    column->addWidget(section_);
  }

  void sync() override {
    section_->setTitle(qs(locales::SettingsAppearance()));
    const auto& all = rows();
    // selects_ was filled from the same table in the same order, and the table does not change
    // once built, so one index serves both.
    for (size_t i = 0; i < all.size(); ++i) {
      const SettingsChoices choices = all[i].choices();
      selects_[i]->setTitle(qs(all[i].title()));
      // The member pointer picks the entry's own string out of the settings: for the first entry
      // this reads settings().Theme.
      selects_[i]->setChoices(choices.labels, choices.indexOf(session_.settings().*all[i].field));
    }
  }

 private:
  // Title and choices are functions rather than stored text, so each sync gets them in the current
  // language. The setter goes through the part; field is used just for reading.
  struct Row {
    TextFn title;
    Icon icon;
    SettingsChoices (*choices)();
    std::string config::Settings::*field;
    void (*set)(SettingsPart&, std::string);
  };
  // Built on the first call and shared from then on. The lambdas capture nothing, which is what
  // lets them convert to plain function pointers.
  static const std::vector<Row>& rows() {
    static const std::vector<Row> table = {
        {&locales::SettingsTheme, Icon::Monitor, &themeChoices, &config::Settings::Theme,
         [](SettingsPart& a, std::string v) { a.setTheme(std::move(v)); }},
        {&locales::SettingsAccent, Icon::Swatches, &accentChoices, &config::Settings::Accent,
         [](SettingsPart& a, std::string v) { a.setAccent(std::move(v)); }},
        {&locales::SettingsDensity, Icon::Flat, &densityChoices, &config::Settings::Density,
         [](SettingsPart& a, std::string v) { a.setDensity(std::move(v)); }},
        {&locales::PrefsMotion, Icon::Pulse, &motionChoices, &config::Settings::Motion,
         [](SettingsPart& a, std::string v) { a.setMotion(std::move(v)); }},
    };
    return table;
  }

  SettingsPart& part_;
  SessionPart& session_;
  SettingsSection* section_;
  std::vector<SettingsSelectRow*> selects_;
};

// The two switches go through the part, but the check itself is started on the session. The whole
// page hides when there is no updates service.
class UpdatesPart : public SettingsPage {
 public:
  explicit UpdatesPart(SettingsPart& part) : part_(part), session_(part.session()) {
    QVBoxLayout* column = partColumn(this);
    section_ = new SettingsSection(Icon::Download, this);
    autoCheck_ = new SettingsSwitchRow(Icon::Refresh, section_->card());
    autoCheck_->onChange([this](bool on) {
      part_.setAutoCheckUpdates(on);
      acted();
    });
    section_->body()->addWidget(autoCheck_);
    autoDownload_ = new SettingsSwitchRow(Icon::Download, section_->card());
    autoDownload_->onChange([this](bool on) {
      part_.setAutoDownloadUpdates(on);
      acted();
    });
    section_->body()->addWidget(autoDownload_);
    checkNow_ = settingsButton(Icon::Refresh, QString(), true);
    // sync() hides this button together with the page when the updates service is absent.
    connect(checkNow_, &QPushButton::clicked, this, [this] {
      session_.CheckUpdates();
      acted();
    });
    lastCheck_ = new SettingsIconRow(Icon::Refresh, checkNow_, section_->card());
    section_->body()->addWidget(lastCheck_);
    column->addWidget(section_);
  }

  void sync() override {
    // Without an updates service there is nothing to switch.
    setVisible(session_.services().Updates != nullptr);
    // The return also guards LastCheck() below, which would otherwise be called through a null
    // pointer. Texts of the hidden page simply stay as they were.
    if (!session_.services().Updates) return;
    section_->setTitle(qs(locales::SettingsUpdates()));
    autoCheck_->setTitle(qs(locales::SettingsAutoCheck()));
    autoCheck_->setValue(session_.settings().Updates.AutoCheck);
    autoDownload_->setTitle(qs(locales::SettingsAutoDownload()));
    autoDownload_->setValue(session_.settings().Updates.AutoDownload);
    lastCheck_->setTitle(qs(locales::SettingsLastCheck()));
    // The time is asked for again on each sync, so a finished check shows at the next redraw.
    lastCheck_->setDescription(qs(lastCheckText(session_.services().Updates->LastCheck())));
    checkNow_->setLabel(qs(locales::SettingsCheckNow()));
  }

 private:
  SettingsPart& part_;
  SessionPart& session_;
  SettingsSection* section_;
  SettingsSwitchRow* autoCheck_;
  SettingsSwitchRow* autoDownload_;
  KitButton* checkNow_;
  SettingsIconRow* lastCheck_;
};

}  // namespace

// The pages have no parent yet; whoever takes the list must adopt or delete them. They keep
// references to part and its session, which therefore have to outlive them.
std::vector<SettingsPage*> generalParts(SettingsPart& part) {
  return {new GeneralPart(part), new AppearancePart(part), new UpdatesPart(part)};
}

}  // namespace larkspire::views
