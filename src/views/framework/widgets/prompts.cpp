#include "views/framework/widgets/prompts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "locales/application.h"
#include "locales/catalog_gen.h"
#include "views/framework/framework_part.h"
#include "views/framework/widgets/input_hold.h"
#include "views/kit/dialog_stack.h"
#include "views/kit/kit.h"
#include "views/kit/modal_frame.h"
#include "views/kit/shown_text.h"
#include "views/kit/theme.h"

namespace larkspire::views {

namespace {

QString qs(const std::string& s) {
  return QString::fromStdString(s);
}

// What an agent or an automation client sent, drawn as sent: a line feed or
// separator cannot fake a row of the prompt, nor a bidirectional control
// reorder a name, nor a zero-width character hide; and at most chars of it,
// so no text pushes the buttons off the screen.
constexpr qsizetype kTitleChars = 400;  // a request's title
constexpr qsizetype kValueChars = 300;  // a path, a repository, a remote
constexpr qsizetype kLineChars = 90;    // a location, on one line
constexpr qsizetype kOptionChars = 40;  // an option's button
constexpr size_t kShownOptions = 6;     // option buttons beside Reject
constexpr size_t kShownLocations = 5;
constexpr int kButtonRowWidth = 560;  // the body's width at the panel's design width

QString sent(const std::string& s, qsizetype chars = kValueChars) {
  return kit::shownExcerpt(s, chars);
}

kit::TextLabel* wrapped(kit::Role colour, QFont font, QWidget* parent) {
  auto* l = new kit::TextLabel({}, colour, parent);
  l->setFont(font);
  l->setWordWrap(true);
  return l;
}

// The prompts' ghost buttons: the kit's ghost kind with room around the label.
kit::KitButton* promptGhost(const QString& label, QWidget* parent) {
  auto* b = new kit::KitButton({.kind = "ghost",
                                .height = 28,
                                .padX = 10,
                                .textPx = 12,
                                .weight = 500,
                                .text = &DesignPalette::TextSoft},
                               label, parent);
  b->setAutoDefault(false);
  b->setDefault(false);
  refuseEnter(b);  // the refusal takes Enter back (makeDefault)
  return b;
}

// A prompt body's two columns: the outer one, and inside it the text of the
// request, which names the panel for a screen reader.
struct PromptColumns {
  QVBoxLayout* outer;
  QWidget* sink;
  QVBoxLayout* text;
};
PromptColumns promptColumns(QWidget* body, int textSpacing) {
  auto* outer = new QVBoxLayout(body);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* sink = new QWidget(body);
  auto* text = new QVBoxLayout(sink);
  text->setContentsMargins(0, 0, 0, 0);
  text->setSpacing(textSpacing);
  outer->addWidget(sink);
  return {outer, sink, text};
}

QString badgeSheet(const DesignPalette& p) {
  return QStringLiteral(
             "QLabel { background: %1; color: %2; border: 1px solid %3;"
             " border-radius: 4px; padding: 1px 6px; }")
      .arg(cssColour(p.Chrome), cssColour(p.TextMuted), cssColour(p.Border));
}

void clearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();  // a button may be in its own click
    } else if (QLayout* inner = item->layout()) {
      clearLayout(inner);
    }
    delete item;
  }
}

// The refusal of a prompt that lets something outside change the repository
// is its default: focus rests on it and Enter or Escape refuses.
void makeDefault(kit::KitButton* b) {
  b->setAutoDefault(true);
  b->setDefault(true);
}

// What a prompt does when the request it shows changes: for a moment the
// window ignores clicks and keys (one meant for the request before answers
// nothing), and focus goes back to the refusal.
class NewRequest {
 public:
  explicit NewRequest(QWidget* body) : hold_(new InputHold(body)) {}
  // wait is the shown request's channel; open whether the prompt shows.
  void sync(const void* wait, bool open, kit::KitButton* refusal) {
    const bool changed = open && (!wasOpen_ || wait != wait_);
    wasOpen_ = open;
    wait_ = wait;
    if (!changed) return;
    hold_->start(refusal);
  }

