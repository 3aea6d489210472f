// The Forge tokens section of the Git tab: the hint, then one row per forge
// host of the shown repository (key icon, host over its provider, the
// provider select, the token's password field, Save, Delete and whether a
// token is stored). Every decision is the pull requests part's
// (app_forge_tokens.cpp).

#include "views/window/settings_forge.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>
#include <functional>
#include <string>
#include <vector>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/kit/bind.h"
#include "views/kit/chrome_parts.h"
#include "views/kit/qt_text.h"
#include "views/kit/shown_text.h"
#include "views/pullrequests/pullrequests_part.h"
#include "views/session/session_part.h"
#include "views/settings/widgets/settings_pages.h"
#include "views/settings/widgets/settings_rows.h"

namespace larkspire::views {

using namespace kit;

namespace {

// Lets the user choose a provider and keep an access token for each host in the part's forgeHosts
// list. The section widget syncs from that list, growing or shrinking a column of row widgets so
// that row i shows entry i, then has each row redraw itself from its entry. A row holds no state
// beyond its index: its handlers write the edit, provider choice, save or delete back through the
// shared part. They then call the acted callback, which asks the page's owner for another sync.
class ForgeTokenRow : public QWidget {
 public:
  // Two lines, like the other rows of the page: the key icon, the host over
  // its provider and the provider select at the end; below, under the host,
  // the token's password field, Save, Delete and whether a token is stored.
  ForgeTokenRow(PullRequestsPart& part, std::function<void()> acted, QWidget* parent)
      : QWidget(parent), part_(part), acted_(std::move(acted)) {
    setObjectName("forgeTokenRow");
    auto* lines = new QVBoxLayout(this);
    lines->setContentsMargins(0, 8, 0, 8);
    lines->setSpacing(8);

    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    auto* keyBox = new QWidget(this);
    keyBox->setFixedSize(16, 16);
    // The 14 px icon sits in a fixed 16 px box, so an offset of 1 on each axis centres it.
    auto* key = new IconView(Icon::Key, 14, &DesignPalette::TextMuted, keyBox);
    key->move(1, 1);
    top->addWidget(keyBox, 0, Qt::AlignVCenter);
    auto* col = new QVBoxLayout;
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    host_ = new ElidedLabel(&DesignPalette::TextSoft, Qt::ElideMiddle, this);
    host_->setObjectName("forgeTokenHost");
    host_->setFont(uiFontPx(13));
    host_->setTextFormat(Qt::PlainText);
    // With an ignored width hint a long host name cannot widen the row; the label takes the space
    // left over and elides the middle.
    host_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    col->addWidget(host_);
    provider_ = new TextLabel(QString(), &DesignPalette::TextFaint, this);
    provider_->setObjectName("forgeTokenProvider");
    provider_->setFont(uiFontPx(10.5));
    provider_->setTextFormat(Qt::PlainText);
    col->addWidget(provider_);
    top->addLayout(col, 1);
    select_ = settingsSelect(this);
    select_->setObjectName("forgeProviderSelect");
    // The page's select width: "Auto-detect · Bitbucket" fits whole.
    select_->setFixedSize(220, 28);
    // activated fires only on a user's choice, so the selection that sync() sets does not come
    // back here as an edit.
    connect(select_, &QComboBox::activated, this, [this](int) {
      const std::vector<std::string> options = forgeProviderOptions();
      // Position 0 is also the fallback. sync() may replace the first entry's text with a label
      // naming the detected provider, which then matches no option and correctly stays 0. A match
      // at position 2 picks forgeProviderWords()[2], so the two lists must keep the same order.
      int at = 0;
      for (int i = 0; i < std::ssize(options); ++i) {
        if (qs(options[static_cast<size_t>(i)]) == select_->currentText()) at = i;
      }
      part_.setForgeProvider(index_, forgeProviderWords()[static_cast<size_t>(at)]);
      acted_();
    });
    top->addWidget(select_, 0, Qt::AlignVCenter);
    lines->addLayout(top);

    auto* bottom = new QHBoxLayout;
    // 26 is the 16 px icon box plus the 10 px spacing of the line above.
    bottom->setContentsMargins(26, 0, 0, 0);  // under the host, past the icon
    bottom->setSpacing(10);
    token_ = new QLineEdit(this);
    token_->setObjectName("forgeTokenField");
    token_->setEchoMode(QLineEdit::Password);
    token_->setFixedSize(160, 28);
    // textEdited is not emitted by setText(), so filling the field from sync() does not loop back.
    // Each keystroke goes into the part's entry, which is what sync() reads to enable Save. The
    // bounds check covers a host list that became shorter since this row's last sync.
    connect(token_, &QLineEdit::textEdited, this, [this](const QString& t) {
      if (index_ < std::ssize(part_.forgeHosts)) {
        part_.forgeHosts[static_cast<size_t>(index_)].Token = t.toStdString();
      }
      acted_();
    });
    connect(token_, &QLineEdit::returnPressed, this, [this] {
      part_.saveForgeToken(index_);
      acted_();
    });
    bottom->addWidget(token_);
    save_ = settingsButton(Icon::Check, QString(), false);
    save_->setObjectName("forgeTokenSave");
    connect(save_, &QPushButton::clicked, this, [this] {
      part_.saveForgeToken(index_);
      acted_();
    });
    bottom->addWidget(save_);
    delete_ = settingsButton(Icon::Trash, QString(), false);
    delete_->setObjectName("forgeTokenDelete");
    connect(delete_, &QPushButton::clicked, this, [this] {
      part_.deleteForgeToken(index_);
      acted_();
    });
    bottom->addWidget(delete_);
    state_ = new TextLabel(QString(), &DesignPalette::TextFaint, this);
    state_->setObjectName("forgeTokenState");
    state_->setFont(uiFontPx(10.5));
    state_->setFixedWidth(90);
    state_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bottom->addStretch(1);
    bottom->addWidget(state_);
    // The two buttons were created without passing a parent; joining this layout to the row's own
    // makes them children of the row.
    lines->addLayout(bottom);
  }

