/*
 * Builds the centred body that stands in for the diff rows when the selection is a submodule: a
 * badge, a commit label, a wrapped hint and a row of buttons. The constructor creates the texts
 * empty and ends with sync(), which fills in the wording and state from part_ and session_.
 * ViewerCard::sync() repeats that call while this body is the one shown. The buttons store no
 * path: a click reads the selected path at that moment and hands it on as a request or to the
 * part.
 */
#include "views/workbench/widgets/submodule_pointer.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "locales/catalog_gen.h"
#include "views/kit/kit.h"
#include "views/kit/qt_text.h"
#include "views/kit/shown_text.h"
#include "views/session/session_part.h"
#include "views/submodules/requests.h"
#include "views/workbench/diff_header.h"
#include "views/workbench/workbench_part.h"

namespace larkspire::views {

namespace L = locales;

SubmodulePointerBody::SubmodulePointerBody(WorkbenchPart& part, QWidget* parent)
    : QWidget(parent), part_(part), session_(part.session()) {
  setObjectName("submodulePointer");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(32, 24, 32, 24);
  outer->addStretch(1);
  auto* col = new QVBoxLayout;
  col->setSpacing(10);
  badge_ = new kit::TextLabel(QString(), &DesignPalette::TextMuted, this);
  badge_->setObjectName("submodulePointerBadge");
  badge_->setProperty("kind", "badge");
  badge_->setFont(kit::uiFontPx(10.5, 600));
  col->addWidget(badge_, 0, Qt::AlignHCenter);
  label_ = new kit::TextLabel(QString(), &DesignPalette::Text, this);
  label_->setObjectName("submodulePointerLabel");
  // Without the plain format Qt would guess, and text that looks like markup could be drawn as
  // rich text.
  label_->setTextFormat(Qt::PlainText);
  label_->setFont(kit::monoFontPx(14));
  col->addWidget(label_, 0, Qt::AlignHCenter);
  hint_ = new kit::TextLabel(QString(), &DesignPalette::TextMuted, this);
  hint_->setTextFormat(Qt::PlainText);
  hint_->setFont(kit::uiFontPx(12));
  hint_->setWordWrap(true);
  hint_->setAlignment(Qt::AlignHCenter);
  // The whole width: a wrapped label given only its own width keeps one line.
  col->addWidget(hint_);
  buttons_ = new QWidget(this);
  auto* row = new QHBoxLayout(buttons_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  update_ = kit::primaryActionButton(QString(), false, true, buttons_);
  update_->setObjectName("submodulePointerUpdate");
  open_ = kit::secondaryButton(QString(), true, false, buttons_);
  open_->setObjectName("submodulePointerOpen");
  copy_ = kit::secondaryButton(QString(), true, false, buttons_);
  copy_->setObjectName("submodulePointerCopy");
  reveal_ = kit::secondaryButton(QString(), false, false, buttons_);
  reveal_->setObjectName("submodulePointerReveal");
  for (kit::KitButton* b : {update_, open_}) b->setFixedHeight(28);
  for (kit::KitButton* b : {update_, open_, copy_, reveal_}) row->addWidget(b);
  connect(update_, &QPushButton::clicked, this, [this] {
    session_.requests.ask(submodules::Update{session_.gitSelectedPath()});
    // The body has no acted callback to report through, so it syncs itself here and the button
    // picks up submodulesBusy without waiting for the next outside sync.
    sync();
  });
  connect(open_, &QPushButton::clicked, this, [this] {
    session_.requests.ask(submodules::OpenAsRepository{session_.gitSelectedPath()});
  });
  connect(copy_, &QPushButton::clicked, this, [this] {
    session_.requests.ask(submodules::CopyUpdateCommand{session_.gitSelectedPath()});
  });
  connect(reveal_, &QPushButton::clicked, this,
          [this] { part_.revealGitPath(session_.gitSelectedPath()); });
  col->addWidget(buttons_, 0, Qt::AlignHCenter);
  outer->addLayout(col);
  outer->addStretch(1);
  sync();
}

void SubmodulePointerBody::sync() {
  badge_->setTextIfChanged(qs(L::WorkbenchSubmodule()));
  const std::string label = submoduleOIDLabel(part_.gitDiff);
  label_->setTextIfChanged(kit::shownText(label));
  // An empty label is hidden, so the column keeps no gap for it between the badge and the hint.
  label_->setVisible(!label.empty());
  hint_->setTextIfChanged(qs(L::WorkbenchSubmoduleHint()));
  // The four click handlers act on the selected path, so the whole row goes away while there is
  // none.
  buttons_->setVisible(!session_.gitSelectedPath().empty());
  update_->setLabel(qs(L::WorkbenchSubmoduleUpdate()));
  update_->setBusy(session_.submodulesBusy);
  open_->setLabel(qs(L::WorkbenchOpenSubmodule()));
  copy_->setLabel(qs(L::WorkbenchSubmoduleCopyUpdate()));
  reveal_->setLabel(qs(L::WorkbenchReveal()));
}

}  // namespace larkspire::views