 private:
  InputHold* hold_;
  const void* wait_ = nullptr;
  bool wasOpen_ = false;
};

class PermissionModal : public QWidget, public Syncable {
 public:
  explicit PermissionModal(FrameworkPart& fw) : fw_(fw), newRequest_(this) {
    // The stack reads the panel's title before the first sync.
    setWindowTitle(qs(locales::WorkbenchPermissionTitle()));
    auto [outer, sink, column] = promptColumns(this, 6);
    sink_ = sink;

    title_ = wrapped(&DesignPalette::Text, kit::uiFontPx(13), sink_);
    column->addWidget(title_);
    badge_ = new QLabel(sink_);
    badge_->setFont(kit::uiFontPx(10.5, 500));
    badge_->setTextFormat(Qt::PlainText);
    column->addWidget(badge_, 0, Qt::AlignLeft);
    locations_ = new QVBoxLayout;
    locations_->setSpacing(2);
    column->addLayout(locations_);
    moreLocations_ = wrapped(&DesignPalette::TextFaint, kit::uiFontPx(10.5), sink_);
    column->addWidget(moreLocations_);
    message_ = wrapped(&DesignPalette::TextMuted, kit::uiFontPx(11), sink_);
    column->addWidget(message_);
    moreOptions_ = wrapped(&DesignPalette::TextFaint, kit::uiFontPx(10.5), sink_);
    column->addWidget(moreOptions_);

    // Rows of buttons, right-aligned, a further row where one is full.
    buttons_ = new QVBoxLayout;
    buttons_->setContentsMargins(0, 8, 0, 0);
    buttons_->setSpacing(8);
    outer->addLayout(buttons_);
  }

  void sync() override {
    setWindowTitle(qs(locales::WorkbenchPermissionTitle()));
    const DesignPalette& p = kit::designOf(this);
    if (palette_ != &p) {
      palette_ = &p;
      badge_->setStyleSheet(badgeSheet(p));
    }
    const auto& req = fw_.permissionReq();
    const QString title = sent(req.Title, kTitleChars);
    title_->setTextIfChanged(title);
    title_->setVisible(!req.Title.empty());
    const QString kind = sent(req.Kind, kOptionChars);
    if (badge_->text() != kind) badge_->setText(kind);
    badge_->setVisible(!req.Kind.empty());
    message_->setTextIfChanged(qs(locales::WorkbenchPermissionMessage()));
    sink_->setAccessibleName(req.Title.empty() ? qs(locales::WorkbenchPermissionTitle()) : title);

    const std::string locale = locales::CurrentLocale();
    if (req.Locations != shownLocations_) {
      shownLocations_ = req.Locations;
      clearLayout(locations_);
      for (size_t i = 0; i < req.Locations.size() && i < kShownLocations; ++i) {
        const std::string& loc = req.Locations[i];
        auto* l = new kit::TextLabel(sent(loc, kLineChars), &DesignPalette::TextMuted, sink_);
        l->setFont(kit::monoFontPx(10.5));
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        l->setToolTip(sent(loc));
        locations_->addWidget(l);
      }
    }
    const auto notShown = [](size_t all, size_t shown) {
      return static_cast<int64_t>(all > shown ? all - shown : 0);
    };
    const int64_t moreLocations = notShown(req.Locations.size(), kShownLocations);
    moreLocations_->setTextIfChanged(
        moreLocations ? qs(locales::WorkbenchPermissionMoreLocations(moreLocations)) : QString());
    moreLocations_->setVisible(moreLocations > 0);
    const int64_t moreOptions = notShown(req.Options.size(), kShownOptions);
    moreOptions_->setTextIfChanged(
        moreOptions ? qs(locales::WorkbenchPermissionMoreOptions(moreOptions)) : QString());
    moreOptions_->setVisible(moreOptions > 0);
    if (!sameOptions(req.Options) || locale != locale_) {
      shownOptions_.assign(req.Options.begin(),
                           req.Options.begin() + static_cast<std::ptrdiff_t>(
                                                     std::min(req.Options.size(), kShownOptions)));
      allOptions_ = req.Options.size();
      locale_ = locale;
      rebuildButtons();
    }
    newRequest_.sync(fw_.permissionWait().get(), fw_.permissionOpen(), reject_);
  }