  // Redraws everything that varies from entry `index`, which must be within forgeHosts. Rows are
  // reused by position, so the same widget may show a different host than before and nothing may
  // be left over from the last one.
  void sync(int index) {
    index_ = index;
    const forgeHostRow& r = part_.forgeHosts[static_cast<size_t>(index)];
    // An empty provider turns the subtitle into a warning and locks the token field, Save and
    // Delete. The provider select is not locked by it.
    const bool unsupported = r.Provider.empty();
    // One flag serves the whole part, so a running token operation locks these controls in every
    // row.
    const bool busy = part_.forgeTokenBusy;
    host_->setFullText(shownText(r.Host));
    provider_->setTextIfChanged(
        qs(unsupported ? locales::SettingsForgeUnsupported() : forgeProviderName(r.Provider)));
    provider_->setRole(unsupported ? &DesignPalette::Warning : &DesignPalette::TextFaint);
    // The select shows the provider label in place of the option it stands
    // for; the first entry carries the detected provider when there is one.
    std::vector<std::string> options = forgeProviderOptions();
    options[0] = forgeProviderLabel("", r.Detected);
    bindItems(select_, options);
    // The loop starts at 1 because 0 is the automatic choice, kept when the override matches none
    // of the other words.
    int at = 0;
    for (int i = 1; i < std::ssize(forgeProviderWords()); ++i) {
      if (forgeProviderWords()[static_cast<size_t>(i)] == r.Override) at = i;
    }
    bindSelect(select_, at);
    select_->setAccessibleName(qs(locales::SettingsForgeProvider()));
    // Setting the text moves the cursor to the end and clears the undo history, so it is done only
    // when the entry differs from what is typed.
    if (const QString t = qs(r.Token); token_->text() != t) token_->setText(t);
    token_->setPlaceholderText(qs(locales::SettingsForgeTokenPlaceholder()));
    token_->setAccessibleName(qs(locales::SettingsForgeTokenPlaceholder()));
    token_->setEnabled(!busy && !unsupported);
    save_->setLabel(qs(locales::SettingsForgeTokenSave()));
    save_->setBusy(busy);
    // A token of nothing but blanks does not enable Save.
    save_->setAllowed(!busy && !unsupported && !base::TrimSpace(r.Token).empty());
    delete_->setLabel(qs(locales::SettingsForgeTokenDelete()));
    delete_->setAllowed(!busy && !unsupported && r.Configured);
    state_->setTextIfChanged(qs(r.Configured ? locales::SettingsForgeTokenStored()
                                             : locales::SettingsForgeTokenMissing()));
    state_->setRole(r.Configured ? &DesignPalette::Success : &DesignPalette::TextFaint);
  }

