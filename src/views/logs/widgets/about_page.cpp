/*
 * Builds the About page once, with most texts empty, and fills them in from the catalog and the
 * session each time sync() runs. The constructor makes the widget tree and the click handlers, so
 * the page shows no title, button label or fact until the first sync(). A click leaves the widgets
 * alone: it calls the part or sends a request through the session, then runs the callback held in
 * acted_. Running sync() again is cheap, as the fact rows are touched only when the facts differ
 * from the ones on show.
 */
#include "views/logs/widgets/about_page.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <vector>

#include "locales/catalog_gen.h"
#include "views/framework/about.h"
#include "views/kit/chrome_parts.h"
#include "views/kit/kit.h"
#include "views/logs/logs_part.h"
#include "views/session/session_part.h"
#include "views/settings/requests.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The logo tile: 56 x 56, corner radius 14, on Accent, with the shield at
// 28 px in AccentText.
class LogoTile : public QWidget {
 public:
  explicit LogoTile(QWidget* parent) : QWidget(parent) {
    setFixedSize(56, 56);
    // Centred by hand, as the tile has no layout: (56 - 28) / 2 = 14 on both axes. A change to
    // either size needs a new offset.
    auto* icon = new kit::IconView(Icon::Shield, 28, &DesignPalette::AccentText, this);
    icon->setGeometry(14, 14, 28, 28);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The palette is looked up at each paint, so a changed Accent shows at the next repaint with
    // nothing to update here.
    p.setBrush(kit::designOf(this).Accent);
    p.drawRoundedRect(QRectF(rect()), 14, 14);
  }
};

Icon linkIcon(AboutLink link) {
  switch (link) {
    case AboutLink::Website:
      return Icon::External;
    case AboutLink::Docs:
      return Icon::List;
    case AboutLink::Issues:
      return Icon::Warning;
  }
  // Reached only by a value outside the enumerators. The switch has no default, which lets a
  // compiler warn when a new AboutLink has no case.
  return Icon::External;
}

}  // namespace

// Plain pointers into the widget tree. The Qt parents own the widgets, so deleting this struct
// deletes none of them.
struct AboutPage::Parts {
  kit::PageHeader* header = nullptr;
  kit::Card* about = nullptr;
  kit::TextLabel* name = nullptr;
  kit::TextLabel* builtWith = nullptr;
  QVBoxLayout* factsBox = nullptr;
  // One row for each entry of shownFacts, in the same order, once sync() has finished.
  std::vector<kit::KeyValueRow*> facts;
  std::vector<AboutFact> shownFacts;
  kit::Card* links = nullptr;
  // Each button is kept with the function that returns its label, not with the text, so sync() can
  // ask for the text again, for instance after a change of language.
  std::vector<std::pair<kit::KitButton*, std::string (*)()>> linkButtons;
  kit::TextLabel* licence = nullptr;
  kit::Card* data = nullptr;
  kit::KitButton* dataFolder = nullptr;
  kit::KitButton* logFolder = nullptr;
};

