// The Git hooks dialog (the hooks with their state and buttons, the samples
// with Install) and the hook editor (a plain text area over the script).

#include "views/hooks/widgets/hooks_modal.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>
#include <string>
#include <vector>

#include "locales/catalog_gen.h"
#include "views/framework/dialogs.h"
#include "views/hooks/hooks_part.h"
#include "views/kit/columns.h"
#include "views/kit/dialog_stack.h"
#include "views/kit/icons.h"
#include "views/kit/kit.h"
#include "views/kit/modal_skeleton.h"
#include "views/kit/qt_text.h"
#include "views/kit/shown_text.h"
#include "views/session/session_part.h"

namespace larkspire::views {

using namespace kit;

namespace {

namespace L = locales;

// Makes the label for a hook's or sample's name. The plain text format keeps markup characters in
// a file name from being rendered as rich text. The zero minimum width and the Ignored policy take
// the name's length out of the layout, so a long name cannot widen its row.
TextLabel* monoName(QWidget* parent, const std::string& name) {
  auto* l = new TextLabel(shownText(name), &DesignPalette::Text, parent);
  l->setTextFormat(Qt::PlainText);
  l->setFont(monoFontPx(11));
  l->setMinimumWidth(0);
  l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  return l;
}

// Equal means the same hooks in the same order; a changed Enabled alone makes the lists differ, so
// the row's badge and toggle text get rebuilt.
bool sameHooks(const std::vector<model::Hook>& a, const std::vector<model::Hook>& b) {
  return std::ranges::equal(a, b, [](const model::Hook& x, const model::Hook& y) {
    return x.Name == y.Name && x.Path == y.Path && x.Enabled == y.Enabled;
  });
}

// Shows the part's hook lists and passes clicks back to the part; no click handler changes a
// widget itself. The constructor makes the fixed widgets with empty texts, and sync() fills them
// from the part's state. Rows are rebuilt only when their list or the language changed, so a
// change of the busy state just enables or disables the buttons already there.
class HooksModal : public QWidget, public Syncable {
 public:
  explicit HooksModal(HooksPart& part) : part_(part), session_(part.session()) {
    setObjectName("hooksModal");
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    spinner_ = new Spinner(&DesignPalette::TextMuted, 12, this);
    refresh_ = toolButton(Icon::Refresh, QString(), QString(), false, this);
    refresh_->setObjectName("hooksRefresh");
    connect(refresh_, &QPushButton::clicked, this, [this] { part_.reloadHooks(); });
    edgeRow(col, {spinner_}, {refresh_});

    loading_ = new BusyLabel(QString(), true, 0, 11, &DesignPalette::TextMuted, this);
    loading_->setContentsMargins(0, 16, 0, 16);
    col->addWidget(loading_);
    hooksArea_ = rowsScroll(this, 320, hooksColumn_);
    hooksArea_->setObjectName("hooksList");
    col->addWidget(hooksArea_);
    none_ = new TextLabel(QString(), &DesignPalette::TextMuted, this);
    none_->setObjectName("hooksNone");
    none_->setFont(uiFontPx(11.5));
    none_->setWordWrap(true);
    none_->setContentsMargins(12, 12, 12, 12);
    col->addWidget(none_);

    samplesTitle_ = new TextLabel(QString(), &DesignPalette::TextMuted, this);
    samplesTitle_->setFont(uiFontPx(10, 600));
    samplesTitle_->setContentsMargins(0, 8, 0, 0);
    col->addWidget(samplesTitle_);
    samplesArea_ = rowsScroll(this, 140, samplesColumn_);
    samplesArea_->setObjectName("hookSamples");
    col->addWidget(samplesArea_);

    col->addSpacing(10);
    close_ = ghostButton(QString(), this);
    close_->setObjectName("hooksClose");
    connect(close_, &QPushButton::clicked, this, [this] { part_.closeHooks(); });
    footerRow(col, {close_});
    col->addStretch(1);
    sync();
  }