 private:
  PullRequestsPart& part_;
  std::function<void()> acted_;
  // Position in forgeHosts, refreshed by each sync(); the signal handlers rely on it to reach the
  // right entry.
  int index_ = 0;
  ElidedLabel* host_;
  TextLabel* provider_;
  QComboBox* select_;
  QLineEdit* token_;
  KitButton* save_;
  KitButton* delete_;
  TextLabel* state_;
};

// Builds the fixed labels once and leaves the host rows to sync(), since the list can change while
// the page exists.
class ForgePart : public SettingsPage {
 public:
  explicit ForgePart(PullRequestsPart& part) : part_(part) {
    setObjectName("forgeSettingsSection");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    section_ = new SettingsSection(Icon::Key, this);
    QVBoxLayout* group = settingsGroup(settingsGroups(section_->body()));
    hint_ = new TextLabel(QString(), &DesignPalette::TextMuted, section_->card());
    hint_->setFont(uiFontPx(10.5));
    hint_->setTextFormat(Qt::RichText);  // the line height; the text is escaped
    hint_->setWordWrap(true);
    group->addWidget(hint_);
    loading_ = new BusyLabel(QString(), true, 0, 10.5, &DesignPalette::TextMuted, section_->card());
    group->addWidget(loading_);
    none_ = new TextLabel(QString(), &DesignPalette::TextMuted, section_->card());
    none_->setObjectName("forgeNoHosts");
    none_->setFont(uiFontPx(10.5));
    none_->setWordWrap(true);
    group->addWidget(none_);
    // Rows are later appended to this same layout, which puts them below the hint and the two
    // status labels.
    rows_ = group;
    column->addWidget(section_);
  }

  void sync() override {
    // Without a forge service the section hides and nothing below runs. Visibility is set on every
    // sync, so the section returns once a service is there.
    setVisible(part_.session().services().Forge != nullptr);
    if (!part_.session().services().Forge) return;
    // Comes before the size is read, so the rows match the list as it stands after this call.
    part_.ensureForgeHosts();
    section_->setTitle(qs(locales::SettingsForge()));
    hint_->setTextIfChanged(withLineHeight(locales::SettingsForgeHint(), 145));
    const size_t n = part_.forgeHosts.size();
    loading_->setText(qs(locales::SettingsForgeLoading()));
    // The loading and no-hosts labels exclude each other, and both need an empty list: while a
    // refresh runs with hosts already listed, the rows stay and neither label shows.
    loading_->setVisible(part_.forgeHostBusy && n == 0);
    none_->setTextIfChanged(qs(locales::SettingsForgeNoHosts()));
    none_->setVisible(!part_.forgeHostBusy && n == 0);
    // Going from 3 hosts to 1 deletes the last two rows, whichever hosts left the list. The delete
    // is immediate, so sync() must not run inside a row's own signal handler; the settings window
    // queues it instead.
    while (rowWidgets_.size() > n) {
      delete rowWidgets_.back();
      rowWidgets_.pop_back();
    }
    while (rowWidgets_.size() < n) {
      auto* r = new ForgeTokenRow(
          part_, [this] { acted(); }, section_->card());
      rows_->addWidget(r);
      rowWidgets_.push_back(r);
    }
    // Old rows are synced as well as new ones, because a removed host shifts the entries after it.
    for (size_t i = 0; i < n; ++i) rowWidgets_[i]->sync(static_cast<int>(i));
  }

 private:
  PullRequestsPart& part_;
  SettingsSection* section_;
  TextLabel* hint_;
  BusyLabel* loading_;
  TextLabel* none_;
  QVBoxLayout* rows_;
  // Entry i belongs to forgeHosts[i] after a sync. The section's card owns the widgets, so a row
  // deleted by hand must also leave this vector.
  std::vector<ForgeTokenRow*> rowWidgets_;
};

}  // namespace

// The returned page has no parent yet, so the caller must give it one to own it. It keeps a
// reference to `part`, which has to outlive it.
SettingsPage* forgeSettingsSection(PullRequestsPart& part) {
  return new ForgePart(part);
}

}  // namespace larkspire::views