AboutPage::AboutPage(LogsPart& part, QWidget* parent)
    : QWidget(parent), part_(part), session_(part.session()), parts_(new Parts) {
  Parts& p = *parts_;
  setObjectName("aboutPage");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  outer->addWidget(scroll);
  auto* content = new QWidget(scroll);
  content->setObjectName("aboutContent");
  scroll->setWidget(content);
  scroll->viewport()->setAutoFillBackground(false);
  // Has to come after setWidget(), which turns autoFillBackground on for the widget it takes. Set
  // earlier, it would be undone and the content would paint its own background.
  content->setAutoFillBackground(false);
  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(24, 24, 24, 24);
  col->setSpacing(16);

  p.header = new kit::PageHeader(QString(), QString(), content);
  col->addWidget(p.header);

  // Name, version and build.
  p.about = new kit::Card(QString(), content);
  p.about->setObjectName("aboutCard");
  auto* brand = new QHBoxLayout;
  brand->setSpacing(14);
  brand->addWidget(new LogoTile(p.about), 0, Qt::AlignVCenter);
  auto* names = new QVBoxLayout;
  names->setSpacing(2);
  p.name = new kit::TextLabel(QString(), &DesignPalette::Text, p.about);
  p.name->setFont(kit::uiFontPx(20, 700));
  p.builtWith = new kit::TextLabel(QString(), &DesignPalette::TextMuted, p.about);
  p.builtWith->setWordWrap(true);
  names->addWidget(p.name);
  names->addWidget(p.builtWith);
  brand->addLayout(names, 1);
  p.about->body()->addLayout(brand);
  p.about->body()->addWidget(kit::divider(Qt::Horizontal, p.about));
  // Stays empty here: sync() adds the rows, as their number depends on the facts.
  p.factsBox = new QVBoxLayout;
  p.factsBox->setSpacing(8);
  p.about->body()->addLayout(p.factsBox);
  col->addWidget(p.about);

  // Links and the licence.
  p.links = new kit::Card(QString(), content);
  p.links->setObjectName("aboutLinks");
  auto* linkRow = new QHBoxLayout;
  linkRow->setSpacing(8);
  for (const AboutLinkItem& item : aboutLinks()) {
    kit::KitButton* b = kit::actionButton(QString(), false, false, p.links);
    b->setIcon(linkIcon(item.Link));
    // The link is copied into the handler, because item is gone by the time of a click. acted()
    // runs last, so the callback sees what the call changed.
    connect(b, &QPushButton::clicked, this, [this, link = item.Link] {
      part_.openAboutLink(link);
      acted();
    });
    linkRow->addWidget(b);
    p.linkButtons.emplace_back(b, item.Label);
  }
  linkRow->addStretch(1);
  p.links->body()->addLayout(linkRow);
  // The licence text is a constant, so it is set once here and sync() leaves it alone.
  p.licence =
      new kit::TextLabel(qs(std::string(kAboutLicence)), &DesignPalette::TextMuted, p.links);
  p.licence->setObjectName("aboutLicence");
  p.licence->setFont(kit::uiFontPx(11));
  p.links->body()->addWidget(p.licence);
  col->addWidget(p.links);

  // The data and log folders.
  p.data = new kit::Card(QString(), content);
  p.data->setObjectName("aboutData");
  auto* dataRow = new QHBoxLayout;
  dataRow->setSpacing(8);
  p.dataFolder = kit::actionButton(QString(), false, false, p.data);
  p.dataFolder->setIcon(Icon::Folder);
  connect(p.dataFolder, &QPushButton::clicked, this, [this] {
    session_.requests.ask(settings::OpenDataFolder{});
    acted();
  });
  p.logFolder = kit::actionButton(QString(), false, false, p.data);
  p.logFolder->setIcon(Icon::List);
  connect(p.logFolder, &QPushButton::clicked, this, [this] {
    session_.requests.ask(settings::OpenLogFolder{});
    acted();
  });
  dataRow->addWidget(p.dataFolder);
  dataRow->addWidget(p.logFolder);
  dataRow->addStretch(1);
  p.data->body()->addLayout(dataRow);
  col->addWidget(p.data);
  col->addStretch(1);
}

// Frees only the struct. The widgets go afterwards, when the QWidget base destructor deletes its
// children.
AboutPage::~AboutPage() {
  delete parts_;
}

// The callback is optional: a page without one still handles its clicks.
void AboutPage::acted() {
  if (acted_) acted_();
}

void AboutPage::sync() {
  Parts& p = *parts_;
  p.header->setTitle(qs(L::AboutTitle()));
  p.header->setSubtitle(qs(L::AboutTagline()));
  p.about->setTitle(qs(L::AboutTitle()));
  p.name->setTextIfChanged(qs(L::AppName()));
  p.builtWith->setTextIfChanged(qs(L::AboutBuiltWith()));
  p.links->setTitle(qs(L::SettingsAboutLinks()));
  for (auto& [button, label] : p.linkButtons) setLabel(*button, qs(label()));
  p.data->setTitle(qs(L::SettingsData()));
  setLabel(*p.dataFolder, qs(L::SettingsOpenDataFolder()));
  setLabel(*p.logFolder, qs(L::SettingsOpenLogs()));

  std::vector<AboutFact> facts =
      aboutFacts(session_.meta().Version, session_.info(), AboutView::Page);
  // Code below this line runs only when the facts changed, so a text that must be refreshed on
  // each call belongs above it.
  if (facts == p.shownFacts) return;
  // Rows are kept by position; the ones no longer needed are deleted.
  while (p.facts.size() > facts.size()) {
    // Deleting a widget also takes it out of its layout, so factsBox needs no call of its own. The
    // pointer is dropped at once, before anything can use it.
    delete p.facts.back();
    p.facts.pop_back();
  }
  for (size_t i = 0; i < facts.size(); ++i) {
    // True when the rows have run out. With 2 rows and 4 facts, rows 0 and 1 are reused, and i = 2
    // and i = 3 each append an empty row that the two calls below fill.
    if (i == p.facts.size()) {
      p.facts.push_back(new kit::KeyValueRow(QString(), QString(), p.about));
      p.factsBox->addWidget(p.facts.back());
    }
    p.facts[i]->setKey(qs(facts[i].Label));
    p.facts[i]->setValue(qs(facts[i].Value));
  }
  // Moved last, since the loop above still reads facts.
  p.shownFacts = std::move(facts);
}

}  // namespace larkspire::views