  // Brings the widgets in line with the part and can run at any time. With no hooks to show, the
  // loading line appears while busy and the "none" text otherwise, so the two never show together.
  // With hooks present the list stays visible during a reload or toggle, and only the spinner
  // tells of the work.
  void sync() override {
    const bool busy = part_.hooksBusy;
    setWindowTitle(qs(L::WorkbenchHooks()));
    spinner_->setVisible(busy);
    refresh_->setToolTip(qs(L::WorkbenchRefresh()));
    refresh_->setAccessibleName(qs(L::WorkbenchRefresh()));
    const auto& hooks = part_.gitHooks;
    loading_->setText(qs(L::WorkbenchHooksLoading()));
    loading_->setVisible(busy && hooks.empty());
    hooksArea_->setVisible(!hooks.empty());
    none_->setTextIfChanged(qs(L::WorkbenchNoHooks()));
    none_->setVisible(!busy && hooks.empty());
    // The Edit button's text serves as the mark of the current language. Row texts are set when a
    // row is built, so a change here rebuilds both lists even if their contents are the same.
    const QString language = qs(L::WorkbenchHookEdit());
    if (!sameHooks(hooks, shownHooks_) || language != language_) {
      shownHooks_ = hooks;
      rebuildHooks();
    }
    const auto& samples = part_.gitHookSamples;
    samplesTitle_->setTextIfChanged(qs(L::WorkbenchHookSamples()));
    samplesTitle_->setVisible(!samples.empty());
    samplesArea_->setVisible(!samples.empty());
    if (samples != shownSamples_ || language != language_) {
      shownSamples_ = samples;
      rebuildSamples();
    }
    // Stored only after both checks: set any earlier, it would hide a language change from the
    // samples' check.
    language_ = language;
    // Comes after the rebuilds, because new buttons start out enabled and have to be disabled if
    // work is under way. Refresh and Reveal are not in this list and stay usable while busy.
    for (QPushButton* b : busyButtons_) b->setEnabled(!busy);
    close_->setText(kit::actionText(L::WorkbenchClose()));
  }

 private:
  // Builds one row per hook from shownHooks_, the copy sync() has just taken. The buttons'
  // handlers capture the hook or its path by value, so a later click does not depend on an element
  // of a vector that a reload may have replaced.
  void rebuildHooks() {
    kit::clearColumn(hooksColumn_);
    // Dropped together with the rows, so that no pointer to a removed button is left for sync() to
    // use. This also drops the samples' buttons, which are added again at the end.
    busyButtons_.clear();
    int at = 0;
    for (const model::Hook& h : shownHooks_) {
      auto* row = new QWidget(hooksArea_->widget());
      row->setObjectName("hookRow");
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(6, 8, 6, 8);
      line->setSpacing(8);
      line->addWidget(new IconView(Icon::Terminal, 14, &DesignPalette::TextMuted, row));
      line->addWidget(monoName(row, h.Name), 1);
      auto* badge = new TextLabel(
          qs(h.Enabled ? L::WorkbenchHookEnabledLabel() : L::WorkbenchHookDisabledLabel()),
          h.Enabled ? &DesignPalette::Success : &DesignPalette::TextMuted, row);
      badge->setProperty("kind", "badge");
      badge->setFont(uiFontPx(9.5, 600));
      line->addWidget(badge);
      auto* reveal = ghostButton(kit::actionText(L::WorkbenchReveal()), row);
      connect(reveal, &QPushButton::clicked, this, [this, path = h.Path] {
        if (session_.host()) session_.host()->Reveal(path);
      });
      line->addWidget(reveal);
      auto* edit = ghostButton(kit::actionText(L::WorkbenchHookEdit()), row);
      edit->setObjectName("hookEdit");
      connect(edit, &QPushButton::clicked, this, [this, h] { part_.openHookEditor(h); });
      line->addWidget(edit);
      auto* toggle = ghostButton(
          kit::actionText(h.Enabled ? L::WorkbenchHookDisable() : L::WorkbenchHookEnable()), row);
      toggle->setObjectName("hookToggle");
      connect(toggle, &QPushButton::clicked, this, [this, h] { part_.toggleHook(h); });
      line->addWidget(toggle);
      busyButtons_.push_back(edit);
      busyButtons_.push_back(toggle);
      // The running index keeps the rows in list order and ahead of anything else in the column.
      hooksColumn_->insertWidget(at++, row);
    }
    // The samples' rows were not touched, so their buttons must go back in: 2 hooks and 3 samples
    // give 4 + 3 = 7 entries. If the samples are rebuilt next, rebuildSamples() takes these out
    // again.
    for (QPushButton* b : sampleButtons_) busyButtons_.push_back(b);
  }

  void rebuildSamples() {
    kit::clearColumn(samplesColumn_);
    // Needs sampleButtons_ as it was, so it runs before the clear below. Only addresses are
    // compared; the old buttons themselves are not used.
    std::erase_if(busyButtons_, [this](QPushButton* b) {
      return std::ranges::find(sampleButtons_, b) != sampleButtons_.end();
    });
    sampleButtons_.clear();
    int at = 0;
    for (const std::string& s : shownSamples_) {
      auto* row = new QWidget(samplesArea_->widget());
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(4, 6, 4, 6);
      line->setSpacing(8);
      // The row shows "pre-push" for "pre-push.sample", while the click below passes the full file
      // name to the part.
      line->addWidget(monoName(row, hookSampleShortName(s)), 1);
      auto* install = ghostButton(kit::actionText(L::WorkbenchHookInstall()), row);
      install->setObjectName("hookInstall");
      connect(install, &QPushButton::clicked, this, [this, s] { part_.installHookSample(s); });
      line->addWidget(install);
      sampleButtons_.push_back(install);
      busyButtons_.push_back(install);
      samplesColumn_->insertWidget(at++, row);
    }
  }