 private:
  bool sameOptions(const std::vector<model::PermissionOption>& o) const {
    if (o.size() != allOptions_ || !builtButtons_) return false;
    for (size_t i = 0; i < shownOptions_.size(); ++i) {
      const auto& a = o[i];
      const auto& b = shownOptions_[i];
      if (a.ID != b.ID || a.Name != b.Name || a.Kind != b.Kind) return false;
    }
    return true;
  }

  void rebuildButtons() {
    builtButtons_ = true;
    clearLayout(buttons_);
    reject_ = promptGhost(qs(locales::WorkbenchPermissionReject()), this);
    makeDefault(reject_);
    connect(reject_, &QPushButton::clicked, this, [this] { fw_.answerPermission({}); });
    std::vector<kit::KitButton*> all{reject_};
    for (const auto& o : shownOptions_) {
      auto* b = promptGhost(sent(o.Name, kOptionChars), this);
      // Our own reading of the agent's kind, beside the agent's own name.
      b->setHint(qs(permissionKindLabel(o.Kind)));
      connect(b, &QPushButton::clicked, this, [this, id = o.ID] { fw_.answerPermission(id); });
      all.push_back(b);
    }
    // Right-aligned rows, filled in order; a row that is full starts another.
    QHBoxLayout* row = nullptr;
    int used = 0;
    for (auto* b : all) {
      const int width = b->sizeHint().width();
      if (!row || used + 8 + width > kButtonRowWidth) {
        row = new QHBoxLayout;
        row->setSpacing(8);
        row->addStretch(1);
        buttons_->addLayout(row);
        used = 0;
      }
      row->addWidget(b);
      used += 8 + width;
    }
  }

  FrameworkPart& fw_;
  QWidget* sink_;
  kit::TextLabel* title_;
  QLabel* badge_;
  QVBoxLayout* locations_;
  kit::TextLabel* moreLocations_;
  kit::TextLabel* message_;
  kit::TextLabel* moreOptions_;
  QVBoxLayout* buttons_;
  kit::KitButton* reject_ = nullptr;
  const DesignPalette* palette_ = nullptr;
  std::vector<std::string> shownLocations_;
  std::vector<model::PermissionOption> shownOptions_;  // the first kShownOptions
  size_t allOptions_ = 0;
  bool builtButtons_ = false;
  std::string locale_;
  NewRequest newRequest_;
};

// A label over a value, drawn only when the value is not empty.
struct DetailRow {
  QWidget* box;
  kit::TextLabel* label;
  kit::TextLabel* value;

  DetailRow(QWidget* parent, QVBoxLayout* column) {
    box = new QWidget(parent);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 6, 0, 0);
    col->setSpacing(2);
    label = new kit::TextLabel({}, &DesignPalette::TextFaint, box);
    label->setFont(kit::uiFontPx(10));
    value = wrapped(&DesignPalette::TextMuted, kit::monoFontPx(11), box);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    col->addWidget(label);
    col->addWidget(value);
    column->addWidget(box);
  }
  void set(const std::string& caption, const std::string& text) {
    label->setTextIfChanged(qs(caption));
    value->setTextIfChanged(sent(text));
    box->setVisible(!text.empty());
  }
};

