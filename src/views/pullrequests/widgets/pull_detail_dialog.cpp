// The detail dialog of one pull request: the header with its badges,
// refresh and open buttons, the meta line, then either the loading row, the
// error pane with its action, or the warning line and the sections
// (description, commits, checks, review comments, review, merge), and the
// footer. Every text from a forge is plain text; long words and lines wrap
// anywhere, so a 4,000-character line keeps the dialog's width.

#include "views/pullrequests/widgets/pull_detail_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/framework/dialogs.h"
#include "views/framework/format.h"
#include "views/kit/bind.h"
#include "views/kit/chrome_parts.h"
#include "views/kit/dialog_stack.h"
#include "views/kit/icons.h"
#include "views/kit/kit.h"
#include "views/kit/modal_skeleton.h"
#include "views/kit/qt_text.h"
#include "views/kit/shown_text.h"
#include "views/kit/theme.h"
#include "views/pullrequests/pullrequests_part.h"
#include "views/pullrequests/widgets/forge_parts.h"
#include "views/session/session_part.h"

namespace larkspire::views {

namespace L = locales;

namespace {

// A one-line label for forge text of any length. The Ignored horizontal policy keeps a long text
// from widening the dialog, and the plain format shows markup in a title as typed.
ElidedLabel* elidedText(kit::Role colour, double px, QWidget* parent) {
  auto* l = new ElidedLabel(colour, Qt::ElideRight, parent);
  l->setFont(kit::uiFontPx(px));
  l->setTextFormat(Qt::PlainText);
  l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  return l;
}

kit::TextLabel* heading(QWidget* parent) {
  return kit::plainLabel(parent, &DesignPalette::TextMuted, 10.5, 600);
}

// Plain text wrapped to the width it is given, at word boundaries where it
// can and anywhere else where it must, with a line height in percent. It
// never asks for more width than it gets.
class WrapText : public QWidget {
 public:
  // The Ignored width policy makes the layout disregard the width hint, and height-for-width lets
  // it ask how tall the text is at the width it hands out. lineHeight is a percentage of the
  // font's height.
  WrapText(kit::Role colour, double px, int lineHeight, QWidget* parent)
      : QWidget(parent), role_(colour), lineHeight_(lineHeight) {
    setFont(kit::uiFontPx(px));
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }

  // Called on every sync, so an unchanged text returns at once. A new text drops the cached height
  // before updateGeometry, because the layout then asks for the height again and would otherwise
  // get that of the old text.
  void setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    forWidth_ = -1;
    setAccessibleName(text);
    updateGeometry();
    update();
  }
  QString text() const { return text_; }
  // A colour changes no measurements, so a repaint is enough and the cached height stays valid.
  void setRole(kit::Role colour) {
    if (colour == role_) return;
    role_ = colour;
    update();
  }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return measure(width); }
  // The height hints are measured at the current width, or at 600 while the widget has no width
  // yet. The 80 and the 20 below are nominal widths, which the Ignored policy keeps from steering
  // the layout.
  QSize sizeHint() const override { return {80, measure(width() > 0 ? width() : 600)}; }
  QSize minimumSizeHint() const override { return {20, measure(width() > 0 ? width() : 600)}; }

 protected:
  // Lays the text out again just as measure() does: the same split at newlines, the same wrap
  // option and the same line step. The two must stay in step, or the text would be cut off or
  // leave a gap at the bottom.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(kit::designOf(this).*role_);
    double y = 0;
    for (const QString& para : text_.split('\n')) {
      QTextLayout layout(para, font());
      layout.setTextOption(option());
      layout.beginLayout();
      for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width());
        line.setPosition(QPointF(0, y + (lineStep() - line.height()) / 2));
        y += lineStep();
      }
      layout.endLayout();
      layout.draw(&p, QPointF(0, 0));
    }
  }
  // The height hints depend on the width, so a new width has to make the layout ask for them
  // again.
  void resizeEvent(QResizeEvent*) override { updateGeometry(); }
  void changeEvent(QEvent* e) override {
    // The cache is keyed by width alone, so a new font at the same width would otherwise get the
    // old height.
    if (e->type() == QEvent::FontChange) forWidth_ = -1;
    QWidget::changeEvent(e);
  }

 private:
  static QTextOption option() {
    QTextOption o;
    o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return o;
  }
  // The distance from one line to the next. A font height of 14 at 145 percent gives 20.3.
  double lineStep() const { return QFontMetricsF(font()).height() * lineHeight_ / 100.0; }

  // Counts the wrapped lines at this width and multiplies them by the line step, rounding up so
  // that the last line is not clipped: 3 lines of 20.3 make 60.9, hence 61. An empty text takes no
  // height at all, while a blank line inside a text counts as one line. The result for the last
  // width is kept, since a layout may ask for the same width several times in one pass.
  int measure(int width) const {
    if (text_.isEmpty()) return 0;
    if (width == forWidth_) return height_;
    int lines = 0;
    for (const QString& para : text_.split('\n')) {
      QTextLayout layout(para, font());
      layout.setTextOption(option());
      layout.beginLayout();
      for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A width of zero or less is raised to 1, so the layout still gets a usable line width.
        line.setLineWidth(std::max(width, 1));
        ++lines;
      }
      layout.endLayout();
    }
    forWidth_ = width;
    height_ = static_cast<int>(std::ceil(lines * lineStep()));
    return height_;
  }

  QString text_;
  kit::Role role_;
  int lineHeight_;
  // The width that height_ was measured for; -1 means nothing valid is cached. Both are mutable
  // because the const size hints fill them.
  mutable int forWidth_ = -1;
  mutable int height_ = 0;
};

