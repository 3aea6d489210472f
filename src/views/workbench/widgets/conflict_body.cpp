/*
 * Builds the widgets once in the constructor and afterwards only refills them. sync() derives a
 * ConflictBodyView from the part, stops if it equals the one already shown, and otherwise writes
 * it into the labels, buttons and cards. Two stacked pages share the space: a spinner while
 * loading and the scrolled content for the other kinds. The buttons change nothing here
 * themselves; they put a request to the session or call the part, then report through acted().
 */
#include "views/workbench/widgets/conflict_body.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <optional>

#include "locales/catalog_gen.h"
#include "views/conflicts/requests.h"
#include "views/framework/widgets/conflict_card_parts.h"
#include "views/kit/modal_skeleton.h"
#include "views/kit/retranslate.h"
#include "views/kit/shown_text.h"
#include "views/session/session_part.h"
#include "views/threeway/requests.h"
#include "views/workbench/workbench_part.h"

namespace larkspire::views {

namespace L = locales;

// One side of a block: its title and marker label over its first lines.
class ConflictGlanceSide : public QWidget {
 public:
  explicit ConflictGlanceSide(QWidget* parent) : QWidget(parent) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    // The head is built with this widget and its column, so it can only be made once the column
    // exists, and before the lines are added so that it sits above them.
    head_.emplace(this, col);
    lines_ = kit::plainLabel(this, &DesignPalette::Text, kit::monoFontPx(10.5), false);
    lines_->setObjectName("conflictGlanceLines");
    lines_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    col->addWidget(lines_);
    col->addStretch(1);
  }

  // Joins the lines with newlines and adds an ellipsis line when more were cut: lines "a" and "b"
  // with `more` set read "a", "b", "…" on three rows.
  void set(const ConflictSideView& v) {
    head_->set(v);
    std::string text;
    for (const std::string& line : v.lines) {
      if (!text.empty()) text += '\n';
      text += line;
    }
    if (v.more) text += "\n\u2026";
    // Tested last because a blank side shows the dash alone, whatever the lines and the ellipsis
    // made before it.
    if (v.blank) text = "\u2014";
    lines_->setRole(v.blank ? &DesignPalette::TextMuted : &DesignPalette::Text);
    lines_->setTextIfChanged(kit::shownCode(text));
  }

 private:
  // Optional only because it is filled in the constructor's body. set() dereferences it without a
  // check and relies on that.
  std::optional<ConflictSideHead> head_;
  kit::TextLabel* lines_;
};

// One block, read only: its header, both sides and the base when it has one.
class ConflictGlanceCard : public ConflictCardFrame {
 public:
  explicit ConflictGlanceCard(QWidget* parent) : ConflictCardFrame(parent) {
    setObjectName("conflictGlanceCard");
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(12, 10, 12, 12);
    col->setSpacing(8);
    header_ = kit::plainLabel(this, &DesignPalette::TextMuted, kit::uiFontPx(10, 600), false);
    col->addWidget(header_);
    auto* sides = new QHBoxLayout();
    sides->setSpacing(12);
    ours_ = new ConflictGlanceSide(this);
    theirs_ = new ConflictGlanceSide(this);
    // Equal stretch gives both sides the same share of the width, and the top alignment keeps a
    // short side level with the first line of a long one.
    sides->addWidget(ours_, 1, Qt::AlignTop);
    sides->addWidget(theirs_, 1, Qt::AlignTop);
    col->addLayout(sides);
    baseTitle_ = kit::plainLabel(this, &DesignPalette::TextFaint, kit::uiFontPx(9, 600), false);
    col->addWidget(baseTitle_);
    base_ = kit::plainLabel(this, &DesignPalette::TextMuted, kit::monoFontPx(10), false);
    col->addWidget(base_);
  }

  void set(const ConflictCardView& v) {
    header_->setTextIfChanged(qs(v.header));
    ours_->set(v.ours);
    theirs_->set(v.theirs);
    // Title and preview hide together, so a block without a base leaves no empty rows in the card.
    baseTitle_->setVisible(v.baseShown);
    base_->setVisible(v.baseShown);
    baseTitle_->setTextIfChanged(kit::shownText(v.baseTitle));
    base_->setTextIfChanged(kit::shownCode(v.basePreview));
  }

 private:
  kit::TextLabel* header_;
  ConflictGlanceSide* ours_;
  ConflictGlanceSide* theirs_;
  kit::TextLabel* baseTitle_;
  kit::TextLabel* base_;
};

