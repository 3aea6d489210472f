#include "views/workbench/widgets/submodule_pointer.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/app.h"
#include "views/kit/kit.h"
#include "views/kit/qt_text.h"
#include "views/kit/shown_text.h"
#include "views/workbench/diff_header.h"

namespace larkspire::views {

namespace L = locales;

SubmodulePointerBody::SubmodulePointerBody(App& app, QWidget* parent) : QWidget(parent), app_(app) {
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
    app_.updateSubmodule(app_.gitSelectedPath);
    sync();
  });
  connect(open_, &QPushButton::clicked, this, [this] { app_.openSubmodule(app_.gitSelectedPath); });
  connect(copy_, &QPushButton::clicked, this,
          [this] { app_.copySubmoduleUpdateCommand(app_.gitSelectedPath); });
  connect(reveal_, &QPushButton::clicked, this,
          [this] { app_.revealGitPath(app_.gitSelectedPath); });
  col->addWidget(buttons_, 0, Qt::AlignHCenter);
  outer->addLayout(col);
  outer->addStretch(1);
  sync();
}

void SubmodulePointerBody::sync() {
  badge_->setTextIfChanged(qs(L::WorkbenchSubmodule()));
  const std::string label = submoduleOIDLabel(app_.gitDiff);
  label_->setTextIfChanged(kit::shownText(label));
  label_->setVisible(!label.empty());
  hint_->setTextIfChanged(qs(L::WorkbenchSubmoduleHint()));
  buttons_->setVisible(!base::TrimSpace(app_.gitSelectedPath).empty());
  update_->setLabel(qs(L::WorkbenchSubmoduleUpdate()));
  update_->setBusy(app_.submodulesBusy);
  open_->setLabel(qs(L::WorkbenchOpenSubmodule()));
  copy_->setLabel(qs(L::WorkbenchSubmoduleCopyUpdate()));
  reveal_->setLabel(qs(L::WorkbenchReveal()));
}

}  // namespace larkspire::views
