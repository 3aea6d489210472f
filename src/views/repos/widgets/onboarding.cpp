/*
 * Builds the onboarding dialog once and fills in its words separately. The constructor lays out an
 * intro, a row for each entry of a constant table and a footer of buttons, with the titles and
 * button labels still empty; sync() then sets the texts from the catalogue and can be run again
 * later. The buttons hold no logic: a click goes to the repositories part, which decides what
 * follows.
 */
#include "views/repos/widgets/onboarding.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "locales/catalog_gen.h"
#include "views/kit/chrome_parts.h"
#include "views/repos/repo_screens.h"
#include "views/repos/repos_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The four points: icon, title, text.
struct PointText {
  Icon icon;
  // Functions rather than strings, so that each sync() asks for the text again instead of keeping
  // what was current at program start.
  std::string (*title)();
  std::string (*text)();
};
// This order is the order of the rows: sync() pairs entry i with the widgets at points_[i].
const PointText kPoints[] = {
    {Icon::Folder, &L::OnboardingOpenTitle, &L::OnboardingOpenBody},
    {Icon::Check, &L::OnboardingLoopTitle, &onboardingLoopText},
    {Icon::Sparkle, &L::OnboardingAITitle, &L::OnboardingAIBody},
    {Icon::Undo, &L::OnboardingRecoveryTitle, &L::OnboardingRecoveryBody},
};

// The footer's plain buttons: no chrome, Hover under the pointer.
kit::KitButton* ghost(QWidget* parent) {
  return new kit::KitButton({.kind = "tool",
                             .height = 28,
                             .padX = 10,
                             .textPx = 12,
                             .weight = 500,
                             .text = &DesignPalette::TextSoft},
                            QString(), parent);
}

}  // namespace

OnboardingDialog::OnboardingDialog(ReposPart& part, QWidget* parent)
    : QWidget(parent), part_(part) {
  setObjectName("onboardingDialog");
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);

  intro_ = paragraphLabel(&DesignPalette::TextMuted, 12, this);
  intro_->setObjectName("onboardingIntro");
  col->addWidget(intro_);

  for (const PointText& point : kPoints) {
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    auto* icon = new kit::IconView(point.icon, 15, &DesignPalette::TextMuted, this);
    icon->setFixedSize(15, 15);
    icon->setContentsMargins(0, 0, 0, 0);
    // The icon has a column of its own with a stretch below it, so it stays at the top when the
    // text beside it wraps over several lines.
    auto* iconBox = new QVBoxLayout;
    iconBox->setContentsMargins(0, 1, 0, 0);  // on the title's first line
    iconBox->addWidget(icon);
    iconBox->addStretch(1);
    row->addLayout(iconBox);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new kit::TextLabel(QString(), &DesignPalette::Text, this);
    title->setFont(kit::uiFontPx(12, 500));
    title->setWordWrap(true);
    auto* text = paragraphLabel(&DesignPalette::TextMuted, 11, this);
    texts->addWidget(title);
    texts->addWidget(text);
    row->addLayout(texts, 1);
    col->addLayout(row);
    points_.push_back({title, text});
  }

  auto* footer = new QHBoxLayout;
  footer->setContentsMargins(0, 16 - 12, 0, 0);  // 16 above, the column's gap included
  footer->setSpacing(8);
  skip_ = ghost(this);
  skip_->setObjectName("onboardingSkip");
  newRepo_ = ghost(this);
  newRepo_->setObjectName("onboardingNewRepository");
  clone_ = ghost(this);
  clone_->setObjectName("onboardingClone");
  open_ = kit::primaryActionButton(QString(), false, true, this);
  open_->setObjectName("onboardingOpen");
  for (QWidget* b : {skip_, newRepo_, clone_}) footer->addWidget(b, 0, Qt::AlignVCenter);
  footer->addStretch(1);
  footer->addWidget(open_, 0, Qt::AlignVCenter);
  col->addLayout(footer);

  // Skip and Open end in the same call and differ only in its openFolder flag.
  connect(skip_, &QPushButton::clicked, this, [this] { part_.dismissOnboarding(false); });
  connect(newRepo_, &QPushButton::clicked, this, [this] { part_.onboardingNewRepository(); });
  connect(clone_, &QPushButton::clicked, this, [this] { part_.onboardingClone(); });
  connect(open_, &QPushButton::clicked, this, [this] { part_.dismissOnboarding(true); });
  // The titles and button labels were created empty, so without this call they would stay blank
  // until the next sync.
  sync();
}

// Point i has its title at index 2i and its text at 2i + 1, so the third point starts at index 4.
std::vector<QString> OnboardingDialog::rowTexts() const {
  std::vector<QString> out;
  for (const Point& p : points_) {
    out.push_back(p.title->text());
    out.push_back(p.text->accessibleName());
  }
  return out;
}

void OnboardingDialog::sync() {
  setWindowTitle(qs(L::OnboardingTitle()));
  setParagraph(*intro_, L::OnboardingIntro(), 160);
  for (size_t i = 0; i < points_.size(); ++i) {
    points_[i].title->setTextIfChanged(qs(kPoints[i].title()));
    setParagraph(*points_[i].text, kPoints[i].text(), 150);
  }
  skip_->setLabel(qs(L::OnboardingSkip()));
  newRepo_->setLabel(qs(L::WorkbenchNewRepository()));
  clone_->setLabel(qs(L::OnboardingClone()));
  open_->setLabel(qs(L::OnboardingOpenRepo()));
}

void registerOnboarding(DialogStack& stack, ReposPart& part) {
  stack.registerDialog(
      kOnboardingDialog, [&part]() { return new OnboardingDialog(part); }, 560, 0);
}

}  // namespace larkspire::views