  HooksPart& part_;
  SessionPart& session_;
  Spinner* spinner_;
  KitButton* refresh_;
  BusyLabel* loading_;
  QScrollArea* hooksArea_;
  QVBoxLayout* hooksColumn_;
  TextLabel* none_;
  TextLabel* samplesTitle_;
  QScrollArea* samplesArea_;
  QVBoxLayout* samplesColumn_;
  QPushButton* close_;
  // What the rows were last built from; sync() compares the part's lists with these.
  std::vector<model::Hook> shownHooks_;
  std::vector<std::string> shownSamples_;
  // Buttons disabled while the part is busy: Edit and toggle of each hook, Install of each sample.
  // The rows own them; these are plain pointers.
  std::vector<QPushButton*> busyButtons_;
  std::vector<QPushButton*> sampleButtons_;
  QString language_;
};

// The editor's text as "\n"-separated lines, every character as typed: the
// document's raw text keeps no-break spaces, which its plain text would turn
// into spaces.
std::string editorText(const QPlainTextEdit& edit) {
  QString raw = edit.document()->toRawText();
  // The raw text separates lines with U+2029, which becomes "\n" here.
  raw.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  return raw.toStdString();
}

// Edits the text held by the part, which has the script's own line ends, in a text area that works
// with "\n". Typing goes to the part at once through setHookEditorShown; sync() goes the other way
// and refills the area only when the part's text is not the one already shown. Refilling on each
// sync would lose the cursor and the undo history while the user types.
class HookEditorModal : public QWidget, public Syncable {
 public:
  explicit HookEditorModal(HooksPart& part) : part_(part), session_(part.session()) {
    setObjectName("hookEditorModal");
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new IconView(Icon::Terminal, 14, &DesignPalette::TextMuted, this));
    name_ = new TextLabel(QString(), &DesignPalette::Text, this);
    name_->setTextFormat(Qt::PlainText);
    name_->setFont(monoFontPx(11));
    header->addWidget(name_, 1);
    col->addLayout(header);
    hint_ = new TextLabel(QString(), &DesignPalette::TextMuted, this);
    hint_->setFont(uiFontPx(10));
    hint_->setWordWrap(true);
    col->addWidget(hint_);
    text_ = new QPlainTextEdit(this);
    text_->setObjectName("hookEditorText");
    text_->setFont(monoFontPx(11.5));
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setMinimumHeight(480);
    connect(text_, &QPlainTextEdit::textChanged, this, [this] {
      // setPlainText in sync() emits this signal too; without the check, loading a script would be
      // handed to the part as an edit.
      if (syncing_) return;
      part_.setHookEditorShown(editorText(*text_));
      // Takes the part's version, not the area's: typed "a\nb" may be held as "a\r\nb". With that
      // stored, the next sync() finds no difference and leaves the area and its cursor alone.
      shown_ = part_.hookEditorText;
    });
    col->addWidget(text_, 1);
    col->addSpacing(2);
    cancel_ = ghostButton(QString(), this);
    cancel_->setObjectName("hookEditorCancel");
    connect(cancel_, &QPushButton::clicked, this, [this] { part_.cancelHookEditor(); });
    save_ = secondaryButton(QString(), false, false, this);
    save_->setObjectName("hookEditorSave");
    connect(save_, &QPushButton::clicked, this, [this] { part_.saveHookEditor(); });
    footerRow(col, {cancel_, save_}, 8);
    sync();
  }

  void sync() override {
    const bool busy = part_.hookEditorBusy;
    setWindowTitle(shownText(L::WorkbenchHookEditorTitle(part_.hookEditorName)));
    name_->setTextIfChanged(shownText(part_.hookEditorName));
    hint_->setTextIfChanged(qs(L::WorkbenchHookEditorHint()));
    if (part_.hookEditorText != shown_) {
      // Another script, or the text the part holds changed: show it.
      shown_ = part_.hookEditorText;
      syncing_ = true;
      text_->setPlainText(qs(hookEditorShown(shown_)));
      syncing_ = false;
    }
    cancel_->setText(kit::actionText(L::ActionCancel()));
    cancel_->setEnabled(!busy);
    save_->setLabel(qs(L::WorkbenchConflictEditorSave()));
    save_->setBusy(busy);
  }

 private:
  HooksPart& part_;
  SessionPart& session_;
  TextLabel* name_;
  TextLabel* hint_;
  QPlainTextEdit* text_;
  QPushButton* cancel_;
  KitButton* save_;
  // The part's text, in the script's own line ends, that the area now stands for.
  std::string shown_;
  bool syncing_ = false;
};

}  // namespace

// Supplies the widgets for the two dialog IDs whose open checks and close actions registerHooks
// puts in the dialog table. The factories hold part by reference, so it must outlive their use by
// the stack.
void registerHooksModals(DialogStack& stack, HooksPart& part) {
  stack.registerDialog(
      kHooksDialog, [&part]() { return new HooksModal(part); }, 620);
  stack.registerDialog(
      kHookEditorDialog, [&part]() { return new HookEditorModal(part); }, 780);
}

}  // namespace larkspire::views
