#include "views/kit/icons.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QSvgRenderer>
#include <QtGlobal>
#include <array>
#include <utility>

#include "views/kit/assets.h"

// The drawings are compiled into a static library: register them before use.
static void initAssets() {
  Q_INIT_RESOURCE(larkspire_assets);
}

namespace larkspire::views {

void ensureAssets() {
  static const bool once = (initAssets(), true);
  (void)once;
}

namespace {

// The drawing of each icon, in the order of the enum. Two tabs reuse the
// drawings of the folder and the branch.
constexpr std::array<const char*, IconCount> kFiles = {
    "brand_mark",    "home",         "branch",      "document",    "list",      "sliders",
    "info",          "plus",         "trash",       "refresh",     "folder",    "download",
    "search",        "sun",          "monitor",     "check",       "warning",   "external",
    "chevron_right", "chevron_down", "chevron_up",  "more",        "file",      "arrow_up",
    "arrow_down",    "arrow_left",   "database",    "shield",      "key",       "copy",
    "sparkle",       "gear",         "cloud",       "undo",        "pencil",    "globe",
    "terminal",      "folder",       "tab_changes", "tab_history", "branch",    "tab_stash",
    "unified",       "split",        "wrap",        "whitespace",  "sort_path", "sort_status",
    "sort_time",     "flat",         "tree",        "plus_circle", "stage_all", "unstage_all",
    "eye",           "eye_off",      "keyboard",    "swatches",    "pulse",     "close",
    "layers",
};

struct Key {
  int icon;
  QRgb colour;
  int size;
  int dprPercent;
  bool operator==(const Key&) const = default;
};

size_t qHash(const Key& k, size_t seed = 0) {
  return qHashMulti(seed, k.icon, k.colour, k.size, k.dprPercent);
}

// The SVG text with currentColor replaced; empty when the resource is missing.
QByteArray svgIn(Icon icon, const QColor& colour) {
  ensureAssets();
  QFile file(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(iconName(icon))));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QByteArray text = file.readAll();
  text.replace("currentColor", colour.name(QColor::HexRgb).toLatin1());
  return text;
}

QPixmap render(Icon icon, const QColor& colour, int size, qreal dpr) {
  QSvgRenderer renderer(svgIn(icon, colour));
  if (!renderer.isValid()) return {};
  const int side = qMax(1, qRound(size * dpr));
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(colour.alphaF());
    renderer.render(&painter, QRectF(0, 0, side, side));
  }
  QPixmap pixmap = QPixmap::fromImage(std::move(image));
  pixmap.setDevicePixelRatio(dpr);
  return pixmap;
}

QHash<Key, QPixmap>& cache() {
  static QHash<Key, QPixmap> pixmaps;
  return pixmaps;
}

// Pixmaps must not outlive the application that made them.
void clearCache() {
  cache().clear();
}

}  // namespace

const char* iconName(Icon icon) {
  return kFiles.at(static_cast<size_t>(icon));
}

QPixmap iconPixmap(Icon icon, const QColor& colour, int size, qreal dpr) {
  static QSet<int> reported;
  static const QCoreApplication* owner = nullptr;
  if (size <= 0 || dpr <= 0) return {};
  if (QCoreApplication::instance() != owner) {
    owner = QCoreApplication::instance();
    clearCache();
    if (owner != nullptr) qAddPostRoutine(clearCache);
  }
  const Key key{static_cast<int>(icon), colour.rgba(), size, qRound(dpr * 100)};
  if (auto it = cache().constFind(key); it != cache().constEnd()) return *it;
  QPixmap pixmap = render(icon, colour, size, dpr);
  // A broken drawing is a bug of ours that a test catches; users see a
  // missing icon, reported once, rather than a crash.
  if (pixmap.isNull() && !reported.contains(key.icon)) {
    reported.insert(key.icon);
    qWarning("icon %s cannot be drawn", iconName(icon));
  }
  cache().insert(key, pixmap);
  return pixmap;
}

QIcon iconOf(Icon icon, const QColor& colour, int size) {
  QColor faded = colour;
  faded.setAlphaF(colour.alphaF() * 0.4);
  QIcon out;
  for (qreal dpr : {1.0, 2.0}) {
    out.addPixmap(iconPixmap(icon, colour, size, dpr), QIcon::Normal);
    out.addPixmap(iconPixmap(icon, faded, size, dpr), QIcon::Disabled);
  }
  return out;
}

}  // namespace larkspire::views
