/*
 * Draws the pane for a binary diff and passes its clicks back to the workbench part. The pane
 * keeps no diff state of its own: sync() reads the part, picks one page of a stack and fills that
 * page. The constructor only builds the widgets, so sync() has to run before the pictures and
 * their labels appear. The button and opacity handlers call the part first and acted() second, so
 * a listener that runs sync() from there sees the new state.
 */
#include "views/workbench/widgets/image_diff.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "locales/catalog_gen.h"
#include "views/kit/bind.h"
#include "views/kit/chrome_parts.h"
#include "views/kit/focus_ring.h"
#include "views/kit/kit.h"
#include "views/session/session_part.h"
#include "views/workbench/widgets/image_decode.h"
#include "views/workbench/workbench_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

constexpr int kCanvasPadding = 8;

// sync() can run after every user action, so a label that has not changed is left alone.
void setLabelIfChanged(kit::KitButton* button, const QString& label) {
  if (button->label() != label) button->setLabel(label);
}

// The returned QImage shares its pixels with the source and so keeps its cacheKey(), which
// ImageCanvas::setImages() needs to see that nothing changed. A source that is null or comes from
// another decoder gives a null image.
QImage imageOf(const std::shared_ptr<const ImageSource>& source) {
  const QImage* image = qtImageOf(source.get());
  return image ? *image : QImage();
}

// The image's rectangle in area: its logical size, scaled down to fit with
// the aspect kept, centred.
QRectF fitted(const QImage& image, const QRectF& area) {
  // In an area of 100 x 100, an image of 200 x 100 becomes 100 x 50 and starts 25 below the top;
  // one of 40 x 40 keeps its size and starts at 30, 30.
  QSizeF size = image.deviceIndependentSize();
  if (size.width() > area.width() || size.height() > area.height()) {
    size.scale(area.size(), Qt::KeepAspectRatio);
  }
  return {area.center().x() - size.width() / 2, area.center().y() - size.height() / 2, size.width(),
          size.height()};
}

}  // namespace

// ---- canvas -----------------------------------------------------------------------

ImageCanvas::ImageCanvas(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setMinimumSize(40, 40);
}

// Compares cache keys, not pixels: this is cheap, and the keys are equal for copies of one QImage
// and for two null images. The same picture decoded again has a new key and is repainted.
void ImageCanvas::setImages(const QImage& lower, const QImage& upper, double upperOpacity) {
  if (lower.cacheKey() == lower_.cacheKey() && upper.cacheKey() == upper_.cacheKey() &&
      upperOpacity == opacity_) {
    return;
  }
  lower_ = lower;
  upper_ = upper;
  opacity_ = upperOpacity;
  update();
}

void ImageCanvas::setMissingText(const QString& text) {
  if (missing_ == text) return;
  missing_ = text;
  update();
}

void ImageCanvas::paintEvent(QPaintEvent*) {
  const DesignPalette& d = kit::designOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setPen(Qt::NoPen);
  p.setBrush(d.Surface);
  p.drawRoundedRect(QRectF(rect()), 6, 6);
  // The text stands in only when both images are null; with one side missing, the other is still
  // drawn.
  if (lower_.isNull() && upper_.isNull()) {
    p.setPen(d.TextFaint);
    p.setFont(kit::uiFontPx(11));
    p.drawText(rect(), Qt::AlignCenter, missing_);
    return;
  }
  const QRectF area =
      QRectF(rect()).adjusted(kCanvasPadding, kCanvasPadding, -kCanvasPadding, -kCanvasPadding);
  // At the minimum size of 40 the padding leaves 24 px; at 16 or less there would be no area to
  // fit an image into.
  if (area.isEmpty()) return;
  if (!lower_.isNull()) p.drawImage(fitted(lower_, area), lower_);
  if (!upper_.isNull()) {
    // Set after the lower image is drawn, so only the upper one is see-through. With no lower
    // image it blends with Surface instead.
    p.setOpacity(opacity_);
    p.drawImage(fitted(upper_, area), upper_);
  }
}

// ---- mode chip --------------------------------------------------------------------