// A column of rows at their natural height (the dialog's body scrolls); the
// rows are kept and refilled, grown or cut to the list.
template <class Row>
struct RowList {
  // Created by build(), which has to run before resize() or any use of box. The rows are children
  // of box, so Qt deletes those still present along with it; the vector only points at them.
  QWidget* box = nullptr;
  QVBoxLayout* col = nullptr;
  std::vector<Row*> rows;

  void build(int spacing, QWidget* parent) {
    box = new QWidget(parent);
    col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(spacing);
  }
  // Brings the list to n rows by working at its end: going from 5 to 3 deletes the last two, and
  // going from 3 to 5 appends two made by make. Kept rows still show their former entry, so the
  // caller must fill all n rows afterwards.
  template <class Make>
  void resize(size_t n, Make make) {
    while (rows.size() > n) {
      // Deleting a widget also takes it out of its layout, so col needs no separate call.
      delete rows.back();
      rows.pop_back();
    }
    while (rows.size() < n) {
      Row* r = make(box);
      col->addWidget(r);
      rows.push_back(r);
    }
  }
};

// An unset time gives an empty text instead of an age counted from the zero time.
std::string relative(const base::Time& t) {
  return t.IsZero() ? std::string() : formatRelativeTime(t);
}

class CommitRow : public QWidget {
 public:
  explicit CommitRow(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 1, 0, 1);
    row->setSpacing(8);
    sha_ = kit::monoLabel(this, &DesignPalette::TextFaint, 10);
    sha_->setFixedWidth(60);
    row->addWidget(sha_);
    title_ = elidedText(&DesignPalette::TextSoft, 10.5, this);
    row->addWidget(title_, 1);
    author_ = kit::plainLabel(this, &DesignPalette::TextMuted, 10.5);
    row->addWidget(author_);
    when_ = kit::plainLabel(this, &DesignPalette::TextFaint, 10.5);
    row->addWidget(when_);
  }

  // May be called again on the same row for another commit, so each label is set or hidden every
  // time and nothing of the former commit remains.
  void fill(const model::PullRequestCommit& c) {
    const std::string sha(base::TrimSpace(c.SHA));
    // Blanks are trimmed first so that they do not use up the 7 characters shown. A shorter or
    // empty SHA is shown whole, as substr stops at its end.
    sha_->setTextIfChanged(kit::shownText(sha.substr(0, 7)));
    title_->setFullText(kit::shownText(c.Title));
    setTip(*title_, kit::shownText(c.Title));
    author_->setTextIfChanged(kit::shownText(c.Author));
    author_->setVisible(!c.Author.empty());
    author_->setMaximumWidth(140);
    when_->setTextIfChanged(qs(relative(c.CreatedAt)));
    when_->setVisible(!c.CreatedAt.IsZero());
  }

 private:
  kit::TextLabel* sha_;
  ElidedLabel* title_;
  kit::TextLabel* author_;
  kit::TextLabel* when_;
};

class CheckRow : public QWidget {
 public:
  CheckRow(PullRequestsPart& part, QWidget* parent)
      : QWidget(parent), part_(part), session_(part.session()) {
    setObjectName("pullRequestDetailCheck");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 1, 0, 1);
    row->setSpacing(8);
    name_ = elidedText(&DesignPalette::TextSoft, 10.5, this);
    row->addWidget(name_, 1);
    result_ = kit::plainLabel(this, &DesignPalette::TextMuted, 10.5);
    result_->setObjectName("pullRequestDetailCheckResult");
    result_->setFixedWidth(120);
    row->addWidget(result_);
    open_ = kit::secondaryButton(QString(), false, false, this);
    // The handler reads url_ at the time of the click, so a row refilled with another check opens
    // the new address without being connected again.
    connect(open_, &QPushButton::clicked, this, [this] { part_.openForgeURL(url_); });
    row->addWidget(open_);
  }

  void fill(const model::PullRequestCheck& run) {
    url_ = run.URL;
    name_->setFullText(kit::shownText(run.Name));
    setTip(*name_, kit::shownText(run.Name));
    // A run without a conclusion shows its status instead. A run with status "completed" and
    // conclusion "success" shows "success".
    const QString result = kit::shownText(run.Conclusion.empty() ? run.Status : run.Conclusion);
    // The text is shortened here to the 120 pixels fixed in the constructor, so the two numbers
    // must change together. The tip below carries the full result.
    result_->setTextIfChanged(result_->fontMetrics().elidedText(result, Qt::ElideRight, 120));
    setTip(*result_, result);
    result_->setRole(forgeToneRole(checkRunTone(run)));
    setLabel(*open_, qs(L::WorkbenchPullRequestsOpen()));
    // A check without a web page keeps its button, but the button is not allowed. A comment card
    // hides its button in that case.
    open_->setAllowed(!base::TrimSpace(run.URL).empty());
  }

 private:
  PullRequestsPart& part_;
  SessionPart& session_;
  std::string url_;
  ElidedLabel* name_;
  kit::TextLabel* result_;
  kit::KitButton* open_;
};