ConflictBody::ConflictBody(WorkbenchPart& part, QWidget* parent)
    : QWidget(parent), part_(part), session_(part.session()) {
  setObjectName("conflictBody");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  pages_ = new QStackedWidget(this);
  outer->addWidget(pages_);
  // The order of the two addWidget calls on pages_ fixes the page numbers sync() uses: the spinner
  // is 0, the scrolled content 1.
  pages_->addWidget(new kit::PaneSpinner(pages_));

  auto* scroll = new QScrollArea(pages_);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  // Made without a parent; the scroll area takes ownership in setWidget() below, after the layout
  // has been filled.
  auto* content = new QWidget();
  content->setObjectName("conflictBodyContent");
  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(18, 16, 18, 18);
  col->setSpacing(10);

  auto* head = new QHBoxLayout();
  head->setSpacing(8);
  icon_ = new kit::IconView(Icon::Warning, 14, &DesignPalette::Warning, content);
  head->addWidget(icon_, 0, Qt::AlignVCenter);
  title_ = kit::plainLabel(content, &DesignPalette::Text, kit::uiFontPx(12.5, 600), true);
  title_->setObjectName("conflictBodyTitle");
  head->addWidget(title_, 1);
  col->addLayout(head);
  text_ = kit::plainLabel(content, &DesignPalette::TextMuted, kit::uiFontPx(11), true);
  text_->setObjectName("conflictBodyText");
  col->addWidget(text_);

  auto* actions = new QHBoxLayout();
  actions->setSpacing(8);
  blocks_ = kit::secondaryButton(QString(), true, false, content);
  blocks_->setObjectName("conflictBodyBlocks");
  kit::retranslate(*blocks_, &L::WorkbenchConflictBlocks,
                   [this](const QString& text) { blocks_->setLabel(text); });
  connect(blocks_, &QPushButton::clicked, this, [this] {
    // The path is read at the click, not when the button is connected, so the one pair of widgets
    // serves whichever file is selected by then. The same holds for the two buttons below.
    session_.requests.ask(conflicts::OpenBlocks{session_.gitSelectedPath()});
    acted();
  });
  threeWay_ = kit::secondaryButton(QString(), false, false, content);
  threeWay_->setObjectName("conflictBodyThreeWay");
  kit::retranslate(*threeWay_, &L::WorkbenchThreeWay,
                   [this](const QString& text) { threeWay_->setLabel(text); });
  connect(threeWay_, &QPushButton::clicked, this, [this] {
    session_.requests.ask(threeway::Open{session_.gitSelectedPath()});
    acted();
  });
  open_ = kit::secondaryButton(QString(), false, false, content);
  open_->setObjectName("conflictBodyOpen");
  kit::retranslate(*open_, &L::WorkbenchOpenExternal,
                   [this](const QString& text) { open_->setLabel(text); });
  connect(open_, &QPushButton::clicked, this, [this] {
    part_.openGitPathExternal(session_.gitSelectedPath());
    acted();
  });
  actions->addWidget(blocks_);
  actions->addWidget(threeWay_);
  actions->addWidget(open_);
  actions->addStretch(1);
  col->addLayout(actions);

  // A column of its own between the buttons and the "more" label: cards that sync() appends later
  // land here and stay above that label.
  cardsCol_ = new QVBoxLayout();
  cardsCol_->setSpacing(8);
  col->addSpacing(4);
  col->addLayout(cardsCol_);
  more_ = kit::plainLabel(content, &DesignPalette::TextFaint, kit::uiFontPx(10.5), false);
  more_->setObjectName("conflictBodyMore");
  col->addWidget(more_);
  col->addStretch(1);
  scroll->setWidget(content);
  pages_->addWidget(scroll);
}

// Asks isHidden() rather than isVisible(), so a card counts by what sync() set on it even while
// the window or this page is not on screen. Cards are appended to cards_ and to the column
// together, which makes this order the one seen.
std::vector<QWidget*> ConflictBody::shownCards() const {
  std::vector<QWidget*> out;
  for (ConflictGlanceCard* c : cards_) {
    if (!c->isHidden()) out.push_back(c);
  }
  return out;
}

void ConflictBody::sync() {
  const ConflictBodyView v = conflictBodyView(part_);
  // synced_ lets the first call through even when the view equals the default one in shown_.
  if (synced_ && v == shown_) return;
  synced_ = true;
  shown_ = v;
  const bool loading = v.kind == ConflictBodyKind::Loading;
  pages_->setCurrentIndex(loading ? 0 : 1);
  // The content page keeps its old texts while the spinner is up. Nothing stale comes back,
  // because the next view of another kind differs from the loading one in shown_ and is written in
  // full.
  if (loading) return;
  title_->setTextIfChanged(qs(v.title));
  const bool code = v.kind == ConflictBodyKind::Failed;  // the text is the path
  text_->setFont(code ? kit::monoFontPx(11) : kit::uiFontPx(11));
  kit::showText(text_, code ? kit::shownText(v.text) : qs(v.text));
  blocks_->setVisible(v.blocksAction);
  threeWay_->setVisible(v.threeWayAction);
  // The pool of cards only grows. After a view with three cards, one with two makes none and hides
  // the third, which is used again when a third block returns.
  while (cards_.size() < v.cards.size()) {
    // The "more" label's parent is the content widget, the same one whose layout holds cardsCol_.
    auto* card = new ConflictGlanceCard(more_->parentWidget());
    cardsCol_->addWidget(card);
    cards_.push_back(card);
  }
  for (size_t i = 0; i < cards_.size(); ++i) {
    const bool shown = i < v.cards.size();
    cards_[i]->setVisible(shown);
    // Only cards with an entry in the view are filled; a hidden one keeps its old text until it is
    // needed again.
    if (shown) cards_[i]->set(v.cards[i]);
  }
  kit::showText(more_, qs(v.more));
}

}  // namespace larkspire::views