ImageModeChip::ImageModeChip(QWidget* parent) : QAbstractButton(parent) {
  kit::drawsOwnFocus(this);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setFont(kit::uiFontPx(10.5, QFont::Medium));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// A click does not change this state by itself; sync() sets it from the part, so both chips follow
// the one flag gitImageOnion.
void ImageModeChip::setOn(bool on) {
  if (on_ == on) return;
  on_ = on;
  update();
}

// Leaves 8 px on either side of the text. The chips are created without text, so their final width
// comes from the label that sync() gives them.
QSize ImageModeChip::sizeHint() const {
  return {QFontMetrics(font()).horizontalAdvance(text()) + 16, 22};
}

void ImageModeChip::paintEvent(QPaintEvent*) {
  const DesignPalette& d = kit::designOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (on_ || underMouse()) {
    p.setPen(Qt::NoPen);
    p.setBrush(on_ ? d.ChromeAlt : d.Hover);
    p.drawRoundedRect(QRectF(rect()), 5, 5);
  }
  p.setPen(on_ ? d.Text : d.TextMuted);
  p.setFont(font());
  p.drawText(rect(), Qt::AlignCenter, text());
  if (hasFocus()) {
    p.setPen(QPen(d.Focus, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
  }
}

// ---- pane -------------------------------------------------------------------------

kit::EmptyState* ImageDiffPane::makeEmpty(const QString& title) {
  // Parented to pages_, so the constructor must create that stack first. Adding the state as a
  // page is left to the caller, which thereby fixes the page order.
  auto* state = kit::emptyStateActions(title, QString(), pages_);
  auto* open = kit::secondaryButton(qs(L::WorkbenchOpenExternal()), true, false, state);
  open->setObjectName("openExternal");
  // The selected path is read at the click, so one state serves whichever file is selected by
  // then.
  connect(open, &QPushButton::clicked, this, [this] {
    part_.openGitPathExternal(session_.gitSelectedPath());
    acted();
  });
  state->actions()->addWidget(open);
  return state;
}

// Builds one column with a label and a copy link above a canvas. The column is not part of the
// returned Side; the constructor reaches it as the canvas's parent, so the canvas must stay its
// direct child.
ImageDiffPane::Side ImageDiffPane::makeSide(QWidget* parent, bool after) {
  auto* col = new QWidget(parent);
  auto* layout = new QVBoxLayout(col);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  auto* row = new QHBoxLayout();
  row->setSpacing(8);
  Side side;
  side.label = new kit::TextLabel(QString(), &DesignPalette::TextMuted, col);
  side.label->setFont(kit::uiFontPx(10.5));
  row->addWidget(side.label, 1);
  side.copy = kit::linkButton(QString(), false, col);
  // Captures which side this is, not the bytes: they are picked at the click, so after another
  // file is loaded the link copies that file's data.
  connect(side.copy, &QPushButton::clicked, this, [this, after] {
    part_.copyGitImage(after ? part_.gitImageNewData : part_.gitImageOldData);
    acted();
  });
  row->addWidget(side.copy);
  layout->addLayout(row);
  side.canvas = new ImageCanvas(col);
  side.canvas->setObjectName(after ? "imageAfter" : "imageBefore");
  layout->addWidget(side.canvas, 1);
  return side;
}

ImageDiffPane::ImageDiffPane(WorkbenchPart& part, QWidget* parent)
    : QWidget(parent), part_(part), session_(part.session()) {
  setObjectName("imageDiffPane");
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  pages_ = new QStackedWidget(this);
  root->addWidget(pages_);

  // In the order of ImageDiffBody.
  binary_ = makeEmpty(qs(L::WorkbenchBinary()));
  pages_->addWidget(binary_);
  pages_->addWidget(new kit::PaneSpinner(pages_));
  tooLarge_ = makeEmpty(qs(L::WorkbenchImageTooLarge()));
  pages_->addWidget(tooLarge_);

  auto* view = new QWidget(pages_);
  auto* col = new QVBoxLayout(view);
  col->setContentsMargins(12, 10, 12, 10);
  col->setSpacing(8);
  auto* header = new QHBoxLayout();
  header->setSpacing(8);
  heading_ = new kit::TextLabel(QString(), &DesignPalette::TextMuted, view);
  heading_->setFont(kit::uiFontPx(11));
  header->addWidget(heading_, 1);
  sideChip_ = new ImageModeChip(view);
  sideChip_->setObjectName("imageSideBySide");
  overlayChip_ = new ImageModeChip(view);
  overlayChip_->setObjectName("imageOverlay");
  // Each chip asks for a fixed mode instead of toggling, so a click on the chip that is already on
  // asks for the same mode again.
  for (auto [chip, onion] : {std::pair{sideChip_, false}, std::pair{overlayChip_, true}}) {
    connect(chip, &QAbstractButton::clicked, this, [this, onion] {
      part_.setGitImageOnion(onion);
      acted();
    });
    header->addWidget(chip);
  }
  copy_ = kit::secondaryButton(QString(), false, false, view);
  copy_->setObjectName("imageCopy");
  connect(copy_, &QPushButton::clicked, this, [this] {
    part_.copyGitImage(part_.gitImageCopyBytes());
    acted();
  });
  header->addWidget(copy_);
  open_ = kit::secondaryButton(QString(), false, false, view);
  connect(open_, &QPushButton::clicked, this, [this] {
    part_.openGitPathExternal(session_.gitSelectedPath());
    acted();
  });
  header->addWidget(open_);
  col->addLayout(header);

  modes_ = new QStackedWidget(view);
  auto* sides = new QWidget(modes_);
  auto* sideRow = new QHBoxLayout(sides);
  sideRow->setContentsMargins(0, 0, 0, 0);
  sideRow->setSpacing(12);
  before_ = makeSide(sides, false);
  after_ = makeSide(sides, true);
  sideRow->addWidget(before_.canvas->parentWidget(), 1);
  sideRow->addWidget(after_.canvas->parentWidget(), 1);
  modes_->addWidget(sides);

  auto* stack = new QWidget(modes_);
  auto* stackCol = new QVBoxLayout(stack);
  stackCol->setContentsMargins(0, 0, 0, 0);
  stackCol->setSpacing(8);
  auto* opacityRow = new QHBoxLayout();
  opacityRow->setSpacing(8);
  opacityRow->addStretch(1);
  opacityLabel_ = new kit::TextLabel(QString(), &DesignPalette::TextMuted, stack);
  opacityLabel_->setFont(kit::uiFontPx(10.5));
  opacityRow->addWidget(opacityLabel_);
  opacity_ = new QSpinBox(stack);
  opacity_->setObjectName("imageOpacity");
  opacity_->setRange(5, 100);
  opacity_->setSingleStep(5);
  opacity_->setFixedSize(72, 24);
  // Connected after setRange(), because that call lifts the box's initial 0 to 5 and emits
  // valueChanged; an earlier connection would write 5 into the part while the pane is still being
  // built.
  connect(opacity_, &QSpinBox::valueChanged, this, [this](int value) {
    part_.setGitImageOpacity(value);
    acted();
  });
  opacityRow->addWidget(opacity_);
  opacityRow->addStretch(1);
  stackCol->addLayout(opacityRow);
  overlay_ = new ImageCanvas(stack);
  overlay_->setObjectName("imageOverlayCanvas");
  stackCol->addWidget(overlay_, 1);
  // The overlay is index 1 of modes_ and the two sides are index 0, as sync() expects, so the
  // order of these addWidget() calls matters.
  modes_->addWidget(stack);
  col->addWidget(modes_, 1);
  pages_->addWidget(view);
}

int ImageDiffPane::pageIndex() const {
  return pages_->currentIndex();
}

// Brings the widgets in line with the part. Only the page being shown is filled; the others keep
// their old content until a later call selects and fills them in one go.
void ImageDiffPane::sync() {
  const ImageDiffBody body = part_.imageDiffBody();
  // The enum value is the page index, so a new ImageDiffBody value needs a page at the same
  // position in the constructor.
  const int page = static_cast<int>(body);
  if (pages_->currentIndex() != page) pages_->setCurrentIndex(page);
  const QString path = qs(session_.gitSelectedPath());
  switch (body) {
    case ImageDiffBody::Binary:
      binary_->setTitle(qs(L::WorkbenchBinary()));
      binary_->setMessage(path);
      return;
    case ImageDiffBody::TooLarge:
      tooLarge_->setTitle(qs(L::WorkbenchImageTooLarge()));
      tooLarge_->setMessage(path);
      return;
    case ImageDiffBody::Loading:
      return;
    case ImageDiffBody::Images:
      break;
  }

  const QString missing = qs(L::WorkbenchImageMissing());
  const QString copy = qs(L::WorkbenchCopyImage());
  heading_->setTextIfChanged(qs(L::WorkbenchImageDiff()));
  sideChip_->setText(qs(L::WorkbenchImageSideBySide()));
  overlayChip_->setText(qs(L::WorkbenchImageOnion()));
  sideChip_->setOn(!part_.gitImageOnion);
  overlayChip_->setOn(part_.gitImageOnion);
  setLabelIfChanged(copy_, copy);
  setLabelIfChanged(open_, qs(L::WorkbenchOpenExternal()));
  // The header's copy button belongs to the overlay; side by side, each picture has its own link.
  copy_->setVisible(part_.gitImageOnion && !part_.gitImageCopyBytes().empty());

  // These stay alive as locals because the sides table below holds references to them.
  const QImage before = imageOf(part_.gitImageOld);
  const QImage after = imageOf(part_.gitImageNew);
  const int mode = part_.gitImageOnion ? 1 : 0;
  if (modes_->currentIndex() != mode) modes_->setCurrentIndex(mode);
  if (!part_.gitImageOnion) {
    const struct {
      Side& side;
      QString label;
      const QImage& image;
      const std::string& bytes;
    } sides[] = {{before_, qs(L::WorkbenchImageBefore()), before, part_.gitImageOldData},
                 {after_, qs(L::WorkbenchImageAfter()), after, part_.gitImageNewData}};
    for (const auto& s : sides) {
      s.side.label->setTextIfChanged(s.label);
      setLabelIfChanged(s.side.copy, copy);
      // Bytes that did not decode get no copy link, and neither does a picture whose bytes are
      // empty.
      s.side.copy->setVisible(!s.image.isNull() && !s.bytes.empty());
      s.side.canvas->setMissingText(missing);
      // A single picture goes in as the upper one at full opacity, over a null lower one.
      s.side.canvas->setImages(QImage(), s.image, 1);
    }
    // The opacity controls sit on the hidden page here; the sync() that follows a switch to the
    // overlay fills them.
    return;
  }
  opacityLabel_->setTextIfChanged(qs(L::WorkbenchImageOnionOpacity()));
  // Zero or less counts as not set and is shown as 55; the box itself cannot go below 5.
  kit::bindValue(opacity_, part_.gitImageOpacity <= 0 ? 55 : part_.gitImageOpacity);
  overlay_->setMissingText(missing);
  // The old picture lies below and the new one above it.
  overlay_->setImages(before, after, part_.gitImageOverlayOpacity());
}

}  // namespace larkspire::views