// One review comment: a line with author, path and age beside the open button, and the wrapped
// body below. Like a check row it is reused, so its click handler goes by the url_ of the latest
// fill.
class CommentCard : public FilledBox {
 public:
  CommentCard(PullRequestsPart& part, QWidget* parent)
      : FilledBox(&DesignPalette::Chrome, 4, parent), part_(part), session_(part.session()) {
    setObjectName("pullRequestDetailComment");
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(8, 6, 8, 6);
    col->setSpacing(3);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    meta_ = elidedText(&DesignPalette::TextFaint, 10, this);
    top->addWidget(meta_, 1);
    open_ = kit::secondaryButton(QString(), false, false, this);
    connect(open_, &QPushButton::clicked, this, [this] { part_.openForgeURL(url_); });
    top->addWidget(open_);
    col->addLayout(top);
    body_ = new WrapText(&DesignPalette::TextSoft, 10.5, 145, this);
    body_->setObjectName("pullRequestDetailCommentBody");
    col->addWidget(body_);
  }

  void fill(const model::PullRequestComment& c) {
    url_ = c.URL;
    // The path and the age are added only when present. A comment by octocat on a.txt without a
    // date reads "octocat · a.txt".
    std::string meta = c.Author;
    if (!c.Path.empty()) meta += " · " + c.Path;
    if (!c.CreatedAt.IsZero()) meta += " · " + formatRelativeTime(c.CreatedAt);
    meta_->setFullText(kit::shownText(meta));
    setTip(*meta_, kit::shownText(meta));
    setLabel(*open_, qs(L::WorkbenchPullRequestsOpen()));
    open_->setVisible(!base::TrimSpace(c.URL).empty());
    // WrapText starts a new paragraph at each newline, so the body keeps its own line breaks.
    body_->setText(kit::shownLines(c.Body));
  }

 private:
  PullRequestsPart& part_;
  SessionPart& session_;
  std::string url_;
  ElidedLabel* meta_;
  kit::KitButton* open_;
  WrapText* body_;
};

// Tells whether the commit rows can stay as they are. Passing both ends to std::equal makes lists
// of different length unequal instead of reading past the shorter one. The fields compared are
// those CommitRow::fill uses; one that fill starts to show must be added here, or a change in it
// would not reach the screen.
bool sameCommits(const std::vector<model::PullRequestCommit>& a,
                 const std::vector<model::PullRequestCommit>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x.SHA == y.SHA && x.Title == y.Title && x.Author == y.Author &&
           x.CreatedAt == y.CreatedAt;
  });
}

// The same test for the comment cards, over the fields CommentCard::fill uses. The URL counts
// although it is not displayed, because the card's button opens it.
bool sameComments(const std::vector<model::PullRequestComment>& a,
                  const std::vector<model::PullRequestComment>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x.Author == y.Author && x.Body == y.Body && x.Path == y.Path && x.URL == y.URL &&
           x.CreatedAt == y.CreatedAt;
  });
}

// The same test for the check rows. Whatever CheckRow::fill or the tone it asks for depends on has
// to be compared here.
bool sameRuns(const std::vector<model::PullRequestCheck>& a,
              const std::vector<model::PullRequestCheck>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x.Name == y.Name && x.Status == y.Status && x.Conclusion == y.Conclusion &&
           x.URL == y.URL;
  });
}

