// The About tab: the running version and the build's facts.

#include <QVBoxLayout>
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

// The constructor builds the widgets without texts and sync fills them, so a later sync can bring
// a new language or new facts. The part is held by reference and must outlive the page.
class AboutPart : public SettingsPage {
 public:
  explicit AboutPart(SettingsPart& part) : part_(part), session_(part.session()) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    section_ = new SettingsSection(Icon::Info, this);
    // Four rows are the most aboutRows gives: version, commit, build and runtime.
    rows_ = std::make_unique<SettingsValueRows>(4, section_->body(), section_->card());
    builtWith_ = new TextLabel(QString(), &DesignPalette::TextMuted, section_->card());
    builtWith_->setFont(uiFontPx(10.5));
    builtWith_->setWordWrap(true);
    builtWith_->setContentsMargins(4, 8, 4, 8);
    section_->body()->addWidget(builtWith_);
    column->addWidget(section_);
  }

  void sync() override {
    section_->setTitle(qs(locales::SettingsAbout()));
    // Computed anew each time, so the commit row appears once the diagnostics have loaded.
    rows_->setValues(aboutRows(session_));
    builtWith_->setTextIfChanged(qs(locales::AboutBuiltWith()));
  }

 private:
  SettingsPart& part_;
  SessionPart& session_;
  SettingsSection* section_;
  std::unique_ptr<SettingsValueRows> rows_;
  TextLabel* builtWith_;
};

}  // namespace

std::vector<SettingsPage*> aboutParts(SettingsPart& part) {
  // The page is created without being given a parent, so the caller has to take it over.
  return {new AboutPart(part)};
}

}  // namespace larkspire::views