class MCPApprovalModal : public QWidget, public Syncable {
 public:
  explicit MCPApprovalModal(FrameworkPart& fw) : fw_(fw), newRequest_(this) {
    setWindowTitle(qs(locales::SettingsMCPApprovalTitle()));
    auto [outer, sink, column] = promptColumns(this, 0);
    sink_ = sink;

    heading_ = wrapped(&DesignPalette::Text, kit::uiFontPx(13, 500), sink_);
    column->addWidget(heading_);
    summary_ = wrapped(&DesignPalette::TextMuted, kit::uiFontPx(11.5), sink_);
    summary_->setContentsMargins(0, 4, 0, 0);
    column->addWidget(summary_);
    repo_.emplace(sink_, column);
    path_.emplace(sink_, column);
    remote_.emplace(sink_, column);

    note_ = new QFrame(this);
    note_->setObjectName(QStringLiteral("approvalNote"));
    auto* noteLayout = new QVBoxLayout(note_);
    noteLayout->setContentsMargins(9, 7, 9, 7);
    noteText_ = wrapped(&DesignPalette::TextFaint, kit::uiFontPx(10.5), note_);
    noteLayout->addWidget(noteText_);
    outer->addSpacing(12);
    outer->addWidget(note_);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 16, 0, 0);
    row->setSpacing(8);
    row->addStretch(1);
    deny_ = promptGhost({}, this);
    makeDefault(deny_);
    connect(deny_, &QPushButton::clicked, this, [this] { fw_.answerMCPApproval(false); });
    approve_ = kit::primaryActionButton({}, false, true, this);
    approve_->setAutoDefault(false);
    approve_->setDefault(false);
    refuseEnter(approve_);
    connect(approve_, &QPushButton::clicked, this, [this] { fw_.answerMCPApproval(true); });
    row->addWidget(deny_);
    row->addWidget(approve_);
    outer->addLayout(row);
  }

  void sync() override {
    setWindowTitle(qs(locales::SettingsMCPApprovalTitle()));
    const DesignPalette& p = kit::designOf(this);
    if (palette_ != &p) {
      palette_ = &p;
      note_->setStyleSheet(QStringLiteral("QFrame#approvalNote { background: %1;"
                                          " border-radius: 4px; }")
                               .arg(cssColour(p.Chrome)));
    }
    const auto& req = fw_.mcpApprovalReq();
    const QString heading = sent(mcpActionLabel(req.Action));
    heading_->setTextIfChanged(heading);
    sink_->setAccessibleName(heading);
    const std::string summary = mcpActionSummary(req);
    summary_->setTextIfChanged(sent(summary));
    summary_->setVisible(!summary.empty());
    deny_->setAccessibleDescription(heading);
    repo_->set(locales::SettingsMCPApprovalRepo(), req.RepoID);
    path_->set(locales::SettingsMCPApprovalPath(), req.Path);
    // Shown with a path too: the user sees everything the request names.
    remote_->set(locales::SettingsMCPApprovalRemote(), req.Remote);
    noteText_->setTextIfChanged(qs(locales::SettingsMCPApprovalNote()));
    deny_->setLabel(qs(locales::SettingsMCPApprovalDeny()));
    approve_->setLabel(qs(locales::SettingsMCPApprovalApprove()));
    newRequest_.sync(fw_.mcpApprovalWait().get(), fw_.mcpApprovalOpen(), deny_);
  }

 private:
  FrameworkPart& fw_;
  QWidget* sink_;
  kit::TextLabel* heading_;
  kit::TextLabel* summary_;
  std::optional<DetailRow> repo_, path_, remote_;
  QFrame* note_;
  kit::TextLabel* noteText_;
  kit::KitButton* deny_;
  kit::KitButton* approve_;
  const DesignPalette* palette_ = nullptr;
  NewRequest newRequest_;
};

}  // namespace

void registerPrompts(DialogStack& dialogs) {
  dialogs.registerDialog(
      kPermissionDialog, [&fw = dialogs.framework()]() { return new PermissionModal(fw); }, 620, 0);
  dialogs.registerDialog(
      kMCPApprovalDialog, [&fw = dialogs.framework()]() { return new MCPApprovalModal(fw); }, 560,
      0);
}

}  // namespace larkspire::views