// The dialog itself. The constructor builds every widget once, mostly without text, and sync()
// then copies the state of the part into them, so texts follow the current language. Input goes
// the other way: a handler writes to the part or calls it, and the edits of review text and merge
// options also ask the session for a refresh. The dialog holds references to the part and its
// session, so both must outlive it.
class PullRequestDetailModal : public QWidget, public Syncable {
 public:
  explicit PullRequestDetailModal(PullRequestsPart& part) : part_(part), session_(part.session()) {
    setObjectName("pullRequestDetailModal");
    auto* col = new QVBoxLayout(this);
    col->setSpacing(8);

    // header and meta line
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    title_ = elidedText(&DesignPalette::Text, 11.5, this);
    title_->setObjectName("pullRequestDetailTitle");
    header->addWidget(title_, 1);
    state_ = new QLabel(this);
    state_->setProperty("kind", "badge");
    state_->setTextFormat(Qt::PlainText);
    state_->setFont(kit::uiFontPx(10));
    header->addWidget(state_);
    draft_ = new QLabel(this);
    draft_->setProperty("kind", "badge");
    draft_->setTextFormat(Qt::PlainText);
    draft_->setFont(kit::uiFontPx(10));
    header->addWidget(draft_);
    spin_ = new kit::Spinner(&DesignPalette::TextMuted, 12, this);
    header->addWidget(spin_);
    refresh_ = kit::iconAction(Icon::Refresh, QString(), false, this);
    refresh_->setObjectName("pullRequestDetailRefresh");
    // Loads again the pull request the part is already on; the dialog passes no number.
    connect(refresh_, &QPushButton::clicked, this, [this] { part_.loadPullRequestDetail(); });
    header->addWidget(refresh_);
    open_ = kit::iconAction(Icon::External, QString(), false, this);
    open_->setObjectName("pullRequestDetailOpen");
    // The address is read from the part at the click, so it belongs to the detail loaded last.
    connect(open_, &QPushButton::clicked, this,
            [this] { part_.openForgeURL(part_.forgeDetail.URL); });
    header->addWidget(open_);
    col->addLayout(header);
    meta_ = elidedText(&DesignPalette::TextMuted, 10.5, this);
    meta_->setObjectName("pullRequestDetailMeta");
    col->addWidget(meta_);

    // loading row
    loading_ = new QWidget(this);
    auto* loadingRow = new QHBoxLayout(loading_);
    loadingRow->setContentsMargins(0, 14, 0, 14);
    loadingLabel_ =
        new kit::BusyLabel(QString(), true, 0, 10.5, &DesignPalette::TextMuted, loading_);
    loadingLabel_->setObjectName("pullRequestDetailLoading");
    loadingRow->addWidget(loadingLabel_);
    loadingRow->addStretch(1);
    col->addWidget(loading_);

    // error pane
    errorBox_ = new FilledBox(&DesignPalette::DangerWash, 6, this);
    errorBox_->setObjectName("pullRequestDetailError");
    auto* err = new QHBoxLayout(errorBox_);
    err->setContentsMargins(10, 8, 10, 8);
    err->setSpacing(8);
    err->addWidget(new kit::IconView(Icon::Warning, 14, &DesignPalette::Danger, errorBox_), 0,
                   Qt::AlignTop);
    errorText_ = new WrapText(&DesignPalette::Danger, 10.5, 150, errorBox_);
    errorText_->setObjectName("pullRequestDetailErrorText");
    err->addWidget(errorText_, 1);
    errorAction_ = kit::secondaryButton(QString(), false, false, errorBox_);
    errorAction_->setObjectName("pullRequestDetailErrorAction");
    // The action is fetched at the click, so it fits the error the part holds at that moment. It
    // may be empty, in which case the click does nothing.
    connect(errorAction_, &QPushButton::clicked, this, [this] {
      if (auto run = part_.forgeDetailErrActionFunc()) run();
    });
    err->addWidget(errorAction_, 0, Qt::AlignTop);
    col->addWidget(errorBox_);

    // the sections, scrolled when the window is too low for them
    body_ = new QScrollArea(this);
    body_->setObjectName("pullRequestDetailBody");
    body_->setFrameShape(QFrame::NoFrame);
    // The sections are resized to the width of the viewport and their texts wrap to it, so there
    // is nothing to scroll sideways.
    body_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body_->setWidgetResizable(true);
    // Has no parent at first; setWidget below hands it to the scroll area, which then owns it.
    auto* sections = new QWidget;
    auto* sec = new QVBoxLayout(sections);
    sec->setContentsMargins(0, 0, 4, 0);
    sec->setSpacing(3);
    buildSections(sections, sec);
    sec->addStretch(1);
    body_->setWidget(sections);
    col->addWidget(body_, 1);
    // Takes the stretch of the body while that is hidden, which keeps the footer at the bottom
    // during loading and after an error. sync() shows exactly one of the two.
    spacer_ = new QWidget(this);
    col->addWidget(spacer_, 1);

    // footer
    auto* footer = new QHBoxLayout;
    footer->setSpacing(8);
    footerHint_ = elidedText(&DesignPalette::TextFaint, 10.5, this);
    footer->addWidget(footerHint_, 1);
    close_ = kit::secondaryButton(QString(), false, false, this);
    close_->setObjectName("pullRequestDetailClose");
    connect(close_, &QPushButton::clicked, this, [this] { part_.closePullRequestDetail(); });
    footer->addWidget(close_);
    col->addLayout(footer);
  }

  // Brings the widgets in line with the part and changes nothing in the part itself. Header and
  // footer are updated every time; below the header exactly one of the loading row, the error pane
  // and the sections is visible.
  void sync() override {
    const model::PullRequestDetail& d = part_.forgeDetail;
    const bool loading = part_.forgeDetailBusy;
    // Refresh is held back during a merge or a review as well as during a load, so a new load is
    // not started from here while one of them is under way.
    const bool anyBusy = loading || part_.forgeMergeBusy() || part_.forgeReviewBusy();
    setWindowTitle(qs(L::WorkbenchPullRequestDetailTitle(std::to_string(part_.forgeDetailFor))));

    title_->setFullText(kit::shownText(d.Title));
    setTip(*title_, kit::shownText(d.Title));
    const std::string state = pullRequestStateLabel(d.State);
    if (state_->text() != qs(state)) state_->setText(qs(state));
    state_->setVisible(!state.empty());
    if (draft_->text() != qs(L::WorkbenchPullRequestsDraft())) {
      draft_->setText(qs(L::WorkbenchPullRequestsDraft()));
    }
    draft_->setVisible(d.Draft);
    spin_->setVisible(loading);
    const QString refresh = qs(L::WorkbenchPullRequestsRefresh());
    setTip(*refresh_, refresh);
    setAccessible(*refresh_, refresh);
    refresh_->setAllowed(!anyBusy);
    const QString open = qs(L::WorkbenchPullRequestsOpen());
    setTip(*open_, open);
    setAccessible(*open_, open);
    open_->setAllowed(!base::TrimSpace(d.URL).empty());

    // The target branch alone does not bring up the meta line; it takes an author or a source
    // branch.
    const bool hasMeta = !d.Author.empty() || !d.Source.empty();
    meta_->setVisible(hasMeta);
    if (hasMeta) {
      std::string meta = L::WorkbenchPullRequestsMeta(d.Author, d.Source, d.Target);
      if (!d.UpdatedAt.IsZero()) meta += " · " + formatRelativeTime(d.UpdatedAt);
      meta_->setFullText(kit::shownText(meta));
      setTip(*meta_, kit::shownText(meta));
    }

    loading_->setVisible(loading);
    loadingLabel_->setText(qs(L::WorkbenchPullRequestDetailLoading()));
    // Loading wins over an error still held from before. Busy with an error shows the loading row,
    // idle with an error shows the pane, and idle without one shows the sections.
    const bool failed = !loading && !part_.forgeDetailErr.empty();
    errorBox_->setVisible(failed);
    if (failed) {
      errorText_->setText(kit::shownText(part_.forgeDetailErr));
      const std::string action = part_.forgeDetailErrAction();
      setLabel(*errorAction_, qs(action));
      // An error with no action to offer has an empty label, and its button is hidden.
      errorAction_->setVisible(!action.empty());
    }
    const bool shown = !loading && !failed;
    body_->setVisible(shown);
    spacer_->setVisible(!shown);
    // Hidden sections are left as they were. They catch up on the first sync that shows them,
    // because the comparisons in syncSections() go by what was last filled in, not by the last
    // sync.
    if (shown) syncSections();

    footerHint_->setFullText(qs(L::WorkbenchPullRequestDetailReviewHint()));
    setLabel(*close_, qs(L::WorkbenchClose()));
  }

 private:
  // Creates the sections from top to bottom; the order of the calls on sec is the order on screen.
  // Runs once from the constructor, before anything can call syncSections().
  void buildSections(QWidget* parent, QVBoxLayout* sec) {
    warn_ = new WrapText(&DesignPalette::Warning, 10.5, 145, parent);
    warn_->setObjectName("pullRequestDetailWarning");
    sec->addWidget(warn_);

    sec->addSpacing(6);
    descHeading_ = heading(parent);
    sec->addWidget(descHeading_);
    description_ = new WrapText(&DesignPalette::TextSoft, 11.5, 145, parent);
    description_->setObjectName("pullRequestDetailDescription");
    sec->addWidget(description_);
    noDescription_ = kit::plainLabel(parent, &DesignPalette::TextFaint, 10.5);
    sec->addWidget(noDescription_);

    sec->addSpacing(6);
    commitsHeading_ = heading(parent);
    sec->addWidget(commitsHeading_);
    // build() creates the box, so it has to come before the box is named or added to the column.
    commits_.build(0, parent);
    commits_.box->setObjectName("pullRequestDetailCommits");
    sec->addWidget(commits_.box);
    commitsEmpty_ = kit::plainLabel(parent, &DesignPalette::TextFaint, 10.5);
    sec->addWidget(commitsEmpty_);

    sec->addSpacing(6);
    checksHeading_ = heading(parent);
    checksSummary_ = kit::plainLabel(parent, &DesignPalette::TextMuted, 10.5);
    checksSummary_->setObjectName("pullRequestDetailChecksSummary");
    kit::edgeRow(sec, {checksHeading_, checksSummary_}, {});
    checks_.build(0, parent);
    sec->addWidget(checks_.box);
    checksEmpty_ = kit::plainLabel(parent, &DesignPalette::TextFaint, 10.5);
    sec->addWidget(checksEmpty_);

    sec->addSpacing(6);
    commentsHeading_ = heading(parent);
    sec->addWidget(commentsHeading_);
    comments_.build(4, parent);
    comments_.box->setObjectName("pullRequestDetailComments");
    sec->addWidget(comments_.box);
    commentsEmpty_ = kit::plainLabel(parent, &DesignPalette::TextFaint, 10.5);
    sec->addWidget(commentsEmpty_);

    // review
    reviewHeading_ = heading(parent);
    sec->addSpacing(6);
    sec->addWidget(reviewHeading_);
    review_ = new QWidget(parent);
    auto* rev = new QVBoxLayout(review_);
    rev->setContentsMargins(0, 0, 0, 0);
    rev->setSpacing(3);
    reviewRemote_ = new WrapText(&DesignPalette::TextFaint, 10.5, 145, review_);
    rev->addWidget(reviewRemote_);
    reviewErr_ = new WrapText(&DesignPalette::Danger, 10.5, 145, review_);
    reviewErr_->setObjectName("pullRequestReviewError");
    rev->addWidget(reviewErr_);
    reviewText_ = new QPlainTextEdit(review_);
    reviewText_->setObjectName("pullRequestReviewText");
    reviewText_->setFixedHeight(64);
    // Tab moves on to the next control instead of typing a tab, so the keyboard can leave the
    // field.
    reviewText_->setTabChangesFocus(true);
    connect(reviewText_, &QPlainTextEdit::textChanged, this, [this] {
      // The text is stored before the refresh, because syncReview() binds the field to
      // forgeReviewBody and that must already hold what was typed.
      part_.forgeReviewBody = reviewText_->toPlainText().toStdString();
      session_.refresh();
    });
    rev->addWidget(reviewText_);
    auto* hintRow = new QHBoxLayout;
    reviewHint_ = kit::plainLabel(review_, &DesignPalette::TextFaint, 10);
    reviewHint_->setObjectName("pullRequestReviewHint");
    hintRow->addWidget(reviewHint_, 1);
    reviewCount_ = kit::plainLabel(review_, &DesignPalette::TextFaint, 10);
    reviewCount_->setObjectName("pullRequestReviewCount");
    hintRow->addWidget(reviewCount_);
    rev->addLayout(hintRow);
    // The position in this array is the index shared by reviewButtons_, reviewEvents_ and the
    // entries of buttonOrder_.
    const std::array<std::string, 3> events = {model::pull_request_review_event::Comment,
                                               model::pull_request_review_event::Approve,
                                               model::pull_request_review_event::RequestChanges};
    // Each click handler keeps its own copy of the event, since the array is gone once this method
    // returns.
    for (size_t i = 0; i < events.size(); ++i) {
      reviewButtons_[i] = kit::secondaryButton(
          QString(), events[i] == model::pull_request_review_event::Approve, false, review_);
      reviewButtons_[i]->setObjectName(qs("pullRequestReview_" + events[i]));
      // A click only asks for the confirmation; the review goes out from there.
      connect(reviewButtons_[i], &QPushButton::clicked, this,
              [this, event = events[i]] { part_.requestPullRequestReview(event); });
      reviewEvents_[i] = events[i];
    }
    // The row is kept so that syncReview() can put the buttons in another order.
    reviewRow_ = kit::footerRow(rev, {reviewButtons_[0], reviewButtons_[1], reviewButtons_[2]}, 8);
    sec->addWidget(review_);
    reviewUnavailable_ = kit::plainLabel(parent, &DesignPalette::TextMuted, 10.5);
    reviewUnavailable_->setObjectName("pullRequestReviewUnavailable");
    sec->addWidget(reviewUnavailable_);

    // merge
    mergeHeading_ = heading(parent);
    sec->addSpacing(6);
    sec->addWidget(mergeHeading_);
    mergeErr_ = new WrapText(&DesignPalette::Danger, 10.5, 145, parent);
    mergeErr_->setObjectName("pullRequestMergeError");
    sec->addWidget(mergeErr_);
    mergeNote_ = new WrapText(&DesignPalette::TextMuted, 10.5, 145, parent);
    mergeNote_->setObjectName("pullRequestMergeNote");
    sec->addWidget(mergeNote_);
    mergeRow_ = new QWidget(parent);
    auto* row = new QHBoxLayout(mergeRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    methodLabel_ = kit::plainLabel(mergeRow_, &DesignPalette::TextMuted, 10.5);
    row->addWidget(methodLabel_);
    method_ = new kit::ElidedComboBox(mergeRow_);
    method_->setObjectName("pullRequestMergeMethod");
    method_->setFixedSize(180, 28);
    // Qt sends activated only for a choice by the user, so the selection set in syncMerge() does
    // not come back through here. The index is that of the labels, which syncMerge() builds in the
    // order of MergeMethods.
    connect(method_, &QComboBox::activated, this, [this](int i) {
      const auto& offered = part_.forgeDetail.MergeMethods;
      if (offered.empty()) return;
      // An index outside the list falls back to the first method. With two methods offered, 1
      // picks the second, while -1 or 5 picks the first.
      const size_t at =
          i >= 0 && static_cast<size_t>(i) < offered.size() ? static_cast<size_t>(i) : 0;
      part_.forgeMergeMethod = offered[at];
      session_.refresh();
    });
    row->addWidget(method_);
    deleteBranch_ = new kit::CheckBox(QString(), mergeRow_);
    deleteBranch_->setObjectName("pullRequestMergeDelete");
    // The clicked signal comes from the user and not from setting the state in code, so
    // syncMerge() can update the box without triggering this.
    connect(deleteBranch_, &QCheckBox::clicked, this, [this](bool on) {
      part_.forgeMergeDelete = on;
      session_.refresh();
    });
    row->addWidget(deleteBranch_);
    row->addStretch(1);
    merge_ = kit::secondaryButton(QString(), true, false, mergeRow_);
    merge_->setObjectName("pullRequestMergeAction");
    connect(merge_, &QPushButton::clicked, this, [this] { part_.requestMergePullRequest(); });
    row->addWidget(merge_);
    sec->addWidget(mergeRow_);
  }

  // Refills the sections from the part. Each of the three lists is compared with a copy of what
  // its rows show, and the rows are touched only when the two differ or the language has changed;
  // refreshes are frequent, for example one per change of the review text.
  void syncSections() {
    const model::PullRequestDetail& d = part_.forgeDetail;
    warn_->setVisible(!part_.forgeDetailWarn.empty());
    warn_->setText(kit::shownText(part_.forgeDetailWarn));

    descHeading_->setTextIfChanged(qs(L::WorkbenchPullRequestDetailDescription()));
    const bool described = !base::TrimSpace(d.Body).empty();
    description_->setVisible(described);
    noDescription_->setVisible(!described);
    // A blank description leaves the old text in the hidden widget; it is replaced before the
    // widget is shown again.
    if (described) description_->setText(kit::shownLines(d.Body));
    noDescription_->setTextIfChanged(qs(L::WorkbenchPullRequestDetailNoDescription()));

    commitsHeading_->setTextIfChanged(qs(L::WorkbenchPullRequestDetailCommits()));
    // The language is checked too because the rows hold localised texts, such as the age of a
    // commit, which equal data would leave in the old language. The copy is taken first, and the
    // rows are then sized and filled from it.
    if (!sameCommits(part_.forgeCommits, shownCommits_) || language_ != open()) {
      shownCommits_ = part_.forgeCommits;
      commits_.resize(shownCommits_.size(), [](QWidget* box) { return new CommitRow(box); });
      for (size_t i = 0; i < shownCommits_.size(); ++i) commits_.rows[i]->fill(shownCommits_[i]);
    }
    commits_.box->setVisible(!shownCommits_.empty());
    commitsEmpty_->setVisible(shownCommits_.empty());
    commitsEmpty_->setTextIfChanged(qs(L::WorkbenchPullRequestDetailCommitsEmpty()));

    const model::PullRequestChecks& checks = part_.forgeDetailChecks;
    checksHeading_->setTextIfChanged(qs(L::WorkbenchPullRequestDetailChecks()));
    checksSummary_->setTextIfChanged(qs(checksSummary(checks.State, checks.Passed, checks.Total)));
    if (!sameRuns(checks.Runs, shownRuns_) || language_ != open()) {
      shownRuns_ = checks.Runs;
      // Unlike a commit row, a check row needs the part, through which its button opens the page.
      checks_.resize(shownRuns_.size(), [this](QWidget* box) { return new CheckRow(part_, box); });
      for (size_t i = 0; i < shownRuns_.size(); ++i) checks_.rows[i]->fill(shownRuns_[i]);
    }
    checks_.box->setVisible(!shownRuns_.empty());
    checksEmpty_->setVisible(shownRuns_.empty());
    checksEmpty_->setTextIfChanged(qs(L::WorkbenchPullRequestDetailChecksEmpty()));

    commentsHeading_->setTextIfChanged(qs(L::WorkbenchPullRequestDetailComments()));
    if (!sameComments(part_.forgeComments, shownComments_) || language_ != open()) {
      shownComments_ = part_.forgeComments;
      comments_.resize(shownComments_.size(),
                       [this](QWidget* box) { return new CommentCard(part_, box); });
      for (size_t i = 0; i < shownComments_.size(); ++i) {
        comments_.rows[i]->fill(shownComments_[i]);
      }
    }
    comments_.box->setVisible(!shownComments_.empty());
    commentsEmpty_->setVisible(shownComments_.empty());
    commentsEmpty_->setTextIfChanged(qs(L::WorkbenchPullRequestDetailCommentsEmpty()));
    // Stored only after all three lists have been compared. Set any earlier, it would make the
    // lists that follow miss a change of language.
    language_ = open();

    syncReview(d);
    syncMerge(d);
  }

  // Updates the review form, or replaces it by a note when no review can be given.
  void syncReview(const model::PullRequestDetail& d) {
    reviewHeading_->setTextIfChanged(qs(L::WorkbenchPullRequestReviewSection()));
    // The form needs all three: a forge service, at least one review event and a state of exactly
    // "open". If one is missing, only the note is updated and the hidden form keeps its old
    // contents.
    const bool offered = session_.services().Forge && !d.ReviewEvents.empty() && d.State == "open";
    review_->setVisible(offered);
    reviewUnavailable_->setVisible(!offered);
    if (!offered) {
      reviewUnavailable_->setTextIfChanged(qs(part_.reviewUnavailableNote()));
      return;
    }
    reviewRemote_->setText(qs(L::WorkbenchPullRequestReviewRemote()));
    reviewErr_->setVisible(!part_.forgeReviewErr.empty());
    reviewErr_->setText(kit::shownText(part_.forgeReviewErr));
    reviewText_->setPlaceholderText(qs(L::WorkbenchPullRequestReviewPlaceholder()));
    kit::bindText(reviewText_, part_.forgeReviewBody);
    reviewText_->setEnabled(!part_.forgeReviewBusy());
    // reviewHint() reports through this flag whether the text is too long, so it must run before
    // the colours are set. The hint and the counter turn to the danger colour together.
    bool tooLong = false;
    reviewHint_->setTextIfChanged(qs(part_.reviewHint(&tooLong)));
    reviewHint_->setRole(tooLong ? &DesignPalette::Danger : &DesignPalette::TextFaint);
    reviewCount_->setTextIfChanged(qs(part_.reviewCounter()));
    reviewCount_->setRole(tooLong ? &DesignPalette::Danger : &DesignPalette::TextFaint);
    for (size_t i = 0; i < reviewButtons_.size(); ++i) {
      kit::KitButton* b = reviewButtons_[i];
      const std::string& event = reviewEvents_[i];
      b->setVisible(part_.reviewEventSupported(event));
      setLabel(*b, qs(reviewEventLabel(event)));
      // Only the button of the event being sent shows as busy, not all three.
      b->setBusy(part_.forgeReviewBusy() && part_.forgeReviewEvent == event);
      b->setAllowed(part_.canSubmitReview(event));
    }
    // The buttons follow the pull request's own order of its actions.
    std::vector<size_t> order;
    // Collects button indexes in the order of the pull request's events. The buttons are comment,
    // approve and request changes, so the events approve, comment give 1, 0. An event without a
    // button matches nothing, and a repeated one is taken once.
    for (const std::string& event : d.ReviewEvents) {
      for (size_t i = 0; i < reviewEvents_.size(); ++i) {
        if (reviewEvents_[i] == event && std::find(order.begin(), order.end(), i) == order.end()) {
          order.push_back(i);
        }
      }
    }
    // Adds the buttons not named by the pull request, making 1, 0 into 1, 0, 2. The order thus
    // holds every index exactly once, and no button is left out of the row when it is rebuilt.
    for (size_t i = 0; i < reviewEvents_.size(); ++i) {
      if (std::find(order.begin(), order.end(), i) == order.end()) order.push_back(i);
    }
    // The row is rebuilt only when the order changes. All buttons are taken out first, since
    // addWidget appends at the end; removeWidget neither deletes nor hides them.
    if (order != buttonOrder_) {
      buttonOrder_ = order;
      for (kit::KitButton* b : reviewButtons_) reviewRow_->removeWidget(b);
      for (size_t i : order) reviewRow_->addWidget(reviewButtons_[i]);
    }
  }

  // Updates the merge section. The error and the note appear even if no merge method is offered;
  // the row of controls needs at least one.
  void syncMerge(const model::PullRequestDetail& d) {
    mergeHeading_->setTextIfChanged(qs(L::WorkbenchPullRequestMergeSection()));
    mergeErr_->setVisible(!part_.forgeMergeErr.empty());
    mergeErr_->setText(kit::shownText(part_.forgeMergeErr));
    const ForgeNote note = part_.mergeStateNote();
    mergeNote_->setVisible(!note.text.empty());
    mergeNote_->setText(qs(note.text));
    mergeNote_->setRole(forgeToneRole(note.tone));
    mergeRow_->setVisible(!d.MergeMethods.empty());
    if (d.MergeMethods.empty()) return;
    methodLabel_->setTextIfChanged(qs(L::WorkbenchPullRequestMergeMethod()));
    QStringList labels;
    // Labels keep the order of MergeMethods, which the handler of the box relies on to turn an
    // index back into a method.
    for (const std::string& m : d.MergeMethods) labels << qs(mergeMethodLabel(m));
    kit::bindItems(method_, labels);
    // The chosen method is found by its label. If it is not among those offered, the selection in
    // the box is left alone.
    if (const int at = labels.indexOf(qs(mergeMethodLabel(part_.forgeMergeMethod))); at >= 0) {
      kit::bindSelect(method_, at);
    }
    const bool can = part_.canMergePullRequest();
    // The method can be chosen even when merging is not allowed, and is locked only while a merge
    // runs. The delete option below also needs the merge to be allowed.
    method_->setEnabled(!part_.forgeMergeBusy());
    if (deleteBranch_->text() != qs(L::WorkbenchPullRequestMergeDeleteBranch())) {
      deleteBranch_->setText(qs(L::WorkbenchPullRequestMergeDeleteBranch()));
    }
    kit::bindSwitch(deleteBranch_, part_.forgeMergeDelete);
    deleteBranch_->setEnabled(!part_.forgeMergeBusy() && can);
    setLabel(*merge_, qs(L::WorkbenchPullRequestMergeAction()));
    merge_->setBusy(part_.forgeMergeBusy());
    merge_->setAllowed(can);
  }

  // The label of the open buttons in the current language. syncSections() compares it with
  // language_ to notice a change of language.
  static QString open() { return qs(L::WorkbenchPullRequestsOpen()); }

  PullRequestsPart& part_;
  SessionPart& session_;
  ElidedLabel* title_;
  QLabel* state_;
  QLabel* draft_;
  kit::Spinner* spin_;
  kit::KitButton* refresh_;
  kit::KitButton* open_;
  ElidedLabel* meta_;
  QWidget* loading_;
  kit::BusyLabel* loadingLabel_;
  FilledBox* errorBox_;
  WrapText* errorText_;
  kit::KitButton* errorAction_;
  QScrollArea* body_;
  QWidget* spacer_;
  WrapText* warn_;
  kit::TextLabel* descHeading_;
  WrapText* description_;
  kit::TextLabel* noDescription_;
  kit::TextLabel* commitsHeading_;
  RowList<CommitRow> commits_;
  // The commits the rows were last filled with. shownRuns_ and shownComments_ do the same for
  // their lists, and all three are copies, so they stay comparable after the part has loaded new
  // data.
  std::vector<model::PullRequestCommit> shownCommits_;
  kit::TextLabel* commitsEmpty_;
  kit::TextLabel* checksHeading_;
  kit::TextLabel* checksSummary_;
  RowList<CheckRow> checks_;
  std::vector<model::PullRequestCheck> shownRuns_;
  kit::TextLabel* checksEmpty_;
  kit::TextLabel* commentsHeading_;
  RowList<CommentCard> comments_;
  std::vector<model::PullRequestComment> shownComments_;
  kit::TextLabel* commentsEmpty_;
  // The open label at the last fill of the lists. It starts out empty, before syncSections() has
  // run.
  QString language_;
  kit::TextLabel* reviewHeading_;
  QWidget* review_;
  WrapText* reviewRemote_;
  WrapText* reviewErr_;
  QPlainTextEdit* reviewText_;
  kit::TextLabel* reviewHint_;
  kit::TextLabel* reviewCount_;
  std::array<kit::KitButton*, 3> reviewButtons_{};
  std::array<std::string, 3> reviewEvents_;
  QHBoxLayout* reviewRow_;
  // The order in which the buttons now stand in the row, as indexes into reviewButtons_. The
  // initial value matches the row made in buildSections().
  std::vector<size_t> buttonOrder_ = {0, 1, 2};
  kit::TextLabel* reviewUnavailable_;
  kit::TextLabel* mergeHeading_;
  WrapText* mergeErr_;
  WrapText* mergeNote_;
  QWidget* mergeRow_;
  kit::TextLabel* methodLabel_;
  kit::ElidedComboBox* method_;
  kit::CheckBox* deleteBranch_;
  kit::KitButton* merge_;
  ElidedLabel* footerHint_;
  kit::KitButton* close_;
};

}  // namespace

// The factory keeps a reference to the part and makes a new dialog at each call, so the part has
// to live as long as the stack may open this dialog.
void registerPullRequestDetail(DialogStack& stack, PullRequestsPart& part) {
  stack.registerDialog(
      kPullRequestDetailDialog, [&part]() { return new PullRequestDetailModal(part); }, 760, 780);
}

}  // namespace larkspire::views
